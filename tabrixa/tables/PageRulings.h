// What the text stages ask of the page's rulings: whether a stroke underlines
// a word, which ruled cell holds a box, where vertical rulings run, and the
// ruled tables themselves. The output device hands one in; tests build their
// own.
#pragma once

#include <vector>

#include "tabrixa/tables/PageTables.h"

namespace tbx {

class PageRulings {
public:
    virtual ~PageRulings() = default;
    // Ruled tables are looked for at all; without, words get no cells and no column groups.
    virtual bool tablesMode() const = 0;
    // A stroke from x1 to x2 under base line y in the text's colour (r, g, b)
    // underlines the text there; such a stroke is used up (no table, no border).
    virtual bool underlines(double x1, double x2, double y, int r, int g, int b) = 0;
    // Cell code (table number x cellCodeBase + cell) of the first cell that
    // holds the box (points); 0 when none does.
    virtual int cellHolding(double x1, double x2, double y1, double y2) const = 0;
    // As cellHolding, for a box across a rule: the cell holding most of it.
    virtual int cellHoldingMost(double x1, double x2, double y1, double y2) const = 0;
    // Every vertical ruling of the page (of its tables and loose lines) in points, by x.
    virtual std::vector<TableRuling> verticalRulings() const = 0;
    // Every horizontal ruling of the page in points, by y: the vertical ones
    // of a page laid out turned a quarter. None unless the rulings know them.
    virtual std::vector<TablePartialRule> horizontalRulings() const { return {}; }
    // The page's ruled tables as they stand now.
    virtual PageTables tables() const = 0;
};

}  // namespace tbx
