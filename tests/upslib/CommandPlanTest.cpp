/*
 * Checks the command planners, which need no link: the one-byte shutdown delay, the 24-bit timer
 * encoding, and the register write lists for shutdown, power-off, power-on and battery discharge.
 * Show turns each plan into text, so a whole write sequence can be compared as one string.
 */
#include "upslib/protocol/CommandPlan.h"
#include "upslib/protocol/StateDecoder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Prints each write as the variable, an operator and the value, followed by a space. The operator
// table is indexed by the write kind, so kind 0 prints "=", kind 1 "&" and kind 2 "|".
std::string Show(const std::vector<RegisterWrite>& writes) {
    std::string s;
    for (const RegisterWrite& w : writes) {
        static const char* const kinds[] = {"=", "&", "|"};
        s += std::string(w.variable) + kinds[static_cast<int>(w.kind)] + std::to_string(w.value) +
             " ";
    }
    return s;
}

} // namespace

TEST(CommandPlan, ShutdownDelayIsEvenAndFitsOneByte) {
    // Each pair is the requested seconds and the expected delay. The low byte is kept and an odd
    // value rounds up to the next even one, except that 255 (also reached from -1 or 511) becomes
    // 254. For example, 300 gives 44.
    const int cases[][2] = {{255, 254}, {7, 8},    {300, 44},  {0, 0},
                            {254, 254}, {-1, 254}, {511, 254}, {1, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(ShutdownDelay(c[0]), c[1]) << c[0];
    EXPECT_EQ(Show(ShutdownWrites(7)), "CONTREGRES=8 GERAIS|16 ");
}

TEST(CommandPlan, TimersRoundTripThroughTheUpsCounter) {
    const int32_t cases[] = {1, 60, 3600, 86400, 16777215};
    for (int32_t s : cases) {
        TimerBytes t = EncodeTimer(s);
        EXPECT_EQ(DecodeTimer(t.low, t.mid, t.high), s);
    }
    // 3600 is 0x000E10, and the bytes hold 0x1000000 − 3600 = 0xFFF1F0, low byte first.
    TimerBytes t = EncodeTimer(3600);
    EXPECT_EQ(t.low, 0xF0);
    EXPECT_EQ(t.mid, 0xF1);
    EXPECT_EQ(t.high, 0xFF);
}

TEST(CommandPlan, PowerOffAndPowerOnWritesByGroup) {
    struct Case {
        const char* what;
        std::vector<RegisterWrite> writes;
        const char* expected;
    } cases[] = {
        {"power-off 3600, model 1", PowerOffWrites(3600, false, 5),
         "WAKEUPLOW=240 WAKEUPMID=241 WAKEUPHI=255 USUARIO&254 USUARIO|16 "},
        {"power-off cancelled, group A", PowerOffWrites(-1, true, 5),
         "WAKEUPLOW=5 WAKEUPMID=0 WAKEUPHI=0 GERAIS&127 GERAIS&254 "},
        {"power-off cancelled, model 1", PowerOffWrites(-1, false, 5),
         "WAKEUPLOW=5 WAKEUPMID=0 WAKEUPHI=0 USUARIO&254 USUARIO&239 "},
        {"power-on none, model 1", PowerOnWrites(-1, 0, false), "USUARIO&239 "},
        {"power-on 3600 with option, model 1", PowerOnWrites(3600, 0x100 | 1, false),
         "USUARIO&254 WAKEUPLOW=240 WAKEUPMID=241 WAKEUPHI=255 USUARIO&239 USUARIO|2 USUARIO|1 "},
        {"power-on option with a zero low byte", PowerOnWrites(-1, 0x100, true), "GERAIS&254 "},
        {"power-on 60, group A", PowerOnWrites(60, 1, true),
         "GERAIS&127 WAKEUPLOW=196 WAKEUPMID=255 WAKEUPHI=255 GERAIS&254 GERAIS|32 GERAIS|128 "},
        {"battery discharge", DischargeWrites(), "ESTADOS|128 ISUPERVREDE=0 GERAIS1|32 "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Show(c.writes), c.expected) << c.what;
}
