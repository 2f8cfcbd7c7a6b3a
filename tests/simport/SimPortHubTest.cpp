// The simulated-UPS port library's logic on a clock of the test's own: the
// port functions, scenario lookup, line timing and injected failures.
#include "ports/sim/SimPortHub.h"
#include "tests/common/ScratchTest.h"
#include "tests/common/ModelFiles.h"
#include "tests/common/UpsFrame.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

using Bytes = std::vector<uint8_t>;

using test_support::UpsFrame;

// The six-byte identify request. The default unit answers it with the single byte 0xA1.
const Bytes kIdentify = {0xFF, 0xFE, 0x00, 0x85, 0x01, 0x83};

// Each test gets a hub driven by a clock the fixture owns, so waits are exact and take no real
// time.
class SimPortHubTest : public ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        // Points the hub at the model files, so the built-in default unit can be built.
        Make(ModelFilesDir());
    }
    // Calling this again replaces hub_, which destroys the previous hub and all its ports. sleepMs
    // advances now_ instead of sleeping. scenarioFile is read through a lambda, so a later change
    // to scenarioFile_ reaches this hub.
    void Make(const std::string& dir) {
        SimPortEnv env;
        env.nowMs = [this] { return now_.load(); };
        env.sleepMs = [this](int ms) { now_ += static_cast<uint64_t>(ms); };
        env.dir = dir + "/";
        env.scenarioFile = [this] { return scenarioFile_; };
        env.separator = '/';
        hub_.reset(new SimPortHub(env));
    }
    // Failures are reported with EXPECT and do not abort the test, so the handle returned may be
    // -1. The port is set to 2400 baud, 8 bits, parity N and a 50 ms time-out.
    int Open(int port) {
        int h = -1;
        EXPECT_EQ(hub_->OpenPort(&h, port), 1) << hub_->Message(port);
        EXPECT_EQ(hub_->ConfigPort(h, 2400, 8, 0, 'N', 50), 1);
        return h;
    }
    // One exchange as the driver makes it: purge, write, flush, read.
    Bytes Exchange(int h, const Bytes& request, int replyBytes, int timeoutMs = 50) {
        EXPECT_EQ(hub_->PurgePort(h), 1);
        EXPECT_EQ(hub_->WritePort(h, request.data(), static_cast<int>(request.size())), 1);
        EXPECT_EQ(hub_->FlushPort(h), 1);
        // Eight spare bytes are allocated, but ReadPort is asked for replyBytes only. The result
        // is cut to the count it returns.
        Bytes buf(static_cast<size_t>(replyBytes) + 8, 0);
        int n = hub_->ReadPort(h, buf.data(), replyBytes, timeoutMs);
        buf.resize(static_cast<size_t>(n));
        return buf;
    }
    std::string ModelDirLine() const { return "MODELDIR = " + ModelFilesDir() + "\n"; }

    // Atomic because the lambdas also run on the worker threads of the concurrency test.
    std::atomic<uint64_t> now_{5000};
    std::string scenarioFile_;
    std::unique_ptr<SimPortHub> hub_;
};

// A 16-byte read request is answered with 17 bytes, the first of them 0xA1.
TEST_F(SimPortHubTest, DefaultUnitAnswersThroughThePortFunctions) {
    int h = Open(3);
    EXPECT_EQ(Exchange(h, kIdentify, 1), Bytes{0xA1});
    Bytes r = Exchange(h, UpsFrame(0xA1, 4, 0x10, 16), 17);
    ASSERT_EQ(r.size(), 17u);
    EXPECT_EQ(r[0], 0xA1);
    EXPECT_EQ(hub_->ClosePort(&h), 1);
    EXPECT_EQ(h, -1);
}

TEST_F(SimPortHubTest, EveryFunctionFailsCleanlyOnABadHandle) {
    int open = Open(1);
    int closed = Open(2);
    ASSERT_EQ(hub_->ClosePort(&closed), 1);
    // ClosePort set closed to -1, so the handle value it had is put back to test a stale handle.
    closed = 2; // the handle it had
    uint8_t buf[8] = {};
    for (int h : {0, -1, 12345, closed}) {
        SCOPED_TRACE(h);
        EXPECT_EQ(hub_->ConfigPort(h, 2400, 8, 0, 'N', 50), 0);
        EXPECT_EQ(hub_->WritePort(h, buf, 6), 0);
        EXPECT_EQ(hub_->ReadPort(h, buf, 1, 10), 0);
        EXPECT_EQ(hub_->FlushPort(h), 0);
        EXPECT_EQ(hub_->PurgePort(h), 0);
        EXPECT_EQ(hub_->GetPortCTS(h), 0);
        EXPECT_EQ(hub_->GetPortDSR(h), 0);
        EXPECT_EQ(hub_->SetPortDTR(h, 1), 0);
        EXPECT_EQ(hub_->SetPortRTS(h, 1), 0);
        int copy = h;
        EXPECT_EQ(hub_->ClosePort(&copy), 0);
    }
    EXPECT_EQ(hub_->ClosePort(nullptr), 0);
    EXPECT_EQ(hub_->OpenPort(nullptr, 1), 0);
    // Only port numbers 1 to 255 open. A failed open still sets the handle to -1, even though it
    // held 77.
    for (int port : {0, 256, -3}) {
        int h = 77;
        EXPECT_EQ(hub_->OpenPort(&h, port), 0) << port;
        EXPECT_EQ(h, -1);
    }
    // Argument checks on a good handle.
    EXPECT_EQ(hub_->WritePort(open, nullptr, 6), 0);
    EXPECT_EQ(hub_->WritePort(open, buf, -1), 0);
    EXPECT_EQ(hub_->WritePort(open, nullptr, 0), 1);
    EXPECT_EQ(hub_->ReadPort(open, nullptr, 1, 0), 0);
    EXPECT_EQ(hub_->ReadPort(open, buf, 0, 0), 0);
    // Modem lines of an open port.
    EXPECT_EQ(hub_->GetPortCTS(open), 1);
    EXPECT_EQ(hub_->GetPortDSR(open), 1);
    EXPECT_EQ(hub_->GetPortRI(open), 0);
    EXPECT_EQ(hub_->GetPortRLSD(open), 0);
    EXPECT_EQ(hub_->SetPortDTR(open, 0), 1);
    EXPECT_EQ(hub_->SetPortRTS(open, 1), 1);
}

TEST_F(SimPortHubTest, ConfigChecksTheLineSettingsAndKeepsTheOldOnFailure) {
    int h = Open(1);
    struct Case {
        int baud, bits, option;
        char parity;
        int timeout;
        int ok;
    };
    const Case cases[] = {
        {2400, 8, 0, 'N', 50, 1},   {2400, 8, 0, 'e', 50, 1}, {9600, 7, 2, 'O', 0, 1},
        {115200, 5, 1, 'S', 10, 1}, {50, 8, 0, 'N', 50, 0},   {2400, 9, 0, 'N', 50, 0},
        {2400, 4, 0, 'N', 50, 0},   {2400, 8, 3, 'N', 50, 0}, {2400, 8, 0, 'X', 50, 0},
        {2400, 8, 0, '\0', 50, 0},  {2400, 8, 0, 'N', -1, 0},
    };
    // Parity goes through signed char, the type ConfigPort takes. Of the listed cases, only the
    // first four are accepted.
    for (const Case& c : cases)
        EXPECT_EQ(hub_->ConfigPort(h, c.baud, c.bits, c.option, static_cast<signed char>(c.parity),
                                   c.timeout),
                  c.ok)
            << c.baud << " " << c.bits << " " << c.option << " " << c.parity;
    // The last good settings (115200 baud) stand: the UPS hears noise.
    EXPECT_TRUE(Exchange(h, kIdentify, 1).empty());
    ASSERT_EQ(hub_->ConfigPort(h, 2400, 8, 0, 'N', 50), 1);
    EXPECT_EQ(Exchange(h, kIdentify, 1), Bytes{0xA1});
}

TEST_F(SimPortHubTest, ReadsWaitForTheirTimeOutAndNoLonger) {
    int h = Open(1);
    // SILENT makes the unit answer nothing, so each read waits out its full time-out on the fake
    // clock.
    ASSERT_EQ(hub_->Control(1, "SILENT"), 1);
    uint64_t t0 = now_;
    EXPECT_TRUE(Exchange(h, kIdentify, 1, 50).empty());
    EXPECT_EQ(now_ - t0, 50u);
    // A negative time-out takes the port's own.
    ASSERT_EQ(hub_->ConfigPort(h, 2400, 8, 0, 'N', 80), 1);
    uint8_t b = 0;
    t0 = now_;
    EXPECT_EQ(hub_->ReadPort(h, &b, 1, -1), 0);
    EXPECT_EQ(now_ - t0, 80u);
    // A reply there already is taken at once, also with a time-out of 0.
    ASSERT_EQ(hub_->Control(1, "SILENT OFF"), 1);
    t0 = now_;
    // The reply is already waiting, so a time-out of 0 still returns it and the clock does not
    // move.
    EXPECT_EQ(Exchange(h, kIdentify, 1, 0), Bytes{0xA1});
    EXPECT_EQ(now_, t0);
    // Fewer bytes than asked: what came, after the time-out.
    EXPECT_EQ(Exchange(h, kIdentify, 4, 30), Bytes{0xA1});
    EXPECT_EQ(now_ - t0, 30u);
}

TEST_F(SimPortHubTest, LineTimingTakesTenBitsPerByteEachWay) {
    int h = Open(1);
    ASSERT_EQ(hub_->Control(1, "TIMING ON"), 1);
    // 6 request bytes at 2400 baud: 25 ms; 17 reply bytes: 71 ms.
    uint64_t t0 = now_;
    ASSERT_EQ(hub_->WritePort(h, UpsFrame(0xA1, 4, 0x10, 16).data(), 6), 1);
    ASSERT_EQ(hub_->FlushPort(h), 1);
    // 6 bytes at 10 bits each is 60 bits, which takes 25 ms at 2400 baud. The flush waits for the
    // write to go out.
    EXPECT_EQ(now_ - t0, 25u);
    // Bytes on their way survive a purge.
    ASSERT_EQ(hub_->PurgePort(h), 1);
    uint8_t buf[32];
    EXPECT_EQ(hub_->ReadPort(h, buf, 17, 500), 17);
    // 17 reply bytes take 170 bits at 2400 baud, 70.8 ms, counted as 71. The purge ran while those
    // bytes were still on the line, so they were kept.
    EXPECT_EQ(now_ - t0, 25u + 71u);
    EXPECT_EQ(buf[0], 0xA1);

    // Without the line model, the reply is there at once.
    ASSERT_EQ(hub_->Control(1, "TIMING OFF"), 1);
    t0 = now_;
    EXPECT_EQ(Exchange(h, UpsFrame(0xA1, 4, 0x10, 16), 17).size(), 17u);
    EXPECT_EQ(now_, t0);
    // ...and a purge after it arrived drops it.
    ASSERT_EQ(hub_->WritePort(h, kIdentify.data(), 6), 1);
    ASSERT_EQ(hub_->PurgePort(h), 1);
    EXPECT_EQ(hub_->ReadPort(h, buf, 1, 0), 0);
}

// A port already open cannot be opened through a second handle. Its message then contains "open
// already".
TEST_F(SimPortHubTest, APortKeepsItsUnitAndOpensThroughOneHandleAtATime) {
    int h = Open(4);
    int other = -1;
    EXPECT_EQ(hub_->OpenPort(&other, 4), 0);
    EXPECT_NE(hub_->Message(4).find("open already"), std::string::npos);
    ASSERT_EQ(hub_->Control(4, "SET FALHAS 9"), 1);
    // Opening through a handle that is open closes that port first.
    ASSERT_EQ(hub_->OpenPort(&h, 5), 1);
    int again = Open(4);
    EXPECT_EQ(Exchange(again, UpsFrame(0xA1, 4, 0x11, 1), 2), (Bytes{0xA1, 9}));

    // RESTART forgets the unit, but not while it is open.
    EXPECT_EQ(hub_->Control(4, "RESTART"), 0);
    ASSERT_EQ(hub_->ClosePort(&again), 1);
    EXPECT_EQ(hub_->Control(4, "RESTART"), 1);
    again = Open(4);
    EXPECT_EQ(Exchange(again, UpsFrame(0xA1, 4, 0x11, 1), 2), (Bytes{0xA1, 0}));
}

TEST_F(SimPortHubTest, OpensPortsByName) {
    struct Case {
        const char* name;
        int port; // 0: fails
    };
    const Case cases[] = {
        {"COM3", 3}, {"com3", 3}, {"\\\\.\\COM12", 12}, {"COM255", 255}, {"COM0", 0}, {"COM256", 0},
        {"LPT1", 0}, {"COM", 0},  {"COM1x", 0},         {"COM-1", 0},    {"", 0},     {nullptr, 0}};
    for (const Case& c : cases) {
        int h = -1;
        int ok = hub_->OpenPortByName(&h, c.name);
        EXPECT_EQ(ok != 0, c.port != 0) << (c.name ? c.name : "(null)");
        if (ok) {
            EXPECT_EQ(hub_->Ups(c.port) != nullptr, true);
            EXPECT_EQ(hub_->ClosePort(&h), 1);
        } else {
            EXPECT_EQ(h, -1);
        }
    }
}

TEST_F(SimPortHubTest, FindsScenariosBesideItselfOrThroughTheEnvironment) {
    // The scratch directory has scenarios but no model files. simport6.cfg gives port 6 family 4,
    // so it answers 0xA4.
    Make(Path());
    Write("simport6.cfg", "[UPS]\nFAMILY = 4\n" + ModelDirLine());
    Write("other.cfg", "[UPS]\nFAMILY = 9\n" + ModelDirLine());
    int h = Open(6);
    EXPECT_EQ(Exchange(h, kIdentify, 1), Bytes{0xA4});

    // No scenario: the built-in default, whose model files are looked for
    // beside the library, which this directory lacks.
    int h7 = -1;
    // Port 7 has no scenario, so the default unit is used. Its upscfg01.cfg is missing here, and
    // the message names that file.
    EXPECT_EQ(hub_->OpenPort(&h7, 7), 0);
    EXPECT_NE(hub_->Message(7).find("upscfg01.cfg"), std::string::npos) << hub_->Message(7);

    // The scenario set through the environment hook serves port 7: family 9, answered 0xA9. After
    // the successful open the message is empty.
    scenarioFile_ = Path("other.cfg");
    h7 = Open(7);
    EXPECT_EQ(Exchange(h7, kIdentify, 1), Bytes{0xA9});
    EXPECT_EQ(hub_->Message(7), "");
    // A unit, once built, keeps its scenario.
    ASSERT_EQ(hub_->ClosePort(&h), 1);
    // Port 6 is reopened after scenarioFile_ was set, yet it still answers as family 4.
    h = Open(6);
    EXPECT_EQ(Exchange(h, kIdentify, 1), Bytes{0xA4});

    // A bad scenario fails the open and says why.
    scenarioFile_.clear();
    Write("simport2.cfg", "[UPS]\nFAMILY = 6\n" + ModelDirLine());
    int h2 = -1;
    EXPECT_EQ(hub_->OpenPort(&h2, 2), 0);
    EXPECT_NE(hub_->Message(2).find("FAMILY"), std::string::npos) << hub_->Message(2);
}

TEST_F(SimPortHubTest, InjectsFailuresFromTheScenarioAndOnRequest) {
    Make(Path());
    // FAILOPEN = 1 fails the first open only. FAILWRITE = 2 fails the next two writes. TIMING = 1
    // turns the line model on from the scenario.
    Write("simport1.cfg",
          "[UPS]\n" + ModelDirLine() + "[LINE]\nFAILOPEN = 1\nFAILWRITE = 2\nTIMING = 1\n");
    int h = -1;
    EXPECT_EQ(hub_->OpenPort(&h, 1), 0);
    EXPECT_NE(hub_->Message(1).find("injected"), std::string::npos);
    h = Open(1);
    uint8_t buf[8] = {};
    EXPECT_EQ(hub_->WritePort(h, kIdentify.data(), 6), 0);
    EXPECT_EQ(hub_->WritePort(h, kIdentify.data(), 6), 0);
    uint64_t t0 = now_;
    EXPECT_EQ(Exchange(h, kIdentify, 1), Bytes{0xA1});
    // 6 request bytes plus 1 reply byte is 70 bits at 2400 baud, 29.2 ms, counted as 30.
    EXPECT_EQ(now_ - t0, 30u) << "TIMING from the scenario";

    // FAIL with no count fails once. A count of 2 fails twice, -1 fails until CLEAR, and 0 fails
    // nothing.
    ASSERT_EQ(hub_->Control(1, "FAIL CONFIG"), 1);
    EXPECT_EQ(hub_->ConfigPort(h, 2400, 8, 0, 'N', 50), 0);
    EXPECT_EQ(hub_->ConfigPort(h, 2400, 8, 0, 'N', 50), 1);
    ASSERT_EQ(hub_->Control(1, "FAIL PURGE 2"), 1);
    EXPECT_EQ(hub_->PurgePort(h), 0);
    EXPECT_EQ(hub_->PurgePort(h), 0);
    EXPECT_EQ(hub_->PurgePort(h), 1);
    ASSERT_EQ(hub_->Control(1, "FAIL FLUSH -1"), 1);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(hub_->FlushPort(h), 0);
    ASSERT_EQ(hub_->Control(1, "CLEAR"), 1);
    EXPECT_EQ(hub_->FlushPort(h), 1);
    ASSERT_EQ(hub_->Control(1, "FAIL WRITE 0"), 1);
    EXPECT_EQ(hub_->WritePort(h, buf, 1), 1);

    // The UPS's own actions pass through.
    ASSERT_EQ(hub_->Control(1, "DROP"), 1);
    EXPECT_TRUE(Exchange(h, kIdentify, 1).empty());
    EXPECT_EQ(Exchange(h, kIdentify, 1), Bytes{0xA1});

    // Each malformed action returns 0, and the message reports "unknown action".
    for (const char* bad : {"FAIL", "FAIL READ", "FAIL OPEN x", "TIMING MAYBE", "FLY", ""}) {
        EXPECT_EQ(hub_->Control(1, bad), 0) << bad;
        EXPECT_NE(hub_->Message(1).find("unknown action"), std::string::npos) << bad;
    }
    EXPECT_EQ(hub_->Control(1, nullptr), 0);
    EXPECT_EQ(hub_->Control(0, "CLEAR"), 0);

    // Scenario values for failures must be whole numbers.
    Write("simport3.cfg", "[UPS]\n" + ModelDirLine() + "[LINE]\nFAILOPEN = often\n");
    int h3 = -1;
    EXPECT_EQ(hub_->OpenPort(&h3, 3), 0);
    EXPECT_NE(hub_->Message(3).find("FAILOPEN"), std::string::npos);
}

} // namespace

namespace {

// Ports are used from threads of their own, as drivers do.
TEST_F(SimPortHubTest, PortsServeThreadsAtTheSameTime) {
    // Three ports on three threads make 200 exchanges each with timing off. All 600 must come back
    // whole, with 17 bytes beginning 0xA1.
    const int ports[] = {11, 12, 13};
    int handles[3];
    for (int i = 0; i < 3; ++i)
        handles[i] = Open(ports[i]);
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&, i] {
            for (int k = 0; k < 200; ++k) {
                uint8_t buf[20];
                int h = handles[i];
                if (hub_->PurgePort(h) &&
                    hub_->WritePort(h, UpsFrame(0xA1, 4, 0x10, 16).data(), 6) &&
                    hub_->FlushPort(h) && hub_->ReadPort(h, buf, 17, 50) == 17 && buf[0] == 0xA1)
                    ++good;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(good.load(), 600);
}

} // namespace
