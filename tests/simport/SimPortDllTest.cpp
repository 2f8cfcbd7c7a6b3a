// simport.dll as the UPS library sees it: loaded by path, its functions bound
// by their plain names, a scenario found beside it, a simulated UPS behind a
// port number.
#include "ports/sim/SimPort.h"
#include "tests/common/UpsFrame.h"
#include "tests/common/ProgramDir.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using test_support::ProgramDir;

// Loads simport.dll from the program directory and binds its port functions by their plain export
// names. A name the DLL does not export leaves that pointer null.
struct SimPortDll {
    HMODULE module = nullptr;
    OpenPortProc open = nullptr;
    ConfigPortProc config = nullptr;
    WritePortProc write = nullptr;
    ReadPortProc read = nullptr;
    ClosePortProc close = nullptr;
    FlushPortProc flush = nullptr;
    PurgePortProc purge = nullptr;
    SimPortControlProc control = nullptr;
    SimPortMessageProc message = nullptr;

    // If the load fails, every pointer stays null, so a test must check module before calling
    // through any of them.
    SimPortDll() {
        module = LoadLibraryA((ProgramDir() + "simport.dll").c_str());
        if (!module) return;
        open = Bind<OpenPortProc>("OpenPort");
        config = Bind<ConfigPortProc>("ConfigPort");
        write = Bind<WritePortProc>("WritePort");
        read = Bind<ReadPortProc>("ReadPort");
        close = Bind<ClosePortProc>("ClosePort");
        flush = Bind<FlushPortProc>("FlushPort");
        purge = Bind<PurgePortProc>("PurgePort");
        control = Bind<SimPortControlProc>("SimPortControl");
        message = Bind<SimPortMessageProc>("SimPortMessage");
    }
    // FreeLibrary unmaps the DLL, so no bound pointer may be called once this object is gone.
    ~SimPortDll() {
        if (module) FreeLibrary(module);
    }
    FARPROC Proc(const char* name) { return GetProcAddress(module, name); }
    // Through the generic function-pointer type, which converts to any other.
    template <class F> F Bind(const char* name) {
        return reinterpret_cast<F>(reinterpret_cast<void (*)()>(Proc(name)));
    }

    // Runs the steps in the driver's order: purge, write, flush, then a read with a 200 ms
    // time-out. A failed purge, write or flush gives an empty vector. A read count of zero or less
    // also gives an empty one. Asking for 1 byte and getting 1 gives a one-byte vector.
    std::vector<uint8_t> Exchange(int h, std::vector<uint8_t> request, int replyBytes) {
        std::vector<uint8_t> buf(static_cast<size_t>(replyBytes), 0);
        if (!purge(h) || !write(h, request.data(), static_cast<int>(request.size())) || !flush(h))
            return {};
        int n = read(h, buf.data(), replyBytes, 200);
        buf.resize(static_cast<size_t>(n > 0 ? n : 0));
        return buf;
    }
    // The port's last message is read into a 512-byte buffer and copied up to its first NUL.
    std::string Message(int port) {
        char text[512];
        message(port, text, sizeof text);
        return text;
    }
};

using test_support::UpsFrame;

// Looks each of the 16 names up through Proc rather than the bound pointers, so exports the struct
// never binds are checked too.
TEST(SimPortDllTest, ExportsThePortFunctionsUnderTheirPlainNames) {
    SimPortDll dll;
    ASSERT_NE(dll.module, nullptr) << GetLastError();
    for (const char* name :
         {"OpenPort", "OpenPortByName", "ConfigPort", "WritePort", "ReadPort", "ClosePort",
          "FlushPort", "PurgePort", "GetPortCTS", "GetPortDSR", "GetPortRI", "GetPortRLSD",
          "SetPortDTR", "SetPortRTS", "SimPortControl", "SimPortMessage"})
        EXPECT_NE(dll.Proc(name), nullptr) << name;
}

// The scenario file simport41.cfg beside the DLL is picked up for port 41. The identify reply
// carries the family from it: 0xA2 for FAMILY = 2.
TEST(SimPortDllTest, RunsTheUnitOfAPortsScenarioOnTheSystemClock) {
    const std::string scenario = ProgramDir() + "simport41.cfg";
    {
        std::ofstream f(scenario.c_str());
        f << "[UPS]\r\nFAMILY = 2\r\nSUBMODEL = 3\r\n[EVENTS]\r\n1 = MAINS OFF\r\n";
    }
    SimPortDll dll;
    ASSERT_NE(dll.module, nullptr);
    int h = -1;
    ASSERT_EQ(dll.open(&h, 41), 1) << dll.Message(41);
    // The file is deleted right after the open, so everything checked below must have been read
    // from it at open time.
    DeleteFileA(scenario.c_str());
    ASSERT_EQ(dll.config(h, 2400, 8, 0, 'N', 50), 1);
    EXPECT_EQ(dll.Exchange(h, {0xFF, 0xFE, 0x00, 0x85, 0x01, 0x83}, 1), std::vector<uint8_t>{0xA2});

    // EVENTOS of family 2 lies at 0x42: mains goes after one second.
    std::vector<uint8_t> r = dll.Exchange(h, UpsFrame(0xA2, 4, 0x42, 1), 2);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1] & 0x20, 0);
    // The event is due one second after the open; the extra 100 ms leaves a margin for the system
    // clock.
    Sleep(1100);
    r = dll.Exchange(h, UpsFrame(0xA2, 4, 0x42, 1), 2);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1] & 0x20, 0x20);

    // MAINS ON, sent through the control call, clears bit 0x20 again before any scenario event
    // would.
    ASSERT_EQ(dll.control(41, "MAINS ON"), 1);
    r = dll.Exchange(h, UpsFrame(0xA2, 4, 0x42, 1), 2);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1] & 0x20, 0);

    // The line-time model on the system clock: a 16-byte read takes at least
    // its 6 + 17 bytes at 2400 baud.
    ASSERT_EQ(dll.control(41, "TIMING ON"), 1);
    LARGE_INTEGER f, t0, t1;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t0);
    r = dll.Exchange(h, UpsFrame(0xA2, 4, 0x40, 16), 17);
    QueryPerformanceCounter(&t1);
    EXPECT_EQ(r.size(), 17u);
    // With TIMING ON, 6 request bytes plus 17 reply bytes at 10 bits each come to 230 bits, which
    // takes 95.8 ms at 2400 baud. In whole milliseconds that is at least 95.
    EXPECT_GE((t1.QuadPart - t0.QuadPart) * 1000 / f.QuadPart, 95);
    ASSERT_EQ(dll.control(41, "TIMING OFF"), 1);

    // The injected write failure makes Exchange stop at its write step and return an empty vector.
    EXPECT_EQ(dll.control(41, "FAIL WRITE"), 1);
    EXPECT_TRUE(dll.Exchange(h, UpsFrame(0xA2, 4, 0x42, 1), 2).empty());
    EXPECT_EQ(dll.control(41, "no such thing"), 0);
    EXPECT_EQ(dll.Message(41), "unknown action: no such thing");
    // A successful close also sets the caller's handle to -1.
    EXPECT_EQ(dll.close(&h), 1);
    EXPECT_EQ(h, -1);
}

// SIMPORT_SCENARIO names a scenario file outside the naming rule. FAMILY = 15 shows in the
// identify reply as 0xAF.
TEST(SimPortDllTest, TakesTheScenarioNamedByTheEnvironment) {
    const std::string scenario = ProgramDir() + "simport_env_test.cfg";
    {
        std::ofstream f(scenario.c_str());
        f << "[UPS]\r\nFAMILY = 15\r\n";
    }
    SetEnvironmentVariableA("SIMPORT_SCENARIO", scenario.c_str());
    SimPortDll dll;
    int h = -1;
    ASSERT_EQ(dll.open(&h, 42), 1) << dll.Message(42);
    // The variable is cleared and the file deleted right after this open. That leaves port 43
    // below with neither an environment scenario nor a simport43.cfg.
    SetEnvironmentVariableA("SIMPORT_SCENARIO", nullptr);
    DeleteFileA(scenario.c_str());
    ASSERT_EQ(dll.config(h, 2400, 8, 0, 'N', 50), 1);
    EXPECT_EQ(dll.Exchange(h, {0xFF, 0xFE, 0x00, 0x85, 0x01, 0x83}, 1), std::vector<uint8_t>{0xAF});
    EXPECT_EQ(dll.close(&h), 1);

    // Without either, the built-in default: family 1.
    int h2 = -1;
    ASSERT_EQ(dll.open(&h2, 43), 1) << dll.Message(43);
    ASSERT_EQ(dll.config(h2, 2400, 8, 0, 'N', 50), 1);
    EXPECT_EQ(dll.Exchange(h2, {0xFF, 0xFE, 0x00, 0x85, 0x01, 0x83}, 1),
              std::vector<uint8_t>{0xA1});
    EXPECT_EQ(dll.close(&h2), 1);
}

} // namespace
