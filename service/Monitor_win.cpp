// Monitor_win: the monitoring service's loop
#include "service/SettingsFallbacks.h"
#include "service/Monitor.h"

#include "netproto/SharedKey.h"
#include "service/Control.h"
#include "support/config/AtomicFile.h"
#include "service/PortLibName.h"
#include "support/text/DateTime.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace upssrv {

namespace {

// Hour, Day and Month in the same order as Averagers and HistoryLog, so index i of each of the
// three arrays refers to the same period.
const Period Periods[3] = {Period::Hour, Period::Day, Period::Month};

// Builds a change signature from the last-write time and the low 32 bits of the size. A file that
// cannot be queried gives "-;", so a file appearing or vanishing also changes the joined stamp
// that SettingsChanged compares.
std::string FileStamp(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &d)) return "-;";
    return std::to_string(d.ftLastWriteTime.dwHighDateTime) + "." +
           std::to_string(d.ftLastWriteTime.dwLowDateTime) + "." + std::to_string(d.nFileSizeLow) +
           ";";
}

// Formats one decimal for the state values, for example 229.96f gives "230.0"; the float is
// widened to double because snprintf takes its arguments through varargs.
std::string Fixed(float v) {
    char b[32];
    snprintf(b, sizeof b, "%.1f", double(v));
    return b;
}

// Seconds since 1970, UTC: the outage record must not move with the
// local time's daylight-saving changes.
int64_t UtcNow() {
    // FILETIME counts 100 ns ticks since 1601-01-01 UTC. Dividing by 10,000,000 gives seconds, and
    // subtracting 11644473600, the seconds from 1601 to 1970, gives seconds since 1970.
    FILETIME f;
    GetSystemTimeAsFileTime(&f);
    const int64_t t = (int64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime;
    return t / 10000000 - 11644473600LL;
}

} // namespace

Monitor::Monitor(const MonitorOptions& options)
    : Opt(options), Requests(std::make_shared<Inbox>()), Averagers{HistoryAverager(Period::Hour),
                                                                   HistoryAverager(Period::Day),
                                                                   HistoryAverager(Period::Month)} {
    if (!Opt.UpsDir.empty() && Opt.UpsDir.back() != '\\') Opt.UpsDir += '\\';
}

// Stops the NUT listener, the page, the pipe and the network server before the UPS library. The
// end of Run takes the same steps, so after a normal Run they are called a second time here.
Monitor::~Monitor() {
    Nut.Stop();
    Web.Stop();
    if (Pipe) Pipe->Stop();
    Net.Stop();
    if (UpsStarted || Handle) Ups.Stop(&Handle);
}

// The order matters. The event log is named and primed before anything calls Log.
// LoadSettings(false) fills Settings, PortLib, PortNumber and Key before the Policy is built from
// them. ResumeOutage needs Rules to exist. Only a missing UPS directory, a library that will not
// load, or a failed listen stops the start; the pipe, the page and the NUT listener may fail
// without that.
bool Monitor::Start(std::string& error) {
    InstallDir = InstallDirectory();
    DWORD a = GetFileAttributesA(Opt.UpsDir.c_str());
    if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY)) {
        error = "no UPS directory " + Opt.UpsDir;
        return false;
    }
    if (!Cfg.Load(InstallDir, error)) return false;
    if (!Ups.Load(InstallDir + "qvlups01.dll", error)) return false;
    EventLog.SetFileName(Opt.UpsDir + EventLogName);
    EventLog.SetMaxRecords(EventLogMaxRecords);
    // Counts the refusal records already in the log, so the one-eighth share holds across restarts
    // of the service.
    PrimeRefusalShare();
    for (int i = 0; i < 3; ++i) {
        HistoryLog[i].SetFileName(Opt.UpsDir + HistoryLogName(Periods[i]));
        HistoryLog[i].SetMaxRecords(HistoryMaxRecords(Periods[i]));
    }
    // reload is false because Rules does not exist yet. The reload branch would call Rules->Apply
    // and write a settings-reloaded record.
    LoadSettings(false);
    const int64_t now = MonotonicMs();
    Rules.reset(new Policy(Settings, now, NowLocal()));
    ResumeOutage(now);

    std::string addr = Opt.AddrOverride, port;
    // The address comes from the override, else LISTENADDR, else all interfaces.
    if (addr.empty() && !Cfg.GetOption(0, Opt.UpsDir, "LISTENADDR", addr)) addr = "0.0.0.0";
    int portNumber = Opt.PortOverride;
    // A negative override means the port comes from LISTENPORT, with the protocol's default port
    // when the option cannot be read.
    if (portNumber < 0) {
        portNumber = netproto::DefaultPort;
        if (Cfg.GetOption(0, Opt.UpsDir, "LISTENPORT", port)) portNumber = atoi(port.c_str());
    }
    // Net.Port() is printed below rather than portNumber, so a request for any free port shows the
    // port actually taken.
    if (!Net.Start(addr, portNumber, error)) return false;
    Pipe.reset(new ControlPipe(Requests));
    // A pipe name held by another program costs the battery test, never the
    // watch over the UPS: the pipe keeps trying for it.
    std::string pipeError;
    // The result is looked at only through pipeError. The warning is logged after the started
    // record, so in the log it follows it.
    Pipe->Start(PipeNameFor(Opt.UpsDir), pipeError);
    if (Print) {
        Print("listening on " + addr + ":" + std::to_string(Net.Port()));
        Print("control pipe " + PipeNameFor(Opt.UpsDir));
        Print("UPS directory " + Opt.UpsDir + ", port library " + PortLib + " port " +
              std::to_string(PortNumber));
    }
    StartWeb();
    StartNut();
    // Log hands every record to Web.OnLogEvent, so logging only after StartWeb lets the page see
    // the started record.
    Log(LogServiceStarted, 0, "upssrv");
    if (!pipeError.empty()) {
        if (Print) Print("warning: " + pipeError);
        Log(LogClientRefused, 0, pipeError);
    }
    return true;
}

// Address: the override, else HTTPADDR, else loopback only. Port: the override; else 0 when the
// main port override asked for any free port; else HTTPPORT, or 5211 when it cannot be read. The
// page gets the same shared key as the network server.
void Monitor::StartWeb() {
    StatusPageOptions o;
    o.address = Opt.HttpAddrOverride;
    if (o.address.empty() && !Cfg.GetOption(0, Opt.UpsDir, "HTTPADDR", o.address))
        o.address = "127.0.0.1";
    o.port = Opt.HttpPortOverride;
    // A console run that asked for a free port (tests) gets a free one for
    // its page too, unless it named one.
    if (o.port < 0 && Opt.PortOverride == 0) o.port = 0;
    if (o.port < 0) {
        std::string port;
        o.port = Cfg.GetOption(0, Opt.UpsDir, "HTTPPORT", port) ? atoi(port.c_str()) : 5211;
        // A hand-edited value that is no port must not land the page on a
        // random one.
        if (o.port < 1 || o.port > 65535) {
            if (Print) Print("HTTPPORT \"" + port + "\" is no port number; the page uses 5211");
            o.port = 5211;
        }
    }
    o.sharedKey = Key;
    o.upsDir = Opt.UpsDir;
    o.langDir = InstallDir + "lang";
    std::string error;
    // Without its page the service still does its work.
    if (Web.StartPage(o, error)) {
        if (Print) Print("status page " + Web.Url());
    } else if (Print) {
        Print("no status page: " + error);
    }
    // The event source is opened whether or not the page started.
    if (!Web.OpenEventSource() && Print) Print("the Windows Event Log cannot be written");
}

// NUTPORT missing, non-numeric (atoi gives 0) or negative leaves the listener off without a
// message; only a value above 65535 is reported. NUTADDR missing or empty means loopback only.
void Monitor::StartNut() {
    std::string port, addr, users;
    const int n = Cfg.GetOption(0, Opt.UpsDir, "NUTPORT", port) ? atoi(port.c_str()) : 0;
    if (n <= 0) return; // off unless asked for
    if (n > 65535) {
        if (Print) Print("NUTPORT \"" + port + "\" is no port number; no NUT listener");
        return;
    }
    if (!Cfg.GetOption(0, Opt.UpsDir, "NUTADDR", addr) || addr.empty()) addr = "127.0.0.1";
    nut::NutConfig c;
    c.upsName = "ups";
    c.upsDescription = "UPS watched by upssrv";
    c.serverVersion = "upssrv NUT listener 1.0";
    c.manufacturer = "Quorvel";
    // NUTUSERS: "name:role:password,..." kept in the secrets file.
    if (!Cfg.GetOption(0, Opt.UpsDir, "NUTUSERS", users)) {
        users.clear();
        if (Print) Print("NUTUSERS cannot be read: the NUT listener has no users");
    }
    // Bad entries are skipped one by one. Only the text before the first colon is printed:
    // "bob:owner:pw" shows "bob", and an entry with no colon is printed whole.
    for (const std::string& entry : nut::SplitUsers(users)) {
        nut::NutUser u;
        if (!nut::ParseUser(entry, u)) {
            // The name only: the rest may hold the password.
            if (Print)
                Print("NUTUSERS: entry \"" + entry.substr(0, entry.find(':')) +
                      "\" ignored (name:admin|monitor:password)");
            continue;
        }
        c.users.push_back(u);
    }
    std::string error;
    // On failure NutOn stays false, so NutPass does nothing for the rest of the run.
    if (!Nut.Start(addr, n, c, NutState, error)) {
        if (Print) Print("no NUT listener: " + error);
        Log(LogClientRefused, 0, "NUT listener: " + error);
        return;
    }
    NutOn = true;
    if (Print)
        Print("NUT listener on " + addr + ":" + std::to_string(Nut.Port()) + ", " +
              std::to_string(c.users.size()) + " users");
}

// Runs once per pass on the loop thread. It drains the FSDs and commands that the listener thread
// queued, logs its notes, publishes a snapshot, then runs the host sync. FSD asks the policy for a
// shutdown with Reason::Command. Battery test asks the policy. Every other command switches the
// UPS output off.
void Monitor::NutPass(const Reading& r, int64_t now, int32_t local) {
    if (!NutOn) return;
    for (const nut::NutGate::Request& q : NutState.TakeRequests()) {
        if (q.fsd) {
            Log(LogShutdownStarted, int(Reason::Command), "FSD from NUT user " + q.user);
            Execute(Rules->RequestShutdown(Reason::Command, now, local), now);
            continue;
        }
        if (q.command == nut::NutCommand::BatteryTest) {
            // TestResult actions are printed and kept out of Execute. Executing one would answer
            // every pipe client waiting in TestWaiters with this NUT refusal and then clear the
            // list.
            Actions acts = Rules->RequestBatteryTest(now);
            for (const Action& a : acts)
                if (a.Kind == ActionKind::TestResult && Print)
                    Print("NUT battery test from " + q.user + " refused: " + a.Text);
            Actions rest;
            for (const Action& a : acts)
                if (a.Kind != ActionKind::TestResult) rest.push_back(a);
            Execute(rest, now);
            continue;
        }
        // The switch-offs an administrator asked for, as the UPS takes them.
        const int seconds = std::min<int>(
            q.command == nut::NutCommand::LoadOffDelay ? q.seconds : 20, Policy::MaxUpsCountdown);
        // With no UPS driver started the result is 0, which UpsCommand logs as failed.
        const int res = UpsStarted ? Ups.ShutdownNoBreak(Handle, seconds, 0) : 0;
        UpsCommand(
            Command::Shutdown, res,
            ("switch off in " + std::to_string(seconds) + " s (NUT user " + q.user + ")").c_str());
        // The power-on is programmed only when the switch-off returned 1. It is set PowerOnAfter
        // seconds after the switch-off, so the output comes back after it has gone down.
        if (q.command == nut::NutCommand::ShutdownReturn && res == 1) {
            const int on = seconds + Policy::PowerOnAfter;
            UpsCommand(Command::PowerOn, UpsStarted ? Ups.ProgPowerOn(Handle, on, 0) : 0,
                       ("power on in " + std::to_string(on) + " s").c_str());
        }
    }
    for (const std::string& note : NutState.TakeNotes())
        Log(LogClientRefused, 0, note);
    nut::NutSnapshot s;
    s.haveUps = UpsStarted && HaveState;
    s.link = s.haveUps && r.Link;
    // Taken from the policy even when there is no UPS data, unlike the page snapshot.
    s.onBattery = Rules->OnBattery();
    // FSD in the same pass as SHUTDOWN to the shutdown clients, until the
    // UPS is back.
    const Policy::Phase ph = Rules->CurrentPhase();
    s.forcedShutdown = ph == Policy::Phase::ShuttingDown || ph == Policy::Phase::UpsOff;
    // Never reported below Policy::MinLowBatteryLevel; for example a configured 0 is reported as
    // that minimum.
    s.lowBatteryLevel = std::max<int>(int(Settings.LowBatteryLevel), Policy::MinLowBatteryLevel);
    if (s.haveUps) {
        s.state = LastState;
        s.statusBits = LastBits;
        s.faultBits = LastFaults;
    }
    NutState.Publish(s);
    // The host sync: once the NUT clients that were logged in during the
    // shutdown have logged out and no shutdown client is left, the UPS need
    // not wait for the rest of the time allowed. Not when this computer's
    // own shutdown runs under the service: Windows stopping the service
    // hands the time left to the UPS then.
    if (ph != Policy::Phase::ShuttingDown) {
        NutWaited = false;
        return;
    }
    if (NutState.LoginCount() > 0) {
        NutWaited = true;
    } else if (NutWaited && Opt.Console && Net.Clients() == 0) {
        NutWaited = false;
        if (Print) Print("the NUT clients logged out: the UPS need not wait longer");
        Rules->HostsGone(now);
    }
}

// OnBatterySince records the local time of the first pass on battery and goes back to -1 when off
// battery. Without UPS data, on battery is reported false, and the model and the three timers are
// -1. The schedule is recomputed from Settings on every pass.
void Monitor::PostWeb(const Reading& r, bool pending, Reason why, int left, int32_t local) {
    StatusSnapshot s;
    s.time = local;
    s.haveUps = UpsStarted && HaveState;
    s.link = s.haveUps && r.Link;
    s.onBattery = s.haveUps && Rules->OnBattery();
    if (!s.onBattery)
        OnBatterySince = -1;
    else if (OnBatterySince < 0)
        OnBatterySince = local;
    s.onBatterySince = OnBatterySince;
    s.shutdownReason = pending ? int(why) : 0;
    s.shutdownLeft = pending ? left : -1;
    if (s.haveUps) {
        s.modelMask = LastMask;
        s.state = LastState;
        s.statusBits = LastBits;
        s.faultBits = LastFaults;
    } else {
        s.state.model = s.state.subModel = -1;
        s.state.shutdownCountdown = s.state.powerOnTimer = s.state.powerOffTimer = -1;
    }
    Web.Post(s);
    Web.PostSchedule(
        NextSchedule(Settings.PowerOff, Settings.PowerOn, Settings.NextDischarge, local));
    Web.Tick(local);
}

// Falls back to the defaults when the record cannot be read. FULLDISCHARGE: missing enables the
// discharge; "0" disables it. PORTLIB missing or empty picks the library by PortKind. portChanged
// compares against the previous values before they are overwritten. The stamps are taken after
// reading, so the next SettingsChanged compares against the files as they were read.
void Monitor::LoadSettings(bool reload) {
    TUpsSrvConfig rec;
    if (!Cfg.GetUpsSrv(Opt.UpsDir, rec)) Cfg.Defaults(rec);
    if (Print)
        for (const std::string& line : SettingsFallbackLines(Opt.UpsDir))
            Print(line);
    PolicySettings s;
    s.AutonomyMs = rec.Autonomy;
    s.LowBatteryTimeMs = rec.LowBatteryTime;
    s.LowBatteryLevel = rec.LowBatteryLevel;
    s.ShutdownUps = rec.ShutdownUps != 0;
    s.StandBy = rec.StandBy != 0;
    s.ShutdownTime = rec.ShutdownTime;
    s.NextDischarge = rec.NextDischarge;
    s.DischargeInterval = rec.DischargeInterval;
    std::string discharge;
    s.DischargeEnabled =
        !Cfg.GetOption(0, Opt.UpsDir, "FULLDISCHARGE", discharge) || atoi(discharge.c_str()) != 0;
    s.PowerOff = Cfg.ReadList(Opt.UpsDir + "poweroff.qvl");
    s.PowerOn = Cfg.ReadList(Opt.UpsDir + "poweron.qvl");
    Settings = s;
    std::string lib;
    if (!Cfg.GetOption(0, Opt.UpsDir, "PORTLIB", lib) || lib.empty())
        lib = rec.PortKind == 0 ? "serialport.dll" : "simport.dll";
    const bool portChanged = lib != PortLib || rec.PortNumber != PortNumber;
    PortLib = lib;
    PortNumber = rec.PortNumber;
    std::string key;
    if (!Cfg.GetOption(0, Opt.UpsDir, "SHAREDKEY", key)) key.clear();
    if (key.empty() && Print) Print("warning: no shared key set: every client is refused");
    std::string weak;
    if (!key.empty() && !netproto::AcceptableKey(key, weak) && Print)
        Print("warning: " + weak + "; a recorded handshake lets anyone try keys offline");
    Key = key;
    // An empty key is still passed on; the warning above says every client is then refused.
    Net.SetKey(Key);
    Stamps = FileStamp(Opt.UpsDir + "upssrv.cfg") + FileStamp(Opt.UpsDir + "poweroff.qvl") +
             FileStamp(Opt.UpsDir + "poweron.qvl");
    if (!reload) return;
    Rules->Apply(Settings);
    // Stopping the driver and zeroing NextStartMs lets TryStartUps restart it on the new port in
    // the next pass, without the 10 s wait.
    if (portChanged && (UpsStarted || Handle)) {
        Ups.Stop(&Handle);
        UpsStarted = false;
        NextStartMs = 0;
    }
    Log(LogSettingsReloaded, 0, portChanged ? "port changed" : "");
}

// Called once a second from Run. A change to any of the three files' time or size triggers a full
// reload.
bool Monitor::SettingsChanged() {
    return Stamps != FileStamp(Opt.UpsDir + "upssrv.cfg") + FileStamp(Opt.UpsDir + "poweroff.qvl") +
                         FileStamp(Opt.UpsDir + "poweron.qvl");
}

// Retries at most every 10 s. The name check runs before any path is built, and Stop after a
// failed Start releases whatever Handle it left.
void Monitor::TryStartUps(int64_t now) {
    if (UpsStarted || now < NextStartMs) return;
    if (!IsPortLibraryName(PortLib)) {
        // Never a library from outside the install directory in this process.
        NextStartMs = now + 10000;
        if (Print)
            Print("PORTLIB \"" + PortLib +
                  "\" refused: only a library name in the install directory");
        return;
    }
    const std::string path = InstallDir + PortLib;
    if (Ups.Start(path.c_str(), PortNumber, InstallDir.c_str(), &Handle) == 1) {
        UpsStarted = true;
        if (Print)
            Print("UPS driver started on " + PortLib + " port " + std::to_string(PortNumber));
        return;
    }
    Ups.Stop(&Handle);
    NextStartMs = now + 10000;
    if (Print) Print("cannot start the UPS driver on " + path + "; trying again in 10 s");
}

// valid stays false until a state read succeeds. The Last* values keep the previous successful
// read; page and NUT snapshots use them only while HaveState is set.
Reading Monitor::Read(std::string& model, bool& valid) {
    Reading r;
    valid = false;
    if (!UpsStarted) return r;
    uint32_t mask = 0, bits = 0;
    uint16_t faults = 0;
    NBState st;
    memset(&st, 0, sizeof st);
    HaveState = Ups.GetNBState(Handle, &mask, &st, &bits, &faults) == 1;
    if (!HaveState) return r;
    LastMask = mask;
    LastState = st;
    LastBits = bits;
    LastFaults = faults;
    r.Link = (bits & StatusBit::linkUp) != 0;
    r.OnBattery = (bits & StatusBit::inputAbsent) != 0;
    r.UpsOnBattery = (bits & StatusBit::stateBit3) != 0;
    // Battery low, or exhausted.
    r.BatteryLow = (bits & (StatusBit::eventBit2 | StatusBit::eventBit6)) != 0;
    r.OutputOff = (bits & (StatusBit::outputOff | StatusBit::standby)) != 0;
    r.TestRunning = (bits & StatusBit::stateBit7) != 0;
    r.Charge = st.batteryCharge;
    r.InputVoltage = st.inputVoltage;
    r.OutputVoltage = st.outputVoltage;
    r.Temperature = st.temperature;
    // Percent of the rated power, for example 450 of 1500 gives 30.0. A rating of 0 gives 0 rather
    // than a division by zero.
    r.Load = st.ratedPower > 0 ? st.outputPower * 100.0f / st.ratedPower : 0.0f;
    // strnlen bounds the copy to the field, so a name that fills the field without a NUL is still
    // read safely; trailing padding spaces are then trimmed.
    model.assign(st.modelName, strnlen(st.modelName, sizeof st.modelName));
    while (!model.empty() && model.back() == ' ')
        model.pop_back();
    // The no-data bit stays set once the driver started; stand-by is what
    // masks the mains state and the measurements.
    valid = r.Link && !(bits & StatusBit::standby);
    r.Valid = valid;
    return r;
}

// Replays every existing record into RefusalShare in log order, then frees the buffer that Load
// filled.
void Monitor::PrimeRefusalShare() {
    const int n = EventLog.Load(sizeof(EventRecord));
    for (int i = 0; i < n; ++i) {
        EventRecord rec{};
        if (EventLog.GetRecord(i, nullptr, &rec, sizeof rec))
            RefusalShare.Written(rec.Code == LogClientRefused);
    }
    EventLog.FreeBuffer();
}

// Counts above INT32_MAX are clamped, because the record's value is 32-bit. Summaries over the
// share are only printed. final is passed on to TakeRefusals from the last call, at stop.
void Monitor::LogRefusals(bool final) {
    for (const RefusalReport& r : Net.TakeRefusals(final)) {
        const std::string text = r.Source + ": " + r.Why;
        if (RefusalShare.RefusalAllowed())
            Log(LogClientRefused, r.Count > INT32_MAX ? INT32_MAX : int(r.Count), text);
        else if (Print)
            Print("client refused " + std::to_string(r.Count) + " times (" + text +
                  "); not logged: refusals already fill their share of the event log");
    }
}

// Stamped with local time. A failed write is only printed; the record still counts toward the
// refusal share and still reaches the page.
void Monitor::Log(int code, int value, const std::string& text) {
    const EventRecord rec = MakeEventRecord(code, value, text);
    const int32_t t = NowLocal();
    if (!EventLog.AddRecord(t, &rec, sizeof rec) && Print) Print("cannot write the event log");
    RefusalShare.Written(code == LogClientRefused);
    Web.OnLogEvent(code, value, text, t);
    if (Print) Print(EventLine(t, rec));
}

// The record's value is the command number; a result of 1 is written as ok, anything else as
// failed.
void Monitor::UpsCommand(Command c, int result, const char* what) {
    Log(LogUpsCommand, int(c), std::string(what) + (result == 1 ? ": ok" : ": failed"));
}

// Tries to enable the shutdown privilege in the process token. Failures there are ignored and the
// shutdown is attempted anyway. It uses a 15 s timeout, closes applications by force, and does not
// restart. The message is copied into a std::string because the API takes a non-const buffer.
void Monitor::LocalShutdown(const Action& a) {
    if (Opt.Console) {
        if (Print)
            Print(std::string("this computer would shut down now (reason ") + ReasonName(a.Why) +
                  "; console mode only says so)");
        return;
    }
    HANDLE token;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        TOKEN_PRIVILEGES tp{};
        tp.PrivilegeCount = 1;
        tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &tp.Privileges[0].Luid))
            AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr);
        CloseHandle(token);
    }
    // A short grace, so that mains coming back at once can still abort it.
    std::string msg = std::string("UPS: shutting down (") + ReasonName(a.Why) + ")";
    InitiateSystemShutdownExA(nullptr, &msg[0], 15, TRUE, FALSE,
                              SHTDN_REASON_MAJOR_POWER | SHTDN_REASON_MINOR_ENVIRONMENT |
                                  SHTDN_REASON_FLAG_PLANNED);
}

// Runs the actions in order. UPS commands count as failed (0) when no driver is started. A failed
// discharge is passed back to the policy, and its answer runs through Execute recursively.
void Monitor::Execute(const Actions& actions, int64_t now) {
    for (const Action& a : actions) {
        switch (a.Kind) {
        case ActionKind::Event: {
            Net.Broadcast(a.Name, a.Values);
            if (Print) {
                std::string line = "-> " + a.Name;
                if (!a.Values.empty()) line += " " + netproto::FormatNamedValues(a.Values);
                Print(line);
            }
            break;
        }
        case ActionKind::Log:
            Log(a.Code, a.Value, a.Text);
            break;
        case ActionKind::UpsShutdown: {
            const int r = UpsStarted ? Ups.ShutdownNoBreak(Handle, a.Seconds, a.Option) : 0;
            UpsCommand(Command::Shutdown, r,
                       ("switch off in " + std::to_string(a.Seconds) + " s" +
                        (a.Option ? " (stand-by)" : ""))
                           .c_str());
            break;
        }
        case ActionKind::UpsPowerOn: {
            const int r = UpsStarted ? Ups.ProgPowerOn(Handle, a.Seconds, a.Option) : 0;
            UpsCommand(Command::PowerOn, r,
                       ("power on in " + std::to_string(a.Seconds) + " s").c_str());
            break;
        }
        case ActionKind::UpsDischarge: {
            const int r = UpsStarted ? Ups.DischargeBattery(Handle) : 0;
            UpsCommand(Command::Discharge, r, "battery test");
            if (r != 1) Execute(Rules->CommandFailed(Command::Discharge, now), now);
            break;
        }
        case ActionKind::LocalShutdown:
            LocalShutdown(a);
            break;
        case ActionKind::LocalAbort:
            if (Opt.Console) {
                if (Print) Print("this computer's shutdown would be aborted now");
            } else {
                AbortSystemShutdownA(nullptr);
            }
            break;
        // Rewrites the whole record with the new date. The stamps are refreshed at once, so this
        // write does not trigger a reload in the next settings check.
        case ActionKind::StoreNextDischarge: {
            TUpsSrvConfig rec;
            if (!Cfg.GetUpsSrv(Opt.UpsDir, rec)) Cfg.Defaults(rec);
            rec.NextDischarge = a.Time;
            const bool ok = Cfg.SetUpsSrv(Opt.UpsDir, rec);
            Stamps = FileStamp(Opt.UpsDir + "upssrv.cfg") + FileStamp(Opt.UpsDir + "poweroff.qvl") +
                     FileStamp(Opt.UpsDir + "poweron.qvl");
            if (Print)
                Print(std::string(ok ? "next full discharge stored: "
                                     : "cannot store the next full discharge: ") +
                      (a.Time > 0 ? DateTimeToStr(a.Time) : std::string("none")));
            break;
        }
        case ActionKind::StoreOutage:
            StoreOutage(a.Value != 0, a.Seconds);
            break;
        // Every pipe request waiting on a test gets the same line, with the text percent-encoded,
        // and the list is emptied.
        case ActionKind::TestResult: {
            const std::string line = std::string("RESULT ") + (a.Value ? "passed" : "failed") +
                                     (a.Text.empty() ? "" : " " + netproto::PercentEncode(a.Text));
            for (auto& w : TestWaiters)
                Requests->Answer(w, line);
            TestWaiters.clear();
            break;
        }
        }
    }
}

// Before the first Publish the state holds only link "0". A pending shutdown appends its reason
// and the seconds left.
std::string Monitor::StatusLine(int64_t now) {
    std::string line = netproto::FormatState(
        StateValues.empty() ? netproto::NamedValues{{"link", "0"}} : StateValues);
    Reason why;
    int left;
    if (Rules->PendingShutdown(now, why, left))
        line += std::string(" shutdown=") + ReasonName(why) + " left=" + std::to_string(left);
    return line;
}

// Drains every queued request in one pass. TEST counts as refused when the policy returns a
// TestResult at once. Otherwise the request waits in TestWaiters until a later TestResult action
// answers it. A refused test still runs the other actions before answering with the reason.
void Monitor::HandleRequests(int64_t now, int32_t local) {
    while (auto r = Requests->Next()) {
        if (r->Line == "STATUS") {
            Requests->Answer(r, StatusLine(now));
        } else if (r->Line == "TEST") {
            Actions acts = Rules->RequestBatteryTest(now);
            bool refused = false;
            for (const Action& a : acts)
                refused = refused || a.Kind == ActionKind::TestResult;
            if (!refused) TestWaiters.push_back(r);
            if (refused) {
                std::string why;
                for (const Action& a : acts)
                    if (a.Kind == ActionKind::TestResult) why = a.Text;
                Actions rest;
                for (const Action& a : acts)
                    if (a.Kind != ActionKind::TestResult) rest.push_back(a);
                Execute(rest, now);
                Requests->Answer(r, "RESULT failed " + netproto::PercentEncode(why));
            } else {
                Execute(acts, now);
            }
        } else if (r->Line == "RELOAD") {
            LoadSettings(true);
            Requests->Answer(r, "OK");
        } else if (r->Line == "SHUTDOWN") {
            Execute(Rules->RequestShutdown(Reason::Command, now, local), now);
            Requests->Answer(r, "OK");
        } else {
            Requests->Answer(r, "ERR unknown");
        }
    }
}

// Sends the state to the clients when the link or the policy's battery state changes, and
// otherwise at most once a second. changed tells the server which of the two it is.
void Monitor::Publish(const Reading& r, const std::string& model, int64_t now) {
    // On battery as the policy takes it: a UPS that went silent on battery
    // is still on battery, never "mains present".
    const bool battery = Rules->OnBattery();
    const bool changed = !Published || r.Link != LastLink || battery != LastBattery;
    if (!changed && now < NextPublishMs) return;
    Published = true;
    LastLink = r.Link;
    LastBattery = battery;
    NextPublishMs = now + 1000;
    StateValues = {{"link", r.Link ? "1" : "0"},   {"onbattery", battery ? "1" : "0"},
                   {"charge", Fixed(r.Charge)},    {"load", Fixed(r.Load)},
                   {"vin", Fixed(r.InputVoltage)}, {"vout", Fixed(r.OutputVoltage)},
                   {"temp", Fixed(r.Temperature)}, {"model", model}};
    Net.SetState(StateValues, changed);
}

// The outage record: "onbattery <since>" while on battery, "mains <since>"
// after, UTC seconds; written whole or not at all.
void Monitor::StoreOutage(bool onBattery, int seconds) {
    // Backdates the start by the seconds already on battery. For example, 90 s at UTC 1000090
    // stores "onbattery 1000000".
    const int64_t t = UtcNow() - (onBattery ? seconds : 0);
    const std::string text = std::string(onBattery ? "onbattery " : "mains ") + std::to_string(t);
    if (!WriteFileAtomic(Opt.UpsDir + OutageFileName, text + "\n") && Print)
        Print("cannot store the outage record");
}

// Times are in ms. For example, since 1000000 with UTC now 1000090 gives ago = 90000. "onbattery"
// resumes an outage and "mains" a return to mains; an unknown kind or an unreadable file leaves
// the policy as built.
void Monitor::ResumeOutage(int64_t now) {
    std::string text;
    if (ReadWholeFile(Opt.UpsDir + OutageFileName, text) != FileReadStatus::Ok) return;
    char kind[16] = {};
    long long since = 0;
    if (sscanf(text.c_str(), "%15s %lld", kind, &since) != 2) return;
    // A clock set back makes the time negative: taken as just now.
    const int64_t ago = std::max<int64_t>(0, UtcNow() - since) * 1000;
    if (strcmp(kind, "onbattery") == 0) {
        Rules->Resume(ago, -1, now);
        if (Print) Print("on battery before the start, for " + std::to_string(ago / 1000) + " s");
    } else if (strcmp(kind, "mains") == 0) {
        Rules->Resume(-1, ago, now);
    }
}

// Each averager returns a record only when a reading falls in a later period. That record is
// written stamped with the finished period's start.
void Monitor::History(const Reading& r, int32_t local) {
    for (int i = 0; i < 3; ++i) {
        int32_t stamp;
        HistoryRecord rec;
        if (Averagers[i].Add(local, r.InputVoltage, r.OutputVoltage, r.Load, r.Charge,
                             r.Temperature, stamp, rec))
            HistoryLog[i].AddRecord(stamp, &rec, sizeof rec);
    }
}

// Writes the partial averages of the periods still open, so readings taken since the last period
// change are not lost at stop.
void Monitor::FlushHistory() {
    for (int i = 0; i < 3; ++i) {
        int32_t stamp;
        HistoryRecord rec;
        if (Averagers[i].Flush(stamp, rec)) HistoryLog[i].AddRecord(stamp, &rec, sizeof rec);
    }
}

// Each pass reads the UPS before Tick, so the policy sees this pass's reading. Requests, refusals
// and snapshots follow the policy's actions. The deadline given to the network server is monotonic
// ms: now + left*1000, or -1 when nothing is pending or left is negative. History and the settings
// check each run at most once a second.
void Monitor::Run() {
    while (!StopFlag) {
        const int64_t now = MonotonicMs();
        const int32_t local = NowLocal();
        TryStartUps(now);
        std::string model;
        bool valid = false;
        const Reading r = Read(model, valid);
        // Reported only after the first Publish and with the link up; LastOutputOff keeps its old
        // value while the link is down.
        if (r.Link && Published && r.OutputOff != LastOutputOff && Print)
            Print(r.OutputOff ? "the UPS output is off" : "the UPS output is on again");
        if (r.Link) LastOutputOff = r.OutputOff;
        Execute(Rules->Tick(r, now, local), now);
        // Runs once. In service mode the loop ends right after the shutdown actions run; the
        // console keeps watching.
        if (LocalFlag && !LocalShutdownStarted) {
            LocalShutdownStarted = true;
            Execute(Rules->RequestShutdown(Reason::Local, now, local), now);
            // The console plays this computer's shutdown and watches on, to
            // show what the UPS does next.
            if (!Opt.Console)
                StopFlag = true;
            else if (Print)
                Print("this computer would go down now; the console watches on");
        }
        HandleRequests(now, local);
        LogRefusals();
        for (const std::string& why : Net.TakeDrops())
            if (Print) Print("client dropped: " + why);
        Publish(r, model, now);
        NutPass(r, now, local);
        Reason why;
        int left;
        const bool pending = Rules->PendingShutdown(now, why, left);
        Net.SetPendingShutdown(pending, ReasonName(why),
                               pending && left >= 0 ? now + left * 1000LL : -1);
        PostWeb(r, pending, why, left, local);
        if (now >= NextHistoryMs) {
            NextHistoryMs = now + 1000;
            if (valid) History(r, local);
        }
        if (now >= NextSettingsCheckMs) {
            NextSettingsCheckMs = now + 1000;
            if (SettingsChanged()) LoadSettings(true);
        }
        // Skips the sleep when a stop was requested during the pass, so shutdown is not delayed by
        // a poll interval.
        if (!StopFlag) Sleep(DWORD(Opt.PollMs));
    }
    // Writes the partial averages, the last refusal summaries and the stopped record while the
    // logs are still in use, then stops the threads and the UPS library.
    FlushHistory();
    LogRefusals(true);
    Log(LogServiceStopped, 0, LocalShutdownStarted ? "computer shutdown" : "");
    Nut.Stop();
    Web.Stop();
    Requests->Close();
    if (Pipe) Pipe->Stop();
    Net.Stop();
    if (UpsStarted || Handle) Ups.Stop(&Handle);
    UpsStarted = false;
}

} // namespace upssrv
