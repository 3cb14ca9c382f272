// The page's text as the later stages read it: the words of the intake
// (PageWords) become lines, blocks in reading order and flows at the end of
// the page.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include <CharTypes.h>

#include "tabrixa/words/PageWords.h"

class UnicodeMap;

namespace tbx {

class TextLine;
class TextBlock;
class TextFlow;
class PageRulings;

class TextPage : public PageWords {
public:
    TextPage() = default;
    ~TextPage() override;

    void startPage() override;

    // Words to lines, blocks and flows (end of page). `rulings`, the page's
    // rulings and ruled tables, puts words into table cells; null: none.
    void coalesce(const PageRulings* rulings = nullptr);

    // The line's characters in reading order (see logicalOrder).
    std::vector<Unicode> readingOrder(const TextLine* line) const;

    TextFlow* flows = nullptr;
    std::vector<TextBlock*> blocks;  // reading order; owned by the page
    int blockCount() const { return static_cast<int>(blocks.size()); }
    int primaryRot = -1;
    bool primaryLR = true;

private:
    // Counts what the right-to-left brackets of the page's lines show about
    // their codes (see codesNameShapes), for lines whose own brackets cannot
    // tell.
    void noteBracketCodes();
    int shapesElsewhere(const TextLine* line) const;
    // What the brackets showed, by font dictionary and in all, from the first
    // page of the document on.
    std::map<std::pair<int, int>, int> shapeVotesByFont;
    int shapeVotes = 0;

    void clearLayout();  // flows, blocks and the building list
    void assignCellsAndGroups(const PageRulings& rulings);
    void buildBlocks(const UnicodeMap* uMap);
    void buildFlows();
    TextBlock* blockList = nullptr;  // blocks while they are built, before the array
};

}  // namespace tbx
