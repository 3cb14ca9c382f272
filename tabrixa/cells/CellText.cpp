#include "tabrixa/cells/CellText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <set>
#include <vector>

#include "TK/tk_log.h"
#include "XLS/xls_workbook.h"
#include "tabrixa/lines/LineOrder.h"
#include "tabrixa/lines/TextLine.h"
#include "tabrixa/rules/Predicates.h"
#include "tabrixa/rules/TextHelpers.h"

namespace tbx {

namespace {
bool isCSpace(wchar_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A character that shows nothing in a cell: C white space or a blank.
bool isCellBlank(wchar_t c) { return isCSpace(c) || isBlank(static_cast<Unicode>(c)); }

}  // namespace

bool parseCellNumber(const std::wstring& text, double& value) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && isCSpace(text[i])) ++i;
    std::string ascii;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') ascii += '-';
        ++i;
    }
    size_t digits = 0, intDigits = 0;
    // Significant digits run from the first non-zero digit to the last digit.
    size_t firstSignificant = std::string::npos;
    auto takeDigit = [&] {
        if (firstSignificant == std::string::npos && text[i] != '0') firstSignificant = digits;
        ascii += static_cast<char>(text[i++]);
        ++digits;
    };
    while (i < n && isDigitCode(text[i])) takeDigit(), ++intDigits;
    // A zero before another digit (ZIP codes, "007") is part of the text.
    if (intDigits > 1 && ascii[ascii.size() - intDigits] == '0') return false;
    if (i < n && text[i] == '.') {
        ascii += '.';
        ++i;
        while (i < n && isDigitCode(text[i])) takeDigit();
    }
    if (digits == 0) return false;
    // More digits than a double keeps: the value would not show the page's.
    if (firstSignificant != std::string::npos && digits - firstSignificant > maxNumberDigits) return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        std::string exp = "e";
        if (j < n && (text[j] == '+' || text[j] == '-')) exp += static_cast<char>(text[j++]);
        size_t expDigits = 0;
        while (j < n && isDigitCode(text[j])) exp += static_cast<char>(text[j++]), ++expDigits;
        // Without digits the exponent letter is not part of the number.
        if (expDigits > 0) {
            ascii += exp;
            i = j;
        }
    }
    if (i != n) return false;
    double v = 0;
    const auto res = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
    if (res.ec != std::errc() || res.ptr != ascii.data() + ascii.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}


DecimalMark decimalMarkOf(const std::wstring& figure) {
    // The figure's digit groups and the separators between them; signs,
    // brackets, currency and per cent around it do not count.
    std::size_t b = 0, e = figure.size();
    while (b < e && !isDigitCode(figure[b]) && std::wcschr(L" +-($", figure[b])) ++b;
    while (e > b && !isDigitCode(figure[e - 1]) && std::wcschr(L" %)", figure[e - 1])) --e;
    if (b == e) return DecimalMark::none;
    std::vector<std::size_t> groups;  // digits per group
    std::wstring seps;
    std::size_t run = 0;
    for (std::size_t i = b; i < e; ++i) {
        if (isDigitCode(figure[i])) {
            ++run;
        } else if (figure[i] == L'.' || figure[i] == L',') {
            groups.push_back(run);
            seps += figure[i];
            run = 0;
        } else {
            return DecimalMark::none;
        }
    }
    groups.push_back(run);
    if (seps.empty() || run == 0) return DecimalMark::none;
    for (std::size_t g = 1; g + 1 < groups.size(); ++g)
        if (groups[g] != 3) return DecimalMark::none;  // no grouping of thousands: a date, a version
    const wchar_t last = seps.back();
    const DecimalMark lastMark = last == L',' ? DecimalMark::comma : DecimalMark::point;
    const DecimalMark otherMark = last == L',' ? DecimalMark::point : DecimalMark::comma;
    const std::size_t lastCount = static_cast<std::size_t>(std::count(seps.begin(), seps.end(), last));
    if (lastCount < seps.size()) {
        // Both separators: groups of one kind, then the decimal mark once.
        if (lastCount != 1 || groups.front() == 0 || groups.front() > 3) return DecimalMark::none;
        return lastMark;
    }
    // Several of one kind group thousands, so the other is the decimal mark.
    if (seps.size() > 1) return groups.back() == 3 && groups.front() > 0 && groups.front() <= 3 ? otherMark
                                                                                                 : DecimalMark::none;
    // One separator marks decimals unless three digits follow it after a
    // group that could lead a thousand ("1.500", "12,273").
    const bool couldGroup = groups.back() == 3 && groups.front() > 0 && groups.front() <= 3 &&
                            !(groups.front() == 1 && figure[b] == L'0');
    return couldGroup ? DecimalMark::none : lastMark;
}

std::size_t regroupPointGroupedNumbers(xls_core::worksheet& sheet, const PageCells& cells) {
    bool comma = false, point = false;
    auto note = [&](const std::wstring& text) {
        // A text cell may hold several figures side by side.
        std::size_t i = 0;
        while (i < text.size()) {
            while (i < text.size() && isCellBlank(text[i])) ++i;
            std::size_t j = i;
            while (j < text.size() && !isCellBlank(text[j])) ++j;
            const DecimalMark mark = decimalMarkOf(text.substr(i, j - i));
            comma = comma || mark == DecimalMark::comma;
            point = point || mark == DecimalMark::point;
            i = j;
        }
    };
    for (const auto& place : cells.figureTexts)
        if (const auto* label = dynamic_cast<const xls_core::label_t*>(sheet.GetCell(place.first, place.second)))
            note(std::wstring(label->GetText().begin(), label->GetText().end()));
    for (const auto& [place, text] : cells.numberTexts) note(text);
    if (!comma || point) return 0;
    std::size_t mended = 0;
    for (const auto& [place, text] : cells.numberTexts) {
        const xls_core::cell_t* cell = sheet.GetCell(place.first, place.second);
        if (!dynamic_cast<const xls_core::number_t*>(cell)) continue;
        // Only "d.ddd" (one to three digits, then three; a sign before).
        const std::size_t sign = !text.empty() && (text[0] == L'-' || text[0] == L'+') ? 1 : 0;
        const std::size_t dot = text.find(L'.');
        if (dot == std::wstring::npos || dot <= sign || dot > sign + 3 || text.size() != dot + 4) continue;
        std::wstring grouped = text.substr(0, dot) + text.substr(dot + 1);
        if (!std::all_of(grouped.begin() + static_cast<std::ptrdiff_t>(sign), grouped.end(),
                         [](wchar_t c) { return isDigitCode(c); }))
            continue;
        double value = 0;
        if (!parseCellNumber(grouped, value)) continue;
        tk_log::write(1, "number at (%u,%u) read with the page's point as a thousands mark", place.first,
                      place.second);
        sheet.number(place.first, place.second, value, cell->GetXF());
        ++mended;
    }
    return mended;
}


void appendCellChar(std::wstring& text, Unicode code) {
    switch (code) {
        case 0x201C: case 0x201D: text += L'"'; return;
        case 0x2013: text += L'-'; return;
        case 0x2018: case 0x2019: text += L'\''; return;
        case 0xFB00: case 11: text += L"ff"; return;
        case 0xFB01: case 12: text += L"fi"; return;
        case 0xFB03: case 14: text += L"ffi"; return;
        // Readers hide a soft hyphen; the page shows it.
        case 0xAD: text += L'-'; return;
        default: break;
    }
    if (isDroppedControl(code)) {
        return;
    } else if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        text += static_cast<wchar_t>(0xFFFD);
    } else if (code > 0xFFFF) {
        const Unicode v = code - 0x10000;
        text += static_cast<wchar_t>(0xD800 + (v >> 10));
        text += static_cast<wchar_t>(0xDC00 + (v & 0x3FF));
    } else {
        text += static_cast<wchar_t>(code);
    }
}

bool fitCellText(std::wstring& text) {
    size_t n = xls_core::max_cell_chars;
    if (text.size() <= n) return false;
    if (text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
    text.resize(n);
    return true;
}

bool PageCells::countRow(std::uint32_t row) {
    if (row >= rowsNeeded) rowsNeeded = row + 1;
    return row < xls_core::max_rows;
}

int PageCells::rowBeside(const std::vector<TextLine*>& lines, int first, int end) const {
    const TextLine* top = nullptr;
    for (const TextLine* l : lines)
        if (l->words && (!top || compareLinesInOrder(l, top) < 0)) top = l;
    // Upright text only: the others keep the rows of what they stand beside.
    if (!top || first < 0 || top->rot != 0) return first;
    int start = first;
    for (auto it = rowLines.lower_bound(static_cast<std::uint32_t>(first));
         it != rowLines.end() && static_cast<int>(it->first) < end; ++it) {
        const TextLine* l = it->second;
        const int order = compareLines(l, top);
        // A row above; one that overlaps the first line well (lines set
        // half a line apart) is as good as its row.
        const bool overlaps =
            l->rot != 0 || overlapRatio(l->yMin, l->yMax, top->yMin, top->yMax) > rules::besideRowOverlap;
        if (order == 0 || overlaps) return static_cast<int>(it->first);
        if (order < 0) start = static_cast<int>(it->first) + 1;
    }
    return start;
}

void PageCells::noteFont(std::uint32_t row, double points) {
    if (std::isfinite(points) && points > 0) rowFonts[row] = std::max(rowFonts[row], points);
}

namespace {
// The text of a cell that holds something; empty for an empty or missing
// cell. A number cell gives the page's characters it was read from.
std::wstring heldText(const xls_core::worksheet& sheet, const PageCells& cells, std::uint32_t row,
                      std::uint32_t col) {
    const xls_core::cell_t* cell = sheet.GetCell(row, col);
    if (const auto* label = dynamic_cast<const xls_core::label_t*>(cell)) {
        std::wstring out(label->GetText().begin(), label->GetText().end());
        for (wchar_t ch : out)
            if (!isCSpace(ch)) return out;
        return std::wstring();
    }
    if (dynamic_cast<const xls_core::number_t*>(cell)) {
        const auto it = cells.numberTexts.find({row, col});
        if (it != cells.numberTexts.end()) return it->second;
    }
    return std::wstring();
}
}  // namespace

std::size_t uncoverMergedValues(xls_core::worksheet& sheet) {
    auto holds = [&](std::uint32_t row, std::uint32_t col) {
        const xls_core::cell_t* cell = sheet.GetCell(row, col);
        if (dynamic_cast<const xls_core::number_t*>(cell)) return true;
        const auto* label = dynamic_cast<const xls_core::label_t*>(cell);
        if (!label) return false;
        const auto& text = label->GetText();
        return !std::all_of(text.begin(), text.end(), isCellBlank);
    };
    std::size_t narrowed = 0;
    // From the last range down: narrowing may remove a range.
    for (std::size_t i = sheet.Merges().size(); i-- > 0;) {
        const xls_core::range_t m = sheet.Merges()[i];
        std::uint32_t lastCol = m.last_col, lastRow = m.last_row;
        for (std::uint32_t c = m.first_col + 1; c <= m.last_col; ++c)
            if (holds(m.first_row, c)) {
                lastCol = c - 1;
                break;
            }
        for (std::uint32_t r = m.first_row + 1; r <= m.last_row && lastRow == m.last_row; ++r)
            for (std::uint32_t c = m.first_col; c <= lastCol; ++c)
                if (holds(r, c)) {
                    lastRow = r - 1;
                    break;
                }
        if (lastCol == m.last_col && lastRow == m.last_row) continue;
        tk_log::write(1, "merged range (%u,%u,%u,%u) narrowed to (%u,%u): it covered a value", m.first_row,
                      m.first_col, m.last_row, m.last_col, lastRow, lastCol);
        sheet.shrink_merge(i, lastRow, lastCol);
        ++narrowed;
    }
    return narrowed;
}

void trimCellBlanks(std::wstring& text) {
    std::size_t end = text.size();
    while (end > 0 && isCellBlank(text[end - 1])) --end;
    std::size_t begin = 0;
    while (begin < end && isCellBlank(text[begin])) ++begin;
    text = text.substr(begin, end - begin);
}

xls_core::cell_t* putCellText(xls_core::worksheet& sheet, PageCells& cells, std::uint32_t row, std::uint32_t col,
                              std::wstring text, const std::wstring* numberText) {
    if (!cells.countRow(row)) return nullptr;
    // No cell starts or ends with a blank: an exact lookup finds it, and a
    // figure followed by a no-break space is a number.
    trimCellBlanks(text);
    std::wstring trimmedNumber;
    if (numberText) {
        trimmedNumber = *numberText;
        trimCellBlanks(trimmedNumber);
        numberText = &trimmedNumber;
    }
    std::wstring held = heldText(sheet, cells, row, col);
    if (!held.empty()) {
        if (held.back() != L' ') held += L' ';
        text = held + text;
    } else if (numberText) {
        double value = 0;
        if (parseCellNumber(*numberText, value)) {
            cells.numberTexts[{row, col}] = *numberText;
            return sheet.number(row, col, value);
        }
    }
    cells.numberTexts.erase({row, col});
    if (fitCellText(text)) ++cells.cutTexts;
    xls_core::cell_t* out = sheet.label(row, col, text);
    if (isFigureChars(text.begin(), text.end()))
        cells.figureTexts.insert({row, col});
    else
        cells.figureTexts.erase({row, col});
    return out;
}

xls_core::cell_t* putEmptyCell(xls_core::worksheet& sheet, PageCells& cells, std::uint32_t row, std::uint32_t col) {
    if (!cells.countRow(row) || !heldText(sheet, cells, row, col).empty()) return nullptr;
    return sheet.label(row, col, std::string());
}

double digitWidthPoints(const std::string& fontName, int heightTwips) {
    // Advance of the digits in em, from the fonts' metrics.
    static const struct { const char* name; double em; } digits[] = {
        {"Verdana", 0.6357}, {"Arial", 0.5562}, {"Tahoma", 0.5459}, {"Times New Roman", 0.5},
        {"Courier New", 0.6001}, {"Calibri", 0.5068}, {"Helvetica", 0.556},
    };
    double em = 0.556;
    for (const auto& d : digits)
        if (fontName == d.name) {
            em = d.em;
            break;
        }
    const double size = heightTwips > 0 ? heightTwips / 20.0 : 10.0;
    return em * size;
}

unsigned columnWidthUnits(double points, double digitPoints) {
    if (!(points >= rules::minColumnPt)) points = rules::minColumnPt;  // also catches NaN
    if (!(digitPoints > 0)) digitPoints = digitWidthPoints("Arial", 200);
    const double units = std::floor(points / digitPoints * 256.0 + 0.5);
    return units > xls_core::max_colwidth ? xls_core::max_colwidth : static_cast<unsigned>(units);
}

namespace {
// The length of a value as "%.10g" prints it; 0 for one that is not finite.
size_t generalLength(double value) {
    if (!std::isfinite(value)) return 0;
    // Most figures are whole and short: "%.10g" prints their digits alone.
    const double magnitude = std::fabs(value);
    if (magnitude >= 1 && magnitude < 1e10 && value == std::trunc(value)) {
        size_t n = value < 0 ? 2 : 1;
        for (double power = 10; power <= magnitude; power *= 10) ++n;
        return n;
    }
    char shown[40];
    return static_cast<size_t>(std::to_chars(shown, shown + sizeof shown, value, std::chars_format::general, 10).ptr -
                               shown);
}
}  // namespace

unsigned figureWidthUnits(const std::wstring& text, double value, const std::string& fontName, int heightTwips,
                          double digitPoints) {
    // Every character as wide as a digit (signs and points are narrower);
    // readers keep a few points of margin inside a cell.
    constexpr double cellMargins = rules::cellMarginsPt;
    size_t chars = text.size();
    // Readers show a number's value in their general form, which may be
    // longer than the page's ("1e5" shows as 100000).
    const size_t n = generalLength(value);
    if (n > chars) chars = n;
    return columnWidthUnits(static_cast<double>(chars) * digitWidthPoints(fontName, heightTwips) + cellMargins,
                            digitPoints);
}

unsigned rowHeightTwips(double points) {
    if (!(points > 0)) return xls_core::min_rowheight;
    const double tw = std::floor(points * 20.0 + 0.5);
    if (tw < xls_core::min_rowheight) return xls_core::min_rowheight;
    if (tw > xls_core::max_rowheight) return xls_core::max_rowheight;
    return static_cast<unsigned>(tw);
}

int fontHeightTwips(double points) {
    if (!std::isfinite(points) || points <= 0) return 0;
    const double tw = std::trunc(points * 20.0);
    if (tw < xls_core::min_font_height) return xls_core::min_font_height;
    if (tw > xls_core::max_font_height) return xls_core::max_font_height;
    return static_cast<int>(tw);
}

const char* fontNameOfClass(const std::string& c) {
    static const struct { const char* cls; const char* name; } table[] = {
        {"f10", "Arial"}, {"f20", "Times New Roman"}, {"f30", "Courier New"}, {"f21", "Garamond"},
        {"f60", "Impact"}, {"f31", "Lucida Console"},
    };
    for (const auto& e : table)
        if (c == e.cls) return e.name;
    return nullptr;
}

}  // namespace tbx
