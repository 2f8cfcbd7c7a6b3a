/*
 * Tests the entity table behind HtmlEncode and HtmlDecode, then each function against rows of
 * input and expected output, and finally that decoding an encoding gives back the input. The table
 * holds named rows ordered by code point, followed by two numeric markers whose text is empty.
 */
#include "support/text/Html.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HtmlEntityTable, NamedRowsByCodePointThenTheNumericMarkers) {
    const auto& table = HtmlEntityTable();
    // 253 named rows plus the two numeric markers at the end.
    ASSERT_EQ(table.size(), 255u);
    EXPECT_EQ(table[0].entity, "&quot;");
    EXPECT_EQ(table[1].entity, "&amp;");
    EXPECT_EQ(table[2].entity, "&apos;");
    EXPECT_EQ(table[3].entity, "&lt;");
    EXPECT_EQ(table[4].entity, "&gt;");
    EXPECT_EQ(table[5].entity, "&nbsp;");
    EXPECT_EQ(table[5].text, " ");
    EXPECT_EQ(table[100].entity, "&yuml;");
    EXPECT_EQ(table[101].entity, "&OElig;");
    EXPECT_EQ(table[252].entity, "&diams;");
    EXPECT_EQ(table[253].entity, "&#xn;");
    EXPECT_EQ(table[254].entity, "&#n;");
    EXPECT_TRUE(table[253].text.empty() && table[254].text.empty());
    // code points ascend: one byte up to U+00FF, then two bytes high first
    auto code = [](const std::string& t) {
        // Reads a row's text as a big-endian number, so "\x01\x52" gives 0x152 and one-byte and
        // two-byte rows compare on one scale.
        unsigned v = 0;
        for (unsigned char c : t)
            v = v << 8 | c;
        return v;
    };
    for (size_t i = 6; i < 253; ++i) {
        SCOPED_TRACE(table[i].entity);
        EXPECT_LT(code(table[i - 1].text), code(table[i].text));
        // Rows up to index 100 hold one byte and later rows hold two, which matches table[101]
        // being the first two-byte name.
        EXPECT_EQ(table[i].text.size(), i <= 100 ? 1u : 2u);
    }
    for (const auto& row : table) {
        if (row.entity == "&euro;") {
            EXPECT_EQ(row.text, "\x20\xac");
        }
    }
}

TEST(HtmlEncode, ReplacesEveryCharacterWithARow) {
    struct {
        const char* text;
        const char* encoded;
    } cases[] = {
        {"a<b>&\"'", "a&lt;b&gt;&amp;&quot;&apos;"},
        {"a b", "a&nbsp;b"},
        {"\xe9\xa9\xff", "&eacute;&copy;&yuml;"},
        {"\xa0", "\xa0"},        // no row of its own
        {"\x01\x52", "&OElig;"}, // a pair of bytes with a two-byte row
        {"&amp;", "&amp;amp;"},
        {"plain", "plain"},
        {"", ""},
        {nullptr, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HtmlEncode(c.text), c.encoded) << (c.text ? c.text : "(null)");
}

TEST(HtmlDecode, NamedAndNumericReferences) {
    struct {
        const char* text;
        const char* decoded;
    } cases[] = {
        {"&lt;", "<"},
        {"a&nbsp;b&amp;c", "a b&c"},
        {"&eacute;&Eacute;", "\xe9\xc9"},
        {"&EACUTE;", "&EACUTE;"}, // case matters
        {"&#65;&#x41;&#X41;", "AA&#X41;"},
        {"&#321;", "A"}, // low 8 bits
        {"&#65", "&#65"},
        {"&#-1;", "&#-1;"},
        {"&#x;&#;", "&#x;&#;"},
        {"&#xzz;", "&#xzz;"},
        {"&amp;lt;", "&lt;"}, // never decoded twice
        {"&unknown; & ;", "&unknown; & ;"},
        {"", ""},
        {nullptr, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HtmlDecode(c.text), c.decoded) << (c.text ? c.text : "(null)");
    // The numeric reference for zero yields a real NUL byte, so the expected string is built with
    // an explicit length of two.
    EXPECT_EQ(HtmlDecode(std::string("&#0;x")), std::string("\0x", 2));
}

TEST(Html, DecodeUndoesEncode) {
    std::string all;
    // Builds every byte from 1 to 255 except 0xA0, which the encode cases show has no row of its
    // own.
    for (int c = 1; c < 256; ++c)
        if (c != 0xA0) all += static_cast<char>(c);
    EXPECT_EQ(HtmlDecode(HtmlEncode(all)), all);
    // Text that already looks like references gets its ampersands escaped, so one decode restores
    // it literally rather than turning it into "A <".
    EXPECT_EQ(HtmlDecode(HtmlEncode(std::string("&#65; &lt;"))), "&#65; &lt;");
}

} // namespace
