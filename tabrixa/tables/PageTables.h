// The ruled tables of the page being written, as the layout reads them: a
// snapshot of the page's table list, handed in by the output device when the
// page is dumped (or built in code).
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "tabrixa/rules/LayoutRules.h"

namespace tbx {

// A table line's cell code is table number x cellCodeBase + cell index, as
// the page's rulings give it (see PageRulings).
constexpr int cellCodeBase = 10000;

struct TableCell {
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
};

// A vertical ruling of a table, in points.
struct TableRuling {
    double x = 0, yMin = 0, yMax = 0;
};
// A horizontal rule of a table across some of its columns only, in points.
struct TablePartialRule {
    double y = 0, xMin = 0, xMax = 0;
};

struct TableRecord {
    int id = 0;  // 0: rejected table, never referred to
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    double thickness = rules::minRuleThicknessPt;
    int vertCount = 0;  // column edges
    std::vector<TableCell> cells;  // row-major
    std::vector<TableRuling> verticals;
    std::vector<TablePartialRule> partialRules;  // rules that make no row edge
    // Vertical rules inside the table that make no column edge (a table
    // nested in one of its cells draws its columns so).
    std::vector<TableRuling> innerRulings;
    std::vector<TableRuling> nestedRules;  // those of them a column was split at
    // Columns whose left edge is no rule: a ruled column holding several
    // columns of the page was split there (empty: every edge is a rule).
    std::vector<bool> openLeft;

    int columnCount() const { return vertCount - 1; }
    // Cell c, or null when there is none.
    const TableCell* cell(int c) const {
        return c >= 0 && c < static_cast<int>(cells.size()) ? &cells[static_cast<size_t>(c)] : nullptr;
    }
    // No rule stands at the left edge of column `col`.
    bool openAt(int col) const {
        return col >= 0 && col < static_cast<int>(openLeft.size()) && openLeft[static_cast<size_t>(col)];
    }
    // A vertical ruling runs at x (within the cell lookup's slack) through
    // the middle of [y0, y1]; false also when the table has none on record.
    bool ruledAt(double x, double y0, double y1) const;
    // A rule of a table nested in a cell (one the column was split at) runs
    // at x (within the cell lookup's slack), beside some of the cell's lines.
    bool nestedRuleAt(double x) const;
};

class PageTables {
public:
    PageTables() = default;

    void add(TableRecord table) { tables_.push_back(std::move(table)); }
    // Table number t (1-based position in the list), or null when the number
    // is out of range, the table was rejected or it has no usable columns.
    const TableRecord* find(int t) const;
    // Cell c of table t, or null.
    const TableCell* cell(int t, int c) const;
    // Table number t to change (split columns), or null as find.
    TableRecord* edit(int t) { return const_cast<TableRecord*>(find(t)); }
    bool empty() const { return tables_.empty(); }
    // Entries, rejected tables included (numbered 1 to count).
    int count() const { return static_cast<int>(tables_.size()); }

private:
    std::vector<TableRecord> tables_;
};

}  // namespace tbx
