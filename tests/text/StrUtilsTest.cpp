/*
 * Exercises the string helpers: trimming of space, tab, CR and LF, ASCII and code-page case
 * changes, quoting, padding, character filtering, and Split and SplitTrim with their delimiter
 * forms. Each helper that takes a C string is shown to treat nullptr as empty text. The Split
 * table starts from a non-empty vector to show that the output is replaced, not appended to.
 */
#include "support/text/StrUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Pieces = std::vector<std::string>;

TEST(Trim, RemovesTheWhitespaceSetOnly) {
    struct {
        const char* text;
        const char* both;
        const char* left;
        const char* right;
    } cases[] = {
        {" \t\r\nab c\n\t ", "ab c", "ab c\n\t ", " \t\r\nab c"},
        {"abc", "abc", "abc", "abc"},
        {" \t \r\n", "", "", ""},
        {"\vx\f", "\vx\f", "\vx\f", "\vx\f"}, // not in the set
        {"", "", "", ""},
        {nullptr, "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Trim(c.text), c.both);
        EXPECT_EQ(TrimLeft(c.text), c.left);
        EXPECT_EQ(TrimRight(c.text), c.right);
    }
    // The std::string overload trims the same way as the const char* one.
    EXPECT_EQ(Trim(std::string("  x  ")), "x");
}

TEST(Case, PlainFormsChangeAsciiOnly) {
    EXPECT_EQ(UpperCase("abc-xyz \xe9"), "ABC-XYZ \xe9");
    EXPECT_EQ(LowerCase(std::string("ABC-XYZ \xc9")), "abc-xyz \xc9");
    EXPECT_EQ(UpperCase(nullptr), "");
}

TEST(Case, AnsiFormsChangeAccentedLetters) {
    // Western code page: é/É, ç/Ç, ñ/Ñ, œ/Œ, š/Š, ÿ/Ÿ; ß, ÷ and × have no other case.
    const std::string lower = "abz\xe9\xe7\xf1\x9c\x9a\xff\xdf\xf7\xd7 1;";
    const std::string upper = "ABZ\xc9\xc7\xd1\x8c\x8a\x9f\xdf\xf7\xd7 1;";
    EXPECT_EQ(AnsiUpperCase(lower), upper);
    EXPECT_EQ(AnsiLowerCase(upper), lower);
    // AnsiCase's flag picks the direction: true upper-cases and false lower-cases, matching the
    // dedicated functions.
    EXPECT_EQ(AnsiCase(lower.c_str(), true), upper);
    EXPECT_EQ(AnsiCase(upper, false), lower);
    EXPECT_EQ(AnsiUpperCase(""), "");
    EXPECT_EQ(AnsiLowerCase(nullptr), "");
}

TEST(Quote, AddsMissingQuotesAndUnquoteStripsThem) {
    struct {
        const char* text;
        const char* quoted;
    } cases[] = {
        {"", ""},
        {"abc", "\"abc\""},
        {"\"abc\"", "\"abc\""},
        {"\"abc", "\"abc\""},
        {"abc\"", "\"abc\""},
        {"a\"b", "\"a\"b\""},
        {"\"", "\"\"\""},
        {nullptr, ""},
    };
    // Quote adds only the quote that is missing at each end and leaves inner quotes alone; a lone
    // quote counts only once, so two more are added to make three.
    for (const auto& c : cases)
        EXPECT_EQ(Quote(c.text), c.quoted) << (c.text ? c.text : "(null)");
    EXPECT_EQ(Unquote(Quote(std::string("abc"))), "abc");
    // Unquote strips a double-quote layer and then a single-quote layer inside it; a quote at only
    // one end is stripped as well, as "\"abc" shows.
    EXPECT_EQ(Unquote("\"'abc'\""), "abc");
    EXPECT_EQ(Unquote("'\"abc\"'"), "\"abc\""); // single quotes outside: one layer only
    EXPECT_EQ(Unquote("\"abc"), "abc");
    EXPECT_EQ(Unquote("\""), "");
    EXPECT_EQ(Unquote(nullptr), "");
}

TEST(Pad, FillsToLengthNeverCuts) {
    EXPECT_EQ(PadLeft("7", 3, '0'), "007");
    EXPECT_EQ(PadRight(std::string("ab"), 4, '.'), "ab..");
    // A target length shorter than the text returns the text unchanged.
    EXPECT_EQ(PadLeft("abcd", 2, '0'), "abcd");
    EXPECT_EQ(PadRight(nullptr, 2, '-'), "--");
}

TEST(FilterChars, KeepsOrRemoves) {
    // The third argument is a mode: 1 keeps only the characters in the set, while 0 and 2 remove
    // them; an empty or null set leaves the text as it is.
    EXPECT_EQ(FilterChars("a1b2c3", "123", 1), "123");
    EXPECT_EQ(FilterChars("a1b2c3", "123", 0), "abc");
    EXPECT_EQ(FilterChars(std::string("a1b2"), std::string("12"), 2), "ab");
    EXPECT_EQ(FilterChars("a1b2", "", 1), "a1b2");
    EXPECT_EQ(FilterChars("a1b2", nullptr, 1), "a1b2");
    EXPECT_EQ(FilterChars(nullptr, "ab", 1), "");
}

// One row of the parameterised Split table: maxParts 0 means no limit, and a larger count than
// there are pieces pads with empty strings.
struct SplitCase {
    const char* text;
    std::vector<std::string> delimiters;
    unsigned maxParts;
    Pieces expected;
};

class SplitTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, Pieces) {
    const SplitCase& c = GetParam();
    // Pre-filled with a piece so that each case shows Split clears earlier content.
    Pieces out{"stale"};
    Split(out, c.text, c.delimiters, c.maxParts);
    EXPECT_EQ(out, c.expected);
}

// Traced cases: "a,b," gives {"a","b"} because a trailing empty piece is dropped, while ",a" keeps
// its leading one; "a" with a limit of 3 pads to three pieces; an empty delimiter is passed over
// in favour of ";".
INSTANTIATE_TEST_SUITE_P(
    Table, SplitTest,
    testing::Values(SplitCase{"a,,b", {","}, 0, {"a", "", "b"}},
                    SplitCase{"a,b,", {","}, 0, {"a", "b"}}, SplitCase{",a", {","}, 0, {"", "a"}},
                    SplitCase{"a,b,c", {","}, 2, {"a", "b"}},
                    SplitCase{"a", {","}, 3, {"a", "", ""}},
                    SplitCase{"a;b", {";"}, 9, {"a", "b", "", "", "", "", "", "", ""}},
                    SplitCase{"", {","}, 2, {"", ""}}, SplitCase{"abc", {}, 0, {"abc"}},
                    SplitCase{"a::b:c", {"::"}, 0, {"a", "b:c"}},
                    // the first delimiter in the list that occurs anywhere wins
                    SplitCase{"a;b,c;d", {",", ";"}, 0, {"a;b", "c", "d"}},
                    SplitCase{"a;b,c", {"", ";"}, 0, {"a", "b,c"}},
                    SplitCase{nullptr, {","}, 3, {}}));

TEST(Split, DelimiterForms) {
    Pieces out;
    Split(out, "1;2;3", ";");
    EXPECT_EQ(out, (Pieces{"1", "2", "3"}));
    // The char form with a limit of 2 stops after two pieces and drops "3".
    Split(out, "1;2;3", ';', 2);
    EXPECT_EQ(out, (Pieces{"1", "2"}));
    Split(out, "1;2", static_cast<const char*>(nullptr));
    EXPECT_TRUE(out.empty());
    Split(out, nullptr, ';', 4);
    EXPECT_TRUE(out.empty());
}

TEST(SplitTrim, TrimsTextAndRestButNotBeforeTheDelimiter) {
    Pieces out;
    // The whole text is trimmed at both ends and each piece after a delimiter at its left, but
    // text before a delimiter keeps its trailing spaces, so "  a , b  " gives "a " and "b".
    SplitTrim(out, "  a , b  ", ',');
    EXPECT_EQ(out, (Pieces{"a ", "b"}));
    SplitTrim(out, " x ;  ; y ", ";", 4);
    EXPECT_EQ(out, (Pieces{"x ", "", "y", ""}));
    SplitTrim(out, "p | q", std::vector<std::string>{"|"});
    EXPECT_EQ(out, (Pieces{"p ", "q"}));
    // Text that trims to nothing yields an empty vector.
    SplitTrim(out, "   ", ',', 0);
    EXPECT_TRUE(out.empty());
    SplitTrim(out, "a", static_cast<const char*>(nullptr));
    EXPECT_TRUE(out.empty());
}

} // namespace
