/*
 * Implements the row test, the wrapped-text test and the tests for ordinal suffixes and footnote
 * marks declared in Predicates.h. rowOrder compares two measured lines, and isFootnoteMarkText
 * calls isOrdinalSuffix so that ordinal letters stay with their numbers.
 */
#include "tabrixa/rules/Predicates.h"

namespace tbx {

int rowOrder(const RowMeasure& a, const RowMeasure& b) {
    const double fa = a.size, fb = b.size;
    double ratio = std::fmin(fa, fb) / std::fmax(fa, fb);
    if (std::isnan(fa) || std::isnan(fb)) ratio = NAN;  // fmin/fmax would hide a NaN
    // Base lines are compared in b's size only when it is larger and its first word is long, else
    // in a's; a zero size becomes noSizePt.
    double s = (fb > fa && b.longFirstWord) ? fb : fa;
    if (s == 0) s = rules::noSizePt;
    // Rotations 1 and 3 are vertical: width overlap decides, and the order uses b's base minus
    // a's.
    if (a.rot == 1 || a.rot == 3) {
        if (overlapRatio(b.xMin, b.xMax, a.xMin, a.xMax) > rules::rowVerticalOverlap) return 0;
        return signOf(b.base - a.base);
    }
    const double ov = overlapRatio(a.yMin, a.yMax, b.yMin, b.yMax);
    if (ratio >= rules::rowSimilarSizeRatio && ov > rules::rowSimilarOverlap) return 0;
    if (ratio < rules::rowSimilarSizeRatio && ov > rules::rowDissimilarOverlap) return 0;
    if (ratio > rules::rowBaseSizeRatio && std::fabs(a.base - b.base) < rules::rowBaseEms * s) return 0;
    return signOf(a.base - b.base);
}

int wrapContinues(const WrapPiece& above, const WrapPiece& next, double widest, double room, double pad) {
    if (above.figure || next.figure || !(next.xMin < above.xMax && above.xMin < next.xMax)) return 0;
    const double need = widthWithNextWord(above.xMax - above.xMin, next.size, next.word);
    if (!(need > widest)) return 0;
    // Example: with room 100 and pad 5, a need over 67.5 gives 2.
    return need > rules::cellFullShare * (room - 2 * pad) ? 2 : 1;
}

namespace {
Unicode lowerAscii(Unicode c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }
bool isAsciiLetter(Unicode c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
}  // namespace

bool isOrdinalSuffix(const Unicode* text, std::size_t len) {
    static const char32_t* const suffixes[] = {U"st", U"nd", U"rd", U"th", U"d", U"e", U"er", U"re", U"\u00E8me",
                                               U"eme", U"\u00E8re", U"o", U"\u00BA", U"\u00AA"};
    for (const char32_t* s : suffixes) {
        std::size_t i = 0;
        while (i < len && s[i] && lowerAscii(text[i]) == static_cast<Unicode>(s[i])) ++i;
        if (i == len && !s[i]) return true;
    }
    return false;
}

bool isFootnoteMarkText(const Unicode* text, std::size_t len) {
    if (len < 1 || len > static_cast<std::size_t>(rules::maxMarkLength)) return false;
    // With three characters, letters starts false, so only digits or daggers can reach
    // maxMarkLength.
    bool digits = true, letters = len <= 2, daggers = true;
    for (std::size_t i = 0; i < len; ++i) {
        const Unicode c = text[i];
        digits = digits && c >= '0' && c <= '9';
        letters = letters && isAsciiLetter(c);
        daggers = daggers && (c == 0x2020 || c == 0x2021);
    }
    return digits || daggers || (letters && !isOrdinalSuffix(text, len));
}

}  // namespace tbx
