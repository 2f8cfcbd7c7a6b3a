// upsctl: a console monitor over qvlups01.dll.
//
// Loads the library by path and resolves its exports by name, starts one
// driver on a port-access library and port, prints the decoded UPS state at
// each change, and sends the commands typed on its input or scheduled with
// --at. Its defaults use the simulated UPS beside it, so it runs without
// hardware.
#include "tools/upsctl/MonitorCommand.h"
#include "upslib/client/StateText.h"
#include "upslib/client/UpsApi.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Printed together with the command help, on standard output for --help and on standard error for
// a bad command line.
const char* const kUsage =
    "usage: upsctl [options]\n"
    "  --lib PATH             the UPS library (default: qvlups01.dll beside upsctl)\n"
    "  --port-lib PATH        the port-access library (default: simport.dll beside upsctl)\n"
    "  --port N               port number handed to the port-access library (default 1)\n"
    "  --models DIR           directory of the model description files (default: install "
    "directory)\n"
    "  --seconds S            stop after S seconds (default: at \"quit\", or at the end of the\n"
    "                         input once the UPS answered)\n"
    "  --at S:COMMAND         send COMMAND S seconds after the start; may be repeated\n"
    "  --interval MS          how often the state is read (default 100)\n"
    "  --connect-timeout S    give up when no UPS answered within S seconds (default 10, 0: "
    "never)\n"
    "exit codes: 0 done, 2 bad command line, 3 UPS library not loaded, 4 port-access library\n"
    "not found or not usable, 5 no UPS answered\n";

enum ExitCode { kOk = 0, kUsageError = 2, kLibraryError = 3, kStartError = 4, kNoUps = 5 };

// Holds the parsed command line. An empty path means the file beside the program.
struct Options {
    std::string lib, portLib, models;
    int port = 1;
    // A negative value means no time limit; the run then ends at quit or at the end of the input.
    double seconds = -1;
    int intervalMs = 100;
    double connectTimeout = 10;
    // Commands from --at, as (seconds after start, command text), in the order given.
    std::vector<std::pair<double, std::string>> timed;
};

// Returns false both on an error and for --help; an empty `error` tells the two apart. A missing
// value, a bad number or an unknown option stops at the first problem.
bool ParseOptions(int argc, char** argv, Options& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = a + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        char* end = nullptr;
        if (a == "--lib") {
            if (!value(o.lib)) return false;
        } else if (a == "--port-lib") {
            if (!value(o.portLib)) return false;
        } else if (a == "--models") {
            if (!value(o.models)) return false;
        } else if (a == "--port" || a == "--interval") {
            if (!value(v)) return false;
            long n = std::strtol(v.c_str(), &end, 10);
            // --port and --interval share the range 0 to 100000; the interval is raised to at
            // least 10 ms below.
            if (*end || v.empty() || n < 0 || n > 100000) {
                error = "bad number for " + a + ": " + v;
                return false;
            }
            (a == "--port" ? o.port : o.intervalMs) = static_cast<int>(n);
        } else if (a == "--seconds" || a == "--connect-timeout") {
            if (!value(v)) return false;
            double d = std::strtod(v.c_str(), &end);
            if (*end || v.empty() || d < 0) {
                error = "bad number for " + a + ": " + v;
                return false;
            }
            (a == "--seconds" ? o.seconds : o.connectTimeout) = d;
        } else if (a == "--at") {
            if (!value(v)) return false;
            double s;
            std::string cmd;
            if (!ParseTimedCommand(v, s, cmd)) {
                error = "bad --at value (SECONDS:COMMAND): " + v;
                return false;
            }
            o.timed.emplace_back(s, cmd);
        } else if (a == "--help" || a == "-h") {
            error.clear();
            return false;
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    // For example, "--interval 0" becomes 10, so the loop never spins without sleeping.
    if (o.intervalMs < 10) o.intervalMs = 10;
    return true;
}

// Counts seconds from the moment it is built, so every printed time and every --at time is
// measured from that construction.
class Clock {
public:
    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

void Print(const Clock& clock, const std::string& line) {
    std::printf("[%6.1f s] %s\n", clock.Seconds(), line.c_str());
    std::fflush(stdout);
}

// Lines typed on the input, handed to the main loop.
class InputLines {
public:
    // The reader thread is detached and can stay blocked in getline after main returns. Each line
    // is queued under the mutex, and `ended_` is set once the input reaches end of file.
    void Start() {
        std::thread([this] {
            std::string line;
            while (std::getline(std::cin, line)) {
                std::lock_guard<std::mutex> lock(mutex_);
                lines_.push_back(line);
            }
            std::lock_guard<std::mutex> lock(mutex_);
            ended_ = true;
        }).detach();
    }
    // Never blocks: it returns false when no line is queued, even while the input is still open.
    bool Next(std::string& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (lines_.empty()) return false;
        line = lines_.front();
        lines_.pop_front();
        return true;
    }
    // True only when the input has ended and every queued line has been taken, so no typed command
    // is lost.
    bool Ended() {
        std::lock_guard<std::mutex> lock(mutex_);
        return ended_ && lines_.empty();
    }

private:
    std::mutex mutex_;
    std::deque<std::string> lines_;
    bool ended_ = false;
};

// Counts only a return of 1 as a reading; on any other result `s` must not be relied on.
bool ReadSnapshot(const UpsApi& api, NBHandle h, UpsSnapshot& s) {
    return api.GetNBState(h, &s.modelMask, &s.state, &s.statusBits, &s.faultBits) == 1;
}

// Runs one command; false for quit.
bool Execute(const UpsApi& api, NBHandle h, const std::string& line, const Clock& clock) {
    MonitorCommand c = ParseMonitorCommand(line);
    // Starts at 1, so a samples command, whose SetVar result is not read, always prints "done".
    int r = 1;
    switch (c.kind) {
    case MonitorCommand::Invalid:
        Print(clock, "? " + c.error + " (type help)");
        return true;
    case MonitorCommand::Quit:
        return false;
    case MonitorCommand::Help:
        std::fputs(kMonitorCommandHelp, stdout);
        std::fflush(stdout);
        return true;
    case MonitorCommand::Status: {
        UpsSnapshot s;
        if (ReadSnapshot(api, h, s))
            for (const std::string& l : DescribeAll(s))
                Print(clock, l);
        return true;
    }
    case MonitorCommand::Shutdown:
        r = api.ShutdownNoBreak(h, c.a, 0);
        break;
    case MonitorCommand::PowerOff:
        r = api.ProgPowerOff(h, c.a);
        break;
    case MonitorCommand::PowerOn:
        r = api.ProgPowerOn(h, c.a, c.b);
        break;
    case MonitorCommand::Discharge:
        r = api.DischargeBattery(h);
        break;
    case MonitorCommand::Samples:
        api.SetVar(h, c.a, c.b);
        break;
    case MonitorCommand::Autonomy:
        r = api.ChangeAutonomy(h, c.a);
        break;
    case MonitorCommand::LookTimer:
        r = api.ProgPowerLookTimer(h, c.a);
        break;
    }
    // Each sent command, whatever its result, is echoed with the library's verdict: 1 means done.
    Print(clock, "> " + line + (r == 1 ? ": done" : ": FAILED (the UPS did not take it)"));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    std::string error;
    if (!ParseOptions(argc, argv, o, error)) {
        if (!error.empty()) std::fprintf(stderr, "upsctl: %s\n", error.c_str());
        std::fputs(kUsage, error.empty() ? stdout : stderr);
        std::fputs(kMonitorCommandHelp, error.empty() ? stdout : stderr);
        // --help exits with 0 and prints the help on standard output.
        return error.empty() ? kOk : kUsageError;
    }
    const std::string dir = ProgramDir();
    if (o.lib.empty()) o.lib = dir + "qvlups01.dll";
    if (o.portLib.empty()) o.portLib = dir + "simport.dll";

    UpsApi api;
    if (!api.Load(o.lib, error)) {
        std::fprintf(stderr, "upsctl: %s\n", error.c_str());
        return kLibraryError;
    }
    // Checked here because the library's Start gives only pass or fail; a missing file gets its
    // own message and exit code.
    if (!FileExists(o.portLib)) {
        std::fprintf(stderr, "upsctl: port-access library not found: %s\n", o.portLib.c_str());
        return kStartError;
    }

    Clock clock;
    NBHandle h = nullptr;
    Print(clock, "starting: port library " + o.portLib + ", port " + std::to_string(o.port) +
                     (o.models.empty() ? std::string(", models in the install directory")
                                       : ", models in " + o.models));
    // A null models path leaves the choice of model directory to the library.
    if (api.Start(o.portLib.c_str(), o.port, o.models.empty() ? nullptr : o.models.c_str(), &h) !=
        1) {
        std::fprintf(stderr,
                     "upsctl: the UPS library could not start a driver with %s "
                     "(missing library or export)\n",
                     o.portLib.c_str());
        // Stop is called even after a failed start, to release whatever the start left behind.
        api.Stop(&h);
        return kStartError;
    }

    InputLines input;
    input.Start();
    size_t nextTimed = 0;
    // A stable sort keeps --at commands that share the same time in their command-line order.
    std::stable_sort(o.timed.begin(), o.timed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    UpsSnapshot last;
    bool first = true, everLinked = false, running = true;
    int exitCode = kOk;
    while (running) {
        UpsSnapshot now;
        // Prints the whole state once, then only the lines that changed since the last good
        // reading; failed readings are skipped.
        if (ReadSnapshot(api, h, now)) {
            if (first) {
                for (const std::string& l : DescribeAll(now))
                    Print(clock, l);
                first = false;
            } else {
                for (const std::string& l : DescribeChanges(last, now))
                    Print(clock, l);
            }
            last = now;
            // Becomes true at the first reading with the link bit set and stays true, even if the
            // link drops later.
            everLinked = everLinked || (now.statusBits & StatusBit::linkUp);
        }
        const double t = clock.Seconds();
        // The time-out counts only until the UPS is first seen, and a value of 0 turns it off.
        if (!everLinked && o.connectTimeout > 0 && t > o.connectTimeout) {
            std::fprintf(stderr,
                         "upsctl: no UPS answered on port %d within %.0f s (port cannot be opened, "
                         "or nothing answers on it)\n",
                         o.port, o.connectTimeout);
            exitCode = kNoUps;
            break;
        }
        // Runs every --at command that has come due, oldest first. Once a quit makes `running`
        // false, it stays false.
        while (nextTimed < o.timed.size() && o.timed[nextTimed].first <= t)
            running = Execute(api, h, o.timed[nextTimed++].second, clock) && running;
        std::string line;
        // Typed lines are taken only while running; empty lines are skipped.
        while (running && input.Next(line))
            if (!line.empty()) running = Execute(api, h, line, clock);
        // Without --seconds the run ends with the input, once the UPS has been
        // seen (or the connect time-out has spoken), so piped commands reach it.
        if (o.seconds >= 0 ? t >= o.seconds : input.Ended() && everLinked) break;
        // The interval also sets how quickly the loop notices new input and due --at commands.
        std::this_thread::sleep_for(std::chrono::milliseconds(o.intervalMs));
    }
    Print(clock, "stopping");
    // Stop reports 0 also when the port was not open at that moment (the
    // driver was reconnecting); that is worth a note, not a failed run.
    if (api.Stop(&h) != 1)
        std::fprintf(stderr,
                     "upsctl: note: the port was not open or did not close cleanly at the end\n");
    std::fflush(stdout);
    return exitCode;
}
