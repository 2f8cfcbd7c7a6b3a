/*
 * Drives UpsExchange over the scripted FakeUpsLink. Each test loads replies or a responder into
 * the link, calls one exchange method, then checks the frames the link recorded and the values
 * left in a ModelDescription. A request frame is six bytes: a tag built from the model, the
 * command code, the high and low address bytes, a value or length byte, and a checksum. The cases
 * cover the frame layout, the purge-write-flush sequence, how range replies are shared out to
 * variables, family identification, retries over a list of ranges, startup writes and acknowledged
 * writes.
 */
#include "tests/upslib/FakeUpsLink.h"

#include "upslib/protocol/Frame.h"
#include "upslib/protocol/ModelDescription.h"
#include "upslib/protocol/UpsExchange.h"

#include <gtest/gtest.h>

namespace {

// Sets only name, address and size; every other field keeps its default.
VarEntry Var(const std::string& name, int address, int size) {
    VarEntry v;
    v.name = name;
    v.address = address;
    v.size = size;
    return v;
}

Bytes Reply(std::initializer_list<uint8_t> b) {
    return Bytes(b);
}

Bytes Frame(std::initializer_list<uint8_t> b) {
    return Bytes(b);
}

class ExchangeTest : public ::testing::Test {
protected:
    FakeUpsLink link;
    ProtocolSettings settings;
    // Declared after link and settings, so both are constructed before the exchange that is given
    // them.
    UpsExchange x{link, settings};
    ModelDescription d;
};

} // namespace

TEST(Frame, RequestsAsTheUpsReceivesThem) {
    struct Case {
        int model;
        uint8_t code;
        int address;
        uint8_t value;
        Bytes frame;
    } cases[] = {
        {-1, 0xFE, 0x85, 1, Frame({0xFF, 0xFE, 0x00, 0x85, 0x01, 0x83})}, // identification
        {2, 4, 0x00A0, 12, Frame({0xA2, 0x04, 0x00, 0xA0, 0x0C, 0x52})},  // read, type 0
        {15, 5, 0x1234, 255,
         Frame({0xAF, 0x05, 0x12, 0x34, 0xFF, 0xF9})}, // second kind, checksum wraps
        {7, 3, 0xFFFF, 0x10, Frame({0xA7, 0x03, 0xFF, 0xFF, 0x10, 0xB8})},
    };
    for (const Case& c : cases) {
        // The last byte is the low byte of the sum of the first five. For the identification
        // frame, 0xFF + 0xFE + 0x00 + 0x85 + 0x01 = 0x283, which gives 0x83. The tag for model -1
        // comes out as 0xFF.
        RequestFrame f = BuildRequest(FrameTag(0xA0, c.model), c.code, c.address, c.value);
        EXPECT_EQ(Bytes(f.begin(), f.end()), c.frame) << "model " << c.model;
    }
}

TEST_F(ExchangeTest, SendRequestPurgesWritesAndFlushesAndFailsOnAnyStep) {
    EXPECT_TRUE(x.SendRequest(1, 1, 7, 0x10));
    EXPECT_EQ(link.purges, 1);
    link.flushOk = false;
    EXPECT_FALSE(x.SendRequest(1, 1, 7, 0x10));
    link.flushOk = true;
    link.purgeOk = false;
    EXPECT_FALSE(x.SendRequest(1, 1, 7, 0x10));
    EXPECT_EQ(link.frames.size(), 2u); // the failed purge stopped before the write
    link.purgeOk = true;
    link.cancelled = true;
    EXPECT_FALSE(x.SendRequest(1, 1, 7, 0x10));
    EXPECT_EQ(link.frames.size(), 2u);
}

TEST_F(ExchangeTest, ReadRangeTakesOnlyACompleteReplyOfItsOwnFamily) {
    d.variables.push_back(Var("A", 0xA0, 12));
    Bytes data(12, 0x55);
    struct Case {
        const char* what;
        Bytes reply;
        bool ok;
    } cases[] = {
        {"own family", {}, true},      {"another family", {}, false}, {"refusal", {}, false},
        {"one byte short", {}, false}, {"no reply", {}, false},
    };
    // Built here because a brace list cannot append the 12 data bytes. The first three replies
    // carry all of the data, and the short case drops the last byte.
    cases[0].reply = Bytes{0xA2};
    cases[1].reply = Bytes{0xA3};
    cases[2].reply = Bytes{0xC2};
    cases[3].reply = Bytes{0xA2};
    for (int i = 0; i < 3; ++i)
        cases[i].reply.insert(cases[i].reply.end(), data.begin(), data.end());
    cases[3].reply.insert(cases[3].reply.end(), data.begin(), data.end() - 1);
    for (const Case& c : cases) {
        link.frames.clear();
        link.replies = {c.reply};
        d.variables[0].value.clear();
        // Type 0 reads go out with code 4, and the length 12 travels in the value byte. On any
        // failure the variable must stay empty.
        EXPECT_EQ(x.ReadRange(d, 2, 0xA0, 12, 0), c.ok) << c.what;
        ASSERT_EQ(link.frames.size(), 1u);
        EXPECT_EQ(link.frames[0], Frame({0xA2, 0x04, 0x00, 0xA0, 0x0C, 0x52}));
        EXPECT_EQ(d.variables[0].value.size(), c.ok ? 12u : 0u) << c.what;
    }
    EXPECT_GE(link.pausedMs, 5 * 50); // the fixed pause before every reply
}

TEST_F(ExchangeTest, ReadRangeUsesTheSecondReadCodeForTypedRanges) {
    link.replies = {Reply({0xA1, 0})};
    // A non-zero range type switches the request to code 5.
    EXPECT_TRUE(x.ReadRange(d, 1, 0x20, 1, 3));
    EXPECT_EQ(link.frames[0][1], 5);
}

TEST_F(ExchangeTest, IdentificationCountsOnlyTheSecondReply) {
    struct Case {
        const char* what;
        std::vector<Bytes> replies;
        int family;
        size_t requests;
    } cases[] = {
        {"second reply accepted", {Reply({0xA9}), Reply({0xA2})}, 2, 2},
        {"refusal still names the family", {{}, Reply({0xC2})}, 2, 2},
        {"only the first request answered", {Reply({0xA2}), {}, {}}, -1, 3},
        {"third reply is discarded", {{}, Reply({0x52}), Reply({0xA2})}, -1, 3},
        {"family 6 is refused", {{}, Reply({0xA6})}, -1, 2},
        {"family 10 is refused", {{}, Reply({0xAA})}, -1, 2},
        {"extra bytes ignored", {{}, Reply({0xAF, 1, 2, 3})}, 15, 2},
    };
    for (const Case& c : cases) {
        link.frames.clear();
        link.replies.assign(c.replies.begin(), c.replies.end());
        // With the default settings, a reply to the first request is never taken. The family is
        // the low nibble of the second reply, so 0xC2 still gives 2 and 0xAF gives 15. A missing
        // or 0x52 second reply leads to a third request whose answer is ignored, and the result is
        // -1. Family 6 or 10 ends after two requests with -1.
        EXPECT_EQ(x.Identify(-1), c.family) << c.what;
        EXPECT_EQ(link.frames.size(), c.requests) << c.what;
        for (const Bytes& f : link.frames)
            EXPECT_EQ(f, Frame({0xFF, 0xFE, 0x00, 0x85, 0x01, 0x83}));
    }
}

TEST_F(ExchangeTest, IdentificationWithASingleTryTakesTheFirstReply) {
    settings.retries = 1;
    // A fresh exchange is built from the changed settings; with a single try, the first reply
    // decides.
    UpsExchange once(link, settings);
    link.replies = {Reply({0xA4})};
    EXPECT_EQ(once.Identify(-1), 4);
}

TEST_F(ExchangeTest, RepliesAreSharedBetweenVariablesAtOneAddress) {
    d.variables = {Var("A", 0x10, 2), Var("B", 0x10, 1), Var("C", 0x12, 1), Var("Z", 0x40, 1)};
    d.variables[3].value = "keep";
    // Data bytes 0x11 to 0x44 belong to addresses 0x10 to 0x13. A takes two bytes from 0x10, B at
    // the same address receives A's two bytes rather than one, and C takes 0x33.
    link.replies = {Reply({0xA1, 0x11, 0x22, 0x33, 0x44})};
    ASSERT_TRUE(x.ReadRange(d, 1, 0x10, 4, 0));
    EXPECT_EQ(d.FindVar("A")->value, std::string("\x11\x22"));
    EXPECT_EQ(d.FindVar("B")->value, std::string("\x11\x22")); // a copy of A's
    EXPECT_EQ(d.FindVar("C")->value, std::string("\x33"));
    EXPECT_EQ(d.FindVar("Z")->value, "keep"); // outside every range read
}

TEST_F(ExchangeTest, ARangeAtTheTopOfTheAddressesEndsWithThem) {
    // A description may name any address up to INT_MAX; walking a range
    // there must not step past it.
    d.variables = {Var("TOP", 0x7FFFFFFF, 2), Var("LOW", 0x10, 1)};
    // Data byte i belongs to address 0x7FFFFFFE + i, so TOP at 0x7FFFFFFF takes 0x22 and 0x33. The
    // walk ends at the top address without wrapping round to LOW.
    link.replies = {Reply({0xA1, 0x11, 0x22, 0x33, 0x44})};
    ASSERT_TRUE(x.ReadRange(d, 1, 0x7FFFFFFE, 4, 0));
    EXPECT_EQ(link.frames[0][2], 0xFF); // the request carries the low 16 bits
    EXPECT_EQ(link.frames[0][3], 0xFE);
    EXPECT_EQ(d.FindVar("TOP")->value, std::string("\x22\x33"));
    EXPECT_TRUE(d.FindVar("LOW")->value.empty());
}

TEST_F(ExchangeTest, OddSizesAndLengthsStayInsideTheReply) {
    // A variable larger than what is left of the range, one of size 0, one of
    // negative size, and a range longer than a request can carry.
    d.variables = {Var("ZERO", 0x00, 0), Var("NEG", 0x01, -4), Var("BIG", 0x02, 1000)};
    // Answers with as many data bytes as the request's length byte asks for, so a reply is never
    // longer than the length actually sent.
    link.responder = [](const Bytes& f) {
        Bytes r{0xA1};
        for (int i = 0; i < f[4]; ++i)
            r.push_back(static_cast<uint8_t>(i + 1));
        return r;
    };
    ASSERT_TRUE(x.ReadRange(d, 1, 0x00, 300, 0));
    EXPECT_EQ(link.frames[0][4], 300 % 256);
    EXPECT_TRUE(d.FindVar("ZERO")->value.empty());
    EXPECT_TRUE(d.FindVar("NEG")->value.empty());
    // 300 goes out as 44, and BIG at address 2 is cut to the 42 bytes left. ZERO and NEG receive
    // nothing.
    EXPECT_EQ(d.FindVar("BIG")->value.size(), 300u % 256 - 2);
    // A negative length asks for its low byte too, and never reads past it.
    link.frames.clear();
    ASSERT_TRUE(x.ReadRange(d, 1, 0x00, -1, 0));
    EXPECT_EQ(link.frames[0][4], 0xFF);
    // -1 goes out as 255, so BIG gets 255 − 2 = 253 bytes.
    EXPECT_EQ(d.FindVar("BIG")->value.size(), 253u);
}

TEST_F(ExchangeTest, APassRetriesEachRangeAndStopsAtOneThatNeverAnswers) {
    d.ranges = {RangeEntry{0x10, 1, 0, 1}, RangeEntry{0x20, 1, 0, 1}, RangeEntry{0x30, 1, 0, 1}};
    // The first range answers at the third try; the second never does.
    link.replies = {{}, {}, Reply({0xA1, 9}), {}, {}, {}};
    EXPECT_FALSE(x.ReadRanges(d, 1, d.ranges));
    // Frames 0 to 2 are the tries at 0x10, frames 3 to 5 are the three unanswered tries at 0x20,
    // and 0x30 is never requested.
    ASSERT_EQ(link.frames.size(), 6u);
    EXPECT_EQ(link.frames[2][3], 0x10);
    EXPECT_EQ(link.frames[5][3], 0x20);
    link.frames.clear();
    link.responder = [](const Bytes&) { return Bytes{0xA1, 0}; };
    EXPECT_TRUE(x.ReadRanges(d, 1, d.ranges));
    EXPECT_EQ(link.frames.size(), 3u);
}

TEST_F(ExchangeTest, StartupEntriesWriteTheirConstantWithTheCodeOfTheirMode) {
    d.variables = {Var("ENVOLTREDE", 0x30, 1), Var("GERAIS2", 0x31, 1), Var("CARGA", 0x32, 1)};
    d.constants = {ConstEntry{"V", 60.0f}, ConstEntry{"MASK", 0xFE}};
    struct Case {
        InitEntry entry;
        bool doubled;
        Bytes frame;
    } cases[] = {
        {{"CARGA", "MASK", 1}, false, Frame({0xA1, 0x02, 0x00, 0x32, 0xFE, 0xD3})},
        {{"CARGA", "MASK", 2}, false, Frame({0xA1, 0x03, 0x00, 0x32, 0xFE, 0xD4})},
        {{"CARGA", "V", 7}, false, Frame({0xA1, 0x01, 0x00, 0x32, 60, 0x10})},
        {{"ENVOLTREDE", "V", 0}, false, Frame({0xA1, 0x01, 0x00, 0x30, 60, 0x0E})},
        {{"ENVOLTREDE", "V", 0}, true, Frame({0xA1, 0x01, 0x00, 0x30, 120, 0x4A})},
    };
    // Mode 1 writes with code 2, mode 2 with code 3, and modes 0 and 7 with code 1. The constant's
    // value is the data byte. When GERAIS2 holds 0x20, the ENVOLTREDE write carries 120, twice 60.
    for (const Case& c : cases) {
        d.FindVar("GERAIS2")->value = c.doubled ? "\x20" : "\x00";
        link.frames.clear();
        x.ApplyInitEntry(d, 1, c.entry);
        ASSERT_EQ(link.frames.size(), 1u);
        EXPECT_EQ(link.frames[0], c.frame);
    }
    EXPECT_EQ(d.FindConst("V")->value, 60.0f); // the stored constant is unchanged
    // A constant named in lower case, or a missing variable, sends nothing.
    link.frames.clear();
    x.ApplyInitEntry(d, 1, InitEntry{"CARGA", "v", 0});
    x.ApplyInitEntry(d, 1, InitEntry{"NONE", "V", 0});
    EXPECT_TRUE(link.frames.empty());
}

TEST_F(ExchangeTest, AWriteNeedsAnAcceptedAcknowledgement) {
    d.variables = {Var("CONTREGRES", 0x40, 1)};
    link.replies = {Reply({0xA1})};
    // 1 means the UPS acknowledged with its own tag, and 0 means a refusal (0xC1) or no reply. -1
    // means the variable is missing from the description; that call sends no frame, so four calls
    // leave three frames.
    EXPECT_EQ(x.WriteVariable(d, 1, "CONTREGRES", 1, 8), 1);
    link.replies = {Reply({0xC1})};
    EXPECT_EQ(x.WriteVariable(d, 1, "CONTREGRES", 1, 8), 0);
    link.replies = {};
    EXPECT_EQ(x.WriteVariable(d, 1, "CONTREGRES", 1, 8), 0);
    EXPECT_EQ(x.WriteVariable(d, 1, "MISSING", 1, 8), -1);
    EXPECT_EQ(link.frames.size(), 3u);
}
