// Which small texts after a figure are footnote marks and which are ordinals.
#include <gtest/gtest.h>

#include <string>

#include "tabrixa/rules/Predicates.h"

using namespace tbx;

namespace {

// Copies each char32_t into a string of Unicode, so the predicates get a pointer and length in
// their own character type.
std::basic_string<Unicode> u(const std::u32string& s) { return {s.begin(), s.end()}; }
bool mark(const std::u32string& s) { const auto t = u(s); return isFootnoteMarkText(t.data(), t.size()); }
bool ordinal(const std::u32string& s) { const auto t = u(s); return isOrdinalSuffix(t.data(), t.size()); }

}  // namespace

TEST(FootnoteMarks, DigitsLettersAndDaggersButNoOrdinalsOrStars) {
    for (const auto* s : {U"4", U"12", U"a", U"b", U"ab", U"\u2020", U"\u2021\u2021"}) EXPECT_TRUE(mark(s)) << s[0];
    // Single letters such as "e", "d" or "o" are ordinal suffixes, not marks, unlike "a" or "b".
    for (const auto* s : {U"st", U"nd", U"rd", U"TH", U"e", U"er", U"re", U"d", U"o", U"\u00E8me", U"\u00BA",
                          U"\u00AA"}) {
        EXPECT_TRUE(ordinal(s)) << s[0];
        EXPECT_FALSE(mark(s)) << s[0];
    }
    // Empty text, four digits, three letters, stars, brackets and mixed digits and letters are all
    // refused as marks.
    for (const auto* s : {U"", U"1234", U"abc", U"*", U"**", U"(1)", U"a1"}) EXPECT_FALSE(mark(s)) << s[0];
    EXPECT_FALSE(ordinal(U"s"));
    EXPECT_FALSE(ordinal(U"str"));
}
