// End of page: words into cells and column groups, blocks, reading order and flows.
#include <algorithm>
#include <cmath>
#include <vector>

#include <GlobalParams.h>

#include "tabrixa/tables/PageRulings.h"
#include "tabrixa/lines/TextBlock.h"
#include "tabrixa/lines/TextFlow.h"
#include "tabrixa/lines/LineOrder.h"
#include "tabrixa/rules/Predicates.h"
#include "tabrixa/rules/TextHelpers.h"
#include "tabrixa/lines/TextLine.h"
#include "tabrixa/lines/TextPage.h"
#include "tabrixa/words/MarksAndAccents.h"
#include "tabrixa/words/TextPool.h"
#include "tabrixa/words/TextWord.h"

namespace tbx {

namespace {

// Strictly earlier along the reading direction, by a's rotation (words or blocks).
template <class T>
bool earlierAlong(const T* a, const T* b) {
    return primaryOf(a->rot, a->xMin, a->xMax, a->yMin, a->yMax) <
           primaryOf(a->rot, b->xMin, b->xMax, b->yMin, b->yMax);
}

// How far below a the block b starts, by a's rotation.
double secondaryDistance(const TextBlock* a, const TextBlock* b) {
    switch (a->rot) {
        default:
        case 0: return b->yMin - a->yMax;
        case 1: return a->xMin - b->xMax;
        case 2: return a->yMin - b->yMax;
        case 3: return b->xMin - a->xMax;
    }
}

// Along-the-line extent of a word or block, by rotation.
template <class T>
double lo(const T* t, int rot) { return (rot == 0 || rot == 2) ? t->xMin : t->yMin; }
template <class T>
double hi(const T* t, int rot) { return (rot == 0 || rot == 2) ? t->xMax : t->yMax; }

double firstWordSize(const TextBlock* b) {
    return (b->lines && b->lines->words) ? b->lines->words->fontSize : 0;
}

double firstLineMean(const TextBlock* b) { return b->lines ? b->lines->meanFontSize() : NAN; }

}  // namespace

namespace {

// The page's vertical rulings in points, by x, for the word-piece test.
using VerticalRuling = TableRuling;
// A ruling stands between two horizontal pieces (within half a point of the
// gap, across their middle height): a table's column edge, not kerning.
bool rulingBetween(const TextWord* a, const TextWord* b, const std::vector<VerticalRuling>& rulings) {
    if (a->rot != 0 && a->rot != 2) return false;
    const TextWord* left = a->rot == 0 ? a : b;
    const TextWord* right = a->rot == 0 ? b : a;
    const double x0 = std::min(left->xMax, right->xMin) - rules::rulingGapSlackPt,
                 x1 = std::max(left->xMax, right->xMin) + rules::rulingGapSlackPt;
    const double y = (std::max(a->yMin, b->yMin) + std::min(a->yMax, b->yMax)) / 2;
    auto it = std::lower_bound(rulings.begin(), rulings.end(), x0,
                               [](const VerticalRuling& r, double x) { return r.x < x; });
    for (; it != rulings.end() && it->x <= x1; ++it)
        if (it->yMin <= y && y <= it->yMax) return true;
    return false;
}

// b goes on the word a ends, by the word rules of the intake: each string
// closes its word, so a word drawn as kerned pieces ([(Fu) -20 (el)] TJ)
// arrives as several words that follow each other in the content stream.
bool continuesWord(const TextWord* a, const TextWord* b, const std::vector<VerticalRuling>& rulings) {
    if (a->len == 0 || b->len == 0 || b->rot != a->rot || b->charPos != a->charPos + a->charLen) return false;
    if (b->fontSize != a->fontSize) return false;
    const double edgeDelta = b->edge[0] - a->edge[static_cast<size_t>(a->len - 1)];
    if (!continuesWordAt(a->gapAlong(b), b->base - a->base, edgeDelta, a->fontSize)) return false;
    return !rulingBetween(a, b, rulings);
}

// The box around the words [i, j) of a list.
struct WordsBox {
    double x0, x1, y0, y1;
};
WordsBox boxOf(const std::vector<TextWord*>& ws, size_t i, size_t j) {
    WordsBox b{ws[i]->xMin, ws[i]->xMax, ws[i]->yMin, ws[i]->yMax};
    for (size_t k = i + 1; k < j; ++k) {
        b.x0 = std::min(b.x0, ws[k]->xMin), b.x1 = std::max(b.x1, ws[k]->xMax);
        b.y0 = std::min(b.y0, ws[k]->yMin), b.y1 = std::max(b.y1, ws[k]->yMax);
    }
    return b;
}

// The cell of a word drawn in pieces is decided once for the whole word: the
// cell that holds all of it, else the cell of its start. Asked piece by piece,
// a grid line through a spanning header would cut the word in two.
void wholeWordCells(const std::vector<TextWord*>& words, const PageRulings& ul,
                    const std::vector<VerticalRuling>& rulings) {
    std::vector<TextWord*> stream(words);
    std::stable_sort(stream.begin(), stream.end(),
                     [](const TextWord* a, const TextWord* b) { return a->charPos < b->charPos; });
    for (size_t i = 0; i + 1 < stream.size();) {
        size_t j = i + 1;
        while (j < stream.size() && continuesWord(stream[j - 1], stream[j], rulings)) ++j;
        if (j - i > 1) {
            const WordsBox b = boxOf(stream, i, j);
            int code = ul.cellHolding(b.x0, b.x1, b.y0, b.y1);
            if (code == 0) code = stream[i]->cellCode;
            for (size_t k = i; k < j; ++k) stream[k]->cellCode = code;
        }
        i = j;
    }
}

// Words of one phrase (on one base line, a word space apart, no ruling
// between them) share a cell: the one holding most of the phrase. A phrase
// across a column edge whose rule stops short of it (a group header over
// two columns) stays whole, in the row it stands in. Words of another size
// belong to it when nothing parts them (small capitals: a capital, then
// smaller capitals).
void phraseCells(std::vector<TextWord*> words, const PageRulings& ul,
                 const std::vector<VerticalRuling>& rulings) {
    words.erase(std::remove_if(words.begin(), words.end(),
                               [](const TextWord* w) { return w->rot != 0 || w->len == 0; }),
                words.end());
    std::stable_sort(words.begin(), words.end(), [](const TextWord* a, const TextWord* b) {
        return a->base != b->base ? a->base < b->base : a->xMin < b->xMin;
    });
    auto joins = [&](const TextWord* a, const TextWord* b) {
        const double fs = a->fontSize;
        const double gap = b->xMin - a->xMax;
        const bool alike = sameSize(fs, b->fontSize, rules::sameSizeEms);
        return std::fabs(a->base - b->base) < rules::phraseBaseEms * fs && (alike || gap <= rules::wordBreakEms * fs) &&
               gap > -rules::phraseOverlapEms * fs && gap < rules::phraseGapEms * fs && !rulingBetween(a, b, rulings);
    };
    for (size_t i = 0; i < words.size();) {
        size_t j = i + 1;
        bool mixed = false;
        while (j < words.size() && joins(words[j - 1], words[j])) {
            mixed |= words[j]->cellCode != words[i]->cellCode;
            ++j;
        }
        if (mixed) {
            const WordsBox b = boxOf(words, i, j);
            int code = ul.cellHolding(b.x0, b.x1, b.y0, b.y1);
            if (code == 0) code = ul.cellHoldingMost(b.x0, b.x1, b.y0, b.y1);
            if (code != 0)
                for (size_t k = i; k < j; ++k) words[k]->cellCode = code;
        }
        i = j;
    }
}

// A footnote mark after a figure that stands as a number of its own (a
// table's "640" with its raised "4", seatRaisedMarks tells which) never
// joins the figure's text: where the line ends after it or goes on only
// after a wide gap, the mark becomes a block of its own. Lines of such
// marks are marked as such: a mark is text, not a number.
void partFootnoteMarks(TextBlock* list, const UnicodeMap* uMap) {
    for (TextBlock* b = list; b; b = b->next) {
        if (b->rot != 0) continue;
        for (TextLine* l = b->lines; l; l = l->next) {
            bool marks = l->words != nullptr;
            for (const TextWord* w = l->words; w && marks; w = w->next)
                marks = w->marksFigure && isFootnoteMarkText(w->text.data(), static_cast<std::size_t>(w->len));
            if (marks) l->partedMark = true;  // drawn apart from its figure already
            TextWord* before = nullptr;
            for (TextWord* w = l->words; w && w->next; before = w, w = w->next) {
                TextWord* m = w->next;
                if (!m->marksFigure || !isFigureText(w->text.data(), static_cast<std::size_t>(w->len)) ||
                    !isFootnoteMarkText(m->text.data(), static_cast<std::size_t>(m->len)))
                    continue;
                const double reach = rules::loneFigureEms * w->fontSize;
                if ((before && w->xMin - before->xMax < reach) || (m->next && m->next->xMin - m->xMax < reach))
                    continue;
                const bool touches = !w->spaceAfter;
                // A block of its own, as a mark drawn apart from its figure makes.
                if (TextBlock* own = b->takeOutWord(l, m, uMap)) {
                    own->lines->partedMark = true;
                    own->lines->markTouchesFigure = touches;
                }
                break;  // the words after the mark are l->next
            }
        }
    }
}

// A header row set directly above blocks of rows ends its lines where a gap
// between its words, clearly wider than a word space, meets a gap of the
// rows below: one between those blocks or one that every row of a block
// shows. The header of two columns of figures set flush right ("Share
// Count") may stand closer than the words of a line can.
void headersFollowColumnGaps(TextBlock* list, const UnicodeMap* uMap) {
    // Blocks of rows by their top, so that a line finds those right below it
    // without a walk over every block of the page.
    std::vector<TextBlock*> rowBlocks;
    for (TextBlock* b = list; b; b = b->next)
        if (b->rot == 0 && b->lineCount >= 3) rowBlocks.push_back(b);
    if (rowBlocks.empty()) return;
    std::sort(rowBlocks.begin(), rowBlocks.end(),
              [](const TextBlock* a, const TextBlock* b) { return a->yMin < b->yMin; });
    std::vector<std::pair<double, double>> covered, free;
    for (TextBlock* head = list; head; head = head->next) {
        if (head->rot != 0) continue;
        for (TextLine* l = head->lines; l; l = l->next) {
            if (!l->words || !l->words->next) continue;
            const double size = l->words->fontSize;
            bool wide = false;
            for (const TextWord* w = l->words; w->next && !wide; w = w->next)
                wide = isColumnGap(w->next->xMin - w->xMax, size, false);
            if (!wide) continue;
            // What the blocks of rows right below the line cover.
            covered.clear();
            auto it = std::upper_bound(rowBlocks.begin(), rowBlocks.end(), l->yMax - rules::headerAboveEms * size,
                                       [](double y, const TextBlock* b) { return y < b->yMin; });
            for (; it != rowBlocks.end() && (*it)->yMin - l->yMax < rules::headerRowsEms * size; ++it) {
                const TextBlock* b = *it;
                if (b == head || b->xMax <= l->xMin || b->xMin >= l->xMax) continue;
                double x = b->xMin;
                for (const auto& g : b->columnGaps) {
                    covered.emplace_back(x, g.first);
                    x = g.second;
                }
                covered.emplace_back(x, b->xMax);
            }
            if (covered.empty()) continue;
            std::sort(covered.begin(), covered.end());
            free.clear();
            double reach = covered.front().second;
            for (const auto& c : covered) {
                if (c.first > reach) free.emplace_back(reach, c.first);
                reach = std::max(reach, c.second);
            }
            for (TextWord* w = l->words; w && w->next; w = w->next) {
                const double x0 = w->xMax, x1 = w->next->xMin;
                if (x1 - x0 < rules::columnGapEms * size) continue;
                if (std::any_of(free.begin(), free.end(),
                                [&](const auto& g) { return x0 <= g.second && x1 >= g.first; })) {
                    head->endLineAfter(l, w, uMap);  // the rest is l->next, looked at next
                    break;
                }
            }
        }
    }
}

}  // namespace

void TextPage::assignCellsAndGroups(const PageRulings& ul) {
    if (!ul.tablesMode()) return;
    const std::vector<VerticalRuling> rulings = ul.verticalRulings();  // the same for every rotation
    std::vector<TextWord*> words;
    for (int rot = 0; rot < 4; ++rot) {
        TextPool* pool = pools[rot];
        words.clear();
        for (int b = pool->nextNonEmpty(pool->minBaseIdx); b <= pool->maxBaseIdx; b = pool->nextNonEmpty(b + 1)) {
            for (TextWord* w = pool->getPool(b); w; w = w->next) {
                w->cellCode = ul.cellHolding(w->xMin, w->xMax, w->yMin, w->yMax);
                // A word across a rule (text running past its cell) stays in
                // the cell that holds most of it.
                if (w->cellCode == 0 && (rot == 0 || rot == 2))
                    w->cellCode = ul.cellHoldingMost(w->xMin, w->xMax, w->yMin, w->yMax);
                words.push_back(w);
            }
        }
        wholeWordCells(words, ul, rulings);
        phraseCells(words, ul, rulings);
        const int n = static_cast<int>(words.size());
        if (n < 4) continue;
        sortWith(words, compareWordsXY);
        int group = 1;
        int i = 0;
        while (i < n) {
            const TextWord* ref = words[i];
            const double refXMin = ref->xMin, refXMax = ref->xMax, s = ref->layoutSize();
            double prevBase = ref->base;
            int run = 1;
            bool rightEdge = false;
            while (i + run < n) {
                const TextWord* w = words[i + run];
                if (!(std::fabs(w->xMin - refXMin) < rules::sameEdgePt)) break;
                rightEdge = std::fabs(w->xMax - refXMax) < rules::sameEdgePt;
                if (std::fabs(w->base - prevBase) > rules::columnGroupJumpEms * s && !rightEdge && run < 4) {
                    i += run;
                    run = 1;
                } else {
                    ++run;
                }
                prevBase = w->base;
            }
            if (run >= 4 || rightEdge) {
                for (int k = i; k < i + run; ++k) words[k]->colGroup = group;
                ++group;
            }
            i += run;
        }
    }
}

namespace {

// One block grown from its first word until no word joins it: words of its
// size on the lines above and below it (overlapping it along the line),
// words beside it on its lines, and then one to three words just before or
// just after it.
class BlockGrower {
public:
    BlockGrower(TextPool* pool, int rot, TextBlock* blk, const TextWord* first)
        : pool(pool), rot(rot), blk(blk), fs(first->fontSize), minBase(first->base), maxBase(first->base),
          colSpace1(rules::besideBlockEms * fs), colSpace2(rules::edgeWordBlockEms * fs),
          lineSpace(rules::lineSpaceBlockEms * fs), intraLineSpace(rules::intraLineBlockEms * fs) {}

    void grow() {
        bool found = true;
        while (found) {
            found = takeAbove();
            if (takeBelow()) found = true;
            if (takeBeside()) found = true;
            if (!found) found = takeEdgeWords();
        }
    }

private:
    bool overlapsAlong(const TextWord* w, double slack) const {
        return lo(w, rot) < hi(blk, rot) + slack && hi(w, rot) > lo(blk, rot) - slack;
    }
    bool sizeWithin(const TextWord* w, double f) const { return sameSize(fs, w->fontSize, f); }
    // Words of a bucket are in order along the line: from the first
    // that starts beyond the block (widened by slack) on, none overlaps it.
    bool beyond(const TextWord* w, double slack) const {
        switch (rot) {
            default:
            case 0: return w->xMin >= blk->xMax + slack;
            case 1: return w->yMin >= blk->yMax + slack;
            case 2: return w->xMax <= blk->xMin - slack;
            case 3: return w->yMax <= blk->yMin - slack;
        }
    }
    // Takes every word of bucket idx that passes (each must overlap the
    // block along the line, widened by slack); returns the base of the last one taken.
    template <class Pass>
    void takeAll(int idx, double slack, Pass&& pass, bool& took, double& lastBase) {
        TextWord* prev = nullptr;
        TextWord* w = pool->getPool(idx);
        while (w && !beyond(w, slack)) {
            TextWord* nx = w->next;
            if (pass(w)) {
                pool->unlink(idx, prev, w);
                blk->addWord(w);
                took = true;
                lastBase = w->base;
            } else {
                prev = w;
            }
            w = nx;
        }
    }

    bool takeAbove() {
        bool took = false;
        double lastBase = minBase;
        const double lim = minBase - lineSpace;
        const int bLo = pool->getBaseIdx(lim);
        for (int idx = pool->prevNonEmpty(pool->getBaseIdx(minBase)); idx >= bLo && idx >= pool->minBaseIdx;
             idx = pool->prevNonEmpty(idx - 1)) {
            takeAll(idx, 0,
                    [&](const TextWord* w) {
                        return w->base < minBase && w->base >= lim && overlapsAlong(w, 0) &&
                               sizeWithin(w, rules::sameSizeEms);
                    },
                    took, lastBase);
        }
        if (took) minBase = lastBase;
        return took;
    }

    bool takeBelow() {
        bool took = false;
        double lastBase = maxBase;
        const double lim = maxBase + lineSpace;
        const int bHi = pool->getBaseIdx(lim);
        for (int idx = pool->nextNonEmpty(pool->getBaseIdx(maxBase)); idx <= bHi; idx = pool->nextNonEmpty(idx + 1)) {
            takeAll(idx, 0,
                    [&](const TextWord* w) {
                        return w->base > maxBase && w->base <= lim && overlapsAlong(w, 0) &&
                               sizeWithin(w, rules::sameSizeEms);
                    },
                    took, lastBase);
        }
        if (took) maxBase = lastBase;
        return took;
    }

    // The same lines, beside the block.
    bool takeBeside() {
        bool took = false;
        double lastBase = 0;
        const double lo2 = minBase - intraLineSpace, hi2 = maxBase + intraLineSpace;
        const int bLo = pool->getBaseIdx(lo2), bHi = pool->getBaseIdx(hi2);
        const double alongLo = lo(blk, rot), alongHi = hi(blk, rot);
        const bool sameExtent = besideValid && alongLo == besideAlongLo && alongHi == besideAlongHi;
        auto scan = [&](int from, int to) {
            for (int idx = pool->nextNonEmpty(from); idx <= to; idx = pool->nextNonEmpty(idx + 1)) {
                takeAll(idx, colSpace1,
                        [&](const TextWord* w) {
                            return w->base >= lo2 && w->base <= hi2 && overlapsAlong(w, colSpace1) &&
                                   sizeWithin(w, rules::besideSizeBlockEms);
                        },
                        took, lastBase);
            }
        };
        if (sameExtent) {
            // The edge buckets again: their words' bases may have come into range.
            scan(bLo, std::min(besideIdxLo, bHi));
            scan(std::max(besideIdxHi, std::min(besideIdxLo, bHi) + 1), bHi);
        } else {
            scan(bLo, bHi);
        }
        besideValid = !took;
        besideIdxLo = std::min(bLo, sameExtent ? besideIdxLo : bLo);
        besideIdxHi = std::max(bHi, sameExtent ? besideIdxHi : bHi);
        besideAlongLo = alongLo;
        besideAlongHi = alongHi;
        return took;
    }

    // One to three words just before, then just after the block.
    bool takeEdgeWords() {
        bool found = false;
        for (int side = 0; side < 2; ++side) {
            auto fits = [&](const TextWord* w) {
                if (!(w->base >= minBase - intraLineSpace && w->base <= maxBase + intraLineSpace)) return false;
                if (!sizeWithin(w, rules::edgeWordSizeBlockEms)) return false;
                if (side == 0) return hi(w, rot) <= lo(blk, rot) && hi(w, rot) > lo(blk, rot) - colSpace2;
                return lo(w, rot) >= hi(blk, rot) && lo(w, rot) < hi(blk, rot) + colSpace2;
            };
            int n = 0;
            for (int idx = pool->nextNonEmpty(pool->getBaseIdx(minBase - intraLineSpace));
                 idx <= pool->getBaseIdx(maxBase + intraLineSpace); idx = pool->nextNonEmpty(idx + 1)) {
                for (TextWord* w = pool->getPool(idx); w; w = w->next) {
                    if (fits(w)) {
                        ++n;
                        break;
                    }
                }
            }
            if (n < 1 || n > 3) continue;
            for (int idx = pool->nextNonEmpty(pool->getBaseIdx(minBase - intraLineSpace));
                 idx <= pool->getBaseIdx(maxBase + intraLineSpace); idx = pool->nextNonEmpty(idx + 1)) {
                TextWord* prev = nullptr;
                TextWord* w = pool->getPool(idx);
                while (w && !fits(w)) {
                    prev = w;
                    w = w->next;
                }
                if (!w) continue;
                pool->unlink(idx, prev, w);
                if (w->base < minBase)
                    minBase = w->base;
                else if (w->base > maxBase)
                    maxBase = w->base;
                blk->addWord(w);
                found = true;
            }
        }
        return found;
    }

    TextPool* const pool;
    const int rot;
    TextBlock* const blk;
    const double fs;
    double minBase, maxBase;
    const double colSpace1, colSpace2, lineSpace, intraLineSpace;
    // The buckets the last beside-step looked through in vain, and the
    // block's extent along the line then: while that extent holds, a
    // word they kept back is kept back again, so only buckets the
    // growing base range adds need a look (a tall block would
    // otherwise be searched once for every line it takes).
    bool besideValid = false;
    int besideIdxLo = 0, besideIdxHi = 0;
    double besideAlongLo = 0, besideAlongHi = 0;
};

}  // namespace

void TextPage::buildBlocks(const UnicodeMap* uMap) {
    int rotChars[4] = {0, 0, 0, 0};
    TextBlock* listTail = nullptr;
    for (int rot = 0; rot < 4; ++rot) {
        TextPool* pool = pools[rot];
        int start = pool->minBaseIdx;
        while (true) {
            int b = pool->nextNonEmpty(start);
            if (b > pool->maxBaseIdx) break;
            start = b;
            int startBucket = b;
            TextWord* first = pool->getPool(b);
            for (int bb = b + 1; bb <= b + 3 && bb <= pool->maxBaseIdx; ++bb) {
                TextWord* w = pool->getPool(bb);
                if (w && earlierAlong(w, first)) {
                    first = w;
                    startBucket = bb;
                }
            }
            pool->unlink(startBucket, nullptr, first);

            TextBlock* blk = new TextBlock(this, rot);
            blk->addWord(first);
            BlockGrower(pool, rot, blk, first).grow();

            blk->coalesce(uMap);
            if (listTail)
                listTail->next = blk;
            else
                blockList = blk;
            listTail = blk;
            rotChars[rot] += blk->charCount;
            if (primaryRot < 0 || rotChars[rot] > rotChars[primaryRot]) primaryRot = rot;
        }
    }
}

void TextPage::buildFlows() {
    const int n = static_cast<int>(blocks.size());
    std::vector<TextBlock*> left(blocks);
    int firstLeft = 0;
    auto advanceFirst = [&]() {
        while (firstLeft < n && !left[firstLeft]) ++firstLeft;
    };
    TextFlow* flowTail = nullptr;
    advanceFirst();
    while (firstLeft < n) {
        int choiceIdx = firstLeft;
        TextBlock* choice = left[firstLeft];
        for (int j = firstLeft + 1; j < n; ++j) {
            TextBlock* c = left[j];
            if (!c) continue;
            if (secondaryDistance(choice, c) > 0) break;
            if (earlierAlong(c, choice)) {
                choice = c;
                choiceIdx = j;
            }
        }
        left[choiceIdx] = nullptr;
        advanceFirst();
        TextFlow* flow = new TextFlow(this, choice);
        if (flowTail)
            flowTail->next = flow;
        else
            flows = flow;
        flowTail = flow;

        choice->stackLink = nullptr;
        TextBlock* stack = choice;
        while (stack) {
            TextBlock* top = stack;
            const double allowed = rules::flowGapEms * firstWordSize(top);
            TextBlock* cand = nullptr;
            int candIdx = -1;
            for (int j = firstLeft; j < n; ++j) {
                TextBlock* e = left[j];
                if (!e) continue;
                if (secondaryDistance(top, e) > allowed) break;
                if (cand && secondaryDistance(cand, e) > 0) break;
                if (e->liesBelow(top) && (!cand || earlierAlong(e, cand))) {
                    cand = e;
                    candIdx = j;
                }
            }
            bool accept = false;
            if (cand) {
                accept = !(firstLineMean(cand) > firstLineMean(flow->lastBlock));
                if (accept) {
                    if (primaryRot == 1 || primaryRot == 3)
                        accept = cand->yMin >= flow->spanMin && cand->yMax <= flow->spanMax;
                    else
                        accept = cand->xMin >= flow->spanMin && cand->xMax <= flow->spanMax;
                }
            }
            if (accept) {
                left[candIdx] = nullptr;
                advanceFirst();
                flow->addBlock(cand);
                cand->stackLink = stack;
                stack = cand;
            } else {
                stack = stack->stackLink;
            }
        }
    }
}

void TextPage::coalesce(const PageRulings* rulings) {
    finishWords();
    // A second call on the same page starts over from the pools only.
    clearLayout();

    // The encoding map belongs to poppler's global settings.
    const UnicodeMap* uMap = globalParams ? globalParams->getTextEncoding() : nullptr;
    primaryRot = -1;

    if (pools[0]) seatRaisedMarks(*pools[0]);
    for (TextPool* p : pools) combineAccents(*p);
    if (rulings) assignCellsAndGroups(*rulings);
    buildBlocks(uMap);
    partFootnoteMarks(blockList, uMap);
    headersFollowColumnGaps(blockList, uMap);

    int lr = 0;
    for (TextBlock* b = blockList; b; b = b->next)
        for (TextLine* l = b->lines; l; l = l->next)
            for (TextWord* w = l->words; w; w = w->next)
                for (int i = 0; i < w->len; ++i) {
                    if (unicodeTypeL(w->text[i]))
                        ++lr;
                    else if (unicodeTypeR(w->text[i]))
                        --lr;
                }
    primaryLR = lr >= 0;

    blocks.clear();
    for (TextBlock* b = blockList; b; b = b->next) blocks.push_back(b);
    blockList = nullptr;  // the array owns them now
    noteBracketCodes();
    const int pr = primaryRot;
    sortWith(blocks, [pr](const TextBlock* a, const TextBlock* b) { return compareBlocksXY(a, b, pr); });

    for (int i = 0; i < blockCount(); ++i) {
        TextBlock* B = blocks[i];
        int firstCol = 0;
        for (int j = 0; j < i; ++j) {
            const TextBlock* E = blocks[j];
            double bLo, eLo, eHi;
            bool after;
            switch (pr) {
                default:
                case 0: after = B->xMin > E->xMax, bLo = B->xMin, eLo = E->xMin, eHi = E->xMax; break;
                case 1: after = B->yMin > E->yMax, bLo = B->yMin, eLo = E->yMin, eHi = E->yMax; break;
                case 2: after = B->xMax < E->xMin, bLo = B->xMax, eLo = E->xMax, eHi = E->xMin; break;
                case 3: after = B->yMax < E->yMin, bLo = B->yMax, eLo = E->yMax, eHi = E->yMin; break;
            }
            int v;
            if (after)
                v = E->firstColumn + E->columnCount + 3;
            else if (eHi == eLo)
                v = E->firstColumn;
            else {
                double f = (bLo - eLo) / (eHi - eLo) * E->columnCount;
                v = E->firstColumn + (std::isfinite(f) ? static_cast<int>(std::fmax(std::fmin(f, 1e9), -1e9)) : 0);
            }
            if (v > firstCol) firstCol = v;
        }
        B->firstColumn = firstCol;
        for (TextLine* l = B->lines; l; l = l->next)
            for (int& c : l->col) c += firstCol;
    }

    sortWith(blocks, [pr](const TextBlock* a, const TextBlock* b) { return compareBlocksYX(a, b, pr); });
    // Free stretches: only blocks that overlap across the reading direction
    // narrow each other, and the narrowing commutes, so sorting by that axis
    // lets each block meet only its overlapping neighbours.
    {
        const bool yAxis = !(pr == 1 || pr == 3);
        std::vector<TextBlock*> byLo(blocks);
        std::stable_sort(byLo.begin(), byLo.end(), [yAxis](const TextBlock* a, const TextBlock* b) {
            double ka = yAxis ? a->yMin : a->xMin, kb = yAxis ? b->yMin : b->xMin;
            if (!(ka == ka)) ka = 0;  // keeps the order a strict weak one
            if (!(kb == kb)) kb = 0;
            return ka < kb;
        });
        for (size_t i = 0; i < byLo.size(); ++i) {
            TextBlock* a = byLo[i];
            const double aHi = yAxis ? a->yMax : a->xMax;
            for (size_t j = i + 1; j < byLo.size(); ++j) {
                TextBlock* b = byLo[j];
                if ((yAxis ? b->yMin : b->xMin) >= aHi) break;
                a->narrowFreeSpan(b);
                b->narrowFreeSpan(a);
            }
        }
    }

    buildFlows();
}

}  // namespace tbx
