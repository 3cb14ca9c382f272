// The text-pass output device: collects the characters of a page, lays the
// page out and writes it as one worksheet of the workbook. The workbook file
// is written only by save(); destroying the device writes nothing.
#pragma once

#include <memory>
#include <string>

#include <OutputDev.h>

#include "TK/tk_singl.h"

class GfxState;
class GooString;
class AnnotLink;
class Catalog;

namespace xls_core { class workbook; }
namespace tbx {
class TextPage;
class PageRulings;
}  // namespace tbx
class pdf_width_getter;
class pdf_page_budget;

class ExcelOutputDev : public tk_singleton<ExcelOutputDev>, public OutputDev {
public:
    // physLayout, rawOrder and append are logged only; the converter passes 0s.
    ExcelOutputDev(const char* fileName, int physLayout, int rawOrder, int append);
    ~ExcelOutputDev() override;

    bool isOk() const { return ok; }
    // The end of a page: coalesce, dump into a new worksheet, count, flush the collector.
    virtual void finishPage();
    // Writes the workbook with every page finished so far to the destination.
    // Throws tk_exception (level 1) when the file cannot be written.
    void save();
    int pagesFinished() const { return pageCount; }

    bool upsideDown() override { return true; }
    bool useDrawChar() override { return true; }
    bool interpretType3Chars() override { return false; }
    // The page's budget (owned by the caller; null: none): once it is spent,
    // forms are skipped and no further character is taken.
    void setBudget(pdf_page_budget* b) { budget = b; }
    bool useDrawForm() override;
    void drawForm(Ref) override {}
    // The page number the page's warnings name (the core may number it otherwise).
    void setPageNumber(int page);

    void startPage(int pageNum, GfxState* state, XRef* xref) override;
    void endPage() override {}
    void updateFont(GfxState* state) override;
    void restoreState(GfxState* state) override;
    void stroke(GfxState*) override {}
    void fill(GfxState*) override {}
    void eoFill(GfxState*) override {}
    void beginString(GfxState* state, const GooString* s) override;
    void endString(GfxState* state) override;
    void drawChar(GfxState* state, double x, double y, double dx, double dy, double originX, double originY,
                  CharCode code, int nBytes, const Unicode* u, int uLen) override;
    void processLink(AnnotLink*) override {}
    void beginActualText(GfxState* state, const GooString* text) override;
    void endActualText(GfxState* state) override;
    // Images carry no text: only an inline image's data is read past, up to
    // its end (the core looks for the end of the image after it).
    void drawImage(GfxState*, Object*, Stream* str, int width, int height, GfxImageColorMap* colorMap, bool,
                   const int*, bool inlineImg) override;
    void drawImageMask(GfxState*, Object*, Stream* str, int width, int height, bool, bool, bool inlineImg) override;
    void drawMaskedImage(GfxState*, Object*, Stream*, int, int, GfxImageColorMap*, bool, Stream*, int, int, bool,
                         bool) override;
    void drawSoftMaskedImage(GfxState*, Object*, Stream*, int, int, GfxImageColorMap*, bool, Stream*, int, int,
                             GfxImageColorMap*, bool) override;
    // Whether the page played last drew images and not a single character
    // (a scan without a text layer): its worksheet is empty.
    bool pageHasOnlyImages() const { return pageImages > 0 && pageChars == 0; }

    tbx::TextPage* getTextPage() { return textPage.get(); }

    xls_core::workbook* getWorkbook() { return workbook.get(); }

private:
    // Reads an inline image's data past, where it is within the limits.
    void skipInlineImage(Stream* str, int width, int height, int bitsPerPixel);
    // The measurer is made first and destroyed last: words ask it while the
    // text page lives.
    std::unique_ptr<pdf_width_getter> widthGetter;
    std::string fileName;
    std::unique_ptr<xls_core::workbook> workbook;
    // The page's rulings as the layout asks them (from the line collector),
    // handed in to the text page and the page dump.
    std::unique_ptr<tbx::PageRulings> rulings;
    std::unique_ptr<tbx::TextPage> textPage;
    bool ok = false;
    int pageCount = 0;
    pdf_page_budget* budget = nullptr;
    // What the page drew, counted (never decoded) since startPage.
    int pageImages = 0;
    int pageChars = 0;
};
