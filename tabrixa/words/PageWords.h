// The intake of the page being played through the output device: glyphs
// become words in four rotation pools (the lines stage takes them from there).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <CharTypes.h>

class GfxState;

namespace tbx {

class TextFontRef;
class TextWord;
class TextPool;
class PageRulings;

// Rotation (0 to 3) of text drawn now, from the state's font transform.
int textRotation(GfxState* state);

// One glyph as the intake places it: where it was drawn (x, y) and its
// advance (dx, dy) in text space, its place (x1, y1) and advance (w1, h1) in
// device space, its code (nBytes long) and the uLen characters it shows.
struct Glyph {
    double x = 0, y = 0, dx = 0, dy = 0;
    double x1 = 0, y1 = 0, w1 = 0, h1 = 0;
    CharCode code = 0;
    int nBytes = 0;
    const Unicode* u = nullptr;
    int uLen = 0;
};

class PageWords {
public:
    PageWords();
    virtual ~PageWords();
    PageWords(const PageWords&) = delete;
    PageWords& operator=(const PageWords&) = delete;

    // Clears the page for the next one.
    virtual void startPage();

    // Intake, driven by the output device: the start and end of a string
    // (x, y in user space), its characters, and finished words.
    void beginWord(GfxState* state, double x, double y);
    void addChar(GfxState* state, double x, double y, double dx, double dy, CharCode code, int nBytes,
                 const Unicode* u, int uLen);
    void endWord();
    void addWord(TextWord* word);  // ownership passes to the page
    // A marked-content span with /ActualText: its text replaces the glyphs
    // drawn inside, over their advance (written in ActualText.cpp).
    void beginActualText(const Unicode* text, int len);
    // Ends the innermost span; the outermost one places its text.
    void endActualText();
    // Font bookkeeping of the device's updateFont: the entry of the state's font
    // (made on first use) becomes curFont.
    TextFontRef* findOrAddFont(GfxState* state);

    static bool isBullet(CharCode code);

    // The end of the intake: open spans and words are filed, held glyphs of
    // vertical writing placed, and every rotation has a pool.
    void finishWords();

    // Words still in the rotation pools or held (coalescing takes them all out).
    int wordCount() const;

    double pageWidth = 0, pageHeight = 0;
    int pageNumber = 0;  // in the document, for messages; 0 when unknown
    TextWord* curWord = nullptr;
    int charPos = 0;
    TextFontRef* curFont = nullptr;
    double curFontSize = 0;
    int nest = 0;
    int nTinyChars = 0;
    bool lastCharOverlap = false;
    TextPool* pools[4] = {nullptr, nullptr, nullptr, nullptr};
    // The page's rulings, handed in by the output device (not owned; null:
    // none): a stroke under a character's word underlines it.
    PageRulings* rulings = nullptr;
    // Owned; one entry per font dictionary (its reference): forms that bring
    // their own resources hand over a new font object at every drawing.
    std::map<std::pair<int, int>, TextFontRef*> fonts;

private:
    // Words as characters come: a string opens one (nested string starts are
    // counted), a break or the string's end files it.
    void openWord(GfxState* state, double x, double y);
    void finishWord();  // the end of a string, or a break: nested starts first
    void closeWord();
    // A glyph at its place in device space.
    void placeChar(GfxState* state, Glyph g);
    // ActualText spans (ActualText.cpp).
    struct SpanGlyph {
        Glyph at;  // its characters (at.u) are u's once the glyph is placed
        std::vector<Unicode> u;
        Glyph glyph() const {
            Glyph g = at;
            g.u = u.data();
            g.uLen = static_cast<int>(u.size());
            return g;
        }
    };
    struct Span {
        std::vector<Unicode> text;  // what the glyphs read, invisible characters dropped
        std::vector<SpanGlyph> glyphs;
        std::unique_ptr<GfxState> state;  // at the first glyph, with its font
        TextFontRef* font = nullptr;
        double fontSize = 0;
        bool softHyphen = false;  // the text read only a soft hyphen
        bool blanks() const;  // every glyph shows a blank
        bool goesOnAt(double x1, double y1) const;  // a glyph there goes on the span's line
        int bytes() const;    // of the glyphs' codes
    };
    void holdSpanGlyph(GfxState* state, const Glyph& g);
    void placeSpan(Span& span);
    void placeSpanText(Span& span, const std::vector<Unicode>& text);
    void placeSpanGlyphs(Span& span);
    bool coversSpan(const Span& span);
    bool echoesLastPlaced(const Span& span) const;
    void settleBlankSpan(const Unicode* u, int uLen, double x1, double y1);
    void finishSpans();  // the page's end
    void clearSpans();
    int actualTextDepth = 0;
    Span openSpan;
    // A blank that carries a character of its own waits for the glyph after
    // it: when that glyph shows the same character, the blank adds nothing.
    // A soft hyphen waits too: only at the end of a printed line does it show.
    Span blankSpan;
    bool spanWordOpen = false;   // curWord holds a span's text and may go on with the next span's
    int stringCharPos = 0;  // where the string being drawn starts
    TextWord* lastPlacedWord = nullptr;  // the word that took the last character placed
    // ... but an empty text since then stood over nothing before it: the
    // word ends there.
    bool lastPlacedForEmptyText = false;
    void clear();
    void fileWord(TextWord* word);
    void fileHeldGlyphs();
    // Words of one glyph of vertical writing, held until the page is coalesced:
    // whether such glyphs run down a column or along a line shows only in where
    // their neighbours stand.
    std::vector<TextWord*> heldGlyphs;
};

}  // namespace tbx
