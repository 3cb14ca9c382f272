/*
 * Comparators that order lines, words and blocks for the page dump, each returning -1, 0 or 1.
 * Line comparisons measure both lines through rowMeasureOf and let rowOrder decide. Block
 * comparisons pick their two keys by the page's main rotation.
 */
#include "tabrixa/lines/LineOrder.h"

#include <cmath>
#include <cstdlib>

#include "tabrixa/lines/TextBlock.h"
#include "tabrixa/lines/TextLine.h"
#include "tabrixa/rules/Predicates.h"
#include "tabrixa/rules/TextHelpers.h"
#include "tabrixa/tables/PageTables.h"
#include "tabrixa/words/TextWord.h"

namespace tbx {

namespace {
// Packs the line's rotation, box, base line and mean font size, and whether its first word is
// longer than one character.
RowMeasure rowMeasureOf(const TextLine* l) {
    RowMeasure m;
    m.rot = l->rot;
    m.xMin = l->xMin, m.xMax = l->xMax, m.yMin = l->yMin, m.yMax = l->yMax;
    m.base = l->base;
    m.size = l->meanFontSize();
    m.longFirstWord = l->words && l->words->len > 1;
    return m;
}
}  // namespace

int compareLines(const TextLine* a, const TextLine* b) { return rowOrder(rowMeasureOf(a), rowMeasureOf(b)); }

int compareWordsXY(const TextWord* a, const TextWord* b) {
    double d = a->xMin - b->xMin;
    // Words whose left edges lie within sameEdgePt of each other count as one column and are
    // ordered top to bottom.
    if (std::fabs(d) < rules::sameEdgePt) return signOf(a->yMin - b->yMin);
    return signOf(d);
}

namespace {
// The second key only breaks a tie of the first.
int twoKeys(double first, double second) {
    int c = signOf(first);
    return c != 0 ? c : signOf(second);
}
}  // namespace

int compareBlocksXY(const TextBlock* a, const TextBlock* b, int primaryRot) {
    switch (primaryRot) {
        case 0: return twoKeys(a->xMin - b->xMin, a->yMin - b->yMin);
        // For rotations other than 0, the keys are turned with the page, comparing b against a
        // where that axis runs backwards.
        case 1: return twoKeys(a->yMin - b->yMin, b->xMax - a->xMax);
        case 2: return twoKeys(b->xMax - a->xMax, b->yMin - a->yMin);
        case 3: return twoKeys(b->yMax - a->yMax, a->xMax - b->xMax);
        default: return 0;
    }
}

int compareBlocksYX(const TextBlock* a, const TextBlock* b, int primaryRot) {
    switch (primaryRot) {
        case 0: return twoKeys(a->yMin - b->yMin, a->xMin - b->xMin);
        case 1: return twoKeys(b->xMax - a->xMax, a->yMin - b->yMin);
        case 2: return twoKeys(b->yMin - a->yMin, b->xMax - a->xMax);
        case 3: return twoKeys(a->xMax - b->xMax, b->yMax - a->yMax);
        default: return 0;
    }
}

int compareLinesAlong(const TextLine* a, const TextLine* b) {
    // compareAlong is asked only for rotations 0 to 3; any other line falls back to row order.
    if (a->rot >= 0 && a->rot <= 3) {
        int c = a->compareAlong(b);
        if (c != 0) return c;
    }
    return compareLines(a, b);
}

int compareLinesInOrder(const TextLine* a, const TextLine* b) {
    int c = compareLines(a, b);
    return c != 0 ? c : a->compareAlong(b);
}

int compareLinesByCell(const TextLine* a, const TextLine* b) {
    // The sign of cellCode is ignored; the key is its absolute value less that value divided by
    // cellCodeBase.
    auto key = [](int code) {
        long long c = std::llabs(static_cast<long long>(code));
        return c - c / cellCodeBase;
    };
    long long ka = key(a->cellCode), kb = key(b->cellCode);
    if (ka != kb) return ka < kb ? -1 : 1;
    int c = compareLines(a, b);
    return c != 0 ? c : a->compareAlong(b);
}

}  // namespace tbx
