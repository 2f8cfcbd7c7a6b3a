// Monitor: the monitoring service's loop
//
// upssrv.exe watches one UPS (its UPS directory) and keeps the computers it
// powers safe. The loop reads the UPS through qvlups01.dll every 100 ms,
// feeds the readings to the Policy (Policy.h: the rules and the phases) and
// carries out what it decides: events to the shutdown clients (TcpServer,
// protocol in netproto/ and docs/service.md), entries in the event log,
// UPS commands, the local computer's shutdown. Beside that it averages the
// readings into the history logs, answers the local control pipe
// (ControlPipe, Control.h), and reloads the settings and the schedule lists
// within a second or two of the configurator saving them.
//
// Threads: the loop (the caller of Run), the network thread, the NUT
// listener's thread, the pipe thread with one short thread per pipe request. Only the loop touches
// the UPS library, the policy and the log files.
//
// Settings come from cvxcfg.dll (CfgLibrary): the record of upssrv.cfg
// (defaults when it cannot be read), the options LISTENPORT, LISTENADDR,
// SHAREDKEY, PORTLIB and FULLDISCHARGE, and the lists poweroff.qvl and
// poweron.qvl. An outage in progress is kept in outage.dat (written whole
// or not at all) so that a restart of the service continues it. The
// listening address and port apply at start; everything else at a reload.
//
// The NUT listener (service/nut, options NUTPORT, NUTADDR and NUTUSERS; off
// by default) gets a snapshot of each pass through its gate and hands back
// the commands and FSDs its clients sent; the loop never waits for it.
//
// The status page (service/web, options HTTPADDR and HTTPPORT) gets a
// snapshot of each pass; the events of the event log also go to the Windows
// Event Log as EventReporter picks them.
//
// The loop never waits for anything a remote party controls. The network
// and page threads never read a socket while holding a lock the loop takes
// (TcpServer.h), and accept and read in bounded batches. Refused
// connections are only counted there; the loop takes the few summaries due
// each pass (at most one per address a minute, a handful a minute in all:
// RefusalTally.h) and writes them as "client refused" records with their
// count, which may fill at most an eighth of the event log (LogShare), so
// no flood delays a shutdown or pushes the power events out of the log.
#pragma once

#include "service/CfgLibrary.h"
#include "service/ControlPipe.h"
#include "service/LogRecords.h"
#include "service/Policy.h"
#include "service/TcpServer.h"
#include "service/nut/NutGate.h"
#include "service/nut/NutServer.h"
#include "service/nut/NutUsers.h"
#include "service/web/ServiceWeb.h"
#include "support/log/LogClass.h"
#include "upslib/client/UpsApi.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace upssrv {

/// The outage record in the UPS directory.
constexpr char OutageFileName[] = "outage.dat";

struct MonitorOptions {
    std::string UpsDir;           ///< the UPS directory (ends in a backslash)
    bool Console = false;         ///< print the log lines; never shut this computer down
    int PortOverride = -1;        ///< -1: LISTENPORT; 0: any free port
    std::string AddrOverride;     ///< empty: LISTENADDR
    int HttpPortOverride = -1;    ///< -1: HTTPPORT (0 when PortOverride is 0); 0: any free port
    std::string HttpAddrOverride; ///< empty: HTTPADDR
    int PollMs = 100;
};

class Monitor {
public:
    explicit Monitor(const MonitorOptions& options);
    ~Monitor();

    /// Loads the libraries and settings, starts listening and the pipe;
    /// false with error when the service cannot run at all.
    bool Start(std::string& error);
    /// The loop, until RequestStop.
    void Run();
    void RequestStop() { StopFlag = true; }
    /// This computer is going down: a shutdown sequence in progress hands
    /// its time left to the UPS before the loop ends; nothing else happens.
    void RequestLocalShutdown() { LocalFlag = true; }
    /// Where console lines go (stdout in the console).
    std::function<void(const std::string&)> Print;

private:
    void LoadSettings(bool reload);
    bool SettingsChanged();
    void TryStartUps(int64_t now);
    Reading Read(std::string& model, bool& valid);
    void Execute(const Actions& actions, int64_t now);
    void Log(int code, int value, const std::string& text);
    void PrimeRefusalShare();
    void LogRefusals(bool final = false);
    void UpsCommand(Command c, int result, const char* what);
    void HandleRequests(int64_t now, int32_t local);
    void Publish(const Reading& r, const std::string& model, int64_t now);
    void History(const Reading& r, int32_t local);
    void StoreOutage(bool onBattery, int seconds);
    void ResumeOutage(int64_t now);
    void FlushHistory();
    void LocalShutdown(const Action& a);
    void StartWeb();
    void StartNut();
    void NutPass(const Reading& r, int64_t now, int32_t local);
    void PostWeb(const Reading& r, bool pending, Reason why, int left, int32_t local);
    std::string StatusLine(int64_t now);

    MonitorOptions Opt;
    std::string InstallDir;
    CfgLibrary Cfg;
    UpsApi Ups;
    NBHandle Handle = nullptr;
    bool UpsStarted = false;
    int64_t NextStartMs = 0;
    std::string PortLib;
    int PortNumber = 1;
    std::unique_ptr<Policy> Rules;
    PolicySettings Settings;
    std::string Key;
    TcpServer Net;
    std::shared_ptr<Inbox> Requests;
    std::unique_ptr<ControlPipe> Pipe;
    std::vector<std::shared_ptr<Inbox::Request>> TestWaiters;
    LogClass EventLog;
    LogShare RefusalShare{EventLogMaxRecords, EventLogMaxRecords / 8};
    LogClass HistoryLog[3];
    std::vector<HistoryAverager> Averagers;
    std::string Stamps;
    int64_t NextSettingsCheckMs = 0, NextHistoryMs = 0, NextPublishMs = 0;
    bool LastLink = false, LastBattery = false, Published = false, LastOutputOff = false;
    netproto::NamedValues StateValues;
    bool LocalShutdownStarted = false;
    std::atomic<bool> StopFlag{false}, LocalFlag{false};
    ServiceWeb Web;
    nut::NutGate NutState{MonotonicMs};
    nut::NutServer Nut;
    bool NutOn = false;
    bool NutWaited = false; ///< NUT clients were logged in during this shutdown
    bool HaveState = false; ///< the last GetNBState succeeded
    uint32_t LastMask = 0, LastBits = 0;
    uint16_t LastFaults = 0;
    NBState LastState{};
    int32_t OnBatterySince = -1;
};

} // namespace upssrv
