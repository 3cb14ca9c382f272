// The page dump: one worksheet per laid-out page. Cuts the page into regions
// and the column grid, plans the rows and writes the cells; the shared pieces
// of the region writers (a cell of lines, a line's text and font) live here.
#pragma once

#include <string>

#include <CharTypes.h>

#include "tabrixa/cells/CellText.h"
#include "tabrixa/tables/PageTables.h"

namespace xls_core {
class workbook;
class worksheet;
class cell_t;
}  // namespace xls_core

namespace tbx {

class TextPage;
class TextLine;
class PageGrid;

class SheetWriter {
public:
    // `tables`: the page's ruled tables, as the output device hands them in.
    explicit SheetWriter(TextPage& page, PageTables tables = PageTables()) : page_(page), tables_(std::move(tables)) {}

    // One new worksheet for the coalesced page.
    void dump(xls_core::workbook* wb, int pageCount);
    // The lines as cells one under the other (see cellEnd), from the given
    // row down, merged across the columns from x1 to x2 (points); returns the rows used.
    int dumpLines(xls_core::worksheet* sheet, PageCells& cells, PageGrid* grid, int row, double x1, double x2,
                  TextLine** lines, int count);
    // Writes the lines as one cell at the given row, merged across the
    // columns from x1 to x2 (points); returns the rows used (1).
    int dumpCell(xls_core::worksheet* sheet, PageCells& cells, PageGrid* grid, int row, double x1, double x2,
                 TextLine* const* lines, int count);
    void convertChar(std::wstring& text, Unicode code);
    // The line's characters in reading order, each through convertChar.
    void appendLineText(std::wstring& text, const TextLine* line);
    void setCellFont(TextLine* line, xls_core::cell_t* cell, PageCells& cells);

    const TextPage& page() const { return page_; }

private:
    // One warning for each worksheet limit the page met.
    void warnAboutLimits(int page, int columns, const PageCells& cells) const;

    TextPage& page_;
    PageTables tables_;
};

}  // namespace tbx
