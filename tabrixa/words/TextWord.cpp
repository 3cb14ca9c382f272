/*
 * Builds and reshapes words. One constructor places a word from the graphics state (device-space
 * position, fill colour, clip box, font class, ascent and descent); the other places it from bare
 * values. addChar then extends the word glyph by glyph, and merge, turnUpright and cutByClip
 * reshape a built word. Extents are read along the rotation: rot 0 and 2 run along x, rot 1 and 3
 * along y, and rot 2 and 3 run towards smaller coordinates.
 */
#include "tabrixa/words/TextWord.h"

#include <algorithm>
#include <cmath>

#include <GfxFont.h>
#include <GfxState.h>

#include "PDFR/pdf_wget.h"
#include "TK/tk_log.h"
#include "tabrixa/rules/Predicates.h"
#include "tabrixa/words/TextFontRef.h"
#include "tabrixa/rules/TextHelpers.h"

namespace tbx {

double TextWord::spaceRatio() const {
    // A size that cannot be divided by, or a face that cannot be opened,
    // keeps the class's ratio.
    if (!winFontName.empty() && std::isfinite(fontSize) && fontSize > 0) {
        // The width getter is one shared instance, so set_font changes its font for every later
        // caller. The measured width is used only when has_font reports that the face loaded.
        pdf_width_getter& wg = tk_singleton<pdf_width_getter>::instance();
        wg.set_font(winFontName, static_cast<float>(fontSize), bold, italic);
        if (wg.has_font()) return wg.get_width(" ") * 72.0 / fontSize;
    }
    return classSpaceRatio;
}

TextWord::TextWord(int rotation, double baseLine, double size) : rot(rotation), base(baseLine), fontSize(size) {
    const FontClass& fc = noFontClass();
    fontClass = fc.fontClass;
    winFontName = fc.winFontName;
    classSpaceRatio = fc.spaceRatio;
}

TextWord::TextWord(GfxState* state, int rotation, double x, double y, int pos, TextFontRef* fontRef, double size)
    : rot(rotation), charPos(pos), font(fontRef), fontSize(size) {
    GfxRGB rgb;
    state->getFillRGB(&rgb);
    colorR = rgb.r / 255;
    colorG = rgb.g / 255;
    colorB = rgb.b / 255;

    double dx0, dy0;
    state->transform(x, y, &dx0, &dy0);
    state->getClipBBox(&clip.xMin, &clip.yMin, &clip.xMax, &clip.yMax);

    GfxFont* f = fontRef ? fontRef->font() : nullptr;
    const FontClass& fc = fontRef ? fontRef->fontClass() : noFontClass();
    fontClass = fc.fontClass;
    winFontName = fc.winFontName;
    classSpaceRatio = fc.spaceRatio;
    bold = fc.bold;
    italic = fc.italic;
    symbolFace = fc.symbolFace;

    double ascent, descent;
    if (verticalWriting()) {
        // A glyph of vertical writing is centred on its column's line.
        ascent = 0.5 * fontSize;
        descent = -0.5 * fontSize;
    } else if (f) {
        ascent = f->getAscent() * fontSize;
        descent = f->getDescent() * fontSize;
    } else {
        ascent = rules::defaultAscentEms * fontSize;
        descent = -rules::defaultDescentEms * fontSize;
    }
    double* lo;
    double* hi;
    double pos0;
    // The box across the line hangs from the baseline. Device y grows downward, so at rot 0 with
    // size 10, ascent 0.9 and descent -0.2 ems the box spans dy0 - 9 to dy0 + 2. Any rot outside 1
    // to 3 is handled as 0.
    switch (rot) {
        default:
        case 0:
            yMin = dy0 - ascent, yMax = dy0 - descent, base = dy0;
            lo = &yMin, hi = &yMax, pos0 = dy0;
            break;
        case 1:
            xMin = dx0 + descent, xMax = dx0 + ascent, base = dx0;
            lo = &xMin, hi = &xMax, pos0 = dx0;
            break;
        case 2:
            yMin = dy0 + descent, yMax = dy0 + ascent, base = dy0;
            lo = &yMin, hi = &yMax, pos0 = dy0;
            break;
        case 3:
            xMin = dx0 - ascent, xMax = dx0 - descent, base = dx0;
            lo = &xMin, hi = &xMax, pos0 = dx0;
            break;
    }
    // A box with no height, for example from a zero size, is opened to minWordHeightPt beyond the
    // baseline.
    if (*lo == *hi) {
        *lo = pos0;
        *hi = pos0 + rules::minWordHeightPt;
    }
}

void TextWord::addChar(GfxState*, double x, double y, double dx, double dy, Unicode u) {
    if (tk_log::active(1))
        tk_log::write(1, "TextWord::addChar(x=%lg, y=%lg, y_base=%f, c='%c', c16='%x%x') ", x, y, base,
                      static_cast<int>(u & 0xFF), static_cast<unsigned>(u >> 8), static_cast<unsigned>(u & 255));
    text.push_back(u);
    // edge keeps len + 1 entries: the start of each glyph plus the end of the last. At rot 0, a
    // first glyph at x = 100 with dx = 5 gives xMin 100, edge {100, 105} and xMax 105. Each later
    // glyph moves the far side to its own end.
    edge.resize(len + 2);
    switch (rot) {
        default:
        case 0:
            if (len == 0) xMin = x;
            edge[len] = x;
            xMax = edge[len + 1] = x + dx;
            break;
        case 1:
            if (len == 0) yMin = y;
            edge[len] = y;
            yMax = edge[len + 1] = y + dy;
            break;
        case 2:
            if (len == 0) xMax = x;
            edge[len] = x;
            xMin = edge[len + 1] = x + dx;
            break;
        case 3:
            if (len == 0) yMax = y;
            edge[len] = y;
            yMin = edge[len + 1] = y + dy;
            break;
    }
    ++len;
}

void TextWord::merge(TextWord* w) {
    tk_log::write(1, "TextWord::merge");
    growBox(*this, *w);
    text.resize(len + w->len);
    edge.resize(len + w->len + 1);
    for (int i = 0; i < w->len; ++i) {
        text[len + i] = w->text[i];
        edge[len + i] = w->edge[i];
    }
    // The merged word ends where w ends. An empty w keeps this word's end, and two empty words end
    // at 0.
    edge[len + w->len] = w->len > 0 ? w->edge[w->len] : (len > 0 ? edge[len] : 0);
    len += w->len;
    charLen += w->charLen;
}

bool TextWord::verticalWriting() const {
    const GfxFont* f = font ? font->font() : nullptr;
    return f && f->getWMode() == 1;
}

void TextWord::turnUpright(double halfWidth) {
    if (len == 0) return;
    // Down its column the glyph runs from its top (edge[0]) by its advance; that
    // side stays, across the new line. The baseline lies the font's ascent
    // below the top, the way the column runs.
    const double top = edge[0];
    const GfxFont* f = font ? font->font() : nullptr;
    const double ascent = (f ? f->getAscent() : rules::defaultAscentEms) * fontSize;
    const double lo = base - halfWidth, hi = base + halfWidth;
    // The word turns a quarter back (1 to 0, 0 to 3). The baseline moves the ascent past the top,
    // forward when edge[len] >= top and backward otherwise.
    rot = (rot + 3) % 4;
    base = top + (edge[len] >= top ? ascent : -ascent);
    if (rot == 0 || rot == 2)
        xMin = lo, xMax = hi;
    else
        yMin = lo, yMax = hi;
    const bool forward = rot == 0 || rot == 1;
    // All glyphs now share one span along the new line. With base 200 and halfWidth 5 that span is
    // 195 to 205: edge[0] is its start and each later edge its end, reversed on rot 2 and 3.
    edge.assign(static_cast<std::size_t>(len) + 1, forward ? hi : lo);
    edge[0] = forward ? lo : hi;
}

double TextWord::gapAlong(const TextWord* other) const { return gapAlongOf(rot, *this, *other); }

bool TextWord::isFigure() const { return isFigureText(text.data(), static_cast<std::size_t>(len)); }

void TextWord::cutByClip() {
    clippedAfter = true;
    if (len == 0) return;
    double& far = edge[static_cast<std::size_t>(len)];
    switch (rot) {
        default:
        // The far edge moves to the clip, but never back past the last glyph's start. With that
        // start at 50 and a far edge at 60, clip.xMax 55 gives 55 and clip.xMax 40 gives 50.
        case 0: far = xMax = std::fmax(edge[len - 1], std::fmin(far, clip.xMax)); break;
        case 1: far = yMax = std::fmax(edge[len - 1], std::fmin(far, clip.yMax)); break;
        case 2: far = xMin = std::fmin(edge[len - 1], std::fmax(far, clip.xMin)); break;
        case 3: far = yMin = std::fmin(edge[len - 1], std::fmax(far, clip.yMin)); break;
    }
}

bool clippedApart(const TextWord& a, const TextWord& b) {
    // The words are split in two cases, with both gaps measured along a's rotation. In the first,
    // a was cut at its end and b starts at or beyond a's clip box. In the second, b was cut at its
    // start and b's clip box begins at or beyond a's end.
    return (a.clippedAfter && gapAlongOf(a.rot, a.clip, b) >= 0) ||
           (b.clippedBefore && gapAlongOf(a.rot, a, b.clip) >= 0);
}

double TextWord::primaryCoord() const {
    return primaryOf(rot, xMin, xMax, yMin, yMax);
}

}  // namespace tbx
