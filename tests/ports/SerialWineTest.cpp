// serialport.dll end to end: bound by name as the UPS library binds it, over
// the system's serial layer, to a UPS served by ptyups on a pseudo-terminal
// that the test links to a COM port of its own for the test's duration.
#include "ports/PortAccess.h"
#include "upslib/api/qvlups01.h"
#include "tests/common/WineTestEnv.h"

#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using wine_test::BinDir;
using wine_test::PtyUpsServer;

// Each number maps to "\\.\COMn", the same mapping as the library.
constexpr int ServedPort = 41;         // linked to the pty for the test's duration
constexpr int MissingPort = 200;       // never linked
constexpr unsigned char Status = 0xA2; // family 2

// One entry point for each export of the port library, bound by exported name from module.
struct PortApi {
    HMODULE module = nullptr;
    OpenPortProc OpenPort = nullptr;
    OpenPortByNameProc OpenPortByName = nullptr;
    ConfigPortProc ConfigPort = nullptr;
    WritePortProc WritePort = nullptr;
    ReadPortProc ReadPort = nullptr;
    ClosePortProc ClosePort = nullptr;
    FlushPortProc FlushPort = nullptr;
    PurgePortProc PurgePort = nullptr;
    GetPortCTSProc GetPortCTS = nullptr;
    GetPortDSRProc GetPortDSR = nullptr;
    GetPortRIProc GetPortRI = nullptr;
    GetPortRLSDProc GetPortRLSD = nullptr;
    SetPortDTRProc SetPortDTR = nullptr;
    SetPortRTSProc SetPortRTS = nullptr;

    // Casting through void* turns the FARPROC into the typed pointer. A missing export leaves fn
    // null and returns false.
    template <class T> bool Bind(T& fn, const char* name) {
        fn = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
        return fn != nullptr;
    }
    // Returns an empty string on success, or a message naming every export that is missing, not
    // only the first one. The module stays loaded either way.
    std::string Load(const std::string& path) {
        module = LoadLibraryA(path.c_str());
        if (!module) return "cannot load " + path;
        std::string missing;
// #f turns the member name into the exported name, so each member must be named exactly like its
// export.
#define CVX_BIND(f)                                                                                \
    if (!Bind(f, #f)) missing += " " #f;
        CVX_BIND(OpenPort)
        CVX_BIND(OpenPortByName)
        CVX_BIND(ConfigPort)
        CVX_BIND(WritePort)
        CVX_BIND(ReadPort)
        CVX_BIND(ClosePort)
        CVX_BIND(FlushPort)
        CVX_BIND(PurgePort)
        CVX_BIND(GetPortCTS)
        CVX_BIND(GetPortDSR)
        CVX_BIND(GetPortRI)
        CVX_BIND(GetPortRLSD)
        CVX_BIND(SetPortDTR)
        CVX_BIND(SetPortRTS)
#undef CVX_BIND
        return missing.empty() ? std::string() : "not exported:" + missing;
    }
};

// The Linux path of a Windows path, through Wine's own mapping.
std::string UnixPath(const std::string& windowsPath) {
    // The function is looked up at run time in kernel32, so an empty string is returned when it is
    // absent.
    typedef char*(__cdecl * ToUnix)(const wchar_t*);
    auto toUnix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!toUnix) return std::string();
    wchar_t wide[MAX_PATH];
    // The Windows path must fit in MAX_PATH wide characters, or the conversion fails and an empty
    // string is returned.
    if (!MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, wide, MAX_PATH))
        return std::string();
    char* unix = toUnix(wide);
    if (!unix) return std::string();
    std::string s(unix);
    // The returned string is released with HeapFree on the process heap after copying.
    HeapFree(GetProcessHeap(), 0, unix);
    return s;
}

// Six bytes: lead, code, address high, address low, value, then the low byte of the sum of the
// first five. For example, FF FE 00 85 01 sums to 0x283, giving checksum 0x83.
std::string Frame(int lead, int code, int address, int value) {
    std::string f;
    f += static_cast<char>(lead);
    f += static_cast<char>(code);
    f += static_cast<char>(address >> 8);
    f += static_cast<char>(address & 0xFF);
    f += static_cast<char>(value);
    unsigned sum = 0;
    for (unsigned char c : f)
        sum += c;
    f += static_cast<char>(sum & 0xFF);
    return f;
}

class SerialWineTest : public ::testing::Test {
protected:
    // Shared by every test in the suite: one loaded module and one served UPS.
    static PortApi api;
    static PtyUpsServer server;
    // Empty when setup worked. Each SetUp asserts on it, so every test fails with the setup
    // reason.
    static std::string setupError;

    static void SetUpTestSuite() {
        setupError = api.Load(BinDir() + "serialport.dll");
        if (!setupError.empty()) return;
        // A family-2 unit, sub-model 3, that loses mains after a second.
        std::string scenario = BinDir() + "ports_serial_wine_tests.cfg";
        FILE* f = std::fopen(scenario.c_str(), "w");
        if (!f) {
            setupError = "cannot write " + scenario;
            return;
        }
        std::fputs("[UPS]\nFAMILY = 2\nSUBMODEL = 3\n"
                   "[REGISTERS]\n00A5 = 0x77\n"
                   "[EVENTS]\n1 = MAINS OFF\n",
                   f);
        std::fclose(f);
        // The server is given the scenario by its Linux path, converted through UnixPath.
        std::string unixScenario = UnixPath(scenario);
        if (unixScenario.empty()) {
            setupError = "no Linux path for " + scenario;
            return;
        }
        // Start reports failure as a message, which is kept as the suite's error.
        setupError = server.Start(ServedPort, "--scenario \"" + unixScenario + "\"");
    }
    static void TearDownTestSuite() {
        server.Stop();
        // Give the server time to remove its link before the prefix is reused.
        Sleep(300);
    }

    void SetUp() override {
        ASSERT_EQ("", setupError);
        ASSERT_EQ(1, api.OpenPort(&h, ServedPort));
        // 50 ms becomes the kept read time-out for calls that pass a negative one.
        ASSERT_EQ(1, api.ConfigPort(h, 2400, 8, PORTACCESS_ONE_STOP_BIT, 'N', 50));
        // As the UPS library does after opening; a pty has no modem lines.
        api.SetPortDTR(h, 0);
        api.SetPortRTS(h, 1);
    }
    void TearDown() override {
        // Tests that closed the port themselves leave h at -1, so it is not closed twice.
        if (h != -1) api.ClosePort(&h);
    }

    // Purge, write, flush, then read `n` bytes with a generous wait.
    std::string Exchange(const std::string& request, int n, int timeoutMs = 2000) {
        // The purge drops stale bytes, such as a late reply from an earlier exchange, before the
        // request goes out.
        EXPECT_EQ(1, api.PurgePort(h));
        EXPECT_EQ(1, api.WritePort(h, request.data(), static_cast<int>(request.size())));
        EXPECT_EQ(1, api.FlushPort(h));
        // The buffer has 8 bytes to spare beyond the n read.
        std::vector<char> buf(n + 8);
        int got = api.ReadPort(h, buf.data(), n, timeoutMs);
        // A failed read, which returns a negative count, becomes an empty string.
        return std::string(buf.data(), got > 0 ? got : 0);
    }

    int h = -1;
};

PortApi SerialWineTest::api;
PtyUpsServer SerialWineTest::server;
std::string SerialWineTest::setupError;

TEST_F(SerialWineTest, IdentifiesTheUps) {
    std::string request = Frame(0xFF, 0xFE, 0x85, 1);
    // FF + FE + 00 + 85 + 01 = 0x283, so the checksum byte is 0x83.
    ASSERT_EQ(std::string("\xFF\xFE\x00\x85\x01\x83", 6), request);
    EXPECT_EQ(std::string(1, char(Status)), Exchange(request, 1));
}

TEST_F(SerialWineTest, WritesRegistersAndReadsThemBack) {
    const std::string ok(1, char(Status));
    // Each of these is answered by a single status byte. The message at the end reads them as F0
    // AND 3F OR 01 at AB, so codes 1, 2 and 3 write, AND and OR.
    EXPECT_EQ(ok, Exchange(Frame(Status, 1, 0xA0, 0x5A), 1));
    EXPECT_EQ(ok, Exchange(Frame(Status, 1, 0xAB, 0xF0), 1));
    EXPECT_EQ(ok, Exchange(Frame(Status, 2, 0xAB, 0x3F), 1));
    EXPECT_EQ(ok, Exchange(Frame(Status, 3, 0xAB, 0x01), 1));

    std::string read = Frame(Status, 4, 0xA0, 12);
    // A2 + 04 + 00 + A0 + 0C = 0x152, so the checksum byte is 0x52.
    ASSERT_EQ(std::string("\xA2\x04\x00\xA0\x0C\x52", 6), read);
    // The reply is the status byte plus 12 register bytes, so reply[1] is A0, reply[6] is A5 and
    // reply[12] is AB. AB was F0, then AND 3F gave 30, then OR 01 gave 31.
    std::string reply = Exchange(read, 13);
    ASSERT_EQ(13u, reply.size());
    EXPECT_EQ(char(Status), reply[0]);
    EXPECT_EQ(char(0x5A), reply[1]);
    EXPECT_EQ(char(0x77), reply[6]) << "set by the scenario";
    EXPECT_EQ(char(0x31), reply[12]) << "F0 AND 3F OR 01";
}

TEST_F(SerialWineTest, ServesTheScenariosUps) {
    // MODELO, first byte of the family's status block, holds the sub-model.
    std::string block = Exchange(Frame(Status, 4, 0x40, 16), 17);
    ASSERT_EQ(17u, block.size());
    EXPECT_EQ(3, block[1]);

    // Mains goes at one second: ESTADOS (0x43) shows the UPS on battery.
    bool onBattery = false;
    // Polls for up to 15 s. Unsigned DWORD subtraction keeps the elapsed time right across a
    // GetTickCount wrap.
    for (DWORD start = GetTickCount(); !onBattery && GetTickCount() - start < 15000;) {
        std::string estados = Exchange(Frame(Status, 4, 0x43, 1), 2);
        onBattery = estados.size() == 2 && (estados[1] & 0x08);
        Sleep(100);
    }
    EXPECT_TRUE(onBattery);

    // A code the UPS does not know is refused.
    EXPECT_EQ(std::string(1, char(0xC2)), Exchange(Frame(Status, 9, 0, 0), 1));
}

TEST_F(SerialWineTest, ReadReturnsWhatArrivedWhenItsTimeOutEnds) {
    // 13 bytes come, 20 are asked for: the 13 after the time-out.
    DWORD start = GetTickCount();
    // Only 13 bytes come, so the read cannot fill its 20 and must end through its 400 ms time-out.
    std::string reply = Exchange(Frame(Status, 5, 0x10, 12), 20, 400);
    DWORD took = GetTickCount() - start;
    EXPECT_EQ(13u, reply.size());
    EXPECT_LT(took, 10000u);

    // Nothing sent, nothing comes: 0 bytes once the time-out has passed.
    char buf[4];
    start = GetTickCount();
    EXPECT_EQ(0, api.ReadPort(h, buf, 4, 200));
    took = GetTickCount() - start;
    // The lower bound, 150 against 200, leaves room for timer granularity.
    EXPECT_GE(took, 150u);
    EXPECT_LT(took, 10000u);

    // A negative time-out takes the one of ConfigPort.
    ASSERT_EQ(1, api.ConfigPort(h, 2400, 8, 0, 'N', 300));
    start = GetTickCount();
    EXPECT_EQ(0, api.ReadPort(h, buf, 4, -1));
    EXPECT_GE(GetTickCount() - start, 250u);
}

TEST_F(SerialWineTest, PurgeDropsAnUnreadReply) {
    std::string request = Frame(0xFF, 0xFE, 0x85, 1);
    // No purge is done before the write, unlike Exchange, so the reply stays queued until the
    // explicit purge below.
    ASSERT_EQ(1, api.WritePort(h, request.data(), 6));
    Sleep(300); // the reply is in
    ASSERT_EQ(1, api.PurgePort(h));
    char buf[4];
    EXPECT_EQ(0, api.ReadPort(h, buf, 1, 200));
}

TEST_F(SerialWineTest, GarbledRequestsGetNoReply) {
    std::string bad = Frame(0xFF, 0xFE, 0x85, 1);
    // A checksum off by one must get no reply at all.
    bad[5] = static_cast<char>(bad[5] + 1);
    EXPECT_EQ("", Exchange(bad, 1, 300));
    EXPECT_EQ("", Exchange(Frame(0xA3, 0xFE, 0x85, 1), 1, 300)) << "another family's request";
    // A valid request still gets its answer, so the bad frames left the server working.
    EXPECT_EQ(std::string(1, char(Status)), Exchange(Frame(0xFF, 0xFE, 0x85, 1), 1));
}

TEST_F(SerialWineTest, ReopeningThroughTheSameHandleClosesThePortFirst) {
    int first = h;
    // Reopening through h closes its port first and gives a new handle. The old one is dead
    // afterwards.
    ASSERT_EQ(1, api.OpenPort(&h, ServedPort));
    EXPECT_NE(first, h);
    EXPECT_EQ(0, api.PurgePort(first));
    ASSERT_EQ(1, api.ConfigPort(h, 2400, 8, 0, 'N', 50));
    EXPECT_EQ(std::string(1, char(Status)), Exchange(Frame(0xFF, 0xFE, 0x85, 1), 1));

    int byName = -1;
    // ClosePort sets h to -1, so TearDown leaves it alone.
    ASSERT_EQ(1, api.ClosePort(&h));
    ASSERT_EQ(1, api.OpenPortByName(&byName, ("COM" + std::to_string(ServedPort)).c_str()));
    EXPECT_EQ(1, api.ClosePort(&byName));
}

TEST_F(SerialWineTest, ConfigRefusesBadSettings) {
    EXPECT_EQ(0, api.ConfigPort(h, 2400, 8, 3, 'N', 50));
    EXPECT_EQ(0, api.ConfigPort(h, 2400, 9, 0, 'N', 50));
    EXPECT_EQ(0, api.ConfigPort(h, 2400, 8, 0, 'Z', 50));
    EXPECT_EQ(1, api.ConfigPort(h, 9600, 7, 2, 'E', 50));
    EXPECT_EQ(1, api.ConfigPort(h, 2400, 8, 0, 'N', 50));
    EXPECT_EQ(std::string(1, char(Status)), Exchange(Frame(0xFF, 0xFE, 0x85, 1), 1));
}

TEST_F(SerialWineTest, MissingPortAndBadHandlesFailCleanly) {
    int missing = 77;
    // A failed open sets the handle to -1.
    EXPECT_EQ(0, api.OpenPort(&missing, MissingPort));
    EXPECT_EQ(-1, missing);
    EXPECT_EQ(0, api.OpenPortByName(&missing, "COM200"));
    EXPECT_EQ(0, api.OpenPortByName(&missing, "\\\\.\\NoSuchPort"));

    int closed = h;
    ASSERT_EQ(1, api.ClosePort(&h));
    EXPECT_EQ(-1, h);
    char buf[4] = {};
    // The handle list includes one that was valid until the close just above.
    for (int bad : {0, -1, closed, 123456}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(0, api.ConfigPort(bad, 2400, 8, 0, 'N', 50));
        EXPECT_EQ(0, api.WritePort(bad, "abc", 3));
        EXPECT_EQ(0, api.ReadPort(bad, buf, 4, 10));
        EXPECT_EQ(0, api.FlushPort(bad));
        EXPECT_EQ(0, api.PurgePort(bad));
        EXPECT_EQ(0, api.GetPortCTS(bad));
        EXPECT_EQ(0, api.GetPortDSR(bad));
        EXPECT_EQ(0, api.GetPortRI(bad));
        EXPECT_EQ(0, api.GetPortRLSD(bad));
        EXPECT_EQ(0, api.SetPortDTR(bad, 1));
        EXPECT_EQ(0, api.SetPortRTS(bad, 1));
        int copy = bad;
        EXPECT_EQ(0, api.ClosePort(&copy));
    }
    EXPECT_EQ(0, api.ClosePort(nullptr));
}

// The whole road: the UPS library loads this port library, opens the COM
// port, identifies the served UPS and polls it.
TEST_F(SerialWineTest, TheUpsLibraryReachesTheUpsThroughThisLibrary) {
    // ClosePort also sets h to -1, so TearDown skips it.
    ASSERT_EQ(1, api.ClosePort(&h)); // the driver takes the port
    HMODULE ups = LoadLibraryA((BinDir() + "qvlups01.dll").c_str());
    ASSERT_NE(nullptr, ups);
    auto start = reinterpret_cast<StartProc>(reinterpret_cast<void*>(GetProcAddress(ups, "Start")));
    auto stop = reinterpret_cast<StopProc>(reinterpret_cast<void*>(GetProcAddress(ups, "Stop")));
    auto getState = reinterpret_cast<GetNBStateProc>(
        reinterpret_cast<void*>(GetProcAddress(ups, "GetNBState")));
    ASSERT_TRUE(start && stop && getState);

    NBHandle driver = nullptr;
    // Start is given the path of the port library, the port number and the bin directory. A
    // nonzero result means the driver started.
    ASSERT_NE(0,
              start((BinDir() + "serialport.dll").c_str(), ServedPort, BinDir().c_str(), &driver));
    NBState state;
    uint32_t mask = 0, status = 0;
    uint16_t faults = 0;
    bool known = false;
    // Polls for up to 30 s until the driver reports model 2, sub-model 3, the unit the scenario
    // describes.
    for (DWORD t0 = GetTickCount(); !known && GetTickCount() - t0 < 30000;) {
        Sleep(100);
        if (getState(driver, &mask, &state, &status, &faults))
            known = state.model == 2 && state.subModel == 3;
    }
    EXPECT_TRUE(known) << "model " << state.model << " sub-model " << state.subModel;
    stop(&driver);
    FreeLibrary(ups);
}

} // namespace
