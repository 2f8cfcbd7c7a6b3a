// Framing and messages: the line limit holds at the exact byte, CR LF and
// split reads are handled, encoded values survive any byte, malformed
// lines are refused; the HMAC matches the published vectors.
#include "netproto/Hmac.h"
#include "netproto/LineFramer.h"
#include "netproto/Message.h"
#include "netproto/Sha256.h"

#include <gtest/gtest.h>

using namespace netproto;

TEST(LineFramer, CutsLinesAcrossReadsAndDropsTheCr) {
    LineFramer f;
    // Feed only buffers; Next returns a line once its end has arrived.
    ASSERT_TRUE(f.Feed("PI", 2));
    std::string line;
    EXPECT_FALSE(f.Next(line));
    // These 12 bytes hold the rest of PING with CR LF, STATUS with LF, and a lone Q that has no
    // end yet.
    ASSERT_TRUE(f.Feed("NG\r\nSTATUS\nQ", 12));
    ASSERT_TRUE(f.Next(line));
    EXPECT_EQ(line, "PING");
    ASSERT_TRUE(f.Next(line));
    EXPECT_EQ(line, "STATUS");
    EXPECT_FALSE(f.Next(line));
    // Q stays pending until a line end follows it.
    EXPECT_EQ(f.Pending(), 1u);
}

TEST(LineFramer, LimitIsTheWholeLineWithItsEnd) {
    struct Case {
        size_t Text;
        const char* End;
        bool Ok;
    };
    // The 1024-byte limit counts the line end. 1023 text bytes plus LF fit but 1024 do not, and
    // with CR LF the text can be at most 1022 bytes.
    const Case cases[] = {
        {1023, "\n", true},    {1024, "\n", false}, {1022, "\r\n", true},
        {1023, "\r\n", false}, {5000, "\n", false},
    };
    for (const Case& c : cases) {
        LineFramer f;
        const std::string data = std::string(c.Text, 'a') + c.End;
        EXPECT_EQ(f.Feed(data.data(), data.size()), c.Ok) << c.Text << " " << strlen(c.End);
        std::string line;
        // A refused line is not handed out by Next either.
        EXPECT_EQ(f.Next(line), c.Ok);
        if (c.Ok) {
            EXPECT_EQ(line.size(), c.Text);
        }
    }
    // Without any line end the framer gives up at the limit, holding no more.
    LineFramer f;
    const std::string endless(4096, 'x');
    // 4096 bytes with no end exceed the limit, so the framer marks itself failed and drops what it
    // had buffered.
    EXPECT_FALSE(f.Feed(endless.data(), endless.size()));
    EXPECT_TRUE(f.Failed());
    EXPECT_EQ(f.Pending(), 0u);
    EXPECT_FALSE(f.Feed("\n", 1)) << "a broken stream stays broken";
}

TEST(LineFramer, NulAndStrayCrBreakTheStream) {
    // A NUL byte, or a CR not followed by LF, makes Feed fail.
    const std::string bad[] = {std::string("PI\0NG\n", 6), "PI\rNG\n"};
    for (const std::string& b : bad) {
        LineFramer f;
        EXPECT_FALSE(f.Feed(b.data(), b.size()));
    }
    EXPECT_EQ(FrameLine("PING"), "PING\n");
    // FrameLine returns an empty string for text that holds a line end or is too long to fit the
    // limit with its LF. So 1023 bytes pass and 1024 do not.
    EXPECT_EQ(FrameLine("A\nB"), "");
    EXPECT_EQ(FrameLine(std::string(1023, 'a')), std::string(1023, 'a') + "\n");
    EXPECT_EQ(FrameLine(std::string(1024, 'a')), "");
}

TEST(Message, PercentEncodingCoversEveryByte) {
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(char(i));
    // All 256 byte values must encode to printable ASCII without spaces and then decode back
    // unchanged.
    const std::string enc = PercentEncode(all);
    for (char c : enc)
        EXPECT_TRUE(c > 0x20 && c < 0x7F) << int(c);
    std::string back;
    ASSERT_TRUE(PercentDecode(enc, back));
    EXPECT_EQ(back, all);
    // Spaces and the percent sign are escaped, while the comma is left as it is.
    EXPECT_EQ(PercentEncode("UPS 1,5 kVA 100%"), "UPS%201,5%20kVA%20100%25");
    // A percent sign must be followed by two hex digits. A lone or half escape, or a non-hex
    // digit, fails.
    const char* const bad[] = {"%", "%4", "%zz", "abc%g0"};
    for (const char* b : bad)
        EXPECT_FALSE(PercentDecode(b, back)) << b;
    // Hex digits decode in either case.
    ASSERT_TRUE(PercentDecode("%4a%4A", back));
    EXPECT_EQ(back, "JJ");
}

TEST(Message, EventsAndStatesRoundTrip) {
    Event e;
    e.Seq = 7;
    e.Kind = KindShutdown;
    e.Values = {{"reason", ReasonAutonomy}, {"left", "-1"}, {"note", "a b=c%"}};
    const std::string line = FormatEvent(e);
    // Values follow the kind as name=value pairs. Spaces and % inside a value are escaped, while
    // an = inside a value stays as it is.
    EXPECT_EQ(line, "EVENT 7 SHUTDOWN reason=autonomy left=-1 note=a%20b=c%25");
    Event back;
    ASSERT_TRUE(ParseEvent(line, back));
    EXPECT_EQ(back.Seq, 7u);
    EXPECT_EQ(back.Kind, "SHUTDOWN");
    // The values come back in the order they were written.
    EXPECT_EQ(back.Values, e.Values);
    ASSERT_NE(FindValue(back.Values, "note"), nullptr);
    EXPECT_EQ(FindValue(back.Values, "missing"), nullptr);

    NamedValues st = {{"link", "1"}, {"model", "Linha X 1200"}};
    NamedValues stBack;
    ASSERT_TRUE(ParseState(FormatState(st), stBack));
    EXPECT_EQ(stBack, st);
    Event noValues;
    // An event needs only its sequence number and kind.
    ASSERT_TRUE(ParseEvent("EVENT 1 MAINSBACK", noValues));
    EXPECT_TRUE(noValues.Values.empty());
}

TEST(Message, MalformedLinesAreRefused) {
    // Each line is refused: missing parts, a non-numeric or negative sequence, a doubled or
    // trailing space, a hyphen in the kind, a value with no = or no name, a bad escape, an
    // 11-digit sequence, and a STATE line.
    const char* const events[] = {
        "",
        "EVENT",
        "EVENT 1",
        "EVENT x ONBATTERY",
        "EVENT -1 ONBATTERY",
        "EVENT 1  ONBATTERY",
        "EVENT 1 ONBATTERY ",
        "EVENT 1 ON-BATTERY",
        "EVENT 1 ONBATTERY autonomy",
        "EVENT 1 ONBATTERY =5",
        "EVENT 1 ONBATTERY a=%2",
        "EVENT 99999999999 ONBATTERY",
        "STATE 1 ONBATTERY",
    };
    Event e;
    for (const char* l : events)
        EXPECT_FALSE(ParseEvent(l, e)) << l;
    NamedValues v;
    // A state needs its own STATE keyword and at least one name=value pair.
    EXPECT_FALSE(ParseState("STATE", v));
    EXPECT_FALSE(ParseState("STATE link", v));
    EXPECT_FALSE(ParseState("EVENT 1 X", v));
}

TEST(Hmac, PublishedVectors) {
    struct Case {
        std::string Key, Data;
        const char* Mac;
    };
    // The 131-byte keys are longer than the 64-byte SHA-256 block, so the HMAC must hash them
    // before use.
    const Case cases[] = {
        {std::string(20, '\x0b'), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {"\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15"
         "\x16\x17\x18\x19",
         std::string(50, '\xcd'),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {std::string(131, '\xaa'),
         "This is a test using a larger than block-size key and a larger than block-size data. "
         "The key needs to be hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToHex(SoftHmacSha256(c.Key, c.Data)), c.Mac);
        // Both the built-in and the system's HMAC must match each expected digest.
        EXPECT_EQ(ToHex(SystemHmacSha256(c.Key, c.Data)), c.Mac) << "the system's HMAC";
    }
    // Message lengths around the padding boundary agree between both.
    for (size_t n = 50; n < 70; ++n)
        EXPECT_EQ(SystemHmacSha256("k", std::string(n, 'm')),
                  SoftHmacSha256("k", std::string(n, 'm')))
            << n;
    // SHA-256 is checked on its own as well.
    EXPECT_EQ(ToHex(Sha256("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}
