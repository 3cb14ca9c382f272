/*
 * Checks the cell text helpers that turn page characters into worksheet text and decide what a
 * cell holds. Codes go through appendCellChar one at a time, which replaces ligatures and
 * typographic marks, drops control codes and writes codes above the basic plane as surrogate
 * pairs. parseCellNumber and decimalMarkOf then judge whole texts, and fitCellText cuts them to a
 * cell's length. The unit helpers turn point sizes into column, row and font measures. The locale
 * test changes LC_NUMERIC for the whole process and sets it back at its end.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cwchar>
#include <cmath>
#include <string>

#include "tabrixa/cells/CellText.h"

using tbx::appendCellChar;
using tbx::parseCellNumber;

namespace {
// Feeds each code in turn through appendCellChar, so a test sees the full output of a sequence,
// including codes that add nothing and codes that add two units.
std::wstring convert(std::initializer_list<unsigned> codes) {
    std::wstring s;
    for (unsigned c : codes) appendCellChar(s, c);
    return s;
}
// v starts at -1 and is copied out whether or not the parse succeeds, so callers read it only
// after a true result.
bool isNumber(const wchar_t* s, double* out = nullptr) {
    double v = -1;
    const bool ok = parseCellNumber(s, v);
    if (out) *out = v;
    return ok;
}
}  // namespace

TEST(CellChars, TypographicFormsAndLigatures) {
    EXPECT_EQ(convert({'o', 0xFB03, 'c', 'e'}), L"office");
    EXPECT_EQ(convert({'d', 'o', 'n', 0x2019, 't'}), L"don't");
    EXPECT_EQ(convert({0x201C, 'a', 0x201D, 0x2013, 0x2018}), L"\"a\"-'");
    // Codes 11, 12 and 14 are expected to expand to ff, fi and ffi, while the ligature U+FB02
    // passes through unchanged.
    EXPECT_EQ(convert({11, 12, 14, 0xFB02}), std::wstring(L"fffiffi") + wchar_t(0xFB02));
}

TEST(CellChars, ControlsAreNeverWrittenAndSoftHyphensShow) {
    // Low codes never become digits that could forge a figure; U+0000 would
    // cut the cell in some readers.
    EXPECT_EQ(convert({'4', 20, 15, 16, 17, 18, 28, '2'}), L"42");
    // NUL, CR, DEL and codes of the 0x80 to 0x9F range are dropped just like the other low codes.
    EXPECT_EQ(convert({'a', 0, 1, 13, 31, 0x7F, 0x85, 0x9F, 'b'}), L"ab");
    // The soft hyphen U+00AD is written as a visible hyphen-minus rather than dropped.
    EXPECT_EQ(convert({'a', 0xAD, 'b'}), L"a-b");
}

TEST(CellChars, CodesAboveTheBasicPlaneBecomeSurrogatePairs) {
    // Worked pair: 0x1D400 - 0x10000 = 0xD400; the high unit is 0xD800 + (0xD400 >> 10) = 0xD835
    // and the low unit is 0xDC00 + (0xD400 & 0x3FF) = 0xDC00.
    EXPECT_EQ(convert({0x1D400}), (std::wstring{wchar_t(0xD835), wchar_t(0xDC00)}));
    EXPECT_EQ(convert({0x10FFFF}), (std::wstring{wchar_t(0xDBFF), wchar_t(0xDFFF)}));
    EXPECT_EQ(convert({0x10000}), (std::wstring{wchar_t(0xD800), wchar_t(0xDC00)}));
    // 0xFFFF is the last basic-plane code and stays a single unit.
    EXPECT_EQ(convert({0xFFFF}), std::wstring(1, wchar_t(0xFFFF)));
    // Codes that are no character.
    EXPECT_EQ(convert({0x110000, 0xD800, 0xDFFF, 0xFFFFFFFFu}), std::wstring(4, wchar_t(0xFFFD)));
}

TEST(CellNumbers, FiniteDecimalNumbersOnly) {
    double v;
    EXPECT_TRUE(isNumber(L"42", &v));
    EXPECT_EQ(v, 42.0);
    EXPECT_TRUE(isNumber(L"1234.5", &v));
    EXPECT_EQ(v, 1234.5);
    // Leading blanks are skipped, yet "42 " in the rejected list below shows that trailing blanks
    // are not.
    EXPECT_TRUE(isNumber(L"  -3e2", &v));
    EXPECT_EQ(v, -300.0);
    EXPECT_TRUE(isNumber(L"+.5", &v));
    EXPECT_EQ(v, 0.5);
    EXPECT_TRUE(isNumber(L"7.", &v));
    EXPECT_EQ(v, 7.0);
    // Infinities, NaN, hex, units, separators, a bare sign or point, an exponent without digits
    // and values beyond a double's range, such as 1e999, all stay text.
    for (const wchar_t* s : {L"inf", L"-inf", L"nan", L"NAN", L"Infinity", L"0x1A", L"0X1a", L"12 kg", L"42 %",
                             L"", L"   ", L"1e", L"1e+", L"1e999", L"-1e400", L"1,5", L"1 000", L".", L"-",
                             L"42 ", L"\x0663", L"1\x2212"})
        EXPECT_FALSE(isNumber(s)) << "'" << std::string(s, s + wcslen(s)) << "'";
}

TEST(CellNumbers, DigitsTheValueWouldLoseStayText) {
    double v;
    for (const wchar_t* s : {L"4111111111111111", L"9400111899223197428490", L"1234567890.123456", L"02134",
                             L"007", L"-007", L"00.5"})
        EXPECT_FALSE(isNumber(s)) << "'" << std::string(s, s + wcslen(s)) << "'";
    // Fifteen significant digits still parse, while one more, as in 4111111111111111 or
    // 1234567890.123456, keeps the text.
    EXPECT_TRUE(isNumber(L"123456789012345", &v));
    EXPECT_EQ(v, 123456789012345.0);
    // Zeros between the point and the first nonzero digit are not counted, so this has 15
    // significant digits and parses.
    EXPECT_TRUE(isNumber(L"0.000123456789012345", &v));
    EXPECT_TRUE(isNumber(L"12.50", &v));
    EXPECT_EQ(v, 12.5);
    // A lone 0, like the zero in -0.5, is not a leading zero of the kind that keeps 02134, 007 or
    // 00.5 as text.
    EXPECT_TRUE(isNumber(L"0", &v));
    EXPECT_TRUE(isNumber(L"-0.5", &v));
    EXPECT_EQ(v, -0.5);
    EXPECT_TRUE(isNumber(L"1e5", &v));
    EXPECT_EQ(v, 1e5);
}

TEST(CellNumbers, DecimalCommaLocaleChangesNothing) {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // The returned name is copied at once because the next setlocale call may overwrite it; a null
    // result falls back to "C".
    std::string saved = old ? old : "C";
    bool comma = false;
    for (const char* loc : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"}) {
        if (std::setlocale(LC_NUMERIC, loc)) {
            comma = true;
            break;
        }
    }
    if (!comma) {
        // Compile one from the system's locale sources when none is installed.
        const std::string dir = std::string(TBX_BINARY_DIR) + "/locales";
        const std::string cmd = "mkdir -p '" + dir + "' && localedef -i de_DE -f UTF-8 '" + dir +
                                "/de_DE.UTF-8' >/dev/null 2>&1";
        // A nonnegative result only says the shell ran; whether localedef worked is judged by the
        // setlocale call that follows.
        if (std::system(cmd.c_str()) >= 0) {
            // LOCPATH makes the C library look for locales in the directory just compiled into.
            setenv("LOCPATH", dir.c_str(), 1);
            comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
        }
    }
    if (!comma) GTEST_SKIP() << "no locale with a decimal comma available";
    // Confirms that the active locale really uses a comma, so the checks below do not run under a
    // fallback.
    ASSERT_EQ(std::string(localeconv()->decimal_point), ",");
    double v = 0;
    EXPECT_TRUE(isNumber(L"1.5", &v));
    EXPECT_EQ(v, 1.5);
    // The parse keeps the point as its decimal mark whatever LC_NUMERIC says, and it rejects the
    // comma that the locale would use.
    EXPECT_FALSE(isNumber(L"1,5"));
    // Puts the saved locale back so that later tests in the process parse under the original
    // setting.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(CellNumbers, AFigureShowsItsDecimalMarkOnlyWhereNoGroupingExplainsIt) {
    using tbx::DecimalMark;
    using tbx::decimalMarkOf;
    // A comma is the mark when no grouping can explain it: a count of digits after it other than
    // three (12,5), a point grouping before it (1.234,5), or a 0 or four digits before it (0,375,
    // 1234,567).
    for (const wchar_t* s : {L"0,37027", L"12,5", L"-1,00%", L"1.234,5", L"(1.234.567)", L"0,375", L"1234,567"})
        EXPECT_EQ(decimalMarkOf(s), DecimalMark::comma) << std::string(s, s + wcslen(s));
    // A repeated comma ($1,234,567), a comma grouping before the point (1,234.5) or four or more
    // digits before it (12345.678) leave the point as the decimal mark.
    for (const wchar_t* s : {L"3.14", L"0.375", L".5", L"1,234.5", L"$1,234,567", L"12345.678"})
        EXPECT_EQ(decimalMarkOf(s), DecimalMark::point) << std::string(s, s + wcslen(s));
    // Thousands or decimals alike; dates, versions and plain counts say nothing.
    for (const wchar_t* s : {L"8.002", L"-30.700", L"12,273", L"975", L"12.03.2020", L"1.2.3", L"7.", L"1,23,456",
                             L"1.234,5,6", L"abc", L""})
        EXPECT_EQ(decimalMarkOf(s), DecimalMark::none) << std::string(s, s + wcslen(s));
}

TEST(CellChars, TextsLongerThanACellHoldsAreCutBetweenCharacters) {
    std::wstring fits(32767, L'a');
    tbx::fitCellText(fits);
    EXPECT_EQ(fits.size(), 32767u);
    std::wstring longer(40000, L'b');
    tbx::fitCellText(longer);
    EXPECT_EQ(longer.size(), 32767u);
    std::wstring pair(32766, L'c');
    // The 32766 units plus this two-unit pair make 32768, one past the limit.
    appendCellChar(pair, 0x1F600);  // the pair would straddle the limit
    tbx::fitCellText(pair);
    // The whole pair is removed instead of leaving a lone high surrogate, so the text ends one
    // unit short of the limit.
    EXPECT_EQ(pair, std::wstring(32766, L'c'));
}

TEST(CellUnits, PointsBecomeTheWorkbookUnits) {
    // Verdana 10: digits of 6.357 points; 100 points are 15.73 digits.
    const double verdana = tbx::digitWidthPoints("Verdana", 200);
    EXPECT_NEAR(verdana, 6.357, 1e-9);
    EXPECT_NEAR(tbx::digitWidthPoints("Arial", 240), 0.5562 * 12, 1e-9);
    // 100 / 6.357 = 15.73 digits, and 15.73 * 256 = 4027.06, which is stored as 4027.
    EXPECT_EQ(tbx::columnWidthUnits(100.0, verdana), 4027u);
    // Widths under a minimum, and NaN, all come out as the width for 10 points.
    EXPECT_EQ(tbx::columnWidthUnits(2.0, verdana), tbx::columnWidthUnits(10.0, verdana));
    EXPECT_EQ(tbx::columnWidthUnits(NAN, verdana), tbx::columnWidthUnits(10.0, verdana));
    EXPECT_LT(tbx::columnWidthUnits(50.0, verdana), tbx::columnWidthUnits(51.0, verdana));
    // Very wide columns are capped at 255 digits of 256 units each.
    EXPECT_EQ(tbx::columnWidthUnits(1e6, verdana), 255u * 256u);
    EXPECT_GT(tbx::columnWidthUnits(100.0, 0.0), 0u);
    // Row heights are points times 20: 20 gives 400 and 12.34 gives 246.8, rounded to 247; results
    // stay between 2 and 8192.
    EXPECT_EQ(tbx::rowHeightTwips(20.0), 400u);
    EXPECT_EQ(tbx::rowHeightTwips(12.34), 247u);
    EXPECT_EQ(tbx::rowHeightTwips(1e6), 8192u);
    EXPECT_EQ(tbx::rowHeightTwips(-3), 2u);
    // Font heights use the same factor, 10.5 * 20 = 210; NaN gives 0, and 0.2 points is raised to
    // 20, one point.
    EXPECT_EQ(tbx::fontHeightTwips(10.5), 210);
    EXPECT_EQ(tbx::fontHeightTwips(NAN), 0);
    EXPECT_EQ(tbx::fontHeightTwips(0.2), 20);
}

TEST(CellFonts, ClassesNameTheirScreenFonts) {
    EXPECT_STREQ(tbx::fontNameOfClass("f10"), "Arial");
    EXPECT_STREQ(tbx::fontNameOfClass("f20"), "Times New Roman");
    EXPECT_STREQ(tbx::fontNameOfClass("f30"), "Courier New");
    EXPECT_STREQ(tbx::fontNameOfClass("f60"), "Impact");
    // Classes outside the known ones give a null pointer, which callers must check before use.
    EXPECT_EQ(tbx::fontNameOfClass("f11"), nullptr);
    EXPECT_EQ(tbx::fontNameOfClass("f50"), nullptr);
}
