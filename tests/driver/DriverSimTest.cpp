// The UPS library through its exports against the simulated UPS of the
// simport library: the shipped model descriptions, a world that changes
// (mains, battery, timers, countdown) and a line that garbles or refuses.
// Runs on every preset: under Wine against the DLLs, on the host against the
// shared objects under the sanitizers.
#include "ports/sim/SimPort.h"
#include "upslib/api/qvlups01.h"
#include "tests/common/Environment.h"
#include "tests/common/ModelFiles.h"
#include "tests/common/ProgramDir.h"
#include "tests/common/SharedLibrary.h"
#ifdef _WIN32
#include "tests/common/WineTestEnv.h"
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using test_support::SharedLibrary;

class DriverSimTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string dir = test_support::ProgramDir();
        lib_ = new SharedLibrary(dir + "qvlups01" + SharedLibrary::kSuffix);
        sim_ = new SharedLibrary(dir + "simport" + SharedLibrary::kSuffix);
        simLib_ = dir + "simport" + SharedLibrary::kSuffix;
        base_ = (std::filesystem::temp_directory_path() /
                 ("cvx_driver_sim_" + std::to_string(Clock::now().time_since_epoch().count())))
                    .string();
#ifdef _WIN32
        simModels_ = driverModels_ = wine_test::RepoModelDir();
#else
        // The driver joins its model directory to the file name with a
        // backslash, which on the host is part of the name: it gets copies
        // of the shipped files named that way beside a directory of its own.
        simModels_ = ModelFilesDir();
        driverModels_ = base_ + "_models";
        std::filesystem::create_directories(driverModels_);
        for (const auto& e : std::filesystem::directory_iterator(simModels_))
            std::filesystem::copy_file(e.path(),
                                       driverModels_ + "\\" + e.path().filename().string(),
                                       std::filesystem::copy_options::overwrite_existing);
#endif
    }
    static void TearDownTestSuite() {
#ifndef _WIN32
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(simModels_, ec))
            std::filesystem::remove(driverModels_ + "\\" + e.path().filename().string(), ec);
        std::filesystem::remove_all(driverModels_, ec);
#endif
        // The libraries stay loaded until the process ends.
    }

    void SetUp() override {
        ASSERT_TRUE(lib_->Loaded() && sim_->Loaded());
        Get(*lib_, "Start", start);
        Get(*lib_, "Stop", stop);
        Get(*lib_, "GetNBState", getState);
        Get(*lib_, "ProgPowerOff", powerOff);
        Get(*lib_, "ShutdownNoBreak", shutdown);
        Get(*lib_, "DischargeBattery", discharge);
        Get(*sim_, "SimPortControl", control);
        scenario = base_ + ".cfg";
    }

    void TearDown() override {
        if (h) stop(&h);
        std::error_code ec;
        std::filesystem::remove(scenario, ec);
        test_support::SetEnv("SIMPORT_SCENARIO", nullptr);
    }

    template <typename P> void Get(const SharedLibrary& lib, const char* name, P& p) {
        ASSERT_TRUE(lib.Get(name, p)) << name;
    }

    // Writes the scenario, points the simulated port at it and starts a driver.
    void StartOn(int port, const std::string& ups) {
        FILE* f = std::fopen(scenario.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fprintf(f, "[UPS]\nMODELDIR = %s\n%s", simModels_.c_str(), ups.c_str());
        std::fclose(f);
        test_support::SetEnv("SIMPORT_SCENARIO", scenario.c_str());
        control(port, "RESTART");
        ASSERT_EQ(start(simLib_.c_str(), port, driverModels_.c_str(), &h), 1);
    }

    struct Snap {
        uint32_t mask = 0, status = 0;
        uint16_t faults = 0;
        // Packed: kept on a 4-byte boundary, its fields are aligned.
        alignas(4) NBState state{};
    };
    Snap Read() {
        Snap s;
        EXPECT_EQ(getState(h, &s.mask, &s.state, &s.status, &s.faults), 1);
        return s;
    }
    bool WaitFor(const std::function<bool(const Snap&)>& done, int ms = 15000) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            if (done(Read())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return done(Read());
    }

    static SharedLibrary *lib_, *sim_;
    static std::string simLib_, base_, simModels_, driverModels_;
    StartProc start;
    StopProc stop;
    GetNBStateProc getState;
    ProgPowerOffProc powerOff;
    ShutdownNoBreakProc shutdown;
    DischargeBatteryProc discharge;
    SimPortControlProc control;
    std::string scenario;
    NBHandle h = nullptr;
};

SharedLibrary *DriverSimTest::lib_, *DriverSimTest::sim_;
std::string DriverSimTest::simLib_, DriverSimTest::base_, DriverSimTest::simModels_,
    DriverSimTest::driverModels_;

} // namespace

TEST_F(DriverSimTest, GroupAUnitThroughAMainsFailureAndAProgrammedPowerOff) {
    StartOn(11, "FAMILY = 4\nSUBMODEL = 2\n[START]\nMAINS = 1\nLOAD = 50\n");
    ASSERT_TRUE(WaitFor(
        [](const Snap& s) { return (s.status & StatusBit::linkUp) && s.state.subModel == 2; }));
    Snap s = Read();
    EXPECT_EQ(s.state.model, 4);
    EXPECT_STREQ(s.state.modelName, "A4 1600 110V");
    EXPECT_EQ(s.state.ratedPower, 1600.0f);
    EXPECT_EQ(s.state.ratedVoltage, 110.0f);
    EXPECT_EQ(s.mask, 0x03BFF7FFu);
    EXPECT_GT(s.state.inputVoltage, 90.0f);

    ASSERT_EQ(control(11, "MAINS OFF"), 1);
    ASSERT_TRUE(WaitFor([](const Snap& s) { return (s.status & StatusBit::inputAbsent) != 0; }));
    EXPECT_EQ(Read().state.inputVoltage, 0.0f);

    EXPECT_EQ(powerOff(h, 3), 1);
    ASSERT_TRUE(WaitFor(
        [](const Snap& s) { return s.state.powerOffTimer > 0 && s.state.powerOffTimer <= 3; }));
    // The UPS's counter reaches zero: output off into standby.
    ASSERT_TRUE(WaitFor([](const Snap& s) { return (s.status & StatusBit::standby) != 0; }));
    s = Read();
    EXPECT_EQ(s.state.outputVoltage, 0.0f);
    EXPECT_EQ(s.state.batteryVoltage, 0.0f);
    EXPECT_TRUE(s.status & StatusBit::noData);
}

TEST_F(DriverSimTest, ShutdownCountdownRunsOnTheUps) {
    StartOn(12, "FAMILY = 2\nSUBMODEL = 1\n");
    ASSERT_TRUE(WaitFor(
        [](const Snap& s) { return (s.status & StatusBit::linkUp) && s.state.subModel == 1; }));
    EXPECT_EQ(shutdown(h, 7, 0), 1);
    ASSERT_TRUE(
        WaitFor([](const Snap& s) { return (s.status & StatusBit::countdownActive) != 0; }));
    const int32_t first = Read().state.shutdownCountdown;
    EXPECT_GE(first, 1);
    EXPECT_LE(first, 8); // 7 goes out as 8
    ASSERT_TRUE(WaitFor([&](const Snap& s) { return s.state.shutdownCountdown < first; }));
}

TEST_F(DriverSimTest, GarbledRepliesAndRefusedWritesAreSurvived) {
    StartOn(13, "FAMILY = 1\n");
    ASSERT_TRUE(WaitFor(
        [](const Snap& s) { return (s.status & StatusBit::linkUp) && s.state.model == 1; }));
    // A few spoiled replies cost retries, not the connection.
    ASSERT_EQ(control(13, "GARBLE 2"), 1);
    ASSERT_EQ(control(13, "TRUNCATE 1"), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    Snap s = Read();
    EXPECT_EQ(s.state.model, 1);
    EXPECT_TRUE(s.status & StatusBit::linkUp);
    // A refused write makes the command report failure.
    ASSERT_EQ(control(13, "REFUSE 1"), 1);
    EXPECT_EQ(discharge(h), 0);
    EXPECT_EQ(discharge(h), 1);
    // A silent spell longer than the retries: reset, then found again.
    ASSERT_EQ(control(13, "SILENT 2"), 1);
    ASSERT_TRUE(WaitFor(
        [](const Snap& s) { return s.state.model == -1 && s.status == StatusBit::noData; }));
    ASSERT_TRUE(WaitFor(
        [](const Snap& s) { return (s.status & StatusBit::linkUp) && s.state.model == 1; }));
}

// The monitoring service reads the state from a thread of its own while the
// driver loses the UPS and finds it again and carries out commands: here a
// reader every 2 ms on the shipped family-1 description (its status range
// read last) through a mains failure, a silent spell and a shutdown. Every
// record it gets is whole: one family, a terminated name within its field,
// finite measurements.
TEST_F(DriverSimTest, AReaderOnAnotherThreadGetsWholeRecordsThroughLinkLossAndCommands) {
    StartOn(14, "FAMILY = 1\nSUBMODEL = 1\n[START]\nLOAD = 40\n");
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0}, linked{0}, bad{0};
    std::thread reader([&] {
        while (!stop) {
            Snap s;
            if (getState(h, &s.mask, &s.state, &s.status, &s.faults) != 1) bad++;
            const NBState& st = s.state;
            const bool named = std::memchr(st.modelName, 0, sizeof st.modelName) != nullptr;
            if ((st.model != -1 && st.model != 1) || !named || !std::isfinite(st.inputVoltage) ||
                !std::isfinite(st.batteryVoltage))
                bad++;
            if (s.status & StatusBit::linkUp) linked++;
            reads++;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    auto linkUp = [](const Snap& s) {
        return (s.status & StatusBit::linkUp) && s.state.model == 1;
    };
    EXPECT_TRUE(WaitFor(linkUp));
    EXPECT_EQ(control(14, "MAINS OFF"), 1);
    EXPECT_TRUE(WaitFor([](const Snap& s) { return (s.status & StatusBit::inputAbsent) != 0; }));
    EXPECT_EQ(control(14, "SILENT 2"), 1);
    EXPECT_TRUE(WaitFor([](const Snap& s) { return s.state.model == -1; }));
    EXPECT_TRUE(WaitFor(linkUp));
    EXPECT_EQ(shutdown(h, 20, 0), 1);
    EXPECT_EQ(control(14, "MAINS ON"), 1);
    EXPECT_TRUE(WaitFor([](const Snap& s) { return (s.status & StatusBit::inputAbsent) == 0; }));
    stop = true;
    reader.join();
    EXPECT_EQ(bad, 0);
    EXPECT_GT(reads, 100);
    EXPECT_GT(linked, 0);
}
