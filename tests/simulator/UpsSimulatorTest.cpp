// The simulated UPS seen from the line: requests and replies, register
// behaviour over simulated time, scheduled actions and line faults.
#include "simulator/UpsSimulator.h"
#include "tests/simulator/TestModel.h"
#include "tests/common/UpsFrame.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Bytes = std::vector<uint8_t>;

using test_support::UpsFrame;

// The fixture keeps its own copy of the model, so Write can look up addresses by name. now_ is
// simulated time in milliseconds, and the tests move it forward only.
class SimulatorTest : public ::testing::Test {
protected:
    // now_ goes back to 0 and the unit is rebuilt at time 0, so each case of a loop starts from a
    // fresh unit.
    void Make(const SimSetup& setup, bool groupA = false) {
        now_ = 0;
        model_ = TestModel(groupA);
        ups_.reset(new UpsSimulator(setup, model_, 0));
    }
    void Make(int family = 1, int subModel = 0) {
        SimSetup s;
        s.family = family;
        s.subModel = subModel;
        // Families 4, 5, 9 and 15 get the group-A model without USUARIO, the same set GroupA names
        // in the model file tests.
        Make(s, family == 4 || family == 5 || family == 9 || family == 15);
    }
    Bytes Send(const Bytes& bytes) { return ups_->Receive(bytes.data(), bytes.size(), now_); }
    // The head byte carries the family in its low nibble: family 1 gives 0xA1, family 15 gives
    // 0xAF.
    uint8_t Head() const { return static_cast<uint8_t>(0xA0 | ups_->Family()); }
    Bytes Request(uint8_t code, int address, uint8_t value) {
        return Send(UpsFrame(Head(), code, address, value));
    }
    // A write as the driver makes it; true when acknowledged.
    bool Write(uint8_t code, const char* var, uint8_t value) {
        const SimVar* v = model_.Find(var);
        EXPECT_NE(v, nullptr) << var;
        Bytes r = Request(code, v ? v->address : 0, value);
        // An acknowledgement is exactly one byte with high nibble 0xA. A 0xC1 refusal, an empty
        // reply or a garbled one count as not acknowledged.
        return r.size() == 1 && (r[0] & 0xF0) == 0xA0;
    }
    void ProgramTimer(uint32_t seconds) {
        // The timer is a 24-bit counter that acts when it wraps past 0xFFFFFF. Loading 0x1000000
        // minus n makes it wrap after n seconds: 3 gives 0xFFFFFD. The bytes are stored low,
        // middle, high with write code 1.
        uint32_t v = 0x1000000u - seconds;
        Write(1, "WAKEUPLOW", static_cast<uint8_t>(v));
        Write(1, "WAKEUPMID", static_cast<uint8_t>(v >> 8));
        Write(1, "WAKEUPHI", static_cast<uint8_t>(v >> 16));
    }
    uint8_t Var(const char* name) {
        uint8_t b = 0;
        EXPECT_TRUE(ups_->VarByte(name, b)) << name;
        return b;
    }
    bool VarBit(const char* name, uint8_t mask) { return (Var(name) & mask) != 0; }
    void Wait(double seconds) {
        // Seconds are rounded to whole milliseconds, so 4.999 becomes 4999 and 0.001 becomes 1.
        now_ += static_cast<uint64_t>(seconds * 1000.0 + 0.5);
        ups_->AdvanceTo(now_);
    }
    std::unique_ptr<UpsSimulator> ups_;
    SimModel model_;
    uint64_t now_ = 0;
};

// --- Requests -----------------------------------------------------------------

TEST_F(SimulatorTest, AnswersEachKindOfRequest) {
    struct Case {
        const char* what;
        Bytes request;
        Bytes reply;
    };
    // The first identify frame is spelled out byte by byte with head 0xFF. Replies start with a
    // status byte: 0xA1 accepts, 0xC1 rejects an unknown code, and another family's frame or a bad
    // checksum gets no reply at all.
    const Case cases[] = {
        {"identify before the family is known", {0xFF, 0xFE, 0x00, 0x85, 0x01, 0x83}, {0xA1}},
        {"identify addressed to the family", UpsFrame(0xA1, 0xFE, 0x85, 1), {0xA1}},
        {"read", UpsFrame(0xA1, 4, 0x10, 2), {0xA1, 0x00, 0x00}},
        {"read, second kind", UpsFrame(0xA1, 5, 0x10, 1), {0xA1, 0x00}},
        {"read of nothing", UpsFrame(0xA1, 4, 0x10, 0), {0xA1}},
        {"unknown code", UpsFrame(0xA1, 0x07, 0x10, 1), {0xC1}},
        {"another family's request", UpsFrame(0xA2, 4, 0x10, 1), {}},
        {"bad checksum", {0xA1, 4, 0x00, 0x10, 1, 0x00}, {}},
    };
    for (const Case& c : cases) {
        Make(1, 0);
        EXPECT_EQ(Send(c.request), c.reply) << c.what;
    }
}

TEST_F(SimulatorTest, WritesStoreClearAndSetBits) {
    Make(1, 0);
    // Code 1 stores, code 2 ANDs and code 3 ORs. So 0xF0 & 0x3C = 0x30, then 0x30 | 0x05 = 0x35,
    // which code 4 reads back.
    EXPECT_EQ(Request(1, 0x11, 0xF0), Bytes{0xA1});
    EXPECT_EQ(ups_->Reg(0x11), 0xF0);
    EXPECT_EQ(Request(2, 0x11, 0x3C), Bytes{0xA1});
    EXPECT_EQ(ups_->Reg(0x11), 0x30);
    EXPECT_EQ(Request(3, 0x11, 0x05), Bytes{0xA1});
    EXPECT_EQ(ups_->Reg(0x11), 0x35);
    EXPECT_EQ(Request(4, 0x11, 1), (Bytes{0xA1, 0x35}));
}

TEST_F(SimulatorTest, ReadsWrapAtTheTopOfTheAddressSpace) {
    Make(1, 0);
    ups_->SetReg(0xFFFF, 0x11);
    ups_->SetReg(0x0000, 0x22);
    // Reading two bytes from 0xFFFF continues at 0x0000.
    EXPECT_EQ(Request(4, 0xFFFF, 2), (Bytes{0xA1, 0x11, 0x22}));
    // A full 255-byte read answers with all of it.
    EXPECT_EQ(Request(4, 0x0100, 255).size(), 256u);
}

TEST_F(SimulatorTest, AssemblesFramesAndDropsBrokenOnes) {
    Make(1, 0);
    Bytes f = UpsFrame(0xA1, 4, 0x10, 1);
    // Split in two pieces close together: one request.
    EXPECT_TRUE(ups_->Receive(f.data(), 3, 0).empty());
    EXPECT_EQ(ups_->Receive(f.data() + 3, 3, 10), (Bytes{0xA1, 0x00}));

    // The rest of a frame arriving too late starts a new, incomplete frame.
    now_ = 1000;
    EXPECT_TRUE(ups_->Receive(f.data(), 3, now_).empty());
    now_ += UpsSimulator::kFrameGapMs + 1;
    EXPECT_TRUE(ups_->Receive(f.data() + 3, 3, now_).empty());
    now_ += UpsSimulator::kFrameGapMs + 1;
    EXPECT_EQ(Send(f), (Bytes{0xA1, 0x00}));

    // Line noise in front of a frame, and a frame with a bad checksum in
    // front of a good one: only the good frame is answered.
    Bytes noisy = {0x37};
    noisy.insert(noisy.end(), f.begin(), f.end());
    EXPECT_EQ(Send(noisy), (Bytes{0xA1, 0x00}));
    Bytes bad = f;
    bad[5] ^= 0xFF;
    bad.insert(bad.end(), f.begin(), f.end());
    EXPECT_EQ(Send(bad), (Bytes{0xA1, 0x00}));
    // This counts at least the stale pieces, the noise byte and the frame with the bad checksum.
    EXPECT_GE(ups_->FramesIgnored(), 3);
}

TEST_F(SimulatorTest, SecondKindOfReadCapturesWaveforms) {
    Make(1, 0);
    // Code 5 on SAMPVENT returns one status byte and 64 samples.
    Bytes r = Request(5, 0x400, 64); // SAMPVENT
    ASSERT_EQ(r.size(), 65u);
    int lo = 255, hi = 0;
    for (size_t i = 1; i < r.size(); ++i) {
        lo = std::min<int>(lo, r[i]);
        hi = std::max<int>(hi, r[i]);
    }
    // Full mains: a swing of about 100 around 128 (127 after the -128 offset).
    EXPECT_NEAR(hi, 228, 2);
    EXPECT_NEAR(lo, 28, 2);
    // Without mains every sample is 128, which is zero after the -128 offset.
    ups_->Apply("MAINS OFF");
    r = Request(5, 0x400, 64);
    for (size_t i = 1; i < r.size(); ++i)
        EXPECT_EQ(r[i], 128);
}

// --- Registers ---------------------------------------------------------------

TEST_F(SimulatorTest, MeasurementsFollowTheDescriptionsScaling) {
    Make(1, 3); // odd sub-model: 220 V mains, factor 1 here so the byte saturates
    EXPECT_EQ(Var("MODELO"), 3);
    EXPECT_EQ(Var("VERSAO"), 23);  // 2.3 at factor 0.1
    EXPECT_EQ(Var("FSAIDA"), 120); // 60 Hz at factor 0.5
    EXPECT_EQ(Var("CARGABAT"), 100);
    // With factor 10, 600 W is the byte 60.
    EXPECT_EQ(Var("PSAIDA"), 60); // 40 % of 1500 W at factor 10
    EXPECT_EQ(Var("TEMPER"), 64); // 32 degrees at factor 0.5
    EXPECT_EQ(Var("VENTRADA"), 220);

    Make(1, 0);
    EXPECT_EQ(Var("VENTRADA"), 110);
    EXPECT_EQ(Var("VSAIDA"), 110);
    EXPECT_EQ(Var("ISAIDA"), 55); // 600 W / 110 V at factor 0.1
    // VBATERIA reads about 27.2 V, roughly 24 V times 1.133, so the byte is about 136 at factor
    // 0.2.
    EXPECT_NEAR(Var("VBATERIA") * 0.2, 27.2, 0.3);
}

TEST_F(SimulatorTest, NominalVoltagesShowInTheGeneralRegisters) {
    struct Case {
        int family, subModel;
        const char* var;
        uint8_t mask;
        bool set;
    };
    // A 220 V nominal sets GERAIS2 0x20, except in family 9, which uses GERAIS1 0x10. A 48 V
    // battery sets GERAIS 0x08 for families 2 and 7 from sub-model 2 on.
    const Case cases[] = {
        {1, 0, "GERAIS2", 0x20, false}, {1, 1, "GERAIS2", 0x20, true},
        {7, 0, "GERAIS2", 0x20, true},  {9, 3, "GERAIS1", 0x10, true},
        {9, 3, "GERAIS2", 0x20, false}, {9, 2, "GERAIS1", 0x10, false},
        {2, 3, "GERAIS", 0x08, true},   {2, 1, "GERAIS", 0x08, false},
        {7, 2, "GERAIS", 0x08, true},   {1, 5, "GERAIS", 0x08, false},
    };
    for (const Case& c : cases) {
        Make(c.family, c.subModel);
        EXPECT_EQ(VarBit(c.var, c.mask), c.set)
            << "family " << c.family << " sub-model " << c.subModel << " " << c.var;
    }
}

TEST_F(SimulatorTest, MainsLossShowsInEventsAndStatesAndDrainsTheBattery) {
    // EVENTOS 0x20 means mains failure and ESTADOS 0x08 means on battery. Both start clear.
    Make(1, 0);
    EXPECT_FALSE(VarBit("EVENTOS", 0x20));
    EXPECT_FALSE(VarBit("ESTADOS", 0x08));
    ASSERT_TRUE(ups_->Apply("MAINS OFF"));
    EXPECT_TRUE(VarBit("EVENTOS", 0x20));
    EXPECT_TRUE(VarBit("ESTADOS", 0x08));
    EXPECT_EQ(Var("VENTRADA"), 0);
    EXPECT_EQ(Var("VSAIDA"), 110);
    uint8_t vbatFull = Var("VBATERIA");

    // The charge falls linearly: 600 s of autonomy means 100 % / 600 s, so 60 s costs 10 %.
    Wait(60); // a tenth of the default 600 s autonomy
    EXPECT_NEAR(ups_->Charge(), 90.0, 0.01);
    EXPECT_EQ(Var("CARGABAT"), 90);
    EXPECT_LT(Var("VBATERIA"), vbatFull);

    // After 480 s in all the charge is 20 %, below the 25 % limit for the battery-low event bit
    // 0x04.
    Wait(60 * 7); // below 25 %: battery low
    EXPECT_TRUE(VarBit("EVENTOS", 0x04));

    ASSERT_TRUE(ups_->Apply("MAINS ON"));
    EXPECT_FALSE(VarBit("EVENTOS", 0x20));
    EXPECT_FALSE(VarBit("ESTADOS", 0x08));
    EXPECT_TRUE(VarBit("ESTADOS", 0x20)); // charging
    double before = ups_->Charge();
    // Charging adds 100 % per 3600 s, so 36 s adds 1 %.
    Wait(36);
    EXPECT_NEAR(ups_->Charge(), before + 1.0, 0.01);
}

TEST_F(SimulatorTest, InputOutsideTheTransferLimitsRunsOnBattery) {
    Make(1, 0); // 110 V mains; ENVOLTREDE 0: the threshold is 80 % of nominal
    struct Step {
        const char* action;
        bool onBattery, outOfRange;
    };
    // The lower limit is 88 V, 80 % of 110 V, so 90 V passes and 85 V does not. An upper limit
    // lies between 137 V and 140 V. Out-of-range input sets EVENTOS 0x01 but not the mains-failure
    // bit.
    const Step steps[] = {
        {"VIN 90", false, false}, {"VIN 85", true, true},    {"VIN 137", false, false},
        {"VIN 140", true, true},  {"VIN 110", false, false},
    };
    for (const Step& s : steps) {
        ASSERT_TRUE(ups_->Apply(s.action));
        EXPECT_EQ(ups_->OnBattery(), s.onBattery) << s.action;
        EXPECT_EQ(VarBit("EVENTOS", 0x01), s.outOfRange) << s.action;
        EXPECT_EQ(VarBit("ESTADOS", 0x08), s.onBattery) << s.action;
        EXPECT_FALSE(VarBit("EVENTOS", 0x20)) << "mains is there: " << s.action;
    }
    // The driver's start-up entry sets the threshold.
    ASSERT_TRUE(Write(1, "ENVOLTREDE", 80));
    ups_->Apply("VIN 85");
    EXPECT_FALSE(ups_->OnBattery());
    // VENTRADA shows the raw input voltage even when it is accepted.
    EXPECT_EQ(Var("VENTRADA"), 85);
}

TEST_F(SimulatorTest, ExhaustedBatterySwitchesTheOutputOffUntilMainsReturns) {
    SimSetup s;
    // With 10 s of autonomy the battery is still above empty at 9 s and reaches empty at 10 s.
    // Output off shows as ESTADOS 0x10 and EVENTOS 0x40.
    s.autonomy = 10;
    Make(s);
    ups_->Apply("MAINS OFF");
    Wait(9);
    EXPECT_TRUE(ups_->OutputOn());
    Wait(1);
    EXPECT_FALSE(ups_->OutputOn());
    EXPECT_TRUE(VarBit("ESTADOS", 0x10));
    EXPECT_FALSE(VarBit("ESTADOS", 0x40)); // off, not standby
    EXPECT_TRUE(VarBit("EVENTOS", 0x40));
    EXPECT_EQ(Var("VSAIDA"), 0);
    ups_->Apply("MAINS ON");
    Wait(UpsSimulator::kStartSeconds);
    EXPECT_TRUE(ups_->OutputOn());
    EXPECT_FALSE(VarBit("ESTADOS", 0x10));
}

TEST_F(SimulatorTest, ProgrammedPowerOffAndPowerOnFireWhenTheCounterWraps) {
    struct Case {
        int family;
        const char* reg;
        uint8_t offBit, onBit;
    };
    // Family 1 uses USUARIO bits 0x10 for off and 0x01 for on. Family 4, in group A, uses GERAIS
    // bits 0x01 and 0x80.
    const Case cases[] = {{1, "USUARIO", 0x10, 0x01}, {4, "GERAIS", 0x01, 0x80}};
    for (const Case& c : cases) {
        Make(c.family, 0);
        // Two seconds after the load the counter reads 0xFFFFFF. The third second wraps it, and
        // the output goes to standby, so ESTADOS shows 0x10 | 0x40 = 0x50.
        ProgramTimer(3);
        EXPECT_EQ(ups_->Counter(), 0xFFFFFDu);
        ASSERT_TRUE(Write(3, c.reg, c.offBit));
        Wait(2);
        EXPECT_TRUE(ups_->OutputOn()) << c.family;
        EXPECT_EQ(ups_->Counter(), 0xFFFFFFu);
        Wait(1);
        EXPECT_FALSE(ups_->OutputOn()) << c.family;
        EXPECT_TRUE(ups_->Standby());
        EXPECT_EQ(Var("ESTADOS") & 0x50, 0x50);
        EXPECT_FALSE(VarBit(c.reg, c.offBit)) << "the programmed bit clears when it acts";

        // 0xFFFFFE wraps to 0 after 2 s. The counter then runs through kStartSeconds more seconds
        // while the inverter starts, so it ends at kStartSeconds.
        ProgramTimer(2);
        ASSERT_TRUE(Write(3, c.reg, c.onBit));
        Wait(2);
        EXPECT_FALSE(VarBit(c.reg, c.onBit));
        // The inverter takes its start-up time; meanwhile the UPS still
        // reports standby, and the counter runs on from 0.
        Wait(UpsSimulator::kStartSeconds - 1);
        EXPECT_TRUE(ups_->Standby());
        Wait(1);
        EXPECT_TRUE(ups_->OutputOn()) << c.family;
        EXPECT_FALSE(ups_->Standby());
        EXPECT_EQ(Var("ESTADOS") & 0x50, 0);
        EXPECT_EQ(ups_->Counter(), static_cast<uint32_t>(UpsSimulator::kStartSeconds));
    }
}

TEST_F(SimulatorTest, PowerOnWithoutMainsWaitsForMainsUnlessTheOptionIsSet) {
    // With mains off, the power-on bit alone (0x01) waits for mains. Adding 0x02 (0x03) powers on
    // anyway.
    for (bool option : {false, true}) {
        Make(1, 0);
        ProgramTimer(1);
        Write(3, "USUARIO", 0x10);
        Wait(1);
        ASSERT_FALSE(ups_->OutputOn());
        ups_->Apply("MAINS OFF");
        ProgramTimer(1);
        Write(3, "USUARIO", static_cast<uint8_t>(option ? 0x03 : 0x01));
        Wait(1 + UpsSimulator::kStartSeconds);
        EXPECT_EQ(ups_->OutputOn(), option);
        ups_->Apply("MAINS ON");
        Wait(UpsSimulator::kStartSeconds);
        EXPECT_TRUE(ups_->OutputOn());
    }
}

TEST_F(SimulatorTest, ShutdownCountdownSwitchesTheOutputOffWhenItEnds) {
    // After GERAIS 0x10 is set, CONTREGRES drops by one each second: 4, then 3 at 1 s, 1 at 3 s,
    // and 0 at 4 s, when the output goes to standby and the bit clears.
    Make(1, 0);
    ASSERT_TRUE(Write(1, "CONTREGRES", 4));
    ASSERT_TRUE(Write(3, "GERAIS", 0x10));
    EXPECT_TRUE(VarBit("GERAIS", 0x10));
    Wait(1);
    EXPECT_EQ(Var("CONTREGRES"), 3);
    Wait(2);
    EXPECT_EQ(Var("CONTREGRES"), 1);
    EXPECT_TRUE(ups_->OutputOn());
    Wait(1);
    EXPECT_EQ(Var("CONTREGRES"), 0);
    EXPECT_FALSE(ups_->OutputOn());
    EXPECT_TRUE(ups_->Standby());
    EXPECT_FALSE(VarBit("GERAIS", 0x10));
    // Shut down on mains: mains staying on does not bring it back.
    Wait(10);
    EXPECT_FALSE(ups_->OutputOn());
    // Only an explicit OUTPUT ON brings back an output that was shut down on mains.
    ups_->Apply("OUTPUT ON");
    EXPECT_TRUE(ups_->OutputOn());

    // Shut down on battery: back when mains returns.
    ups_->Apply("MAINS OFF");
    Write(1, "CONTREGRES", 2);
    Write(3, "GERAIS", 0x10);
    Wait(2);
    EXPECT_FALSE(ups_->OutputOn());
    ups_->Apply("MAINS ON");
    Wait(UpsSimulator::kStartSeconds);
    EXPECT_TRUE(ups_->OutputOn());

    // Clearing the bit stops a running countdown.
    Write(1, "CONTREGRES", 3);
    Write(3, "GERAIS", 0x10);
    Wait(1);
    // ANDing with 0xEF clears only bit 0x10, and the countdown freezes at 2.
    Write(2, "GERAIS", 0xEF);
    Wait(5);
    EXPECT_TRUE(ups_->OutputOn());
    EXPECT_EQ(Var("CONTREGRES"), 2);
}

TEST_F(SimulatorTest, DischargeCommandRunsABatteryTest) {
    SimSetup s;
    // The test runs for 10 s. The three writes that follow start it, and the unit itself sets
    // ISUPERVREDE back to 1 when it ends.
    s.testSeconds = 10;
    Make(s);
    // The writes of the discharge command.
    Write(3, "ESTADOS", 0x80);
    Write(1, "ISUPERVREDE", 0);
    Write(3, "GERAIS1", 0x20);
    EXPECT_TRUE(ups_->TestRunning());
    EXPECT_EQ(Var("ESTADOS") & 0x88, 0x88); // test, on battery
    EXPECT_FALSE(VarBit("EVENTOS", 0x20));  // mains is still there
    Wait(10);
    EXPECT_FALSE(ups_->TestRunning());
    EXPECT_FALSE(VarBit("GERAIS1", 0x20));
    EXPECT_EQ(Var("ESTADOS") & 0x88, 0);
    EXPECT_EQ(Var("ISUPERVREDE"), 1);
    EXPECT_LT(ups_->Charge(), 100.0);

    // Without mains there is no test to run.
    ups_->Apply("MAINS OFF");
    // Without mains the start bit is cleared at once and no test runs.
    Write(3, "GERAIS1", 0x20);
    EXPECT_FALSE(ups_->TestRunning());
    EXPECT_FALSE(VarBit("GERAIS1", 0x20));
}

// --- Time and scenarios ---------------------------------------------------------

TEST_F(SimulatorTest, ScheduledActionsApplyOnTime) {
    SimSetup s;
    // The events are listed out of time order. The one at 0 applies at construction, and LOAD 80
    // lifts PSAIDA from 60 to 120, since 80 % of 1500 W at factor 10 is 120.
    s.events = {{20, "MAINS ON"}, {5, "MAINS OFF"}, {0, "SET FALHAS 0x04"}, {7.5, "LOAD 80"}};
    Make(s);
    EXPECT_EQ(Var("FALHAS"), 0x04);
    Wait(4.999);
    EXPECT_TRUE(ups_->MainsPresent());
    Wait(0.001);
    EXPECT_FALSE(ups_->MainsPresent());
    Wait(2.4);
    EXPECT_EQ(Var("PSAIDA"), 60);
    Wait(0.1);
    EXPECT_EQ(Var("PSAIDA"), 120);
    // A jump over many seconds runs every second in between in order: the
    // seconds 5 to 19 on battery, 20 to 30 charging.
    Wait(22.5);
    EXPECT_TRUE(ups_->MainsPresent());
    EXPECT_EQ(ups_->Seconds(), 30u);
    // That is 15 s at 100/600 % per second lost and 11 s at 100/3600 % per second gained: 100 -
    // 2.5 + 0.306, about 97.81.
    EXPECT_NEAR(ups_->Charge(), 100.0 - 15 * 100.0 / 600 + 11 * 100.0 / 3600, 1e-9);
    // Time does not run backwards.
    ups_->AdvanceTo(1000);
    EXPECT_EQ(ups_->Seconds(), 30u);
}

TEST_F(SimulatorTest, LineFaultsInjectAsAsked) {
    SimSetup s;
    s.events = {{30, "SILENT 10"}};
    Make(s);
    // Any family answers an identify with head 0xFF.
    Bytes identify = UpsFrame(0xFF, 0xFE, 0x85, 1);

    // DROP 2 swallows the next two replies only. TRUNCATE shortens one reply by one byte. GARBLE
    // XORs every byte of one reply with 0x55, so the zero register comes back as 0x55.
    ASSERT_TRUE(ups_->Apply("DROP 2"));
    EXPECT_TRUE(Send(identify).empty());
    EXPECT_TRUE(Send(identify).empty());
    EXPECT_EQ(Send(identify), Bytes{0xA1});

    ASSERT_TRUE(ups_->Apply("TRUNCATE"));
    EXPECT_EQ(Request(4, 0x10, 3).size(), 3u);
    EXPECT_EQ(Request(4, 0x10, 3).size(), 4u);

    ASSERT_TRUE(ups_->Apply("GARBLE"));
    EXPECT_EQ(Request(4, 0x11, 1), (Bytes{0xA1 ^ 0x55, 0x55}));

    // REFUSE rejects one write with 0xC1 and leaves the register as it was. The next write goes
    // through.
    ASSERT_TRUE(ups_->Apply("REFUSE"));
    EXPECT_EQ(Request(1, 0x11, 7), Bytes{0xC1});
    EXPECT_EQ(ups_->Reg(0x11), 0);
    EXPECT_EQ(Request(1, 0x11, 7), Bytes{0xA1});
    EXPECT_EQ(ups_->Reg(0x11), 7);

    // The SILENT 10 event starts at 30 s, so the line is silent at 35 s and answers again at 40 s.
    Wait(35);
    EXPECT_TRUE(ups_->Silent());
    EXPECT_TRUE(Send(identify).empty());
    Wait(5);
    EXPECT_EQ(Send(identify), Bytes{0xA1});

    // SILENT without a time stays on for good, and pending drops wait behind it. CLEAR lifts both
    // at once.
    ups_->Apply("SILENT");
    ups_->Apply("DROP 5");
    Wait(100);
    EXPECT_TRUE(Send(identify).empty());
    ASSERT_TRUE(ups_->Apply("CLEAR"));
    EXPECT_EQ(Send(identify), Bytes{0xA1});
}

TEST(SimActionTest, ParsesTheActionsItKnows) {
    // Action words ignore case, and SILENT takes a time, OFF or nothing.
    const char* good[] = {"MAINS OFF", "mains on",   "OUTPUT ON",       "LOAD 80",
                          "VIN 127.5", "CHARGE 0",   "SET FALHAS 0x04", "REG 0450 17",
                          "SILENT",    "SILENT 2.5", "SILENT OFF",      "DROP",
                          "GARBLE 3",  "REFUSE 1",   "CLEAR",           "TEMPERATURE -5"};
    for (const char* text : good) {
        SimAction a;
        EXPECT_TRUE(UpsSimulator::ParseAction(text, a)) << text;
    }
    // Values must fit where they go: SET needs a whole byte, so 256 and 1.5 fail. The REG address
    // is hex and must fit 16 bits, so 10000 fails.
    const char* bad[] = {"",          "MAINS",           "MAINS MAYBE", "LOAD x",
                         "LOAD 5 6",  "SET FALHAS 256",  "SET FALHAS",  "SET FALHAS 1.5",
                         "REG XYZ 1", "REG 10000 1",     "DROP -1",     "FLY",
                         "CLEAR NOW", "SILENT SOMETIMES"};
    for (const char* text : bad) {
        SimAction a;
        EXPECT_FALSE(UpsSimulator::ParseAction(text, a)) << text;
    }
    SimAction a;
    // The REG address is read as hex, 04a0 giving 0x4A0. The value accepts a 0x prefix, so 0x7f
    // gives 127.
    ASSERT_TRUE(UpsSimulator::ParseAction("reg 04a0 0x7f", a));
    EXPECT_EQ(a.address, 0x4A0);
    EXPECT_EQ(a.number, 127.0);
}

TEST_F(SimulatorTest, ActionsOnUnknownVariablesFail) {
    // SET fails on a name the model lacks, here because family 4 is in group A.
    Make(4, 0); // no USUARIO in this family
    EXPECT_FALSE(ups_->Apply("SET USUARIO 1"));
    EXPECT_TRUE(ups_->Apply("SET GERAIS 1"));
}

} // namespace
