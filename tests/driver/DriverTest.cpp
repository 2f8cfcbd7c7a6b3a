// The UPS library through its exports, as the monitoring service uses it:
// loaded by path, functions resolved by name, drivers talking to scripted
// UPS units on the testport library. Runs on every preset: under Wine against
// the DLLs, on the host against the shared objects under the sanitizers.
#include "tests/common/ProgramDir.h"
#include "tests/common/SharedLibrary.h"
#include "tests/common/TestPort.h"
#include "upslib/api/qvlups01.h"
#include "tests/common/UpsFrame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;
using test_support::SharedLibrary;

// Registers of the scripted family-1 unit, one byte each.
enum Reg {
    rModelo = 0x00,
    rFalhas,
    rEventos,
    rEstados,
    rGerais,
    rGerais1,
    rGerais2,
    rUsuario,
    rWakeLow,
    rWakeMid,
    rWakeHigh,
    rVEntrada,
    rVSaida,
    rContRegres,
    rICargaBat,
    rISupervRede,
    rCarga = 0x10,
    rSampVsai = 0x40,
};

const char* const kModelFile = "[UPSCFG]\n"
                               "VERSION = 2.0\n"
                               "[MODELO]\n"
                               "0 = TEST 1400\n"
                               "1 = TEST 1400 220V\n"
                               "[RANGE]\n"
                               "R1 = 0000;16;0\n"
                               "[INIT]\n"
                               "CARGA = CARGAINI;0\n"
                               "[VAR]\n"
                               "MODELO = 0000;1\n"
                               "FALHAS = 0001;1\n"
                               "EVENTOS = 0002;1\n"
                               "ESTADOS = 0003;1\n"
                               "GERAIS = 0004;1\n"
                               "GERAIS1 = 0005;1\n"
                               "GERAIS2 = 0006;1\n"
                               "USUARIO = 0007;1\n"
                               "WAKEUPLOW = 0008;1\n"
                               "WAKEUPMID = 0009;1\n"
                               "WAKEUPHI = 000A;1\n"
                               "VENTRADA = 000B;1;0;1\n"
                               "VSAIDA = 000C;1\n"
                               "CONTREGRES = 000D;1\n"
                               "ICARGABAT = 000E;1\n"
                               "ISUPERVREDE = 000F;1\n"
                               "CARGA = 0010;1\n"
                               "SAMPVSAI = 0040;8\n"
                               "[CONST]\n"
                               "CARGAINI = 7\n"
                               "CARGABATLO = 1\n"
                               "CARGABATHI = 3\n";

using test_support::UpsFrame;

class DriverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = test_support::ProgramDir();
        // Loaded once for every suite of this file.
        if (!lib_) lib_ = new SharedLibrary(dir_ + "qvlups01" + SharedLibrary::kSuffix);
        if (!port_) port_ = new SharedLibrary(dir_ + "testport" + SharedLibrary::kSuffix);
        ASSERT_TRUE(lib_->Loaded() && port_->Loaded());
        // A directory of this process's own, so parallel runs do not meet.
        // The driver joins it to the file name with a backslash, which on
        // the host is part of the name: the files then sit beside it.
        models_ = (std::filesystem::temp_directory_path() /
                   ("cvx_driver_models_" + std::to_string(Clock::now().time_since_epoch().count())))
                      .string();
        std::filesystem::create_directories(models_);
        for (const char* family : kFamilies) {
            std::ofstream f(ModelFile(family), std::ios::binary);
            ASSERT_TRUE(f << kModelFile);
        }
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        for (const char* family : kFamilies)
            std::filesystem::remove(ModelFile(family), ec);
        std::filesystem::remove_all(models_, ec);
        // The libraries stay loaded until the process ends, as a service
        // keeps them.
    }
    static constexpr const char* kFamilies[] = {"01", "04", "07"};
    static std::string ModelFile(const char* family) {
        return models_ + "\\upscfg" + family + ".cfg";
    }

    void SetUp() override {
        Resolve(start, "Start");
        Resolve(stop, "Stop");
        Resolve(getState, "GetNBState");
        Resolve(setVar, "SetVar");
        Resolve(shutdown, "ShutdownNoBreak");
        Resolve(powerOff, "ProgPowerOff");
        Resolve(powerOn, "ProgPowerOn");
        Resolve(discharge, "DischargeBattery");
        Resolve(autonomy, "ChangeAutonomy");
        Resolve(lookTimer, "ProgPowerLookTimer");
        TpProc(tpReset, "TpReset")();
        TpProc(tpConfigure, "TpConfigure");
        TpProc(tpSet, "TpSetRegister");
        TpProc(tpGet, "TpGetRegister");
        TpProc(tpMode, "TpSetMode");
        TpProc(tpFrameCount, "TpFrameCount");
        TpProc(tpFrame, "TpFrame");
        TpProc(tpIsOpen, "TpIsOpen");
        portLib = dir_ + "testport" + SharedLibrary::kSuffix;
    }

    void TearDown() override {
        for (NBHandle* h : {&h1, &h2})
            if (*h) stop(h);
    }

    template <typename P> void Resolve(P& p, const char* name) {
        ASSERT_TRUE(lib_->Get(name, p)) << name;
    }
    template <typename P> P& TpProc(P& p, const char* name) {
        EXPECT_TRUE(port_->Get(name, p)) << name;
        return p;
    }

    // A family-1 unit, sub-model 1, mains present, some measurements.
    void ScriptUnit(int port, int family = 1) {
        tpConfigure(port, family);
        tpSet(port, rModelo, 1);
        tpSet(port, rVEntrada, 121);
        tpSet(port, rVSaida, 119);
        tpSet(port, rICargaBat, 3);
    }

    struct Snap {
        uint32_t mask = 0, status = 0;
        uint16_t faults = 0;
        // The record is packed: kept on a 4-byte boundary here, its fields
        // are aligned and the checks may read them through references.
        alignas(4) NBState state{};
    };
    Snap Read(NBHandle h) {
        Snap s;
        EXPECT_EQ(getState(h, &s.mask, &s.state, &s.status, &s.faults), 1);
        return s;
    }

    static bool WaitUntil(const std::function<bool()>& done, int ms = 10000) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

    bool WaitLinked(NBHandle h, int model = 1) {
        return WaitUntil([&] {
            Snap s = Read(h);
            return (s.status & StatusBit::linkUp) && s.state.model == model &&
                   s.state.subModel >= 0;
        });
    }

    std::vector<Bytes> Frames(int port, int from = 0) {
        std::vector<Bytes> r;
        for (int i = from, n = tpFrameCount(port); i < n; ++i) {
            Bytes f(6);
            tpFrame(port, i, f.data());
            r.push_back(f);
        }
        return r;
    }
    // Frames other than reads and identification: what a command wrote.
    std::vector<Bytes> Writes(int port, int from) {
        std::vector<Bytes> r;
        for (const Bytes& f : Frames(port, from))
            if (f[1] >= 1 && f[1] <= 3) r.push_back(f);
        return r;
    }

    static std::string dir_, models_;
    static SharedLibrary *lib_, *port_;
    std::string portLib;
    NBHandle h1 = nullptr, h2 = nullptr;

    StartProc start;
    StopProc stop;
    GetNBStateProc getState;
    SetVarProc setVar;
    ShutdownNoBreakProc shutdown;
    ProgPowerOffProc powerOff;
    ProgPowerOnProc powerOn;
    DischargeBatteryProc discharge;
    ChangeAutonomyProc autonomy;
    ProgPowerLookTimerProc lookTimer;
    TpResetProc tpReset;
    TpConfigureProc tpConfigure;
    TpSetRegisterProc tpSet;
    TpGetRegisterProc tpGet;
    TpSetModeProc tpMode;
    TpFrameCountProc tpFrameCount;
    TpFrameProc tpFrame;
    TpIsOpenProc tpIsOpen;
};

std::string DriverTest::dir_, DriverTest::models_;
SharedLibrary *DriverTest::lib_, *DriverTest::port_;

double MsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

} // namespace

TEST_F(DriverTest, HandleLifecycle) {
    EXPECT_EQ(stop(nullptr), 0);
    NBHandle empty = nullptr;
    EXPECT_EQ(stop(&empty), 1);
    EXPECT_EQ(start(portLib.c_str(), 1, models_.c_str(), nullptr), 0);

    // Every function but Start and Stop answers 0 for a 0 handle.
    uint32_t mask = 0, status = 0;
    uint16_t faults = 0;
    NBState st{};
    EXPECT_EQ(getState(nullptr, &mask, &st, &status, &faults), 0);
    EXPECT_EQ(shutdown(nullptr, 10, 0), 0);
    EXPECT_EQ(powerOff(nullptr, 10), 0);
    EXPECT_EQ(powerOn(nullptr, 10, 0), 0);
    EXPECT_EQ(discharge(nullptr), 0);
    EXPECT_EQ(autonomy(nullptr, 1), 0);
    EXPECT_EQ(lookTimer(nullptr, 1), 0);
    setVar(nullptr, 1, 1);

    // A port library that cannot be loaded: 0, yet the handle holds a driver
    // that answers at once and that Stop releases.
    EXPECT_EQ(
        start((dir_ + "no-such-library" + SharedLibrary::kSuffix).c_str(), 1, models_.c_str(), &h1),
        0);
    ASSERT_NE(h1, nullptr);
    EXPECT_EQ(powerOff(h1, 10), 0);
    EXPECT_EQ(discharge(h1), 0);
    setVar(h1, 1, 1);
    Snap s = Read(h1);
    EXPECT_EQ(s.state.model, -1);
    EXPECT_EQ(stop(&h1), 1);
    EXPECT_EQ(h1, nullptr);
    // A library without the port functions loads but does not bind.
    EXPECT_EQ(start((dir_ + "qvlups01" + SharedLibrary::kSuffix).c_str(), 1, models_.c_str(), &h1),
              0);
    EXPECT_EQ(stop(&h1), 0); // its port was never open
    EXPECT_EQ(h1, nullptr);
}

TEST_F(DriverTest, StateBeforeAnyUpsAnswered) {
    tpMode(1, kTpOpenFails);
    ASSERT_EQ(start(portLib.c_str(), 1, models_.c_str(), &h1), 1);
    Snap s;
    std::memset(&s.state, 0xEE, sizeof s.state);
    ASSERT_EQ(getState(h1, &s.mask, &s.state, &s.status, &s.faults), 1);
    EXPECT_EQ(s.state.model, -1);
    EXPECT_EQ(s.state.subModel, -1);
    EXPECT_STREQ(s.state.modelName, "AUTO");
    EXPECT_EQ(s.state.shutdownCountdown, -1);
    EXPECT_EQ(s.state.powerOnTimer, -1);
    EXPECT_EQ(s.state.powerOffTimer, -1);
    EXPECT_EQ(s.state.inputVoltage, 0.0f);
    EXPECT_EQ(s.mask, 0x03FFFFFFu);
    EXPECT_EQ(s.faults, 0);
    EXPECT_EQ(s.status, 0x00020000u);
    // The padding keeps the caller's bytes.
    EXPECT_EQ(s.state.padding1[0], 0xEE);
    EXPECT_EQ(s.state.padding2[1], 0xEE);
    // Any null output: 0, and the other outputs untouched.
    uint32_t mask = 7;
    EXPECT_EQ(getState(h1, &mask, &s.state, nullptr, &s.faults), 0);
    EXPECT_EQ(mask, 7u);
    // Commands do nothing for this driver; nothing is sent.
    EXPECT_EQ(autonomy(h1, 5), 1);
    EXPECT_EQ(lookTimer(h1, -3), 1);
    EXPECT_EQ(tpFrameCount(1), 0);
}

TEST_F(DriverTest, ConnectsIdentifiesDecodesAndAppliesTheStartupList) {
    ScriptUnit(1);
    tpSet(1, rEventos, 0x20); // mains absent
    tpSet(1, rGerais2, 0x20); // 220 V mains
    ASSERT_EQ(start(portLib.c_str(), 1, models_.c_str(), &h1), 1);
    ASSERT_TRUE(WaitLinked(h1));
    Snap s = Read(h1);
    EXPECT_EQ(s.state.subModel, 1);
    EXPECT_STREQ(s.state.modelName, "TEST 1400 220V");
    EXPECT_EQ(s.state.inputVoltage, 0.0f); // input absent
    EXPECT_EQ(s.state.outputVoltage, 119.0f);
    EXPECT_EQ(s.state.mainsNominalVoltage, 220.0f);
    EXPECT_EQ(s.state.ratedPower, 1400.0f);
    EXPECT_EQ(s.state.ratedVoltage, 220.0f);
    EXPECT_EQ(s.state.chargeCurrentHigh, 1);
    EXPECT_EQ(s.mask, 0x03FFFFFFu);
    EXPECT_TRUE(s.status & StatusBit::inputAbsent);

    std::vector<Bytes> f = Frames(1);
    ASSERT_GE(f.size(), 3u);
    EXPECT_EQ(f[0], UpsFrame(0xFF, 0xFE, 0x85, 1)); // identification before the family is known
    EXPECT_EQ(f[1], UpsFrame(0xFF, 0xFE, 0x85, 1));
    EXPECT_EQ(f[2], UpsFrame(0xA1, 4, 0x0000, 16)); // the one range
    EXPECT_EQ(tpGet(1, rCarga), 7);                 // the start-up entry was written
    std::vector<Bytes> w = Writes(1, 0);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0], UpsFrame(0xA1, 1, rCarga, 7));

    // Output switched off, then back on: the start-up list is applied again.
    tpSet(1, rEstados, 0x10);
    ASSERT_TRUE(WaitUntil([&] { return (Read(h1).status & StatusBit::outputOff) != 0; }));
    const int mark = tpFrameCount(1);
    tpSet(1, rEstados, 0x00);
    ASSERT_TRUE(WaitUntil([&] { return Writes(1, mark).size() == 1; }));
    EXPECT_EQ(Writes(1, mark)[0], UpsFrame(0xA1, 1, rCarga, 7));
}

TEST_F(DriverTest, ModelMaskFollowsTheFamily) {
    ScriptUnit(1, 7);
    ASSERT_EQ(start(portLib.c_str(), 1, models_.c_str(), &h1), 1);
    ASSERT_TRUE(WaitLinked(h1, 7));
    EXPECT_EQ(Read(h1).mask, 0x03BFF7FFu);
}

TEST_F(DriverTest, CommandsArriveAsRegisterWrites) {
    ScriptUnit(1);
    ASSERT_EQ(start(portLib.c_str(), 1, models_.c_str(), &h1), 1);
    ASSERT_TRUE(WaitLinked(h1));
    tpSet(1, rUsuario, 0x01);

    int mark = tpFrameCount(1);
    EXPECT_EQ(powerOff(h1, 3600), 1);
    std::vector<Bytes> expected = {
        UpsFrame(0xA1, 1, rWakeLow, 0xF0), UpsFrame(0xA1, 1, rWakeMid, 0xF1),
        UpsFrame(0xA1, 1, rWakeHigh, 0xFF), UpsFrame(0xA1, 2, rUsuario, 0xFE),
        UpsFrame(0xA1, 3, rUsuario, 0x10)};
    EXPECT_EQ(Writes(1, mark), expected);
    EXPECT_EQ(tpGet(1, rUsuario), 0x10);
    ASSERT_TRUE(WaitUntil([&] { return Read(h1).state.powerOffTimer == 3600; }));
    EXPECT_EQ(Read(h1).state.powerOnTimer, -1);

    mark = tpFrameCount(1);
    EXPECT_EQ(shutdown(h1, 255, 0), 1);
    expected = {UpsFrame(0xA1, 1, rCarga, 7), UpsFrame(0xA1, 1, rContRegres, 254),
                UpsFrame(0xA1, 3, rGerais, 0x10)};
    EXPECT_EQ(Writes(1, mark), expected);
    ASSERT_TRUE(WaitUntil([&] { return Read(h1).state.shutdownCountdown == 254; }));
    EXPECT_TRUE(Read(h1).status & StatusBit::countdownActive);

    mark = tpFrameCount(1);
    EXPECT_EQ(powerOn(h1, -1, 0), 1);
    expected = {UpsFrame(0xA1, 2, rUsuario, 0xEF)};
    EXPECT_EQ(Writes(1, mark), expected);
    ASSERT_TRUE(WaitUntil([&] { return Read(h1).state.powerOffTimer == -1; }));

    mark = tpFrameCount(1);
    EXPECT_EQ(discharge(h1), 1);
    // The description has no GERAIS1 write target other than its register.
    expected = {UpsFrame(0xA1, 3, rEstados, 0x80), UpsFrame(0xA1, 1, rISupervRede, 0),
                UpsFrame(0xA1, 3, rGerais1, 0x20)};
    EXPECT_EQ(Writes(1, mark), expected);

    // A unit that refuses writes: every write is still sent, the result is 0.
    tpMode(1, kTpRefuseWrites);
    mark = tpFrameCount(1);
    EXPECT_EQ(powerOn(h1, 60, 1), 0);
    EXPECT_EQ(Writes(1, mark).size(), 7u);
}

TEST_F(DriverTest, WaveformRangesComeAndGoWithSetVar) {
    ScriptUnit(1);
    for (int i = 0; i < 8; ++i)
        tpSet(1, rSampVsai + i, i);
    ASSERT_EQ(start(portLib.c_str(), 1, models_.c_str(), &h1), 1);
    ASSERT_TRUE(WaitLinked(h1));
    setVar(h1, 1, 3); // no such sample kind
    setVar(h1, 1, 1);
    setVar(h1, 1, 1); // already present: no second range
    ASSERT_TRUE(WaitUntil([&] { return Read(h1).state.outputVoltageSampleCount == 8; }));
    int mark = tpFrameCount(1);
    ASSERT_TRUE(WaitUntil([&] { return tpFrameCount(1) >= mark + 4; }));
    int sampleReads = 0, rangeReads = 0;
    for (const Bytes& f : Frames(1, mark)) {
        sampleReads += f == UpsFrame(0xA1, 5, rSampVsai, 8);
        rangeReads += f == UpsFrame(0xA1, 4, 0, 16);
    }
    EXPECT_GE(rangeReads, 2);
    EXPECT_LE(std::abs(sampleReads - rangeReads), 1);
    EXPECT_EQ(Read(h1).state.outputVoltageSamples[3], 3 + 127);

    setVar(h1, 0, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    mark = tpFrameCount(1);
    ASSERT_TRUE(WaitUntil([&] { return tpFrameCount(1) >= mark + 3; }));
    for (const Bytes& f : Frames(1, mark))
        EXPECT_NE(f, UpsFrame(0xA1, 5, rSampVsai, 8));
}

TEST_F(DriverTest, LossOfCommunicationKeepsTheStateUntilTheResetThenReconnects) {
    ScriptUnit(1);
    ASSERT_EQ(start(portLib.c_str(), 1, models_.c_str(), &h1), 1);
    ASSERT_TRUE(WaitLinked(h1));
    tpMode(1, kTpSilent);
    // While the driver retries, the last values stay (the reset comes after
    // the failed pass and three failed attempts, well over half a second).
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    Snap s = Read(h1);
    EXPECT_EQ(s.state.model, 1);
    EXPECT_TRUE(s.status & StatusBit::linkUp);
    EXPECT_EQ(s.state.outputVoltage, 119.0f);
    // A command posted now waits, and the reset releases it with 0.
    EXPECT_EQ(powerOff(h1, 60), 0);
    s = Read(h1);
    EXPECT_EQ(s.state.model, -1);
    EXPECT_EQ(s.status, 0x00020000u);
    EXPECT_EQ(s.state.outputVoltage, 0.0f);
    EXPECT_STREQ(s.state.modelName, "AUTO");
    // The UPS answers again: the driver finds it by itself.
    tpMode(1, kTpNormal);
    ASSERT_TRUE(WaitLinked(h1));
    EXPECT_EQ(Read(h1).state.outputVoltage, 119.0f);
}

// Stop in each state of the driver's loop, one row each.
struct StopCase {
    const char* name;
    int mode;
    bool waitLink;
};

class DriverStopTest : public DriverTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(DriverStopTest, StopIsPrompt) {
    const StopCase& c = GetParam();
    ScriptUnit(1);
    tpMode(1, c.mode);
    ASSERT_EQ(start(portLib.c_str(), 1, models_.c_str(), &h1), 1);
    if (c.waitLink)
        ASSERT_TRUE(WaitLinked(h1));
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const auto t0 = Clock::now();
    stop(&h1);
    EXPECT_LT(MsSince(t0), 500.0);
    EXPECT_EQ(h1, nullptr);
    EXPECT_EQ(tpIsOpen(1), 0);
}

INSTANTIATE_TEST_SUITE_P(LoopStates, DriverStopTest,
                         ::testing::Values(StopCase{"Polling", kTpNormal, true},
                                           StopCase{"SilentUps", kTpSilent, false},
                                           StopCase{"PortThatCannotBeOpened", kTpOpenFails, false}),
                         [](const ::testing::TestParamInfo<StopCase>& i) { return i.param.name; });

TEST_F(DriverTest, AStartOnAFullHandleReplacesTheDriverAndClosesItsPort) {
    ScriptUnit(1);
    ScriptUnit(2);
    ASSERT_EQ(start(portLib.c_str(), 1, models_.c_str(), &h1), 1);
    ASSERT_TRUE(WaitLinked(h1));
    NBHandle first = h1;
    ASSERT_EQ(start(portLib.c_str(), 2, models_.c_str(), &h1), 1);
    EXPECT_NE(h1, nullptr);
    (void)first;
    EXPECT_EQ(tpIsOpen(1), 0); // the first driver closed its port on the way out
    ASSERT_TRUE(WaitLinked(h1));
    const int before = tpFrameCount(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(tpFrameCount(1), before); // and nobody polls port 1 any more
    // Replacing a driver in any phase of its loop (connecting, identifying,
    // polling) must not let its thread run into a half-destroyed driver.
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(start(portLib.c_str(), 1 + i % 2, models_.c_str(), &h1), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(23 * i));
    }
}

TEST_F(DriverTest, TwoDriversOnTwoPorts) {
    ScriptUnit(1, 1);
    ScriptUnit(2, 4);
    tpSet(2, rVSaida, 222);
    ASSERT_EQ(start(portLib.c_str(), 1, models_.c_str(), &h1), 1);
    ASSERT_EQ(start(portLib.c_str(), 2, models_.c_str(), &h2), 1);
    ASSERT_TRUE(WaitLinked(h1, 1));
    ASSERT_TRUE(WaitLinked(h2, 4));
    EXPECT_EQ(Read(h1).state.outputVoltage, 119.0f);
    EXPECT_EQ(Read(h2).state.outputVoltage, 222.0f);
    EXPECT_EQ(Read(h2).mask, 0x03BFF7FFu);
    // A command on one reaches only its own UPS, group A registers for family 4.
    int mark1 = tpFrameCount(1), mark2 = tpFrameCount(2);
    EXPECT_EQ(powerOff(h2, -1), 1);
    std::vector<Bytes> expected = {UpsFrame(0xA4, 1, rWakeLow, 5), UpsFrame(0xA4, 1, rWakeMid, 0),
                                   UpsFrame(0xA4, 1, rWakeHigh, 0),
                                   UpsFrame(0xA4, 2, rGerais, 0x7F),
                                   UpsFrame(0xA4, 2, rGerais, 0xFE)};
    EXPECT_EQ(Writes(2, mark2), expected);
    EXPECT_TRUE(Writes(1, mark1).empty());
    // Stopping one leaves the other polling.
    ASSERT_EQ(stop(&h1), 1);
    const int n = tpFrameCount(2);
    ASSERT_TRUE(WaitUntil([&] { return tpFrameCount(2) > n + 2; }));
}
