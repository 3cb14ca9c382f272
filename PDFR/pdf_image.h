// Images hold neither text nor ruling lines: neither pass draws or decodes
// one. Only an inline image's data must be read past, because it sits in the
// page's content and the core looks for the end of the image after it.
#pragma once

class Stream;
class pdf_page_budget;

// Reads an inline image's data past: as many bytes as its size asks, but no
// further than the end of its stream. An image beyond the page's pixel limit
// (the default limit without a budget), or whose JBIG2 headers declare
// bitmaps beyond it, is not read at all: the core then looks for its end
// itself, which is better than reading the rest of the page's content as
// image data (a small file can name an image of 10^10 pixels).
void pdf_skip_inline_image(Stream* str, int width, int height, int bits_per_pixel, pdf_page_budget* budget);
