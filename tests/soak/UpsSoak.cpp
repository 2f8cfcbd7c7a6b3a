// upssoak: a fault soak of the UPS library. One driver of qvlups01.dll runs
// against the simulated UPS of simport.dll while phases of random faults hit
// it: garbled, dropped and truncated replies, silences of seconds, refused
// writes, failing open, configure, write, purge and flush calls, mains and
// load changes, and Stop/Start cycles (some onto another family). A second
// thread sends commands all the while. After every phase the faults end and
// the state must come back right (link up, the family, the nominal voltages)
// within a few seconds; every command must return and every Stop must be
// prompt. Prints the counts; the exit code is 0 only when nothing failed.
//
//   upssoak [--seconds N] [--seed S] [--models DIR]
#include "ports/sim/SimPort.h"
#include "tests/common/ProgramDir.h"
#include "tests/common/SharedLibrary.h"
#include "upslib/api/qvlups01.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Limits of the checks.
const int kRecoveryMs = 6000; // the state is right again after a phase
const int kStopMs = 1500;     // a Stop returns
const int kCommandMs = 30000; // a command returns (a reset cancels it at the latest)
const int kFollowMs = 3000;   // a change of the UPS shows once the state is right

const int kFamilies[] = {1, 2, 3, 4, 5, 7, 8, 9, 15};
const int kPort = 9;

double MsSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The model files: --models, else the repository's (CVX_SOURCE_DIR as CTest
// sets it, else three levels above the program in the build tree).
std::string ModelDir(const std::string& given) {
    if (!given.empty()) return given;
    if (const char* src = std::getenv("CVX_SOURCE_DIR")) {
        std::string p = std::string("Z:") + src + "/data/models";
        std::replace(p.begin(), p.end(), '/', '\\');
        return p;
    }
    return test_support::ProgramDir() + "..\\..\\..\\data\\models";
}

struct Api {
    StartProc start;
    StopProc stop;
    GetNBStateProc getState;
    SetVarProc setVar;
    ProgPowerOffProc powerOff;
    ProgPowerOnProc powerOn;
    DischargeBatteryProc discharge;
    ChangeAutonomyProc autonomy;
    ProgPowerLookTimerProc lookTimer;
    SimPortControlProc control;
    SimPortMessageProc message;
};

// What the simulated UPS of a family and sub-model reports as nominal.
float MainsNominal(int family, int subModel) {
    return family == 7 || (subModel & 1) ? 220.0f : 110.0f;
}
float BatteryNominal(int family, int subModel) {
    return (family == 2 || family == 7) && subModel >= 2 ? 48.0f : 24.0f;
}

struct Stats {
    std::map<std::string, int> faults;
    std::map<std::string, int> commands;
    int phases = 0, recoveries = 0, followed = 0, stopStarts = 0, familyChanges = 0, failures = 0;
    int commandsFailed = 0; // result 0: refused or cancelled, which is allowed
    double maxStopMs = 0, maxCommandMs = 0;
    std::vector<double> recoveryMs;
};

class Soak {
public:
    Soak(const Api& api, std::string portLib, std::string models, unsigned seed)
        : a_(api), portLib_(std::move(portLib)), models_(std::move(models)), random_(seed) {
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        scenario_ =
            std::string(temp) + "cvx_upssoak_" + std::to_string(GetCurrentProcessId()) + ".cfg";
    }

    int Run(double seconds) {
        if (!StartDriver(1, 0)) return 1;
        if (!Recover("start")) return 1;
        std::thread commands([this] { CommandLoop(); });
        const auto end =
            Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
        while (Clock::now() < end)
            Phase();
        stopCommands_ = true;
        // A command still waiting past its limit never returns: report it
        // rather than wait for ever.
        const auto joinBy = Clock::now() + std::chrono::milliseconds(kCommandMs);
        while (commandBusy_ && Clock::now() < joinBy)
            Sleep(10);
        if (commandBusy_) {
            Fail("a command did not return within %d ms", kCommandMs);
            Report();
            std::fflush(stdout);
            TerminateProcess(GetCurrentProcess(), 3);
        }
        commands.join();
        {
            std::lock_guard<std::mutex> lock(handleLock_);
            StopDriver();
        }
        DeleteFileA(scenario_.c_str());
        Report();
        return stats_.failures ? 2 : 0;
    }

private:
    int Rand(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    void Fail(const char* format, ...) {
        va_list args;
        va_start(args, format);
        std::printf("FAIL: ");
        std::vprintf(format, args);
        std::printf("\n");
        std::fflush(stdout);
        va_end(args);
        stats_.failures++;
    }

    bool Control(const std::string& action) {
        if (a_.control(kPort, action.c_str())) return true;
        char why[256] = "";
        a_.message(kPort, why, sizeof why);
        Fail("simport refused \"%s\": %s", action.c_str(), why);
        return false;
    }

    // Writes the scenario of the family, lets the next open build its UPS
    // afresh, and starts a driver on it. The handle lock is held or no
    // other thread runs.
    bool StartDriver(int family, int subModel) {
        FILE* f = std::fopen(scenario_.c_str(), "wb");
        if (!f) {
            Fail("cannot write %s", scenario_.c_str());
            return false;
        }
        std::fprintf(f, "[UPS]\nFAMILY = %d\nSUBMODEL = %d\nMODELDIR = %s\n[LINE]\nTIMING = 1\n",
                     family, subModel, models_.c_str());
        std::fclose(f);
        SetEnvironmentVariableA("SIMPORT_SCENARIO", scenario_.c_str());
        Control("RESTART");
        family_ = family;
        subModel_ = subModel;
        if (a_.start(portLib_.c_str(), kPort, models_.c_str(), &h_) != 1) {
            Fail("Start failed");
            return false;
        }
        return true;
    }

    void StopDriver() {
        const auto t = Clock::now();
        a_.stop(&h_);
        const double ms = MsSince(t);
        stats_.maxStopMs = std::max(stats_.maxStopMs, ms);
        if (ms > kStopMs) Fail("Stop took %.0f ms", ms);
    }

    // A Stop/Start cycle while whatever faults are on stay on; every third
    // one moves to another family and sub-model.
    void StopStart() {
        std::lock_guard<std::mutex> lock(handleLock_);
        StopDriver();
        stats_.stopStarts++;
        int family = family_, subModel = subModel_;
        if (Rand(0, 2) == 0) {
            family = kFamilies[Rand(0, static_cast<int>(std::size(kFamilies)) - 1)];
            subModel = Rand(0, 3);
            stats_.familyChanges++;
        }
        // RESTART builds the UPS anew: injected failures go with the old one.
        StartDriver(family, subModel);
    }

    struct Snap {
        uint32_t mask = 0, status = 0;
        uint16_t faults = 0;
        NBState s{};
    };

    bool Read(Snap& snap) {
        if (a_.getState(h_, &snap.mask, &snap.s, &snap.status, &snap.faults) != 1) {
            Fail("GetNBState returned 0");
            return false;
        }
        const float values[] = {snap.s.inputVoltage, snap.s.outputVoltage,   snap.s.outputCurrent,
                                snap.s.outputPower,  snap.s.outputFrequency, snap.s.batteryVoltage,
                                snap.s.temperature,  snap.s.batteryCharge};
        for (float v : values) {
            if (!std::isfinite(v)) {
                Fail("a measurement is not finite");
                return false;
            }
        }
        return true;
    }

    bool Right(const Snap& snap) const {
        return (snap.status & StatusBit::linkUp) && snap.s.model == family_ &&
               snap.s.mainsNominalVoltage == MainsNominal(family_, subModel_) &&
               snap.s.batteryNominalVoltage == BatteryNominal(family_, subModel_);
    }

    // Waits until the state is right again; counts the time it took.
    bool Recover(const char* after) {
        const auto t = Clock::now();
        Snap snap;
        for (;;) {
            // GetNBState may run beside a command; only this thread changes
            // the handle.
            if (Read(snap) && Right(snap)) break;
            if (MsSince(t) > kRecoveryMs) {
                Fail("after %s: no recovery within %d ms (status 0x%08lx, family %d of %d, "
                     "mains %.0f V, battery %.0f V)",
                     after, kRecoveryMs, static_cast<unsigned long>(snap.status), snap.s.model,
                     family_, snap.s.mainsNominalVoltage, snap.s.batteryNominalVoltage);
                return false;
            }
            Sleep(10);
        }
        stats_.recoveries++;
        stats_.recoveryMs.push_back(MsSince(t));
        return true;
    }

    // One phase: one to three faults at random moments of a few seconds,
    // then the faults end, mains returns and the state must recover.
    void Phase() {
        stats_.phases++;
        const int count = Rand(1, 3);
        const int lengthMs = Rand(1000, 5000);
        std::vector<int> at;
        for (int i = 0; i < count; ++i)
            at.push_back(Rand(0, lengthMs));
        std::sort(at.begin(), at.end());
        const auto start = Clock::now();
        std::string last;
        for (int moment : at) {
            const double wait = moment - MsSince(start);
            if (wait > 0) Sleep(static_cast<DWORD>(wait));
            last = InjectFault();
        }
        const double rest = lengthMs - MsSince(start);
        if (rest > 0) Sleep(static_cast<DWORD>(rest));
        Control("CLEAR");
        Control("MAINS ON");
        Control("LOAD 40");
        Control("VIN " + std::to_string(static_cast<int>(MainsNominal(family_, subModel_))));
        if (Recover(last.c_str())) Follows();
    }

    // A right state could be an old one: the driver must also still follow
    // the UPS, here a mains failure and its return.
    void Follows() {
        auto wait = [&](bool absent) {
            const auto t = Clock::now();
            Snap snap;
            while (MsSince(t) < kFollowMs) {
                if (Read(snap) && ((snap.status & StatusBit::inputAbsent) != 0) == absent)
                    return true;
                Sleep(5);
            }
            Fail("the state did not follow MAINS %s within %d ms (status 0x%08lx)",
                 absent ? "OFF" : "ON", kFollowMs, static_cast<unsigned long>(snap.status));
            return false;
        };
        Control("MAINS OFF");
        const bool off = wait(true);
        Control("MAINS ON");
        if (off && wait(false)) stats_.followed++;
    }

    std::string InjectFault() {
        static const char* const kinds[] = {"GARBLE", "DROP",  "TRUNCATE", "SILENT", "REFUSE",
                                            "FAIL",   "FAIL",  "MAINS",    "LOAD",   "VIN",
                                            "CYCLE",  "CYCLE", "SILENT",   "GARBLE"};
        const std::string kind = kinds[Rand(0, static_cast<int>(std::size(kinds)) - 1)];
        std::string action;
        if (kind == "GARBLE" || kind == "DROP" || kind == "TRUNCATE") {
            action = kind + " " + std::to_string(Rand(1, 6));
        } else if (kind == "SILENT") {
            action = "SILENT " + std::to_string(Rand(1, 4));
        } else if (kind == "REFUSE") {
            action = "REFUSE " + std::to_string(Rand(1, 3));
        } else if (kind == "FAIL") {
            static const char* const fns[] = {"OPEN", "CONFIG", "WRITE", "FLUSH", "PURGE"};
            action = std::string("FAIL ") + fns[Rand(0, 4)] + " " + std::to_string(Rand(1, 4));
        } else if (kind == "MAINS") {
            action = Rand(0, 1) ? "MAINS OFF" : "MAINS ON";
        } else if (kind == "LOAD") {
            action = "LOAD " + std::to_string(Rand(5, 120));
        } else if (kind == "VIN") {
            const int nominal = static_cast<int>(MainsNominal(family_, subModel_));
            action = "VIN " + std::to_string(Rand(nominal * 6 / 10, nominal * 13 / 10));
        }
        const std::string key = action.empty() ? kind : action.substr(0, action.rfind(' '));
        stats_.faults[kind == "FAIL" ? key : kind]++;
        if (kind == "CYCLE") {
            StopStart();
            return "a Stop/Start cycle";
        }
        Control(action);
        return action;
    }

    // The second thread: a command every so often, one at a time, never
    // across a Stop/Start.
    void CommandLoop() {
        std::mt19937 random(random_());
        auto rand = [&](int low, int high) {
            return std::uniform_int_distribution<int>(low, high)(random);
        };
        while (!stopCommands_) {
            Sleep(static_cast<DWORD>(rand(100, 1500)));
            std::lock_guard<std::mutex> lock(handleLock_);
            if (!h_ || stopCommands_) continue;
            const int which = rand(0, 7);
            static const char* const names[] = {
                "ProgPowerOff",     "ProgPowerOff cancel", "ProgPowerOn", "ProgPowerOn cancel",
                "DischargeBattery", "ChangeAutonomy",      "SetVar",      "ProgPowerLookTimer"};
            commandBusy_ = true;
            const auto t = Clock::now();
            int r = 1;
            switch (which) {
            case 0:
                r = a_.powerOff(h_, rand(3600, 86400));
                break;
            case 1:
                r = a_.powerOff(h_, -1);
                break;
            case 2:
                r = a_.powerOn(h_, rand(3600, 86400), rand(0, 1));
                break;
            case 3:
                r = a_.powerOn(h_, -1, 0);
                break;
            case 4:
                r = a_.discharge(h_);
                break;
            case 5:
                r = a_.autonomy(h_, rand(0, 100));
                break;
            case 6:
                a_.setVar(h_, rand(0, 1), rand(0, 2));
                break;
            default:
                r = a_.lookTimer(h_, rand(0, 100));
                break;
            }
            const double ms = MsSince(t);
            commandBusy_ = false;
            stats_.commands[names[which]]++;
            if (r == 0) stats_.commandsFailed++;
            stats_.maxCommandMs = std::max(stats_.maxCommandMs, ms);
            if (ms > kCommandMs) Fail("%s took %.0f ms", names[which], ms);
        }
    }

    void Report() {
        std::vector<double> r = stats_.recoveryMs;
        std::sort(r.begin(), r.end());
        auto at = [&](double p) {
            return r.empty() ? 0.0 : r[static_cast<size_t>(p * static_cast<double>(r.size() - 1))];
        };
        int faults = 0, commands = 0;
        for (const auto& f : stats_.faults)
            faults += f.second;
        for (const auto& c : stats_.commands)
            commands += c.second;
        std::printf("phases %d, faults %d, Stop/Start cycles %d (%d onto another family), "
                    "commands %d (%d answered 0)\n",
                    stats_.phases, faults, stats_.stopStarts, stats_.familyChanges, commands,
                    stats_.commandsFailed);
        std::printf("faults:");
        for (const auto& f : stats_.faults)
            std::printf(" %s %d,", f.first.c_str(), f.second);
        std::printf("\ncommands:");
        for (const auto& c : stats_.commands)
            std::printf(" %s %d,", c.first.c_str(), c.second);
        std::printf("\nrecoveries %d: median %.0f ms, p90 %.0f, max %.0f (limit %d); "
                    "mains failure and return followed afterwards %d times\n",
                    stats_.recoveries, at(0.5), at(0.9), at(1.0), kRecoveryMs, stats_.followed);
        std::printf("slowest Stop %.0f ms (limit %d), slowest command %.0f ms (limit %d)\n",
                    stats_.maxStopMs, kStopMs, stats_.maxCommandMs, kCommandMs);
        std::printf("%s: %d failure(s)\n", stats_.failures ? "FAILED" : "passed", stats_.failures);
    }

    Api a_;
    std::string portLib_, models_, scenario_;
    std::mt19937 random_;
    NBHandle h_ = nullptr;
    int family_ = 1, subModel_ = 0;
    std::mutex handleLock_; // one call on the handle at a time around Stop/Start
    std::atomic<bool> stopCommands_{false}, commandBusy_{false};
    Stats stats_;
};

} // namespace

int main(int argc, char** argv) {
    double seconds = 600;
    unsigned seed = static_cast<unsigned>(GetTickCount());
    std::string models;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seconds")) seconds = std::atof(argv[i + 1]);
        if (!std::strcmp(argv[i], "--seed")) seed = static_cast<unsigned>(std::atol(argv[i + 1]));
        if (!std::strcmp(argv[i], "--models")) models = argv[i + 1];
    }
    const std::string dir = test_support::ProgramDir();
    test_support::SharedLibrary lib(dir + "qvlups01.dll");
    const std::string portLib = dir + "simport.dll";
    test_support::SharedLibrary sim(portLib);
    Api a{};
    if (!lib.Loaded() || !sim.Loaded() || !lib.Get("Start", a.start) || !lib.Get("Stop", a.stop) ||
        !lib.Get("GetNBState", a.getState) || !lib.Get("SetVar", a.setVar) ||
        !lib.Get("ProgPowerOff", a.powerOff) || !lib.Get("ProgPowerOn", a.powerOn) ||
        !lib.Get("DischargeBattery", a.discharge) || !lib.Get("ChangeAutonomy", a.autonomy) ||
        !lib.Get("ProgPowerLookTimer", a.lookTimer) || !sim.Get("SimPortControl", a.control) ||
        !sim.Get("SimPortMessage", a.message)) {
        std::fprintf(stderr, "upssoak: cannot load qvlups01.dll and simport.dll from %s\n",
                     dir.c_str());
        return 1;
    }
    std::printf("upssoak: %.0f s, seed %u, models %s\n", seconds, seed, ModelDir(models).c_str());
    std::fflush(stdout);
    Soak soak(a, portLib, ModelDir(models), seed);
    return soak.Run(seconds);
}
