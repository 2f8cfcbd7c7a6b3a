/*
 * Feeds hand-built register bytes through DecodeVariables and checks the NBState record, the
 * status and fault words, and the standby mark the decoder keeps between passes. The fixture keeps
 * the description and all decode targets as members, so a test can run several passes and watch
 * state carry over. A parameterised table checks how single register bytes map to status and fault
 * bits for each model group. The remaining tests cover nominal and rated values, the scaling and
 * clamping of measurements, the standby hold across the counter wrap, timers, the sub-model and
 * the reordering of sample buffers.
 */
#include "upslib/protocol/ModelDescription.h"
#include "upslib/protocol/StateDecoder.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

namespace {

// A description whose variables carry the given first bytes, with scaling 1
// and offset 0 unless a test changes them.
class DecoderTest : public ::testing::Test {
protected:
    // The sub-model and timers start at -1, so a test can tell which fields a pass wrote.
    void SetUp() override {
        std::memset(&state, 0, sizeof state);
        state.model = 1;
        state.subModel = -1;
        state.powerOnTimer = state.powerOffTimer = state.shutdownCountdown = -1;
    }

    // An existing variable only has its bytes replaced. A new one gets the next free address and a
    // size equal to its byte count. The returned reference points into d.variables and is valid
    // only until another call appends.
    VarEntry& Set(const std::string& name, std::string value) {
        if (VarEntry* v = d.FindVar(name)) {
            v->value = value;
            return *v;
        }
        VarEntry v;
        v.name = name;
        v.address = static_cast<int>(d.variables.size());
        v.size = static_cast<int>(value.size());
        v.value = value;
        d.variables.push_back(v);
        return d.variables.back();
    }
    VarEntry& SetByte(const std::string& name, uint8_t b) {
        return Set(name, std::string(1, static_cast<char>(b)));
    }

    void Decode() {
        DecodeTarget t{state, status, faults, wakeupMark, wakeupArmed, 4};
        DecodeVariables(d, t);
    }

    ModelDescription d;
    NBState state;
    // noData is set from the start; the standby test shows that a pass never clears it.
    uint32_t status = StatusBit::noData;
    uint16_t faults = 0;
    uint32_t wakeupMark = 0;
    bool wakeupArmed = false;
};

} // namespace

// One register byte against the status and fault words it must give; the
// status bits are written as numbers, independently of the decoder's table.
struct BitCase {
    const char* name;
    int model;
    const char* var;
    uint8_t byte;
    uint32_t status; // bits expected among those the case can touch
    uint16_t faults;
};

class DecoderBitsTest : public DecoderTest, public ::testing::WithParamInterface<BitCase> {};

TEST_P(DecoderBitsTest, BitsFollowTheModelGroups) {
    const BitCase& c = GetParam();
    state.model = static_cast<int16_t>(c.model);
    // Status bits 1 to 19 and all faults start set, so the expectation also proves the decoder
    // clears the bits it owns before setting those of the current byte. Only noData and linkUp
    // survive.
    status = StatusBit::noData | StatusBit::linkUp | 0x000FFFFEu; // stale bits from a previous pass
    faults = 0x07FF;
    SetByte(c.var, c.byte);
    Decode();
    EXPECT_EQ(status, c.status | StatusBit::noData | StatusBit::linkUp);
    EXPECT_EQ(faults, c.faults);
}

// Rows for models 4 and 9 follow group A, and rows for models 2 and 5 follow group B. Group A
// swaps fault bits 2 and 4 and takes no status bit from GERAIS bit 0. Group B moves EVENTOS bit 1
// from status bit 6 to bit 19.
const BitCase kBitCases[] = {
    {"GroupASwapsFaultBits2And4", 4, "FALHAS", 0x04, 0, 1u << 4},
    {"Fault2", 1, "FALHAS", 0x04, 0, 1u << 2},
    {"GroupAFault4", 9, "FALHAS", 0x10, 0, 1u << 2},
    {"OtherFaults", 1, "FALHAS", 0xEB, 0, 0xEB},
    {"GroupBMovesEventBit1", 2, "EVENTOS", 0x02, 1u << 19, 0},
    {"EventBit1", 1, "EVENTOS", 0x02, 1u << 6, 0},
    {"OtherEvents", 1, "EVENTOS", 0xFD, 0x3EA0, 0},
    {"GroupBOtherEvents", 5, "EVENTOS", 0xFD, 0x3EA0, 0},
    {"States", 1, "ESTADOS", 0xB8, (1u << 1) | (1u << 2) | (1u << 3) | (1u << 18), 0},
    {"GeneralBits", 1, "GERAIS", 0x13, (1u << 8) | (1u << 14) | (1u << 15), 0},
    {"GroupAHasNoGeneralBit0", 4, "GERAIS", 0x13, (1u << 14) | (1u << 15), 0},
    {"GroupBKeepsGeneralBit0", 2, "GERAIS", 0x01, 1u << 8, 0},
    {"General2Bit3", 1, "GERAIS2", 0x08, 1u << 16, 0},
    {"UnusedBitsLeaveNothing", 1, "GERAIS2", 0xF7, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Rows, DecoderBitsTest, ::testing::ValuesIn(kBitCases),
                         [](const ::testing::TestParamInfo<BitCase>& i) { return i.param.name; });

TEST_F(DecoderTest, NominalVoltagesByModel) {
    struct Case {
        int model;
        uint8_t gerais, gerais1, gerais2;
        float battery, mains;
    } cases[] = {
        {2, 0x08, 0, 0, 48, 110}, {7, 0x08, 0, 0, 48, 110}, {1, 0x08, 0, 0, 24, 110},
        {1, 0, 0, 0x20, 24, 220}, {9, 0, 0, 0x20, 24, 110}, {9, 0, 0x10, 0, 24, 220},
        {1, 0, 0x10, 0, 24, 110},
    };
    // The battery is 48 V on models 2 and 7 with GERAIS bit 3 set, and 24 V on model 1 with the
    // same bit. Mains is 220 V from GERAIS2 bit 5 on model 1, but from GERAIS1 bit 4 on model 9,
    // and each model ignores the other's bit.
    for (const Case& c : cases) {
        d.Clear();
        state.model = static_cast<int16_t>(c.model);
        SetByte("GERAIS", c.gerais);
        SetByte("GERAIS1", c.gerais1);
        SetByte("GERAIS2", c.gerais2);
        Decode();
        EXPECT_EQ(state.batteryNominalVoltage, c.battery) << c.model;
        EXPECT_EQ(state.mainsNominalVoltage, c.mains) << c.model;
    }
}

TEST_F(DecoderTest, MeasurementsAreScaledAndNeverNegative) {
    // Values come out as (byte + offset) × factor. VENTRADA gives 100 × 1.25 = 125, VSAIDA gives
    // 10 − 20 = −10, clamped to 0, and FSAIDA gives (10 + 0.1) × 0.1 = 1.01.
    SetByte("VENTRADA", 100).factor = 1.25f;
    SetByte("VSAIDA", 10).offset = -20.0f;
    SetByte("TEMPER", 40).offset = 0.5f;
    VarEntry& f = SetByte("FSAIDA", 10);
    f.offset = 0.1f;
    f.factor = 0.1f;
    SetByte("ICARGABAT", 3);
    d.constants = {ConstEntry{"CARGABATLO", 1}, ConstEntry{"CARGABATHI", 3}};
    Decode();
    EXPECT_EQ(state.inputVoltage, 125.0f);
    EXPECT_EQ(state.outputVoltage, 0.0f);
    EXPECT_EQ(state.temperature, 40.5f);
    EXPECT_EQ(state.outputFrequency, 1.01f); // rounded once, not after each step
    EXPECT_EQ(state.outputPower, 0.0f);      // missing variable
    // ICARGABAT at CARGABATHI sets the high-charge flag, and at CARGABATLO it clears it again.
    EXPECT_EQ(state.chargeCurrentHigh, 1);
    SetByte("ICARGABAT", 1);
    Decode();
    EXPECT_EQ(state.chargeCurrentHigh, 0);
}

TEST_F(DecoderTest, AbsentInputAndOutputReadZero) {
    SetByte("VENTRADA", 120);
    SetByte("VSAIDA", 115);
    SetByte("EVENTOS", 0x20);
    SetByte("ESTADOS", 0x10);
    // Together these bits set outputOff and inputAbsent, and both voltages read 0 although their
    // registers hold 120 and 115.
    Decode();
    EXPECT_EQ(state.inputVoltage, 0.0f);
    EXPECT_EQ(state.outputVoltage, 0.0f);
    EXPECT_TRUE(status & StatusBit::outputOff);
    EXPECT_TRUE(status & StatusBit::inputAbsent);
}

TEST_F(DecoderTest, StandbyIsHeldUntilTheCounterMovesOnByMoreThanTheGrace) {
    SetByte("VENTRADA", 120);
    SetByte("EVENTOS", 0x01);
    SetByte("GERAIS", 0x10);
    SetByte("CONTREGRES", 30);
    SetByte("WAKEUPLOW", 10);
    SetByte("WAKEUPMID", 0);
    SetByte("WAKEUPHI", 0);
    SetByte("ESTADOS", 0x40);
    // ESTADOS bit 6 starts standby and records the counter value, 10, as the mark; while standby
    // holds, the input voltage reads 0.
    Decode();
    EXPECT_EQ(state.inputVoltage, 0.0f);
    EXPECT_EQ(status, StatusBit::stateBit3 | StatusBit::standby | StatusBit::inputAbsent |
                          StatusBit::noData);
    EXPECT_EQ(state.shutdownCountdown, 30); // left as the earlier steps made it

    // Standby cleared by the UPS; a counter set back below the mark still
    // holds it, then the counter moves on by 4, then by 5.
    SetByte("ESTADOS", 0x00);
    SetByte("WAKEUPLOW", 3);
    Decode();
    EXPECT_TRUE(status & StatusBit::standby);
    // 14 is 4 past the mark, which is not more than the grace of 4 passed in Decode, so standby
    // still holds. 15 is 5 past the mark, which releases standby, restores the input voltage and
    // disarms the mark.
    SetByte("WAKEUPLOW", 14);
    Decode();
    EXPECT_TRUE(status & StatusBit::standby);
    EXPECT_EQ(state.inputVoltage, 0.0f);
    SetByte("WAKEUPLOW", 15);
    Decode();
    EXPECT_FALSE(status & StatusBit::standby);
    EXPECT_EQ(state.inputVoltage, 120.0f);
    EXPECT_FALSE(wakeupArmed);
    // noData, once set, is left to a reset.
    EXPECT_TRUE(status & StatusBit::noData);
}

TEST_F(DecoderTest, StandbyHoldCountsAcrossTheCounterWrap) {
    // A programmed power-on ends a standby when the counter wraps to 0.
    SetByte("WAKEUPLOW", 0xFE);
    SetByte("WAKEUPMID", 0xFF);
    SetByte("WAKEUPHI", 0xFF);
    SetByte("ESTADOS", 0x40);
    Decode();
    SetByte("ESTADOS", 0x00);
    struct Step {
        uint8_t low, mid, high;
        bool held;
    } steps[] = {{0x01, 0, 0, true}, {0x02, 0, 0, true}, {0x03, 0, 0, false}};
    // The mark is 0xFFFFFE and distances count modulo 2^24. 0x000001 is 3 steps on and 0x000002 is
    // 4, so both still hold. 0x000003 is 5 steps on, which releases standby.
    for (const Step& s : steps) {
        SetByte("WAKEUPLOW", s.low);
        SetByte("WAKEUPMID", s.mid);
        SetByte("WAKEUPHI", s.high);
        Decode();
        EXPECT_EQ((status & StatusBit::standby) != 0, s.held) << int(s.low);
    }
}

TEST_F(DecoderTest, TimersAndCountdown) {
    struct Case {
        int model;
        const char* reg;
        uint8_t regByte;
        uint8_t low, mid, high;
        int32_t on, off;
    } cases[] = {
        {1, "USUARIO", 0x11, 0xFF, 0xFF, 0xFF, 1, 1},
        {1, "USUARIO", 0x11, 0, 0, 0, -1, -1},
        {1, "USUARIO", 0x10, 0xF0, 0xF1, 0xFF, -1, 3600},
        {1, "USUARIO", 0x01, 0xF0, 0xF1, 0xFF, 3600, -1},
        {4, "GERAIS", 0x81, 0xF0, 0xF1, 0xFF, 3600, 3600},
        {4, "GERAIS", 0x11, 0xF0, 0xF1, 0xFF, -1, 3600},
    };
    // On model 1, USUARIO bit 0 arms the power-on timer and bit 4 the power-off timer; on model 4,
    // GERAIS bits 7 and 4 do the same. An armed timer reads 2^24 minus the counter, so 0xFFFFFF
    // gives 1 and 0xFFF1F0 gives 3600. A counter of 0 gives -1.
    for (const Case& c : cases) {
        d.Clear();
        state.model = static_cast<int16_t>(c.model);
        SetByte(c.reg, c.regByte);
        SetByte("WAKEUPLOW", c.low);
        SetByte("WAKEUPMID", c.mid);
        SetByte("WAKEUPHI", c.high);
        Decode();
        EXPECT_EQ(state.powerOnTimer, c.on) << c.model << " " << int(c.regByte);
        EXPECT_EQ(state.powerOffTimer, c.off) << c.model << " " << int(c.regByte);
    }
    // Without the register both timers keep their values.
    d.Clear();
    Decode();
    // 3600 is left over from the last case.
    EXPECT_EQ(state.powerOffTimer, 3600);
    // The countdown is valid only while its status bit is set.
    SetByte("CONTREGRES", 42);
    Decode();
    // GERAIS bit 4 is not set yet, so the countdown reads -1 although CONTREGRES holds 42.
    EXPECT_EQ(state.shutdownCountdown, -1);
    SetByte("GERAIS", 0x10);
    Decode();
    EXPECT_EQ(state.shutdownCountdown, 42);
}

TEST_F(DecoderTest, SubModelAndRatedValues) {
    struct Case {
        int model, subModel;
        float power, voltage;
    } cases[] = {
        {7, 3, 3200, 220}, {7, 0, 2400, 220}, {3, 2, 0, 0},       {1, 9, 1600, 220},
        {1, 10, 0, 0},     {5, 4, 5000, 110}, {15, 6, 1200, 110}, {8, 3, 800, 220},
        {9, 1, 0, 0},      {9, 5, 0, 220},    {2, -1, 0, 0},
    };
    // The sub-model is stored as read for every model. Rated power and voltage depend on both
    // model and sub-model, and several pairs leave one or both at 0.
    for (const Case& c : cases) {
        state.model = static_cast<int16_t>(c.model);
        SetByte("MODELO", static_cast<uint8_t>(c.subModel));
        Decode();
        EXPECT_EQ(state.subModel, c.subModel);
        EXPECT_EQ(state.ratedPower, c.power) << c.model << "/" << c.subModel;
        EXPECT_EQ(state.ratedVoltage, c.voltage) << c.model << "/" << c.subModel;
    }
    // MODELO is read as a signed byte, then offset and factor apply.
    VarEntry& m = SetByte("MODELO", 0xFE);
    m.offset = 8;
    m.factor = 0.5f;
    // 0xFE read as a signed byte is −2, and (−2 + 8) × 0.5 = 3.
    Decode();
    EXPECT_EQ(state.subModel, 3);
}

TEST_F(DecoderTest, SamplesAreReorderedAndScaled) {
    // Bytes 0..7, reversed, interleaved, half-copied, then scaled around 127.
    VarEntry& v = Set("SAMPVSAI", std::string("\x00\x01\x02\x03\x04\x05\x06\x07", 8));
    v.reverse = 1;
    // Reversed, sample 0 takes byte 7, and each sample is its byte plus 127 under the default
    // offset2 of 0 and factor2 of 1.
    Decode();
    ASSERT_EQ(state.outputVoltageSampleCount, 8);
    EXPECT_EQ(state.outputVoltageSamples[0], 7 + 127);
    EXPECT_EQ(state.outputVoltageSamples[7], 0 + 127);

    v.reverse = 0;
    v.interleave = 1; // sample 1 takes sample 0, then each even one its odd successor
    v.offset2 = 1;
    v.factor2 = 2;
    Decode();
    const uint8_t interleaved[] = {127,
                                   127,
                                   127 + 3,
                                   127 + 3,
                                   (5 + 1) * 2 + 127,
                                   (5 + 1) * 2 + 127,
                                   (7 + 1) * 2 + 127,
                                   (7 + 1) * 2 + 127};
    EXPECT_EQ(0, std::memcmp(state.outputVoltageSamples, interleaved, 8));

    v.interleave = 0;
    v.offset2 = 0;
    v.factor2 = 1;
    v.halfCopy = 1; // samples 1..h-2 of the first half repeat in the second
    Decode();
    const uint8_t halfCopied[] = {127, 128, 129, 130, 131, 128, 129, 134};
    EXPECT_EQ(0, std::memcmp(state.outputVoltageSamples, halfCopied, 8));

    // A one-byte value gives no samples; a missing variable clears the count.
    Set("SAMPVSAI", "\x05");
    Decode();
    EXPECT_EQ(state.outputVoltageSampleCount, 0);
    Set("SAMPVENT", std::string(2, 'x'));
    Decode();
    EXPECT_EQ(state.inputSampleCount, 2);
    d.Clear();
    Decode();
    EXPECT_EQ(state.inputSampleCount, 0);
}

TEST_F(DecoderTest, OversizedSampleValuesStayInsideTheRecord) {
    VarEntry& v = Set("SAMPISAI", std::string(400, '\x10'));
    v.factor = 1e30f; // scaling far outside any byte
    v.factor2 = -1e30f;
    NBState before = state;
    Decode();
    // The 400 bytes are cut to 255 samples, and the extreme scaling does not reach the input
    // sample fields.
    EXPECT_EQ(state.outputCurrentSampleCount, 255);
    EXPECT_EQ(state.inputSampleCount, before.inputSampleCount);
}

// Entries that hold infinities or NaN (the description's fields are public)
// still give finite, non-negative measurements.
TEST_F(DecoderTest, MeasurementsStayFiniteWhateverTheScaling) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        uint8_t byte;
        float offset, factor, expected;
    };
    // Results are computed in double before mapping. 0 × ∞ and any NaN give 0, and negative
    // results give 0. Positive results beyond the float range give FLT_MAX, as with (255 +
    // FLT_MAX) × FLT_MAX.
    const Case cases[] = {
        {0, 0, inf, 0}, // 0 x infinity
        {10, 0, inf, FLT_MAX},
        {10, inf, 1, FLT_MAX},
        {10, -inf, 1, 0},
        {10, inf, -inf, 0},
        {10, nan, 1, 0},
        {10, 0, nan, 0},
        {255, FLT_MAX, FLT_MAX, FLT_MAX}, // beyond the float range in double
        {255, 0, -FLT_MAX, 0},
    };
    for (const Case& c : cases) {
        VarEntry& v = SetByte("VENTRADA", c.byte);
        v.offset = c.offset;
        v.factor = c.factor;
        Decode();
        EXPECT_TRUE(std::isfinite(state.inputVoltage))
            << int(c.byte) << " " << c.offset << " " << c.factor;
        EXPECT_EQ(state.inputVoltage, c.expected)
            << int(c.byte) << " " << c.offset << " " << c.factor;
        // VarNumber must return the same clamped value that the decoder stored in the record.
        EXPECT_EQ(VarNumber(d, "VENTRADA"), c.expected);
    }
}
