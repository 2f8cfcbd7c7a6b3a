// upssrv.exe in its console mode under Wine, against simulated UPSs: the
// events a shutdown client receives and their order, the shutdown at the
// right time, low battery, the calendar, the full discharge, settings
// changed while running, a UPS that goes silent, a missing port library,
// the wrong key, the battery test over the pipe, and the logs' content;
// the hazard table's rows that cross the UPS library (a brownout, a UPS
// silent on battery, a restart in an outage, a flicker, a wobbling charge,
// mains back during the UPS's countdown, this computer going down).
#include "service/Control.h"
#include "service/ControlPipe.h"
#include "service/LogRecords.h"
#include "support/log/LogClass.h"
#include "tests/common/ServiceFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace svc_test;
using upssrv::EventRecord;

namespace {

const char Key[] = "test key 123 long enough";

class ServiceTest : public ServiceFixture {
protected:
    void SetUp() override {
        MakeUpsDir("svc");
        Rec.ShutdownUps = 1;
        Rec.ShutdownTime = 6;
        Rec.LowBatteryTime = 2000;
        Rec.LowBatteryLevel = 10;
    }

    void Run(const std::string& scenario) { RunService(scenario, Key); }

    std::vector<int> Codes() {
        std::vector<int> c;
        for (const EventRecord& r : EventLog())
            c.push_back(r.Code);
        return c;
    }
};

bool Contains(const std::vector<int>& v, const std::vector<int>& sub) {
    // sub appears in v in this order (not necessarily adjacent)
    size_t j = 0;
    for (size_t i = 0; i < v.size() && j < sub.size(); ++i)
        if (v[i] == sub[j]) ++j;
    return j == sub.size();
}

} // namespace

TEST_F(ServiceTest, ShortFailureCancelledShutdownAndWrongKey) {
    Rec.Autonomy = 4000;
    Rec.ShutdownTime = 20;
    Run("[UPS]\nFAMILY = 1\n[EVENTS]\n4 = MAINS OFF\n6 = MAINS ON\n9 = MAINS OFF\n17 = MAINS ON\n");
    TestClient client;
    ASSERT_EQ(client.Connect(Service.Port, Key), "OK");
    EXPECT_NE(client.Wait("STATE ", 5000), "") << "the state follows OK";

    // A wrong key and a missing key are refused and logged; neither hears
    // a thing afterwards.
    TestClient wrong, none;
    EXPECT_EQ(wrong.Connect(Service.Port, "not the key"), "the service refused the key");
    EXPECT_EQ(none.Connect(Service.Port, ""), "no shared key");

    int64_t cancelAt = 0, shutdownAt = 0;
    ASSERT_NE(client.WaitEvent("CANCEL reason=autonomy", 40000, &cancelAt), "") << Service.Output();
    client.WaitEvent("SHUTDOWN reason=autonomy left=30", 0, &shutdownAt);
    std::vector<std::string> kinds = client.Kinds();
    if (!kinds.empty() && kinds[0] == "LINKBACK") kinds.erase(kinds.begin()); // before or after us
    EXPECT_EQ(kinds, (std::vector<std::string>{"ONBATTERY", "MAINSBACK", "ONBATTERY", "SHUTDOWN",
                                               "MAINSBACK", "CANCEL"}))
        << "a short failure brings no shutdown; a long one is cancelled by the mains";
    // On battery from about 9 s (the 2 s before count as the same outage),
    // shutdown about 3 s later, mains back at 17 s and steady 3 s after.
    EXPECT_GT(cancelAt - shutdownAt, 3000);
    EXPECT_LT(cancelAt - shutdownAt, 15000);
    EXPECT_EQ(Service.WaitLine("UPS command", 0), "") << "a cancelled shutdown commands nothing";
    Service.Stop();
    const std::vector<EventRecord> log = EventLog();
    EXPECT_TRUE(Contains(Codes(), {12, 2, 3, 4, 3, 6, 4, 7, 13})) << Service.Output();
    // Counted per address: one record at the first refusal, the rest with
    // their count when the service stops.
    int refused = 0;
    for (const EventRecord& r : log)
        if (r.Code == 14) {
            refused += r.Value;
            EXPECT_EQ(std::string(r.Text).find("127.0.0.1: "), 0u) << r.Text;
        }
    EXPECT_EQ(refused, 2);
}

TEST_F(ServiceTest, LongFailureShutsDownInTimeAndSwitchesTheUpsOff) {
    Rec.Autonomy = 6000;
    Rec.ShutdownTime = 4; // the clients get the least time allowed all the same: 30 s
    Run("[UPS]\nFAMILY = 2\nSUBMODEL = 4\n[EVENTS]\n3 = MAINS OFF\n");
    TestClient client;
    ASSERT_EQ(client.Connect(Service.Port, Key), "OK");
    int64_t onBattery = 0, shutdown = 0;
    ASSERT_NE(client.WaitEvent("ONBATTERY autonomy=6", 15000, &onBattery), "");
    ASSERT_NE(client.WaitEvent("SHUTDOWN reason=autonomy left=30", 15000, &shutdown), "");
    EXPECT_NEAR(double(shutdown - onBattery), 6000.0, 1500.0) << "the autonomy, within a pass";
    // A client that connects now hears of the shutdown right after OK.
    TestClient late;
    ASSERT_EQ(late.Connect(Service.Port, Key), "OK");
    const std::string pending = late.WaitEvent("SHUTDOWN reason=autonomy left=", 5000);
    ASSERT_NE(pending, "");
    const int left = atoi(pending.substr(pending.rfind('=') + 1).c_str());
    EXPECT_GE(left, 0);
    EXPECT_LE(left, 30);
    EXPECT_NE(Service.WaitLine("UPS command switch off:  switch off in 0 s: ok", 40000), "");
    EXPECT_NE(Service.WaitLine("power on in 30 s: ok", 5000), "")
        << "back by itself once the mains are usable";
    Service.Stop();
    EXPECT_TRUE(Contains(Codes(), {12, 2, 3, 6, 8, 13}));
}

TEST_F(ServiceTest, LowBatteryShutsDownAfterTheLowBatteryTime) {
    Rec.LowBatteryLevel = 70;
    Rec.LowBatteryTime = 2000;
    // 100 % falls by 100/20 % a second on battery: 70 % after 6 s.
    Run("[UPS]\nFAMILY = 1\nAUTONOMY = 20\n[EVENTS]\n2 = MAINS OFF\n");
    TestClient client;
    ASSERT_EQ(client.Connect(Service.Port, Key), "OK");
    int64_t low = 0, shut = 0;
    const std::string lowLine = client.WaitEvent("LOWBATTERY charge=", 20000, &low);
    ASSERT_NE(lowLine, "") << Service.Output();
    EXPECT_LE(atoi(lowLine.substr(lowLine.rfind('=') + 1).c_str()), 70);
    ASSERT_NE(client.WaitEvent("SHUTDOWN reason=lowbattery", 10000, &shut), "");
    EXPECT_NEAR(double(shut - low), 2000.0, 600.0);
}

TEST_F(ServiceTest, CalendarPowerOffTimeWithPowerOnProgrammed) {
    Rec.ShutdownUps = 0;  // the calendar switches the UPS off all the same
    Rec.ShutdownTime = 2; // 30 s, the least time allowed
    const int32_t now = Lib.LocalNow();
    ASSERT_TRUE(Lib.WriteList(Dir + "poweroff.qvl", {now - 3600, now + 10}));
    ASSERT_TRUE(Lib.WriteList(Dir + "poweron.qvl", {now + 3600}));
    Run("[UPS]\nFAMILY = 1\n");
    TestClient client;
    ASSERT_EQ(client.Connect(Service.Port, Key), "OK");
    ASSERT_NE(client.WaitEvent("SHUTDOWN reason=scheduled left=30", 20000), "") << Service.Output();
    EXPECT_NE(Service.WaitLine("switch off in 0 s: ok", 40000), "");
    const std::string on = Service.WaitLine("power on in ", 5000);
    ASSERT_NE(on, "");
    const int seconds = atoi(on.substr(on.find("power on in ") + 12).c_str());
    EXPECT_NEAR(seconds, 3600 - 40, 4);
}

TEST_F(ServiceTest, FullDischargeRunsTheTestAndStoresTheNextTime) {
    const int32_t now = Lib.LocalNow();
    Rec.NextDischarge = now + 3;
    Rec.DischargeInterval = 30;
    Run("[UPS]\nFAMILY = 1\nTESTSECONDS = 3\n");
    EXPECT_NE(Service.WaitLine("battery test started", 20000), "");
    EXPECT_NE(Service.WaitLine("battery test result passed", 20000), "") << Service.Output();
    TUpsSrvConfig back;
    ASSERT_TRUE(Lib.GetUps(Dir.c_str(), &back, 1));
    EXPECT_EQ(back.NextDischarge, now + 3 + 30 * 86400);
    EXPECT_EQ(Service.WaitLine("settings reloaded", 2500), "")
        << "storing the next time is no outside change";
}

TEST_F(ServiceTest, SettingsChangedWhileRunningApplyWithoutRestart) {
    Rec.Autonomy = 600000;
    Run("[UPS]\nFAMILY = 1\n[EVENTS]\n12 = MAINS OFF\n");
    TestClient client;
    ASSERT_EQ(client.Connect(Service.Port, Key), "OK");
    ASSERT_NE(Service.WaitLine("link back", 10000), "");
    Rec.Autonomy = 2000;
    ASSERT_TRUE(Lib.SetUps(Dir.c_str(), &Rec, 1));
    const int64_t saved = NowMs();
    size_t at = 0;
    ASSERT_NE(Service.WaitLine("settings reloaded", 5000, &at), "");
    EXPECT_LT(Service.LineTime(at) - saved, 3000) << "within a few seconds";
    ASSERT_NE(client.WaitEvent("SHUTDOWN reason=autonomy", 25000), "") << Service.Output();
}

TEST_F(ServiceTest, SilentUpsIsLostAndFoundAgain) {
    Run("[UPS]\nFAMILY = 1\n[EVENTS]\n3 = SILENT 12\n");
    TestClient client;
    ASSERT_EQ(client.Connect(Service.Port, Key), "OK");
    ASSERT_NE(client.WaitEvent("LINKLOST", 20000), "") << Service.Output();
    // LINKBACK after the LINKLOST (one may have come before it as well).
    const int64_t end = NowMs() + 30000;
    bool back = false;
    while (!back && NowMs() < end) {
        const std::vector<std::string> k = client.Kinds();
        const auto lost = std::find(k.begin(), k.end(), "LINKLOST");
        back = std::find(lost, k.end(), "LINKBACK") != k.end();
        Sleep(100);
    }
    ASSERT_TRUE(back) << Service.Output();
    const size_t seen = client.All().size();
    client.Send("STATUS");
    EXPECT_NE(client.Wait("STATE link=1", 5000, nullptr, seen), "");
}

TEST_F(ServiceTest, MissingPortLibraryIsALostLinkNotAnEnd) {
    Run("[UPS]\nFAMILY = 1\n");
    ASSERT_TRUE(Lib.SetOption(0, Dir.c_str(), "PORTLIB", "nosuchport.dll"));
    Service.Stop();
    ServiceProcess again;
    ASSERT_EQ(again.Start(Dir, "[UPS]\nFAMILY = 1\n"), "");
    EXPECT_NE(again.WaitLine("cannot start the UPS driver", 5000), "");
    TestClient client;
    ASSERT_EQ(client.Connect(again.Port, Key), "OK");
    EXPECT_NE(client.WaitEvent("LINKLOST", 25000), "") << again.Output();
    std::string answer, error;
    ASSERT_TRUE(upssrv::AskPipe(upssrv::PipeNameFor(Dir), "STATUS", answer, error,
                                upssrv::PipeServer::SystemOrSelf))
        << error;
    EXPECT_EQ(answer.find("STATE link=0"), 0u) << answer;
    EXPECT_EQ(again.Stop(), 0);
}

TEST_F(ServiceTest, BatteryTestOverThePipeAndCvxbat) {
    Run("[UPS]\nFAMILY = 1\nTESTSECONDS = 2\n");
    ASSERT_NE(Service.WaitLine("link back", 10000), "");
    const std::string cmd = "\"" + wine_test::BinDir() + "cvxbat.exe\" --console --own-account \"" +
                            Dir.substr(0, Dir.size() - 1) + "\"";
    std::vector<char> line(cmd.begin(), cmd.end());
    line.push_back('\0');
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &si, &pi));
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    EXPECT_EQ(code, 0u) << "cvxbat reports a passed test";
    // Unknown requests get an answer, never a hang.
    std::string answer, error;
    ASSERT_TRUE(upssrv::AskPipe(upssrv::PipeNameFor(Dir), "FORMAT C:", answer, error,
                                upssrv::PipeServer::SystemOrSelf));
    EXPECT_EQ(answer, "ERR unknown");
    Service.Stop();
    EXPECT_TRUE(Contains(Codes(), {12, 2, 10, 8, 11, 13}));
    // The readings of the run, averaged into the hour, the day and the month
    // in progress when the service stopped.
    for (const char* name : {"loghora.qvl", "logdia.qvl", "logmes.qvl"}) {
        LogClass log;
        log.SetFileName(Dir + name);
        upssrv::HistoryRecord h{};
        int stamp = 0;
        ASSERT_GE(log.RecordCount(sizeof h), 1) << name;
        ASSERT_TRUE(log.ReadRecord(log.RecordCount(sizeof h) - 1, &stamp, &h, sizeof h));
        EXPECT_GE(h.Samples, 1) << name; // one reading a second while linked
        EXPECT_GT(h.OutputVoltage, 100.0f) << name;
        EXPECT_GT(h.Charge, 50.0f) << name;
        EXPECT_GT(h.Load, 10.0f) << name;
        EXPECT_EQ(stamp % 3600, 0) << name;
    }
}

// The rows of the hazard table (docs/service.md) that cross the UPS
// library. Each prints the time from the event to the protective action.

TEST_F(ServiceTest, BrownoutAndTheUpsBatteryLowIndication) {
    // 70 V on a 110 V unit: input present, outside the transfer limits; the
    // UPS runs on battery by its own state bit, the mains-absent bit stays
    // clear. From 40 %, 5 % a second: the UPS's own battery-low indication
    // (below 25 %) comes long before the service's level of 10 %.
    Rec.LowBatteryLevel = 10;
    Rec.LowBatteryTime = 2000;
    Run("[UPS]\nFAMILY = 1\nAUTONOMY = 20\n[START]\nCHARGE = 40\n[EVENTS]\n4 = VIN 70\n");
    TestClient client;
    ASSERT_EQ(client.Connect(Service.Port, Key), "OK");
    int64_t onBattery = 0, low = 0, shut = 0;
    ASSERT_NE(client.WaitEvent("ONBATTERY", 20000, &onBattery), "") << Service.Output();
    EXPECT_NE(Service.WaitLine("on battery (input out of range)", 2000), "");
    const std::string lowLine = client.WaitEvent("LOWBATTERY charge=", 20000, &low);
    ASSERT_NE(lowLine, "") << Service.Output();
    EXPECT_GT(atoi(lowLine.substr(lowLine.rfind('=') + 1).c_str()), 10) << "the UPS said so first";
    ASSERT_NE(client.WaitEvent("SHUTDOWN reason=lowbattery", 20000, &shut), "") << Service.Output();
    printf("brownout: on battery -> SHUTDOWN %lld ms (UPS battery low -> SHUTDOWN %lld ms)\n",
           (long long)(shut - onBattery), (long long)(shut - low));
    EXPECT_GE(shut - onBattery, 4000) << "never before the debounce";
}

TEST_F(ServiceTest, UpsSilentOnBatteryIsCritical) {
    Run("[UPS]\nFAMILY = 1\n[EVENTS]\n3 = MAINS OFF\n6 = SILENT ON\n");
    TestClient client;
    ASSERT_EQ(client.Connect(Service.Port, Key), "OK");
    int64_t lost = 0, shut = 0;
    ASSERT_NE(client.WaitEvent("ONBATTERY", 20000), "") << Service.Output();
    ASSERT_NE(client.WaitEvent("LINKLOST", 30000, &lost), "") << Service.Output();
    // The clients are not told the mains are back while nobody knows.
    const size_t seen = client.All().size();
    client.Send("STATUS");
    EXPECT_NE(client.Wait("STATE link=0 onbattery=1", 5000, nullptr, seen), "");
    ASSERT_NE(client.WaitEvent("SHUTDOWN reason=lowbattery", 30000, &shut), "") << Service.Output();
    const int64_t silentAt = Service.Started + 6000;
    printf("silent on battery: silence -> LINKLOST %lld ms, LINKLOST -> SHUTDOWN %lld ms\n",
           (long long)(lost - silentAt), (long long)(shut - lost));
    EXPECT_GE(shut - lost, 14000) << "the dead time";
    EXPECT_NE(Service.WaitLine("UPS silent on battery", 2000), "");
}

TEST_F(ServiceTest, RestartDuringAnOutageKeepsTheAutonomyClock) {
    Rec.Autonomy = 30000;
    Run("[UPS]\nFAMILY = 1\n[EVENTS]\n2 = MAINS OFF\n");
    {
        TestClient client;
        ASSERT_EQ(client.Connect(Service.Port, Key), "OK");
        ASSERT_NE(client.WaitEvent("ONBATTERY autonomy=30", 20000), "") << Service.Output();
    }
    const int64_t lossAt = NowMs();
    Sleep(8000);
    Service.Stop();
    // The same outage: the new UPS starts without mains.
    ServiceProcess again;
    ASSERT_EQ(again.Start(Dir, "[UPS]\nFAMILY = 1\n[START]\nMAINS = 0\n"), "");
    TestClient client;
    ASSERT_EQ(client.Connect(again.Port, Key), "OK");
    const std::string on = client.WaitEvent("ONBATTERY autonomy=", 20000);
    ASSERT_NE(on, "") << again.Output();
    EXPECT_LT(atoi(on.substr(on.rfind('=') + 1).c_str()), 24) << "the time left, not all of it";
    int64_t shut = 0;
    ASSERT_NE(client.WaitEvent("SHUTDOWN reason=autonomy", 40000, &shut), "") << again.Output();
    printf("restart mid-outage: loss -> SHUTDOWN %lld ms (autonomy 30000)\n",
           (long long)(shut - lossAt));
    EXPECT_LT(shut - lossAt, 38000) << "counted from the loss, not from the restart";
    again.Stop();
    EXPECT_TRUE(Contains(Codes(), {3, 13, 12, 3, 6}));
}

TEST_F(ServiceTest, FlickerWithAutonomyZeroShutsNothingDownNorDoesThisComputerGoingDown) {
    Rec.Autonomy = 0;
    Run("[UPS]\nFAMILY = 1\n[EVENTS]\n3 = MAINS OFF\n4.5 = MAINS ON\n");
    TestClient client;
    ASSERT_EQ(client.Connect(Service.Port, Key), "OK");
    ASSERT_NE(client.WaitEvent("MAINSBACK", 20000), "") << Service.Output();
    EXPECT_EQ(client.WaitEvent("SHUTDOWN", 8000), "") << "a flicker is no outage";
    // This computer goes down with the mains present (a restart looks the
    // same to a service), "switch the UPS off" ticked: no client hears of
    // it and the UPS stays on.
    Service.Send("shutdown");
    EXPECT_NE(Service.WaitLine("this computer would go down now", 5000), "");
    EXPECT_EQ(client.WaitEvent("SHUTDOWN", 3000), "");
    Service.Stop();
    const std::vector<int> c = Codes();
    EXPECT_EQ(std::count(c.begin(), c.end(), 6), 0) << "no shutdown started";
    EXPECT_EQ(std::count(c.begin(), c.end(), 8), 0) << "no UPS command";
}

TEST_F(ServiceTest, ChargeWobblingAtTheLevelShutsDown) {
    Rec.LowBatteryLevel = 50;
    Rec.LowBatteryTime = 6000;
    std::string events = "[EVENTS]\n2 = MAINS OFF\n";
    for (int i = 0; i < 16; ++i)
        events += std::to_string(4 + i) + (i % 2 ? " = CHARGE 52\n" : " = CHARGE 50\n");
    Run("[UPS]\nFAMILY = 1\nAUTONOMY = 100000\n" + events);
    TestClient client;
    ASSERT_EQ(client.Connect(Service.Port, Key), "OK");
    int64_t low = 0, shut = 0;
    ASSERT_NE(client.WaitEvent("LOWBATTERY", 20000, &low), "") << Service.Output();
    ASSERT_NE(client.WaitEvent("SHUTDOWN reason=lowbattery", 20000, &shut), "") << Service.Output();
    printf("charge wobbling at the level: first low -> SHUTDOWN %lld ms (low time 6000)\n",
           (long long)(shut - low));
    EXPECT_LT(shut - low, 12000) << "the clock did not start over";
}

TEST_F(ServiceTest, MainsBackDuringTheUpsCountdownBringsTheUpsBack) {
    // A shutdown for the autonomy; this computer goes down in its middle
    // (the console plays it and watches on); the mains return during the
    // UPS's countdown. The UPS switches off and comes back on by itself.
    Rec.Autonomy = 6000;
    Run("[UPS]\nFAMILY = 1\n[EVENTS]\n3 = MAINS OFF\n18 = MAINS ON\n");
    TestClient client;
    ASSERT_EQ(client.Connect(Service.Port, Key), "OK");
    ASSERT_NE(client.WaitEvent("SHUTDOWN reason=autonomy left=30", 25000), "") << Service.Output();
    Service.Send("shutdown");
    const std::string off = Service.WaitLine("switch off in ", 5000);
    ASSERT_NE(off, "") << Service.Output();
    const int countdown = atoi(off.substr(off.find("switch off in ") + 14).c_str());
    EXPECT_GT(countdown, 15);
    EXPECT_NE(Service.WaitLine("power on in " + std::to_string(countdown + 30) + " s: ok", 5000),
              "");
    ASSERT_NE(Service.WaitLine("mains back", 20000), "");
    EXPECT_EQ(Service.WaitLine("CANCEL", 0), "") << "the UPS has its countdown: nothing to cancel";
    size_t at = 0;
    ASSERT_NE(Service.WaitLine("the UPS output is off", 40000, &at), "") << Service.Output();
    const int64_t offAt = Service.LineTime(at);
    ASSERT_NE(Service.WaitLine("the UPS output is on again", 50000, &at), "") << Service.Output();
    printf("mains back during the countdown: output off -> on again %lld ms\n",
           (long long)(Service.LineTime(at) - offAt));
}

TEST_F(ServiceTest, QuitEndsATimedConsoleAtOnce) {
    ASSERT_TRUE(Lib.SetUps(Dir.c_str(), &Rec, 1));
    ASSERT_EQ(Service.Start(Dir, "[UPS]\nFAMILY = 1\n", " --seconds 300"), "");
    const int64_t quit = NowMs();
    EXPECT_EQ(Service.Stop(), 0);
    EXPECT_LT(NowMs() - quit, 15000) << "the timer does not hold the process";
}

namespace {

// Runs upssrv.exe with arguments and input on its standard input; its exit
// code, and what it printed in *output.
int RunUpssrv(const std::string& args, const std::string& input = "",
              std::string* output = nullptr) {
    return RunProgram("upssrv.exe", args, input, output);
}

DWORD WaitState(SC_HANDLE s, DWORD wanted) {
    SERVICE_STATUS st{};
    for (int i = 0; i < 200; ++i) {
        if (!QueryServiceStatus(s, &st) || st.dwCurrentState == wanted) break;
        Sleep(100);
    }
    return st.dwCurrentState;
}

} // namespace

TEST_F(ServiceTest, RunsAsAWindowsService) {
    ASSERT_TRUE(Lib.SetUps(Dir.c_str(), &Rec, 1));
    const std::string dir = "\"" + Dir.substr(0, Dir.size() - 1) + "\"";
    // The key only from standard input, and never a short one.
    EXPECT_EQ(RunUpssrv("--set-option " + dir + " SHAREDKEY \"" + std::string(Key) + "\""), 2);
    EXPECT_EQ(RunUpssrv("--set-option " + dir + " SHAREDKEY", "short key\n"), 3);
    std::string made;
    ASSERT_EQ(RunUpssrv("--new-key", "", &made), 0);
    while (!made.empty() && (made.back() == '\n' || made.back() == '\r'))
        made.pop_back();
    EXPECT_EQ(made.size(), 34u) << made;
    ASSERT_EQ(RunUpssrv("--set-option " + dir + " SHAREDKEY", std::string(Key) + "\r\n"), 0);
    // The NUT users' passwords likewise.
    EXPECT_EQ(RunUpssrv("--set-option " + dir + " NUTUSERS nas:monitor:pw"), 2);
    EXPECT_EQ(RunUpssrv("--set-option " + dir + " NUTUSERS", "nas:monitor:some password\n"), 0);
    // A free loopback port of its own (the default port may be in use).
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof a;
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
    closesocket(probe);
    ASSERT_EQ(RunUpssrv("--set-option " + dir + " LISTENPORT " + std::to_string(ntohs(a.sin_port))),
              0);
    ASSERT_EQ(RunUpssrv("--set-option " + dir + " LISTENADDR 127.0.0.1"), 0);
    ASSERT_EQ(RunUpssrv("--install " + dir), 0);
    SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    ASSERT_NE(scm, nullptr);
    SC_HANDLE s =
        OpenServiceA(scm, "CvxUpsSrv", SERVICE_START | SERVICE_STOP | SERVICE_QUERY_STATUS);
    EXPECT_NE(s, nullptr);
    if (s) {
        EXPECT_TRUE(StartServiceA(s, 0, nullptr));
        EXPECT_EQ(WaitState(s, SERVICE_RUNNING), DWORD(SERVICE_RUNNING));
        std::string answer, error;
        EXPECT_TRUE(upssrv::AskPipe(upssrv::PipeNameFor(Dir), "STATUS", answer, error,
                                    upssrv::PipeServer::SystemOrSelf))
            << error;
        EXPECT_EQ(answer.find("STATE "), 0u) << answer;
        // It asks to hear of this computer going down. (Wine, like Windows,
        // refuses those controls from a program; the console plays the same
        // path in FlickerWithAutonomyZeroShutsNothingDownNorDoesThisComputerGoingDown.)
        SERVICE_STATUS st{};
        EXPECT_TRUE(QueryServiceStatus(s, &st));
        EXPECT_TRUE(st.dwControlsAccepted & SERVICE_ACCEPT_PRESHUTDOWN);
        EXPECT_TRUE(st.dwControlsAccepted & SERVICE_ACCEPT_SHUTDOWN);
        EXPECT_TRUE(ControlService(s, SERVICE_CONTROL_STOP, &st));
        EXPECT_EQ(WaitState(s, SERVICE_STOPPED), DWORD(SERVICE_STOPPED));
        CloseServiceHandle(s);
    }
    CloseServiceHandle(scm);
    EXPECT_EQ(RunUpssrv("--uninstall"), 0);
    EXPECT_EQ(RunUpssrv("--uninstall"), 4) << "gone";
    std::string codes;
    for (int c : Codes())
        codes += std::to_string(c) + " ";
    EXPECT_TRUE(Contains(Codes(), {12, 13})) << codes;
}
