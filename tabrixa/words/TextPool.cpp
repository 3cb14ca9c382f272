/*
 * Holds the words of one rotation in buckets keyed by a baseline index. Each bucket is a singly
 * linked chain through TextWord::next, ordered by primaryCoord. addWord only widens [minBaseIdx,
 * maxBaseIdx] and queues the word. Every reader (getPool, setPool, unlink, nextNonEmpty,
 * prevNonEmpty, wordCount) first calls settle, which sorts the queue and merges it into the
 * chains, so each read sees every added word. The pool owns its words, and the destructor frees
 * both the chains and the queue.
 */
#include "tabrixa/words/TextPool.h"

#include <algorithm>
#include <cmath>

#include "tabrixa/rules/TextHelpers.h"
#include "tabrixa/words/TextWord.h"

namespace tbx {

TextPool::~TextPool() {
    for (auto& b : buckets) deleteChain(b.second);
    // Queued words are not linked into any chain yet, so each one is freed on its own.
    for (auto& p : pending) delete p.second;
}

int TextPool::baseIdxOf(double base) {
    // Four points per bucket. A base beyond any page (huge text rise) is
    // kept inside int range; NaN goes to bucket 0.
    if (!(base == base)) return 0;
    if (base > 4.0e9) base = 4.0e9;
    if (base < -4.0e9) base = -4.0e9;
    return static_cast<int>(base * rules::poolBucketsPerPt);
}

int TextPool::getBaseIdx(double base) const {
    int idx = baseIdxOf(base);
    if (idx < minBaseIdx) return minBaseIdx;
    if (idx > maxBaseIdx) return maxBaseIdx;
    return idx;
}

void TextPool::addWord(TextWord* word) {
    int idx = baseIdxOf(word->base);
    if (maxBaseIdx < minBaseIdx) {
        // The first word opens a margin of 128 buckets either side: a first index of 10 gives
        // [-118, 138]. A later word widens only the side it falls outside, by the same margin.
        minBaseIdx = idx - 128;
        maxBaseIdx = idx + 128;
    } else if (idx < minBaseIdx) {
        minBaseIdx = idx - 128;
    } else if (idx > maxBaseIdx) {
        maxBaseIdx = idx + 128;
    }
    word->next = nullptr;
    pending.emplace_back(idx, word);
}

void TextPool::settle() const {
    if (pending.empty()) return;
    // A word goes before the words of its bucket that it does not come
    // after: among equal places the word added later comes first.
    auto key = [](const TextWord* w) { return nanFirst(w->primaryCoord()); };
    // By bucket, and within one the word added later first.
    std::reverse(pending.begin(), pending.end());
    std::stable_sort(pending.begin(), pending.end(), [&key](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : key(a.second) < key(b.second);
    });
    for (std::size_t i = 0; i < pending.size();) {
        const int idx = pending[i].first;
        TextWord* old = nullptr;
        if (auto it = buckets.find(idx); it != buckets.end()) old = it->second;
        TextWord* head = nullptr;
        TextWord** tail = &head;
        while ((i < pending.size() && pending[i].first == idx) || old) {
            TextWord* take;
            // Two chains already sorted by key are merged here. On a tie the queued word is taken
            // first, so a new word goes before old words at the same place.
            if (i < pending.size() && pending[i].first == idx && (!old || key(pending[i].second) <= key(old))) {
                take = pending[i++].second;
            } else {
                take = old;
                old = old->next;
            }
            *tail = take;
            tail = &take->next;
        }
        *tail = nullptr;
        buckets[idx] = head;
    }
    pending.clear();
}

TextWord* TextPool::getPool(int idx) const {
    settle();
    auto it = buckets.find(idx);
    return it == buckets.end() ? nullptr : it->second;
}

void TextPool::setPool(int idx, TextWord* head) {
    settle();
    if (head)
        buckets[idx] = head;
    else
        buckets.erase(idx);
}

void TextPool::unlink(int idx, TextWord* prev, TextWord* w) {
    // prev must come from a walk of the chain after it was settled, as getPool provides. Clearing
    // w's next leaves it pointing into no chain.
    settle();
    if (prev)
        prev->next = w->next;
    else
        setPool(idx, w->next);
    w->next = nullptr;
}

int TextPool::nextNonEmpty(int idx) const {
    settle();
    auto it = buckets.lower_bound(idx);
    return it == buckets.end() ? maxBaseIdx + 1 : it->first;
}

int TextPool::prevNonEmpty(int idx) const {
    settle();
    auto it = buckets.upper_bound(idx);
    if (it == buckets.begin()) return minBaseIdx - 1;
    --it;
    return it->first;
}

int TextPool::wordCount() const {
    settle();
    int n = 0;
    for (auto& b : buckets)
        for (TextWord* w = b.second; w; w = w->next) ++n;
    return n;
}

}  // namespace tbx
