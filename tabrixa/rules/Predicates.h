// The shared predicates of the layout: questions about plain things (texts,
// base lines, sizes, boxes) that several stages ask, each answered here once.
// Their thresholds live in LayoutRules.h.
#pragma once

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

// A raised mark (a footnote number or letter, an ordinal suffix) beside a
// word: at most three characters, a third to 0.9 of the word's size, drawn
// more than half a point and at most 0.75 of the word's size above the
// word's base line (`raise`, before or after it was seated there).
inline bool isRaisedMark(int markLength, double markSize, double wordSize, double raise) {
    return markLength <= rules::maxMarkLength && markSize <= rules::maxMarkSizeRatio * wordSize &&
           markSize >= rules::minMarkSizeRatio * wordSize && raise > rules::minMarkRaisePt &&
           raise <= rules::maxMarkRaiseEms * wordSize;
}

}  // namespace tbx
