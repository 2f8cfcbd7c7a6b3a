// The UPS library over the real serial path: serialport.dll, Wine's serial
// layer and a pseudo-terminal on which ptyups serves a UPS of family 2.
// One connect, poll and command cycle through the exports.
#include "upslib/api/qvlups01.h"
#include "tests/common/WineTestEnv.h"

#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

const auto Dir = wine_test::BinDir;
const auto ModelDir = wine_test::RepoModelDir;

constexpr int kServedPort = 43; // linked to the pty for the test's duration

} // namespace

TEST(DriverSerialWine, ConnectsPollsAndCommandsThroughAComPort) {
    HMODULE lib = LoadLibraryA((Dir() + "qvlups01.dll").c_str());
    ASSERT_TRUE(lib);
    auto start = reinterpret_cast<StartProc>(reinterpret_cast<void*>(GetProcAddress(lib, "Start")));
    auto stop = reinterpret_cast<StopProc>(reinterpret_cast<void*>(GetProcAddress(lib, "Stop")));
    auto getState = reinterpret_cast<GetNBStateProc>(
        reinterpret_cast<void*>(GetProcAddress(lib, "GetNBState")));
    auto shutdown = reinterpret_cast<ShutdownNoBreakProc>(
        reinterpret_cast<void*>(GetProcAddress(lib, "ShutdownNoBreak")));
    ASSERT_TRUE(start && stop && getState && shutdown);

    wine_test::PtyUpsServer server;
    ASSERT_EQ(server.Start(kServedPort, "--family 2"), "");
    NBHandle h = nullptr;
    ASSERT_EQ(start((Dir() + "serialport.dll").c_str(), kServedPort, ModelDir().c_str(), &h), 1);

    uint32_t mask = 0, status = 0;
    uint16_t faults = 0;
    NBState st{};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool linked = false;
    while (!linked && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(getState(h, &mask, &st, &status, &faults), 1);
        linked = (status & StatusBit::linkUp) && st.model == 2 && st.subModel == 0;
    }
    ASSERT_TRUE(linked) << "status " << status << " model " << st.model;
    EXPECT_EQ(mask, 0x03BFF7FFu);
    EXPECT_EQ(st.ratedPower, 2200.0f);
    // Every write of the command is acknowledged over the line.
    EXPECT_EQ(shutdown(h, 30, 0), 1);
    EXPECT_EQ(stop(&h), 1);
}
