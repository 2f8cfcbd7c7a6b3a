// The serial port-access library's own logic, over a scripted line: argument
// checks, handles, the kept read time-out, and clean failure everywhere.
#include "ports/serial/SerialPortLibrary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace cvx {
namespace ports {
namespace {

// What a scripted line saw and what it answers; shared with the test, which
// keeps it after the library has destroyed the line.
struct LineScript {
    // Device path the opener was asked for, copied here when the line is made.
    std::string device;
    // Set only by the destructor, so a test that still holds the script can tell when the library
    // has destroyed the line.
    bool closed = false;
    // While true, every call that returns a result fails. SetDTR and SetRTS still record their
    // output before they report the failure.
    bool failAll = false;
    std::vector<LineSettings> configured;
    std::vector<std::string> written;
    // Each time-out the library passed, in call order. Tests read back() to see the most recent
    // one.
    std::vector<int> writeTimeouts;
    std::vector<int> readTimeouts;
    // Bytes waiting to be read. Read takes them from the front.
    std::string incoming;
    int flushes = 0, purges = 0;
    // What GetModemLine answers, whichever line is asked.
    int modem = 1;
    // DTR and RTS changes in call order, as "DTR+", "RTS-" and so on.
    std::vector<std::string> outputs;
};

class ScriptedLine : public SerialLine {
public:
    // The script is held by shared_ptr, so the test's copy outlives the line the library owns.
    explicit ScriptedLine(std::shared_ptr<LineScript> s) : s_(std::move(s)) {}
    ~ScriptedLine() override { s_->closed = true; }
    bool Configure(const LineSettings& settings) override {
        if (s_->failAll) return false;
        s_->configured.push_back(settings);
        return true;
    }
    bool Write(const void* bytes, int count, int timeoutMs) override {
        if (s_->failAll) return false;
        // Each call is kept as its own string of exactly count bytes, so embedded zero bytes are
        // kept.
        s_->written.emplace_back(static_cast<const char*>(bytes), count);
        s_->writeTimeouts.push_back(timeoutMs);
        return true;
    }
    // Hands over at most count bytes and removes them from incoming. For example, with "abcdef"
    // waiting and count 4, it returns 4 and leaves "ef"; with nothing waiting it returns 0.
    int Read(void* buffer, int count, int timeoutMs) override {
        if (s_->failAll) return -1;
        s_->readTimeouts.push_back(timeoutMs);
        int n = std::min<int>(count, static_cast<int>(s_->incoming.size()));
        std::memcpy(buffer, s_->incoming.data(), n);
        s_->incoming.erase(0, n);
        return n;
    }
    // The && stops evaluation when failAll is set, so the counter only grows on calls that
    // succeed. The pre-increment is never zero, so a success returns true.
    bool Flush() override { return !s_->failAll && ++s_->flushes; }
    bool Purge() override { return !s_->failAll && ++s_->purges; }
    int GetModemLine(ModemLine) override { return s_->failAll ? -1 : s_->modem; }
    bool SetDTR(bool on) override {
        s_->outputs.push_back(on ? "DTR+" : "DTR-");
        return !s_->failAll;
    }
    bool SetRTS(bool on) override {
        s_->outputs.push_back(on ? "RTS+" : "RTS-");
        return !s_->failAll;
    }

private:
    std::shared_ptr<LineScript> s_;
};

class SerialPortLibraryTest : public ::testing::Test {
protected:
    SerialPortLibraryTest()
        : lib([this](const std::string& device) -> std::unique_ptr<SerialLine> {
              opened.push_back(device);
              if (missing.count(device)) return nullptr;
              auto s = std::make_shared<LineScript>();
              s->device = device;
              lines.push_back(s);
              return std::unique_ptr<SerialLine>(new ScriptedLine(s));
          }) {}

    // Opens through the library, expects success and returns the handle. On failure the handle is
    // -1.
    int Open(int port) {
        int h = -1;
        EXPECT_EQ(1, lib.OpenPort(&h, port));
        return h;
    }

    std::vector<std::string> opened;
    // Only membership is tested, with count; the bool value is never read.
    std::map<std::string, bool> missing;
    std::vector<std::shared_ptr<LineScript>> lines;
    // Declared last, so it is destroyed before lines and the other members its opener lambda
    // touches.
    SerialPortLibrary lib;
};

TEST(LineSettingsTest, ChecksEveryArgument) {
    struct Case {
        // option selects the stop bits: 0 is one, 1 is one and a half, 2 is two. The accepted
        // cases show parity letters in either case.
        int baud, bits, option;
        char parity;
        bool ok;
        StopBits stop;
        Parity par;
    } cases[] = {
        {2400, 8, 0, 'N', true, StopBits::One, Parity::None},
        {9600, 7, 1, 'e', true, StopBits::OneAndHalf, Parity::Even},
        {110, 5, 2, 'O', true, StopBits::Two, Parity::Odd},
        {921600, 6, 0, 'M', true, StopBits::One, Parity::Mark},
        {19200, 8, 0, 's', true, StopBits::One, Parity::Space},
        {109, 8, 0, 'N', false, {}, {}},
        {921601, 8, 0, 'N', false, {}, {}},
        {0, 8, 0, 'N', false, {}, {}},
        {-2400, 8, 0, 'N', false, {}, {}},
        {2400, 4, 0, 'N', false, {}, {}},
        {2400, 9, 0, 'N', false, {}, {}},
        {2400, 8, 3, 'N', false, {}, {}},
        {2400, 8, -1, 'N', false, {}, {}},
        {2400, 8, 0, 'X', false, {}, {}},
        {2400, 8, 0, 0, false, {}, {}},
    };
    // The accepted rows show the edges: baud 110 to 921600 and 5 to 8 data bits. The refused rows
    // sit just outside those edges, or use an unknown parity or a zero parity.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.baud << " " << c.bits << " " << c.option << " " << int(c.parity));
        LineSettings s;
        // Sentinel value. A refused call must leave the output untouched.
        s.baudRate = 1;
        ASSERT_EQ(c.ok, MakeLineSettings(c.baud, c.bits, c.option,
                                         static_cast<signed char>(c.parity), s));
        if (!c.ok) {
            EXPECT_EQ(1, s.baudRate) << "a refused setting changes nothing";
            continue;
        }
        EXPECT_EQ(c.baud, s.baudRate);
        EXPECT_EQ(c.bits, s.dataBits);
        EXPECT_EQ(c.stop, s.stopBits);
        EXPECT_EQ(c.par, s.parity);
    }
}

TEST(LineSettingsTest, WriteTimeoutCoversTheBytesAtTheLineRate) {
    // Default settings are 2400 baud. A byte is 10 bits, so 10000 / 2400 ≈ 4.17 ms, rounded up to
    // 5. Six bytes therefore take 30 ms on top of WriteMarginMs.
    LineSettings s; // 2400 baud: 4.17 ms a byte, rounded up
    EXPECT_EQ(5, WritePerByteMs(s));
    EXPECT_EQ(WriteMarginMs + 30, WriteTimeoutMs(s, 6));
    s.baudRate = 921600;
    EXPECT_EQ(1, WritePerByteMs(s));
    s.baudRate = 110;
    // At 110 baud each byte takes about 91 ms. Multiplied by INT_MAX bytes that is far past int
    // range, and the result is expected to stop at INT_MAX.
    EXPECT_EQ(2147483647, WriteTimeoutMs(s, 2147483647)) << "no overflow";
}

TEST(PortTableTest, HandlesArePositiveDistinctAndNeverReused) {
    // Two slots, so the third Add is refused with -1 until a slot is freed.
    PortTable table(2);
    auto a = std::make_shared<OpenPortEntry>();
    auto b = std::make_shared<OpenPortEntry>();
    int ha = table.Add(a), hb = table.Add(b);
    EXPECT_GT(ha, 0);
    EXPECT_GT(hb, 0);
    EXPECT_NE(ha, hb);
    EXPECT_EQ(-1, table.Add(std::make_shared<OpenPortEntry>())) << "full";
    EXPECT_EQ(a, table.Find(ha));
    EXPECT_EQ(b, table.Find(hb));

    EXPECT_EQ(a, table.Remove(ha));
    EXPECT_EQ(nullptr, table.Find(ha));
    EXPECT_EQ(nullptr, table.Remove(ha));
    auto c = std::make_shared<OpenPortEntry>();
    int hc = table.Add(c);
    EXPECT_GT(hc, 0);
    // A reused slot must not bring back an earlier handle, or a stale handle could reach a
    // different port.
    EXPECT_NE(ha, hc) << "the freed slot gives a new handle";
    EXPECT_EQ(nullptr, table.Find(ha)) << "the old handle stays dead";
    EXPECT_EQ(c, table.Find(hc));

    // Zero, negatives and the int extremes never name an entry.
    for (int bad : {0, -1, -65, 2147483647, -2147483647 - 1})
        EXPECT_EQ(nullptr, table.Find(bad)) << bad;
    EXPECT_EQ(-1, table.Add(nullptr));
}

// With one slot, every Add reuses the same slot. 100000 cycles check that the handle numbers never
// wrap to zero or negative.
TEST(PortTableTest, HandlesStayPositiveAfterManyReopens) {
    PortTable table(1);
    int last = 0;
    for (int i = 0; i < 100000; ++i) {
        last = table.Add(std::make_shared<OpenPortEntry>());
        ASSERT_GT(last, 0);
        ASSERT_NE(nullptr, table.Remove(last));
    }
}

// Port numbers 1 to 255 map to the "\\.\COMn" device form; anything else gives an empty string.
// DeviceForName adds the prefix only when it is missing. Empty and null names give an empty
// string.
TEST_F(SerialPortLibraryTest, DeviceNames) {
    EXPECT_EQ("\\\\.\\COM1", SerialPortLibrary::DeviceForPort(1));
    EXPECT_EQ("\\\\.\\COM255", SerialPortLibrary::DeviceForPort(255));
    EXPECT_EQ("", SerialPortLibrary::DeviceForPort(0));
    EXPECT_EQ("", SerialPortLibrary::DeviceForPort(256));
    EXPECT_EQ("", SerialPortLibrary::DeviceForPort(-3));
    EXPECT_EQ("\\\\.\\COM12", SerialPortLibrary::DeviceForName("COM12"));
    EXPECT_EQ("\\\\.\\COM12", SerialPortLibrary::DeviceForName("\\\\.\\COM12"));
    EXPECT_EQ("", SerialPortLibrary::DeviceForName(""));
    EXPECT_EQ("", SerialPortLibrary::DeviceForName(nullptr));
}

// Opening through a handle that already names a port closes that port first and gives out a new
// handle. The old handle is dead afterwards, so purging through it returns 0.
TEST_F(SerialPortLibraryTest, OpenStartsAt2400N81AndClosesAnOpenPortFirst) {
    int h = Open(7);
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ("\\\\.\\COM7", lines[0]->device);
    ASSERT_EQ(1u, lines[0]->configured.size());
    EXPECT_EQ(2400, lines[0]->configured[0].baudRate);
    EXPECT_EQ(8, lines[0]->configured[0].dataBits);

    int again = h;
    ASSERT_EQ(1, lib.OpenPortByName(&again, "COM8"));
    EXPECT_TRUE(lines[0]->closed) << "the port the handle held is closed";
    EXPECT_NE(h, again);
    EXPECT_EQ(0, lib.PurgePort(h));
    EXPECT_EQ(1, lib.PurgePort(again));

    int other = -1;
    ASSERT_EQ(1, lib.OpenPort(&other, 9));
    // lines[1] is COM8, opened through again. A fresh open through other, which started at -1,
    // must not touch it.
    EXPECT_FALSE(lines[1]->closed) << "another handle's port stays open";
}

// h holds COM5. The reopen through the same variable closes COM5 first, even though COM3 then
// fails to open, and the variable ends up at -1.
TEST_F(SerialPortLibraryTest, FailedOpenLeavesNoHandle) {
    missing["\\\\.\\COM3"] = true;
    int h = Open(5);
    int same = h;
    EXPECT_EQ(0, lib.OpenPort(&same, 3));
    EXPECT_EQ(-1, same);
    EXPECT_TRUE(lines[0]->closed);
    EXPECT_EQ(0, lib.PurgePort(h));

    // Out-of-range port numbers fail and set the handle to -1 before any device is asked for.
    for (int port : {0, 256, -1}) {
        int x = 1234;
        EXPECT_EQ(0, lib.OpenPort(&x, port)) << port;
        EXPECT_EQ(-1, x);
    }
    int y = 1234;
    EXPECT_EQ(0, lib.OpenPortByName(&y, ""));
    EXPECT_EQ(0, lib.OpenPortByName(&y, nullptr));
    EXPECT_EQ(0, lib.OpenPort(nullptr, 5));
    EXPECT_EQ(0, lib.OpenPortByName(nullptr, "COM5"));
    // Only COM5 got a script. COM3 was asked for but returned nullptr, and bad arguments never
    // reach the opener.
    EXPECT_EQ(1u, lines.size()) << "nothing opened for bad arguments";
}

TEST_F(SerialPortLibraryTest, ConfigKeepsTheReadTimeOut) {
    int h = Open(1);
    LineScript& s = *lines[0];
    // The last argument, 50, is the read time-out ConfigPort keeps. Option 2 means two stop bits.
    ASSERT_EQ(1, lib.ConfigPort(h, 9600, 7, 2, 'E', 50));
    EXPECT_EQ(9600, s.configured.back().baudRate);
    EXPECT_EQ(StopBits::Two, s.configured.back().stopBits);
    EXPECT_EQ(Parity::Even, s.configured.back().parity);

    char buf[8];
    // One byte waits. The first read gets it with the kept 50 ms. The next reads find nothing and
    // return 0 bytes, yet still pass their own time-out to the line.
    s.incoming = "\xA2";
    EXPECT_EQ(1, lib.ReadPort(h, buf, 4, -1));
    EXPECT_EQ(50, s.readTimeouts.back()) << "negative: the kept time-out";
    EXPECT_EQ(0, lib.ReadPort(h, buf, 4, 0));
    EXPECT_EQ(0, s.readTimeouts.back());
    EXPECT_EQ(0, lib.ReadPort(h, buf, 4, 120));
    EXPECT_EQ(120, s.readTimeouts.back());

    // A refused configuration changes nothing, the line is not even asked.
    size_t configs = s.configured.size();
    // An option of 5, parity 'Q' and a negative time-out are each refused by the argument checks.
    EXPECT_EQ(0, lib.ConfigPort(h, 2400, 8, 5, 'N', 10));
    EXPECT_EQ(0, lib.ConfigPort(h, 2400, 8, 0, 'Q', 10));
    EXPECT_EQ(0, lib.ConfigPort(h, 2400, 8, 0, 'N', -1));
    EXPECT_EQ(configs, s.configured.size());
    // This time the settings are valid but the line refuses them. ConfigPort reports 0 and keeps
    // the earlier time-out.
    s.failAll = true;
    EXPECT_EQ(0, lib.ConfigPort(h, 2400, 8, 0, 'N', 10));
    s.failAll = false;
    lib.ReadPort(h, buf, 4, -1);
    EXPECT_EQ(50, s.readTimeouts.back()) << "a failed configuration keeps it";

    // The write time-out follows the configured rate.
    ASSERT_EQ(1, lib.WritePort(h, "\xFF\xFE\x00\x85\x01\x83", 6));
    EXPECT_EQ(std::string("\xFF\xFE\x00\x85\x01\x83", 6), s.written.back());
    EXPECT_EQ(WriteMarginMs + 6 * 2, s.writeTimeouts.back());
}

TEST_F(SerialPortLibraryTest, ReadAndWriteArguments) {
    int h = Open(1);
    LineScript& s = *lines[0];
    char buf[4] = {};
    // A zero count succeeds even with a null buffer, and the line is never written.
    EXPECT_EQ(1, lib.WritePort(h, nullptr, 0)) << "nothing to send";
    EXPECT_TRUE(s.written.empty());
    EXPECT_EQ(0, lib.WritePort(h, nullptr, 3));
    EXPECT_EQ(0, lib.WritePort(h, "abc", -1));
    s.incoming = "abcdef";
    // A null buffer or a count of zero or less returns 0 without reading. The later read still
    // finds all six bytes: it takes "abcd", and the next one gets the remaining "ef".
    EXPECT_EQ(0, lib.ReadPort(h, nullptr, 4, 0));
    EXPECT_EQ(0, lib.ReadPort(h, buf, 0, 0));
    EXPECT_EQ(0, lib.ReadPort(h, buf, -4, 0));
    EXPECT_EQ(4, lib.ReadPort(h, buf, 4, 0));
    EXPECT_EQ(0, std::memcmp(buf, "abcd", 4));
    EXPECT_EQ(2, lib.ReadPort(h, buf, 4, 0));
}

TEST_F(SerialPortLibraryTest, ModemLines) {
    int h = Open(1);
    LineScript& s = *lines[0];
    EXPECT_EQ(1, lib.GetModemLine(h, ModemLine::CTS));
    s.modem = 0;
    EXPECT_EQ(0, lib.GetModemLine(h, ModemLine::DSR));
    EXPECT_EQ(1, lib.SetPortDTR(h, 0));
    // Any nonzero value counts as on, so 7 raises RTS.
    EXPECT_EQ(1, lib.SetPortRTS(h, 7));
    EXPECT_EQ((std::vector<std::string>{"DTR-", "RTS+"}), s.outputs);
}

// Every function of an open port, called on a handle that names none, on a
// line that fails, and after the port was closed: 0 each time.
TEST_F(SerialPortLibraryTest, EveryFunctionFailsCleanly) {
    char buf[4];
    // ClosePort's lambda closes a copy of the handle it is given, so h itself keeps its value.
    std::vector<std::pair<const char*, std::function<int(int)>>> calls = {
        {"ConfigPort", [&](int h) { return lib.ConfigPort(h, 2400, 8, 0, 'N', 50); }},
        {"WritePort", [&](int h) { return lib.WritePort(h, "ab", 2); }},
        {"ReadPort", [&](int h) { return lib.ReadPort(h, buf, 4, 0); }},
        {"FlushPort", [&](int h) { return lib.FlushPort(h); }},
        {"PurgePort", [&](int h) { return lib.PurgePort(h); }},
        {"GetPortCTS", [&](int h) { return lib.GetModemLine(h, ModemLine::CTS); }},
        {"GetPortRI", [&](int h) { return lib.GetModemLine(h, ModemLine::RI); }},
        {"SetPortDTR", [&](int h) { return lib.SetPortDTR(h, 1); }},
        {"SetPortRTS", [&](int h) { return lib.SetPortRTS(h, 0); }},
        {"ClosePort", [&](int h) { return lib.ClosePort(&h); }},
    };
    int h = Open(2);
    LineScript& s = *lines[0];
    s.incoming = "x";
    s.failAll = true;
    for (auto& c : calls) {
        // ClosePort is kept off the failing line so that h stays open for the explicit close that
        // follows the loop.
        if (std::string(c.first) != "ClosePort") {
            EXPECT_EQ(0, c.second(h)) << c.first << " on a failing line";
        }
        // h + 1 has never been issued, and 1 << 30 is far beyond any handle given out.
        for (int bad : {0, -1, h + 1, 1 << 30})
            EXPECT_EQ(0, c.second(bad)) << c.first << " on handle " << bad;
    }
    s.failAll = false;
    int closing = h;
    // With the line working again, closing succeeds, sets the handle to -1 and destroys the line.
    ASSERT_EQ(1, lib.ClosePort(&closing));
    EXPECT_EQ(-1, closing);
    EXPECT_TRUE(s.closed);
    for (auto& c : calls)
        EXPECT_EQ(0, c.second(h)) << c.first << " after ClosePort";
    // A null handle pointer fails.
    EXPECT_EQ(0, lib.ClosePort(nullptr));
}

// Drivers each use a port of their own from their own thread; one thread
// closing its port never disturbs the others'.
TEST(SerialPortLibraryThreadsTest, PortsOfSeveralThreadsStayApart) {
    // Each thread works its own port, t + 1, for 500 open–configure–write–purge–close cycles. The
    // || chain stops at the first failing step. The last check expects a purge on the now -1
    // handle to fail.
    SerialPortLibrary lib([](const std::string& device) {
        auto s = std::make_shared<LineScript>();
        s->device = device;
        return std::unique_ptr<SerialLine>(new ScriptedLine(s));
    });
    // Atomic because all four threads may increment it at once.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&lib, &failures, t] {
            for (int i = 0; i < 500; ++i) {
                int h = -1;
                if (!lib.OpenPort(&h, t + 1) || !lib.ConfigPort(h, 2400, 8, 0, 'N', 0) ||
                    !lib.WritePort(h, "abcdef", 6) || !lib.PurgePort(h) || !lib.ClosePort(&h) ||
                    lib.PurgePort(h))
                    ++failures;
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(0, failures.load());
}

TEST(SerialPortLibraryBareTest, OpenerThatOpensNothing) {
    // With no opener, OpenPort still fails and sets the handle to -1.
    SerialPortLibrary lib(nullptr);
    int h = 0;
    EXPECT_EQ(0, lib.OpenPort(&h, 1));
    EXPECT_EQ(-1, h);
}

} // namespace
} // namespace ports
} // namespace cvx
