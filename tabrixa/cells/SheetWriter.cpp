#include "tabrixa/cells/SheetWriter.h"

#include <GlobalParams.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <utility>
#include <vector>
#include <string>

#include "TK/tk_log.h"
#include "XLS/xls_globals.h"
#include "XLS/xls_workbook.h"
#include "tabrixa/rows/GridPlan.h"
#include "tabrixa/rules/LayoutRules.h"
#include "tabrixa/regions/PageGrid.h"
#include "tabrixa/regions/PageRegions.h"
#include "tabrixa/tables/PageTables.h"
#include "tabrixa/cells/CellText.h"
#include "tabrixa/cells/PageWarning.h"
#include "tabrixa/cells/RegionWriter.h"
#include "tabrixa/lines/TextBlock.h"
#include "tabrixa/lines/TextLine.h"
#include "tabrixa/lines/TextPage.h"
#include "tabrixa/rows/FlowRows.h"
#include "tabrixa/words/TextFontRef.h"
#include "tabrixa/words/TextWord.h"

namespace tbx {

namespace {

// Fills a missing base line and drops lines without words from their block.
void cleanLines(TextBlock* blk) {
    TextLine* prev = nullptr;
    TextLine* l = blk->lines;
    while (l) {
        TextLine* next = l->next;
        if (l->base < 0) l->base = rules::baseBottomShare * l->yMax + rules::baseTopShare * l->yMin;
        if (!l->words) {
            if (prev)
                prev->next = next;
            else
                blk->lines = next;
            if (blk->lastLine == l) blk->lastLine = prev;
            if (blk->lineCount > 0) --blk->lineCount;
            delete l;
        } else {
            prev = l;
        }
        l = next;
    }
}

// A number never runs over into the empty cell beside it as text does:
// where it does not fit, readers show "###"; a figure written as text runs
// over only into an empty neighbour, and is cut where that holds something.
// A column is made as wide as the widest such figure that starts in it and
// is not merged across further columns, measured in the cell's own font; a
// figure merged across columns widens the last of them by what the merge
// lacks. The other widths stay the grid's.
void widenForFigures(xls_core::worksheet& sheet, const PageCells& cells, const std::vector<unsigned>& widths,
                     double defaultDigit) {
    // First cells of ranges over several columns, with their last column.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> merged;
    for (const auto& m : sheet.Merges())
        if (m.last_col > m.first_col) merged[{m.first_row, m.first_col}] = m.last_col;
    // The figures to show whole, with the text the page gives them: the
    // numbers' texts, and figures written as text, which take the place of a
    // number's text at the same cell.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::wstring> asText;
    for (const auto& place : cells.figureTexts) {
        const auto it = merged.find(place);
        const std::uint32_t next = (it != merged.end() ? it->second : place.second) + 1;
        const auto* label = dynamic_cast<const xls_core::label_t*>(sheet.GetCell(place.first, place.second));
        const xls_core::cell_t* after = next < xls_core::max_cols ? sheet.GetCell(place.first, next) : nullptr;
        const auto* afterLabel = dynamic_cast<const xls_core::label_t*>(after);
        if (!label || !after || (afterLabel && afterLabel->GetText().empty())) continue;
        asText[place] = std::wstring(label->GetText().begin(), label->GetText().end());
    }
    // Both in the order of their places, without copying the numbers' texts.
    auto forEachFigure = [&](auto&& visit) {
        auto n = cells.numberTexts.begin();
        auto t = asText.begin();
        while (n != cells.numberTexts.end() || t != asText.end()) {
            if (t == asText.end() || (n != cells.numberTexts.end() && n->first < t->first)) {
                visit(n->first, n->second);
                ++n;
                continue;
            }
            if (n != cells.numberTexts.end() && n->first == t->first) ++n;
            visit(t->first, t->second);
            ++t;
        }
    };
    std::vector<unsigned> wanted(widths);
    auto unitsOf = [&](std::uint32_t row, std::uint32_t col, const std::wstring& text) -> unsigned {
        const xls_core::cell_t* cell = sheet.GetCell(row, col);
        const xls_core::font_t* font = cell && cell->GetXF() ? cell->GetXF()->GetFont() : nullptr;
        if (!font) return 0;
        const auto* number = dynamic_cast<const xls_core::number_t*>(cell);
        return figureWidthUnits(text, number ? number->GetValue() : NAN, font->GetName(), font->GetHeight(),
                                defaultDigit);
    };
    forEachFigure([&](const std::pair<std::uint32_t, std::uint32_t>& place, const std::wstring& text) {
        const auto [row, col] = place;
        if (col >= wanted.size() || merged.count(place)) return;
        wanted[col] = std::max(wanted[col], unitsOf(row, col, text));
    });
    forEachFigure([&](const std::pair<std::uint32_t, std::uint32_t>& place, const std::wstring& text) {
        const auto it = merged.find(place);
        if (it == merged.end() || place.second >= wanted.size()) return;
        const std::uint32_t last = std::min<std::uint32_t>(it->second, static_cast<std::uint32_t>(wanted.size() - 1));
        unsigned have = 0;
        for (std::uint32_t c = place.second; c <= last; ++c) have += wanted[c];
        const unsigned units = unitsOf(place.first, place.second, text);
        if (units > have) wanted[last] += units - have;
    });
    for (size_t i = 0; i < wanted.size(); ++i) {
        if (wanted[i] == widths[i]) continue;
        tk_log::write(1, ">>sh->colwidth(%d,%u) for a figure", static_cast<int>(i), wanted[i]);
        sheet.colwidth(static_cast<std::uint32_t>(i), wanted[i]);
    }
}

// A row is at least as tall as the largest font written in it (with the
// line spacing readers give a font), beyond the height of a row without one.
// A ruled row (its height given) also keeps the padding readers draw inside
// a bordered cell, so that its border never cuts the text.
void fitRowHeights(xls_core::worksheet& sheet, const PageCells& cells) {
    constexpr unsigned plainRow = 264;  // twips: readers' row for the default font
    std::map<std::uint32_t, unsigned> heights(cells.rowHeights);
    for (const auto& [row, points] : cells.rowFonts) {
        const unsigned wanted = rowHeightTwips(rules::rowLineSpacing * points);
        const auto it = heights.find(row);
        if (it != heights.end())
            it->second = std::max({it->second, wanted,
                                   rowHeightTwips(rules::readerLineEms * points + rules::readerCellPaddingPt)});
        else if (wanted > plainRow && row < xls_core::max_rows)
            heights[row] = wanted;
    }
    for (const auto& [row, height] : heights) sheet.rowheight(row, height);
}

}  // namespace

void SheetWriter::dump(xls_core::workbook* wb, int pageCount) {
    tk_log::write(2, "TextPage::dump");
    if (!wb) return;
    // Without the core's text encoding the page is not written. Missing
    // global settings do not stop the page: the map only gates the dump.
    if (globalParams && !globalParams->getTextEncoding()) return;

    for (TextBlock* blk : page_.blocks)
        if (blk) cleanLines(blk);
    tk_log::write(1, "> \"undoing\" the layout");

    char name[32];
    std::snprintf(name, sizeof name, "Page_%d", pageCount + 1);
    xls_core::worksheet* sheet = wb->sheet(name);

    PageRegions regions;
    regions.build(page_.blocks.data(), page_.blockCount(), tables_);
    splitColumns(regions, tables_);
    PageGrid grid;
    grid.build(regions);

    // Widths are counted in digits of the workbook's default font.
    const xls_core::font_t* font = wb->Globals().GetDefaultFont();
    const double digit = font ? digitWidthPoints(font->GetName(), font->GetHeight()) : 0;
    const int columns = std::min(grid.columnCount(), PageGrid::maxColumns);
    std::vector<unsigned> widths(static_cast<size_t>(std::max(columns, 0)));
    for (int i = 0; i < columns; ++i) {
        const unsigned width = columnWidthUnits(grid.boundary(i + 1) - grid.boundary(i), digit);
        tk_log::write(1, ">>sh->colwidth(%d,%u)", i, width);
        sheet->colwidth(static_cast<std::uint32_t>(i), width);
        widths[static_cast<size_t>(i)] = width;
    }

    RegionWriter writer(*this, *sheet, grid, tables_);
    // Regions follow each other down the sheet, but regions side by side on
    // the page (tables next to each other, whichever starts higher) start
    // on one row, each in its own columns.
    int row = 0, bandRows = 0;
    std::vector<const PageRegion*> band;
    for (auto& region : regions.regions) {
        if (region->blocks.empty() || region->id == PageRegion::verticalTextId) continue;
        const PageRegion& r = *region;
        auto apart = [&](const PageRegion* b) { return r.xMin >= b->xMax || r.xMax <= b->xMin; };
        auto level = [&](const PageRegion* b) { return r.yMin < b->yMax && r.yMax > b->yMin; };
        const bool beside = !band.empty() && std::all_of(band.begin(), band.end(), apart) &&
                            std::any_of(band.begin(), band.end(), level);
        if (!beside) {
            row += bandRows;
            bandRows = 0;
            band.clear();
        }
        band.push_back(&r);
        // Text beside starts on its own first line's row; ruled tables side
        // by side all start on the band's first row.
        int start = row;
        if (beside && !r.isTable()) {
            std::vector<TextLine*> lines;
            for (const auto& b : r.blocks) lines.insert(lines.end(), b->lines.begin(), b->lines.end());
            start = writer.cells().rowBeside(lines, row, row + bandRows);
        }
        bandRows = std::max(bandRows, start - row + writer.dumpRegion(*region, start));
    }
    row += bandRows;
    // Vertical text has no place in the page's columns; it follows the rest.
    for (auto& region : regions.regions)
        if (region->id == PageRegion::verticalTextId) row += writer.dumpVertical(*region, row);
    uncoverMergedValues(*sheet);
    regroupPointGroupedNumbers(*sheet, writer.cells());
    widenForFigures(*sheet, writer.cells(), widths, digit);
    fitRowHeights(*sheet, writer.cells());
    warnAboutLimits(page_.pageNumber > 0 ? page_.pageNumber : pageCount + 1, grid.columnCount(), writer.cells());
}

void SheetWriter::warnAboutLimits(int page, int columns, const PageCells& pageCells) const {
    const std::string name = pageName(page);
    if (columns > PageGrid::maxColumns)
        warnAboutPage(name + " has " + std::to_string(columns) + " columns, more than the " +
                      std::to_string(PageGrid::maxColumns) + " of a worksheet: the text of columns " +
                      std::to_string(PageGrid::maxColumns + 1) + " to " + std::to_string(columns) +
                      " is joined into the last column.");
    if (pageCells.rowsNeeded > xls_core::max_rows)
        warnAboutPage(name + " has " + std::to_string(pageCells.rowsNeeded) + " rows, more than the " +
                      std::to_string(xls_core::max_rows) + " of a worksheet: rows " +
                      std::to_string(xls_core::max_rows + 1) + " to " + std::to_string(pageCells.rowsNeeded) +
                      " are left out.");
    if (pageCells.cutTexts > 0)
        warnAboutPage(name + ": " + std::to_string(pageCells.cutTexts) +
                      (pageCells.cutTexts == 1 ? " cell text is" : " cell texts are") +
                      " longer than the " + std::to_string(xls_core::max_cell_chars) +
                      " characters a cell holds and cut there.");
}

void SheetWriter::convertChar(std::wstring& text, Unicode code) {
    if (tk_log::active(1)) {
        tk_log::write(1, "SheetWriter::convertChar(%04X)", code);
        tk_log::write(1, "kod16='%x' kod10='%d' left='%c' right='%c'\n", code, code, (code >> 8) & 0xFF, code & 0xFF);
    }
    appendCellChar(text, code);
}

void SheetWriter::appendLineText(std::wstring& text, const TextLine* line) {
    for (Unicode c : page_.readingOrder(line)) convertChar(text, c);
}

void SheetWriter::setCellFont(TextLine* line, xls_core::cell_t* cell, PageCells& cells) {
    if (!cell || !line || !line->words || line->words->len < 1) return;
    const int h = fontHeightTwips(line->meanFontSize());
    if (h > 0) cell->set_font_height(h);
    cells.noteFont(cell->GetRow(), line->meanFontSize());
    cells.rowLines.emplace(cell->GetRow(), line);
    // Cell texts are Unicode: a symbol face would draw them as other glyphs.
    // The first word in a text face names the font; without one the cell
    // keeps the default face.
    const TextWord* face = line->words;
    while (face && (face->symbolFace || face->len < 1)) face = face->next;
    if (face)
        if (const char* name = fontNameOfClass(face->fontClass)) cell->set_font_name(name);
    cell->set_valign(0);
}

int SheetWriter::dumpLines(xls_core::worksheet* sheet, PageCells& pageCells, PageGrid* grid, int row, double x1,
                        double x2, TextLine** lines, int count) {
    tk_log::write(1, "SheetWriter::dumpLines");
    if (!sheet || !grid || !lines || count <= 0) return 0;
    int cells = 0;
    int i = 0;
    while (i < count) {
        if (opensNoCell(lines[i])) {
            ++i;
            continue;
        }
        const int j = cellEnd(lines, count, i);
        cells += dumpCell(sheet, pageCells, grid, row + cells, x1, x2, lines + i, j - i);
        i = j;
    }
    return cells;
}

int SheetWriter::dumpCell(xls_core::worksheet* sheet, PageCells& pageCells, PageGrid* grid, int row, double x1,
                       double x2, TextLine* const* lines, int count) {
    if (!sheet || !grid || !lines || count <= 0) return 0;
    const int first = grid->columnAt(x1 + rules::cellLeftInPt);
    const int last = grid->columnAt(x2 - rules::cellRightInPt);
    // Every joined line is written whole, however long the cell text gets.
    std::wstring text;
    for (int k = 0; k < count; ++k) {
        if (k > 0 && lines[k]->partedMark && lines[k]->markTouchesFigure) text.pop_back();  // drawn against it
        appendLineText(text, lines[k]);
        text += L' ';
    }
    const auto r = static_cast<std::uint32_t>(row);
    if (first < last && pageCells.countRow(r)) {
        tk_log::write(1, "Just before sh->merge (1)");
        sheet->merge(r, static_cast<std::uint32_t>(first), r, static_cast<std::uint32_t>(last));
    }
    const std::wstring numberText = text.substr(0, text.size() - 1);
    if (tk_log::active(1)) tk_log::write_wide(1, L"sh->label1(%d,%d,%s)", static_cast<int>(r), first, text.c_str());
    const bool markOnly = count == 1 && lines[0]->partedMark;  // a footnote mark is no number
    if (xls_core::cell_t* cell = putCellText(*sheet, pageCells, r, static_cast<std::uint32_t>(first), text,
                                             markOnly ? nullptr : &numberText)) {
        cell->set_halign(1);
        setCellFont(lines[0], cell, pageCells);
    }
    return 1;
}

}  // namespace tbx
