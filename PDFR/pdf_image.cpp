#include "PDFR/pdf_image.h"

#include <climits>
#include <cmath>
#include <memory>

#include <Object.h>
#include <Stream.h>

#include "PDFR/pdf_budget.h"
#include "PDFR/pdf_jbig2.h"

namespace {

bool within_image_limit(pdf_page_budget* budget, double pixels) {
    return budget ? budget->allow_image(pixels) : pixels <= pdf_page_budget::limits().image_pixels;
}

// The bytes of an image's data (rows padded to whole bytes), worked out where
// no product can overflow, however absurd the sizes.
long long image_bytes(int width, int height, int bits_per_pixel) {
    const double bytes = std::ceil(static_cast<double>(width) * bits_per_pixel / 8) * height;
    return bytes < 9e18 ? static_cast<long long>(bytes) : LLONG_MAX;
}

}  // namespace

void pdf_skip_inline_image(Stream* str, int width, int height, int bits_per_pixel, pdf_page_budget* budget) {
    if (!str || width <= 0 || height <= 0 || !within_image_limit(budget, static_cast<double>(width) * height)) return;
    // JBIG2 data is decoded to the bitmaps its own headers declare, whatever the image's size.
    std::unique_ptr<Stream> replay;
    if (!within_image_limit(budget, pdf_jbig2_declared_pixels(str, true, replay))) return;
    Stream* data = replay ? replay.get() : str;
    const long long bytes = image_bytes(width, height, bits_per_pixel);
    data->reset();
    for (long long i = 0; i < bytes && data->getChar() != EOF; ++i) {
    }
    data->close();
}
