#include "tabrixa/words/PageTurn.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "tabrixa/rules/LayoutRules.h"
#include "tabrixa/tables/PageRulings.h"
#include "tabrixa/words/PageWords.h"
#include "tabrixa/words/TextPool.h"
#include "tabrixa/words/TextWord.h"

namespace tbx {

void PageFrame::toTurned(double x, double y, double& X, double& Y) const {
    switch (turn) {
        case 1: X = y, Y = width - x; break;
        case 3: X = height - y, Y = x; break;
        default: X = x, Y = y; break;
    }
    X += dx;
    Y += dy;
}

void PageFrame::toSource(double X, double Y, double& x, double& y) const {
    X -= dx;
    Y -= dy;
    switch (turn) {
        case 1: x = width - Y, y = X; break;
        case 3: x = Y, y = height - X; break;
        default: x = X, y = Y; break;
    }
}

namespace {

template <typename Map>
void mapBox(const Map& map, double& xMin, double& xMax, double& yMin, double& yMax) {
    double x0, y0, x1, y1;
    map(xMin, yMin, x0, y0);
    map(xMax, yMax, x1, y1);
    xMin = std::fmin(x0, x1), xMax = std::fmax(x0, x1);
    yMin = std::fmin(y0, y1), yMax = std::fmax(y0, y1);
}

}  // namespace

void PageFrame::turnBox(double& xMin, double& xMax, double& yMin, double& yMax) const {
    mapBox([this](double x, double y, double& X, double& Y) { toTurned(x, y, X, Y); }, xMin, xMax, yMin, yMax);
}

void PageFrame::sourceBox(double& xMin, double& xMax, double& yMin, double& yMax) const {
    mapBox([this](double x, double y, double& X, double& Y) { toSource(x, y, X, Y); }, xMin, xMax, yMin, yMax);
}

namespace {

bool horizontal(int rot) { return rot == 0 || rot == 2; }

// The word as it stands in the turned frame: its box, base line, character
// edges (along its new reading direction) and clip, and its rotation.
void turnWord(TextWord& w, const PageFrame& f) {
    const int rot = f.rotation(w.rot);
    auto along = [&](double v) {
        double X, Y;
        if (horizontal(w.rot))
            f.toTurned(v, w.base, X, Y);
        else
            f.toTurned(w.base, v, X, Y);
        return horizontal(rot) ? X : Y;
    };
    for (double& e : w.edge) e = along(e);
    double X, Y;
    if (horizontal(w.rot))
        f.toTurned(0, w.base, X, Y);
    else
        f.toTurned(w.base, 0, X, Y);
    w.base = horizontal(rot) ? Y : X;
    f.turnBox(w.xMin, w.xMax, w.yMin, w.yMax);
    f.turnBox(w.clip.xMin, w.clip.xMax, w.clip.yMin, w.clip.yMax);
    w.rot = rot;
}

// A vertical ruling turned a quarter lies across; one lying across stands up.
TablePartialRule turnVertical(const TableRuling& r, const PageFrame& f) {
    double x0, y0, x1, y1;
    f.toTurned(r.x, r.yMin, x0, y0);
    f.toTurned(r.x, r.yMax, x1, y1);
    return {y0, std::fmin(x0, x1), std::fmax(x0, x1)};
}
TableRuling turnHorizontal(const TablePartialRule& r, const PageFrame& f) {
    double x0, y0, x1, y1;
    f.toTurned(r.xMin, r.y, x0, y0);
    f.toTurned(r.xMax, r.y, x1, y1);
    return {x0, std::fmin(y0, y1), std::fmax(y0, y1)};
}

// Rows and columns of a usable table, or false.
bool tableShape(const TableRecord& t, int& rows, int& cols) {
    cols = t.columnCount();
    if (t.id == 0 || cols < 1 || t.cells.empty() || t.cells.size() % static_cast<size_t>(cols) != 0) return false;
    rows = static_cast<int>(t.cells.size()) / cols;
    return true;
}

// Cell d (row-major) of a table of `rows` x `cols` cells, as the turned
// table numbers it: the drawn columns become its rows.
int turnedCell(int d, int rows, int cols, int turn) {
    const int row = d / cols, col = d % cols;
    return turn == 1 ? (cols - 1 - col) * rows + row : col * rows + (rows - 1 - row);
}

TableRecord turnTable(const TableRecord& t, const PageFrame& f) {
    TableRecord out = t;
    f.turnBox(out.xMin, out.xMax, out.yMin, out.yMax);
    out.verticals.clear();
    out.partialRules.clear();
    out.innerRulings.clear();
    out.nestedRules.clear();
    out.openLeft.clear();
    int rows, cols;
    if (!tableShape(t, rows, cols)) {
        out.id = 0;  // kept for its number only
        out.cells.clear();
        return out;
    }
    out.vertCount = rows + 1;
    std::vector<TableCell> cells(t.cells.size());
    for (int d = 0; d < rows * cols; ++d) {
        TableCell c = t.cells[static_cast<size_t>(d)];
        f.turnBox(c.xMin, c.xMax, c.yMin, c.yMax);
        cells[static_cast<size_t>(turnedCell(d, rows, cols, f.turn))] = c;
    }
    out.cells = std::move(cells);
    // The row edges were rules across the whole table (the table builder
    // takes no other): they stand up now, as do the rules across part of it.
    for (int r = 0; r <= rows; ++r) {
        const TableCell& c = t.cells[static_cast<size_t>(std::min(r, rows - 1) * cols)];
        out.verticals.push_back(turnHorizontal({r < rows ? c.yMin : c.yMax, t.xMin, t.xMax}, f));
    }
    for (const TablePartialRule& p : t.partialRules) out.verticals.push_back(turnHorizontal(p, f));
    for (const TableRuling& v : t.verticals) out.partialRules.push_back(turnVertical(v, f));
    return out;
}

// The page's rulings asked in the turned frames: a box is asked where it was
// drawn and the answer turned back. A table drawn under the turned block
// (`sideTables`, by table number) is turned with it; the others with the page.
class TurnedRulings : public PageRulings {
public:
    TurnedRulings(PageRulings* inner, const PageFrame& page, const PageFrame& side, double sideTop,
                  std::vector<bool> sideTables)
        : inner_(inner), page_(page), side_(side), sideTop_(sideTop), sideTables_(std::move(sideTables)) {
        if (!inner_) return;
        drawn_ = inner_->tables();
        // Every entry keeps its number, usable or not.
        for (int t = 1; t <= drawn_.count(); ++t) {
            const TableRecord* rec = drawn_.find(t);
            if (!rec) {
                turned_.add(TableRecord{});
                continue;
            }
            TableRecord r = *rec;
            for (const PageFrame* f : frames(t)) r = turnTable(r, *f);
            turned_.add(std::move(r));
        }
    }

    bool tablesMode() const override { return inner_ && inner_->tablesMode(); }
    bool underlines(double x1, double x2, double y, int r, int g, int b) override {
        return inner_ && inner_->underlines(x1, x2, y, r, g, b);
    }
    int cellHolding(double x1, double x2, double y1, double y2) const override {
        if (!inner_) return 0;
        const bool side = toDrawn(x1, x2, y1, y2);
        return turnedCode(inner_->cellHolding(x1, x2, y1, y2), side);
    }
    int cellHoldingMost(double x1, double x2, double y1, double y2) const override {
        if (!inner_) return 0;
        const bool side = toDrawn(x1, x2, y1, y2);
        return turnedCode(inner_->cellHoldingMost(x1, x2, y1, y2), side);
    }
    std::vector<TableRuling> verticalRulings() const override {
        if (!inner_) return {};
        std::vector<TableRuling> out;
        if (!page_.turn)
            out = inner_->verticalRulings();
        else
            for (const TablePartialRule& r : inner_->horizontalRulings()) out.push_back(turnHorizontal(r, page_));
        for (int t = 1; t <= turned_.count(); ++t)
            if (inSide(t))
                if (const TableRecord* r = turned_.find(t)) out.insert(out.end(), r->verticals.begin(), r->verticals.end());
        std::sort(out.begin(), out.end(), [](const TableRuling& a, const TableRuling& b) { return a.x < b.x; });
        return out;
    }
    std::vector<TablePartialRule> horizontalRulings() const override {
        if (!inner_) return {};
        if (!page_.turn) return inner_->horizontalRulings();
        std::vector<TablePartialRule> out;
        for (const TableRuling& r : inner_->verticalRulings()) out.push_back(turnVertical(r, page_));
        std::sort(out.begin(), out.end(), [](const TablePartialRule& a, const TablePartialRule& b) { return a.y < b.y; });
        return out;
    }
    PageTables tables() const override { return turned_; }

private:
    bool inSide(int t) const { return t >= 1 && t <= static_cast<int>(sideTables_.size()) && sideTables_[t - 1]; }
    // The turns table t takes, in order (none: it stands as drawn).
    std::vector<const PageFrame*> frames(int t) const {
        std::vector<const PageFrame*> out;
        if (page_.turn) out.push_back(&page_);
        if (inSide(t)) out.push_back(&side_);
        return out;
    }
    // The box as drawn; whether it was asked in the turned block's frame.
    bool toDrawn(double& x1, double& x2, double& y1, double& y2) const {
        const bool side = y1 >= sideTop_;
        if (side) side_.sourceBox(x1, x2, y1, y2);
        page_.sourceBox(x1, x2, y1, y2);
        return side;
    }
    // A drawn table's cell code as the frame it was asked in numbers it;
    // 0 for a table of the other frame.
    int turnedCode(int code, bool side) const {
        if (code <= 0) return code;
        const int t = code / cellCodeBase;
        int d = code % cellCodeBase;
        const TableRecord* rec = drawn_.find(t);
        int rows, cols;
        if (!rec || inSide(t) != side || !tableShape(*rec, rows, cols) || d >= rows * cols) return 0;
        for (const PageFrame* f : frames(t)) {
            d = turnedCell(d, rows, cols, f->turn);
            std::swap(rows, cols);
        }
        return t * cellCodeBase + d;
    }

    PageRulings* inner_;
    PageFrame page_, side_;
    double sideTop_;
    std::vector<bool> sideTables_;
    PageTables drawn_, turned_;
};

int charsOf(const TextWord* w) { return w->verticalWriting() ? 0 : w->len; }

}  // namespace

std::unique_ptr<PageRulings> turnSideways(PageWords& page, PageRulings* rulings) {
    page.finishWords();
    std::vector<TextWord*> words;
    int chars[4] = {0, 0, 0, 0}, verticalChars = 0;
    // The base lines each rotation's text spans, and its largest size.
    const double inf = std::numeric_limits<double>::infinity();
    double baseMin[4] = {inf, inf, inf, inf}, baseMax[4] = {-inf, -inf, -inf, -inf}, size[4] = {0, 0, 0, 0};
    for (int rot = 0; rot < 4; ++rot) {
        TextPool* pool = page.pools[rot];
        for (int b = pool->nextNonEmpty(pool->minBaseIdx); b <= pool->maxBaseIdx; b = pool->nextNonEmpty(b + 1))
            for (TextWord* w = pool->getPool(b); w; w = w->next) {
                if (w->verticalWriting()) verticalChars += w->len;
                if (!charsOf(w)) continue;
                chars[rot] += charsOf(w);
                baseMin[rot] = std::fmin(baseMin[rot], w->base);
                baseMax[rot] = std::fmax(baseMax[rot], w->base);
                size[rot] = std::fmax(size[rot], w->layoutSize());
            }
    }
    // The rotation most characters run at (the earlier one of a tie); a page
    // of vertical writing more than of that stays as drawn.
    int most = 0;
    for (int rot = 1; rot < 4; ++rot)
        if (chars[rot] > chars[most]) most = rot;
    const bool turnWhole = (most == 1 || most == 3) && chars[most] > verticalChars;
    PageFrame whole{turnWhole ? most : 0, page.pageWidth, page.pageHeight};
    // What then still runs at a quarter turn, by its rotation in the page's frame.
    int left[4] = {0, 0, 0, 0};
    for (int rot = 0; rot < 4; ++rot) left[whole.rotation(rot)] += chars[rot];
    const int sideRot = left[1] >= left[3] ? 1 : 3;
    // A turned line alone (a label in the margin) stays as it is: written as
    // a row of its own after the rest, it reads as it would turned.
    int sideDrawn = 0;
    while (whole.rotation(sideDrawn) != sideRot) ++sideDrawn;
    const bool side = left[sideRot] > 0 &&
                      baseMax[sideDrawn] - baseMin[sideDrawn] > rules::turnedLineEms * size[sideDrawn];
    if (!whole.turn && !side) return nullptr;

    for (TextPool*& pool : page.pools) {
        for (int b = pool->nextNonEmpty(pool->minBaseIdx); b <= pool->maxBaseIdx; b = pool->nextNonEmpty(b + 1)) {
            for (TextWord* w = pool->getPool(b); w; w = w->next) words.push_back(w);
            pool->setPool(b, nullptr);
        }
        delete pool;
        pool = new TextPool;
    }
    if (whole.turn)
        for (TextWord* w : words) turnWord(*w, whole);
    page.pageWidth = whole.turnedWidth();
    page.pageHeight = whole.turnedHeight();

    double sideTop = std::numeric_limits<double>::infinity();
    PageFrame block{sideRot, page.pageWidth, page.pageHeight};
    std::vector<bool> sideTables;
    if (side) {
        // A ruled table goes with the turned block when most words inside it are the block's.
        const PageTables drawn = rulings ? rulings->tables() : PageTables();
        for (int t = 1; t <= drawn.count(); ++t) {
            const TableRecord* rec = drawn.find(t);
            int votes = 0;
            if (rec) {
                double x0 = rec->xMin, x1 = rec->xMax, y0 = rec->yMin, y1 = rec->yMax;
                whole.turnBox(x0, x1, y0, y1);
                for (const TextWord* w : words) {
                    const double cx = (w->xMin + w->xMax) / 2, cy = (w->yMin + w->yMax) / 2;
                    if (cx >= x0 && cx <= x1 && cy >= y0 && cy <= y1) votes += w->rot == sideRot ? 1 : -1;
                }
            }
            sideTables.push_back(votes > 0);
        }
        double uprightX = -inf, uprightY = page.pageHeight, minX = inf, minY = inf;
        std::vector<TextWord*> turned;
        for (TextWord* w : words) {
            if (w->rot == sideRot && !w->verticalWriting()) {
                double x0 = w->xMin, x1 = w->xMax, y0 = w->yMin, y1 = w->yMax;
                block.turnBox(x0, x1, y0, y1);
                minX = std::fmin(minX, x0);
                minY = std::fmin(minY, y0);
                turned.push_back(w);
            } else {
                uprightX = std::fmax(uprightX, w->xMax);
                uprightY = std::fmax(uprightY, w->yMax);
            }
        }
        block.dx = std::isfinite(uprightX) ? std::fmax(0.0, uprightX + rules::turnedBlockGapPt - minX) : 0;
        block.dy = uprightY + rules::turnedBlockGapPt - minY;
        sideTop = uprightY + rules::turnedBlockGapPt / 2;
        for (TextWord* w : turned) {
            turnWord(*w, block);
            page.pageWidth = std::fmax(page.pageWidth, w->xMax);
            page.pageHeight = std::fmax(page.pageHeight, w->yMax);
        }
    }
    for (TextWord* w : words) page.pools[w->rot]->addWord(w);
    return std::make_unique<TurnedRulings>(rulings, whole, block, sideTop, std::move(sideTables));
}

}  // namespace tbx
