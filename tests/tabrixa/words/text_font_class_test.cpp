// Font classes as a pure function of the font's names and flags.
#include <gtest/gtest.h>

#include "tabrixa/words/TextFontRef.h"

using namespace tbx;

// Classification takes the first matching table row, and a key may sit anywhere inside either the
// font name or the embedded name.
TEST(FontClassTest, RowsAreTriedInOrderAndKeysMayBeAnywhereInEitherName) {
    // The subset prefix before the plus sign does not stop the keys from matching, and bold comes
    // from the name alone because the flags are zero.
    FontClass fc = classifyFont("ABCDEF+Arial-Narrow-Bold", "", 0);
    EXPECT_EQ(fc.fontClass, "f11");  // row 0's "Narrow" before row 1's "Arial"
    EXPECT_EQ(fc.winFontName, "Arial Narrow");
    EXPECT_DOUBLE_EQ(fc.spaceRatio, 0.11);
    EXPECT_TRUE(fc.bold);
    EXPECT_FALSE(fc.italic);

    fc = classifyFont("F1", "XYZ+Verdana", 0);  // only the embedded name knows
    EXPECT_EQ(fc.fontClass, "f12");
    EXPECT_EQ(fc.winFontName, "Verdana");
    EXPECT_DOUBLE_EQ(fc.spaceRatio, 0.3);

    // The screen name can differ from the PDF name: the "Times" face maps to another family name.
    fc = classifyFont("Times-Roman", "", 0);
    EXPECT_EQ(fc.fontClass, "f20");
    EXPECT_EQ(fc.winFontName, "Times New Roman");

    // No flags are passed, so italic here can only come from the name.
    fc = classifyFont("CMTI10", "", 0);
    EXPECT_EQ(fc.fontClass, "f50");
    EXPECT_TRUE(fc.italic);

    // Bold again comes from the name alone, and this face shares its class code with Times.
    fc = classifyFont("CMBX12", "", 0);
    EXPECT_EQ(fc.fontClass, "f20");
    EXPECT_TRUE(fc.bold);

    fc = classifyFont("Impact", "", 0);
    EXPECT_EQ(fc.fontClass, "f60");
    EXPECT_EQ(fc.winFontName, "Haettenschweiler");
}

// These cases match no table key, so the serif and sans-serif name lists are checked first and the
// font flags only after them.
TEST(FontClassTest, NameListsThenFlagsDecideWhenNoKeyMatches) {
    EXPECT_EQ(classifyFont("Georgia", "", 0).fontClass, "f20");          // serif name
    EXPECT_EQ(classifyFont("Trebuchet MS", "", 0).fontClass, "f10");     // sans-serif name
    EXPECT_EQ(classifyFont("Unknown", "", fontFlagFixedPitch).fontClass, "f30");
    EXPECT_EQ(classifyFont("Unknown", "", fontFlagFixedPitch).winFontName, "Courier New");
    EXPECT_EQ(classifyFont("Unknown", "", fontFlagSerif).fontClass, "f20");
    // Fixed pitch wins over serif when both flags are set.
    EXPECT_EQ(classifyFont("Unknown", "", fontFlagSerif | fontFlagFixedPitch).fontClass, "f30");
    // With no name match and no flags, the default sans class applies, with its own space ratio.
    FontClass plain = classifyFont("Unknown", "", 0);
    EXPECT_EQ(plain.fontClass, "f10");
    EXPECT_DOUBLE_EQ(plain.spaceRatio, 0.145);
    // name tests are case-sensitive
    EXPECT_EQ(classifyFont("courier", "", 0).fontClass, "f10");
}

TEST(FontClassTest, FlagsAndKeysGiveBoldAndItalic) {
    // The name carries no style key here, so the flags alone set both bold and italic.
    FontClass fc = classifyFont("Helvetica", "", fontFlagItalic | fontFlagForceBold);
    EXPECT_TRUE(fc.bold);
    EXPECT_TRUE(fc.italic);
    // An oblique name gives italic but never bold.
    fc = classifyFont("Helvetica-Oblique", "", 0);
    EXPECT_TRUE(fc.italic);
    EXPECT_FALSE(fc.bold);
    fc = classifyFont("Helvetica", "", 0);
    EXPECT_FALSE(fc.italic);
    EXPECT_FALSE(fc.bold);
}

TEST(FontClassTest, SymbolEncodedFacesAreMarked) {
    for (const char* name : {"Symbol", "ABCDEF+CMSY10", "CMMI12", "CMEX10", "MSBM10", "ZapfDingbats",
                             "Wingdings-Regular", "Webdings"})
        EXPECT_TRUE(classifyFont(name, "", 0).symbolFace) << name;
    for (const char* name : {"Helvetica", "CMR10", "Times-Roman", "Courier", "TechnicalReport-Bold"})
        EXPECT_FALSE(classifyFont(name, "", 0).symbolFace) << name;
}

TEST(FontClassTest, PrivateUseCodesOfSymbolFacesNameTheirGlyphs) {
    using Codes = FontClass::PrivateCodes;
    // Neither the subset prefix nor the suffix stops the symbol code table from being chosen.
    EXPECT_EQ(classifyFont("ABCDEF+SymbolMT", "", 0).privateCodes, Codes::symbol);
    EXPECT_EQ(classifyFont("Wingdings-Regular", "", 0).privateCodes, Codes::wingdings);
    // A symbol face can still have no private code table.
    EXPECT_EQ(classifyFont("CMSY10", "", 0).privateCodes, Codes::none);
    EXPECT_EQ(privateCodeChar(0xF0B7, Codes::symbol), 0x2022u);     // bullet
    EXPECT_EQ(privateCodeChar(0xF061, Codes::symbol), 0x03B1u);     // alpha
    EXPECT_EQ(privateCodeChar(0xF0A7, Codes::wingdings), 0x25AAu);  // small square
    // With no table, a private-use code passes through unchanged.
    EXPECT_EQ(privateCodeChar(0xF0B7, Codes::none), 0xF0B7u);
    // Codes outside the private-use area pass through unchanged, even with a table.
    EXPECT_EQ(privateCodeChar(0x00B7, Codes::symbol), 0x00B7u);
}

TEST(FontClassTest, TextWithoutFontIsPlainArial) {
    // When the fourth argument is false, the name and the flags are both ignored.
    FontClass fc = classifyFont("Courier-Bold", "", fontFlagItalic, false);
    EXPECT_EQ(fc.fontClass, "f10");
    EXPECT_EQ(fc.winFontName, "Arial");
    EXPECT_FALSE(fc.bold);
    EXPECT_FALSE(fc.italic);
}

TEST(FontClassTest, CodesAndScreenNamesOfTheTable) {
    // Indices 2 and 3 share one code, and index 12 is one past the end, so it yields an empty
    // string.
    ASSERT_EQ(FontClassTableCount, 12);
    EXPECT_EQ(fontClassCode(2), "f12");
    EXPECT_EQ(fontClassCode(3), "f12");
    EXPECT_EQ(fontClassWinName(6), "Palatino Linotype");
    EXPECT_EQ(fontClassWinName(9), "Symbol");
    EXPECT_EQ(fontClassCode(12), "");
}
