/*
 * Answers position questions about ruled tables: whether a table's vertical or nested rules stand
 * at an x within the cell lookup's slack, and which table or cell a 1-based number names, giving
 * null for rejected or unusable tables.
 */
#include "tabrixa/tables/PageTables.h"

#include <cmath>

#include "tabrixa/rules/LayoutRules.h"

namespace tbx {

bool TableRecord::ruledAt(double x, double y0, double y1) const {
    const double mid = (y0 + y1) / 2;
    for (const TableRuling& r : verticals)
        if (std::fabs(r.x - x) <= rules::cellLookupSlackPt && r.yMin <= mid && mid <= r.yMax) return true;
    return false;
}

bool TableRecord::nestedRuleAt(double x) const {
    for (const TableRuling& r : nestedRules)
        if (std::fabs(r.x - x) <= rules::cellLookupSlackPt) return true;
    return false;
}

const TableRecord* PageTables::find(int t) const {
    if (t < 1 || t > static_cast<int>(tables_.size())) return nullptr;
    const TableRecord& r = tables_[static_cast<size_t>(t - 1)];
    // columnCount is vertCount - 1, so fewer than two column edges, an id of 0 or no cells make
    // the number refer to nothing.
    if (r.id == 0 || r.columnCount() < 1 || r.cells.empty()) return nullptr;
    return &r;
}

const TableCell* PageTables::cell(int t, int c) const {
    const TableRecord* r = find(t);
    return r ? r->cell(c) : nullptr;
}

}  // namespace tbx
