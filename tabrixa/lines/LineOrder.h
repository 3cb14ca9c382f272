// The orders of words, lines and blocks: row order of two lines (which
// lines stand on one row), and the sort comparators of the stages.
#pragma once

namespace tbx {

class TextWord;
class TextLine;
class TextBlock;

// -1, 0, 1: row order of two lines (0: same row).
int compareLines(const TextLine* a, const TextLine* b);

// Comparators (-1, 0, 1). The block comparators read the page's primary rotation.
int compareWordsXY(const TextWord* a, const TextWord* b);
int compareBlocksXY(const TextBlock* a, const TextBlock* b, int primaryRot);
int compareBlocksYX(const TextBlock* a, const TextBlock* b, int primaryRot);
int compareLinesAlong(const TextLine* a, const TextLine* b);
int compareLinesInOrder(const TextLine* a, const TextLine* b);
int compareLinesByCell(const TextLine* a, const TextLine* b);

}  // namespace tbx
