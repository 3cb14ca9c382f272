// Text that runs a quarter turn from upright is laid out in its own frame,
// as a reader who turns the page sees it: its words, and the rulings and
// ruled tables around them, are turned upright before any line is built, so
// every later stage reads it as upright text.
#pragma once

#include <memory>

namespace tbx {

class PageWords;
class PageRulings;

// A quarter turn of a frame (width x height points, y growing downwards),
// then a shift.
struct PageFrame {
    // 0: as drawn; 1: text of rotation 1 (running down) becomes upright;
    // 3: text of rotation 3 (running up) becomes upright.
    int turn = 0;
    double width = 0, height = 0;  // of the frame turned from
    double dx = 0, dy = 0;         // added after the turn

    void toTurned(double x, double y, double& X, double& Y) const;
    void toSource(double X, double Y, double& x, double& y) const;
    // A box (either frame) through the mapping: its corners' extent.
    void turnBox(double& xMin, double& xMax, double& yMin, double& yMax) const;
    void sourceBox(double& xMin, double& xMax, double& yMin, double& yMax) const;
    // The rotation a word of rotation r has once turned.
    int rotation(int r) const { return turn == 1 ? (r + 3) % 4 : turn == 3 ? (r + 1) % 4 : r; }
    double turnedWidth() const { return turn ? height : width; }
    double turnedHeight() const { return turn ? width : height; }
};

// Once the page's words are made: when most of its characters run at a
// quarter turn (the page's own /Rotate, or text drawn turned), the whole
// page is turned to that text's frame; what then still runs at a quarter
// turn (a sideways table beside upright prose) is turned to its own frame
// and laid below and to the right of the upright text, a region of its own.
// Vertical writing (upright glyphs in columns) counts for neither.
// Returns the page's rulings as the turned words see them, or null when no
// word was turned (the page's rulings stand as they are). `rulings` (may be
// null: none) must outlive the result.
std::unique_ptr<PageRulings> turnSideways(PageWords& page, PageRulings* rulings);

}  // namespace tbx
