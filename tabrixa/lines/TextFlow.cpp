/*
 * Chains blocks into a flow through their next fields; the flow's box and free stretch start as
 * the first block's, and the box grows with each appended block.
 */
#include "tabrixa/lines/TextFlow.h"

#include "tabrixa/lines/TextBlock.h"
#include "tabrixa/rules/TextHelpers.h"

namespace tbx {

TextFlow::TextFlow(TextPage* p, TextBlock* first)
    : page(p), xMin(first->xMin), xMax(first->xMax), yMin(first->yMin), yMax(first->yMax),
      spanMin(first->spanMin), spanMax(first->spanMax), blocks(first), lastBlock(first) {
    // Cuts the first block off from any list it was in.
    first->next = nullptr;
}

void TextFlow::addBlock(TextBlock* blk) {
    blk->next = nullptr;
    if (lastBlock)
        lastBlock->next = blk;
    else
        blocks = blk;
    lastBlock = blk;
    growBox(*this, *blk);
}

}  // namespace tbx
