// The font measurer's configuration, loaded by the measurer or ahead of it.
#include <gtest/gtest.h>

#include <string>

#include "platform/plat_fonts.h"

namespace {

// Widths of one text in a few faces, sizes and styles.
std::string widths(plat::font_measurer& m) {
    std::string out;
    for (const char* face : {"Arial", "Times New Roman", "Courier New", "NoSuchFace"})
        for (int px : {9, 13, 16})
            for (bool bold : {false, true}) {
                EXPECT_TRUE(m.select(face, bold, !bold, px)) << face;
                out += std::to_string(m.text_width("Quartz 0.5, ijmW")) + ' ';
            }
    return out;
}

}  // namespace

TEST(FontMeasurerTest, AConfigurationLoadedAheadMeasuresAsItsOwn) {
    std::string own;
    {
        plat::font_measurer m;
        own = widths(m);
    }
    plat::font_measurer::load_ahead();
    plat::font_measurer::load_ahead();  // one load waits at a time
    {
        plat::font_measurer ahead;
        EXPECT_EQ(widths(ahead), own);
    }
    // The next one loads its own again; one that never measures lets its load go.
    { plat::font_measurer unused; }
    plat::font_measurer again;
    EXPECT_EQ(widths(again), own);
    // A load nobody takes ends with the process.
    plat::font_measurer::load_ahead();
}
