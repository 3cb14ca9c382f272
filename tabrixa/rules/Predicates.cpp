#include "tabrixa/rules/Predicates.h"

namespace tbx {

int rowOrder(const RowMeasure& a, const RowMeasure& b) {
    const double fa = a.size, fb = b.size;
    double ratio = std::fmin(fa, fb) / std::fmax(fa, fb);
    if (std::isnan(fa) || std::isnan(fb)) ratio = NAN;  // fmin/fmax would hide a NaN
    double s = (fb > fa && b.longFirstWord) ? fb : fa;
    if (s == 0) s = rules::noSizePt;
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
    return need > rules::cellFullShare * (room - 2 * pad) ? 2 : 1;
}

}  // namespace tbx
