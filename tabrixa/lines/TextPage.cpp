/*
 * Owns the page's layout (flows, blocks and the building list) and sets the reading order of lines
 * that hold right-to-left text. The layout is deleted when the page is destroyed and at each new
 * page, but the bracket tallies in shapeVotes and shapeVotesByFont are kept from page to page.
 * noteBracketCodes adds each line's bracket evidence to a total and to every font whose words
 * carry brackets. shapesElsewhere reads those tallies back for one line, and readingOrder passes
 * the result to logicalOrder.
 */
#include "tabrixa/lines/TextPage.h"

#include <algorithm>
#include <set>

#include <GfxFont.h>
#include <fribidi.h>

#include "tabrixa/lines/TextBlock.h"
#include "tabrixa/lines/TextFlow.h"
#include "tabrixa/lines/TextLine.h"
#include "tabrixa/rules/TextHelpers.h"
#include "tabrixa/words/TextFontRef.h"
#include "tabrixa/words/TextWord.h"

namespace tbx {

TextPage::~TextPage() { clearLayout(); }

void TextPage::startPage() {
    // The layout is deleted before the base class resets the word intake.
    clearLayout();
    PageWords::startPage();
    primaryRot = -1;
    primaryLR = true;
}

void TextPage::clearLayout() {
    deleteChain(flows);
    for (TextBlock* b : blocks) delete b;
    blocks.clear();
    deleteChain(blockList);  // blocks still on the building list (never put into the array)
}

namespace {
bool hasRightToLeft(const TextLine* line) {
    return std::any_of(line->text.begin(), line->text.begin() + line->len, unicodeTypeR);
}

std::pair<int, int> fontKey(const TextWord* w) {
    // A word with no font, or whose reference yields none, gets (-1, -1), so all such words share
    // one tally.
    const GfxFont* f = w->font ? w->font->font() : nullptr;
    return f ? std::make_pair(f->getID()->num, f->getID()->gen) : std::make_pair(-1, -1);
}
}  // namespace

std::vector<Unicode> TextPage::readingOrder(const TextLine* line) const {
    // Lines without right-to-left characters pass 0 and never look up the tallies.
    const int elsewhere = hasRightToLeft(line) ? shapesElsewhere(line) : 0;
    return logicalOrder(line->text.data(), line->len, primaryLR, elsewhere);
}

void TextPage::noteBracketCodes() {
    for (const TextBlock* b : blocks)
        for (const TextLine* l = b->lines; l; l = l->next) {
            if (!hasRightToLeft(l)) continue;
            const int shapes = codesNameShapes(l->text.data(), l->len, primaryLR);
            if (shapes == 0) continue;
            shapeVotes += shapes;
            // The set makes each font count once per line, however many of its words hold
            // brackets.
            std::set<std::pair<int, int>> fonts;
            for (const TextWord* w = l->words; w; w = w->next)
                if (std::any_of(w->text.begin(), w->text.begin() + w->len,
                                [](Unicode c) { return fribidi_get_bracket(c) != FRIBIDI_NO_BRACKET; }))
                    fonts.insert(fontKey(w));
            for (const auto& f : fonts) shapeVotesByFont[f] += shapes;
        }
}

int TextPage::shapesElsewhere(const TextLine* line) const {
    // The fonts that drew the line's mirrored characters decide; without
    // brackets of their own anywhere, those of the whole document.
    int byFont = 0;
    bool known = false;
    std::set<std::pair<int, int>> fonts;
    for (const TextWord* w = line->words; w; w = w->next) {
        FriBidiChar mirror;
        if (!std::any_of(w->text.begin(), w->text.begin() + w->len,
                         [&mirror](Unicode c) { return fribidi_get_mirror_char(c, &mirror); }) ||
            !fonts.insert(fontKey(w)).second)
            continue;
        const auto it = shapeVotesByFont.find(fontKey(w));
        if (it != shapeVotesByFont.end() && it->second != 0) {
            // Each font adds only the sign of its tally, so fonts weigh equally: tallies +5 and -1
            // sum to 0, not +4.
            byFont += signOf(it->second);
            known = true;
        }
    }
    // If no font has a nonzero tally, the page-wide total decides; opposed fonts that cancel to 0
    // still count as known and return 0.
    return signOf(known ? byFont : shapeVotes);
}

}  // namespace tbx
