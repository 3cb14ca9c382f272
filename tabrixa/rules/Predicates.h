// The shared predicates of the layout: questions about plain things (texts,
// base lines, sizes, boxes) that several stages ask, each answered here once.
// Their thresholds live in LayoutRules.h.
#pragma once

#include <cmath>
#include <cstddef>
#include <cwchar>

#include <CharTypes.h>

#include "tabrixa/rules/LayoutRules.h"
#include "tabrixa/rules/TextHelpers.h"

namespace tbx {

// Characters of a figure only, a digit among them (see isFigureText).
template <class It>
bool isFigureChars(It begin, It end) {
    bool digit = false;
    for (; begin != end; ++begin) {
        const Unicode c = static_cast<Unicode>(*begin);
        if (isDigitCode(c))
            digit = true;
        else if (c == 0 || !std::wcschr(L" .,%$()+-/", static_cast<wchar_t>(c)))
            return false;
    }
    return digit;
}

// A figure as a table prints it: at least one digit, and besides digits
// only blanks, signs, separators, brackets, per cent and dollar signs
// ("1,314,000", "(12.5)", "4 %"). Only some figures are numbers.
inline bool isFigureText(const Unicode* text, std::size_t len) { return isFigureChars(text, text + len); }

// Same size: two sizes differ by less than `share` of the size `of` (the
// first of them, unless a place measures by another). Each place passes its
// share from LayoutRules.h (the sameSize... family).
inline bool sameSize(double a, double b, double share, double of) { return std::fabs(a - b) < share * of; }
inline bool sameSize(double a, double b, double share) { return sameSize(a, b, share, a); }

// A line's size: its mean font size when that is a positive number, else
// the fallback the place measures a line without a size with.
inline double sizeOr(double mean, double fallback) { return std::isfinite(mean) && mean > 0 ? mean : fallback; }

// A column gap between two words of a row: wider than any word space (or,
// between two figures, than the thin space grouping digits), by the larger size.
inline bool isColumnGap(double gap, double size, bool betweenFigures) {
    return gap >= (betweenFigures ? rules::figureGroupEms : rules::columnGapEms) * size;
}

// Wrapped text continues: the first word of the next line (`word` wide, in
// size `size`) would not have fitted after a line `width` wide in `room`.
inline double widthWithNextWord(double width, double size, double word) {
    return width + rules::wordSpaceEms * size + word;
}
inline bool nextWordWouldNotFit(double width, double size, double word, double room) {
    return widthWithNextWord(width, size, word) > room;
}

// A line of wrapped text after the first starts in lower case (a record
// starts in upper case, with a figure or a mark): `first` is its first character.
inline bool continuesInLowerCase(Unicode first) { return isLowerCaseLetter(first); }

// A cell's lines on one base line, as the wrapped-text test reads them:
// their extent, the largest size, the width of the first word of the
// leftmost line, and whether all of them are figures. Empty until a line is added.
struct WrapPiece {
    double xMin = 1, xMax = 0, word = 0, size = 0;
    bool figure = true;
    bool empty() const { return !(xMin <= xMax); }
};
// Wrapped text continues from `above` to `next`, the next base line of one
// ruled cell or column of flow rows: neither is a figure, they overlap along
// the line, and next's first word would not have fitted after `above` within
// the widest line of the cell or column (1), and also not within most of its
// `room` less twice its margin `pad` (2: the line above filled it). 0: no.
int wrapContinues(const WrapPiece& above, const WrapPiece& next, double widest, double room, double pad);

// What the row test reads of a line: rotation, box, base line, mean size
// (NaN without characters) and whether its first word has several characters.
struct RowMeasure {
    int rot = 0;
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0, base = 0, size = 0;
    bool longFirstWord = false;
};
// Same row: -1, 0, 1 is the row order of two lines (0: one row). Upright
// lines of like sizes are on one row when their heights overlap well, or
// their base lines stand within half an em; vertical ones by their widths.
int rowOrder(const RowMeasure& a, const RowMeasure& b);

// A raised mark (a footnote number or letter, an ordinal suffix) beside a
// word: at most three characters, a third to 0.9 of the word's size, drawn
// more than half a point and at most 0.75 of the word's size above the
// word's base line (`raise`, before or after it was seated there).
inline bool isRaisedMark(int markLength, double markSize, double wordSize, double raise) {
    return markLength <= rules::maxMarkLength && markSize <= rules::maxMarkSizeRatio * wordSize &&
           markSize >= rules::minMarkSizeRatio * wordSize && raise > rules::minMarkRaisePt &&
           raise <= rules::maxMarkRaiseEms * wordSize;
}

// An ordinal's suffix after digits ("1st", "2nd", "3rd", "5th", "2d", French
// "1er", "1re", "2e", "2ème", and the ordinal indicators º and ª), raised or
// not: part of its number's text.
bool isOrdinalSuffix(const Unicode* text, std::size_t len);

// A footnote mark that stands apart from the figure it marks: one to
// maxMarkLength digits, one or two letters that are no ordinal suffix, or
// daggers (†, ‡). Not asterisks: a table's significance stars come in runs
// (*, **, ***), often drawn star by star, and stay with their values.
// Whether it is raised is isRaisedMark's question.
bool isFootnoteMarkText(const Unicode* text, std::size_t len);

}  // namespace tbx
