/*
 * Runs the port operations against simulated UPSs held in the same process. units_ keeps, per port
 * number, the UPS, the injected-failure counters, the line-time switch and the handle holding the
 * port (0 for none). lines_ keeps, per handle, the line settings, DTR and RTS, the time its last
 * write finishes and a queue of reply bytes stamped with their arrival time. WritePort feeds the
 * request to the UPS and queues its reply; ReadPort hands out the bytes whose time has come. One
 * mutex guards all of it, and ReadPort and FlushPort release it while they sleep.
 */
#include "ports/sim/SimPortHub.h"

#include "simulator/SimScenario.h"
#include "support/config/CfgClass.h"
#include "support/text/Convert.h"
#include "support/text/StrUtils.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

constexpr int kMaxPort = 255;

// What the simulated UPS listens to.
constexpr int kUpsBaud = 2400;
constexpr int kUpsDataBits = 8;
constexpr char kUpsParity = 'N';

bool FileExists(const std::string& path) {
    std::ifstream f(path.c_str(), std::ios::binary);
    return f.good();
}

std::string Upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

uint64_t CeilDiv(uint64_t a, uint64_t b) {
    return (a + b - 1) / b;
}

} // namespace

SimPortHub::SimPortHub(const SimPortEnv& env) : env_(env) {}

SimPortHub::~SimPortHub() = default;

std::string SimPortHub::Message(int port) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = messages_.find(port);
    return it == messages_.end() ? std::string() : it->second;
}

UpsSimulator* SimPortHub::Ups(int port) {
    auto it = units_.find(port);
    return it == units_.end() ? nullptr : it->second.ups.get();
}

// --- Building a port's UPS --------------------------------------------------

SimPortHub::Unit* SimPortHub::UnitFor(int port) {
    // Callers hold mutex_. The message is recorded even for a number outside 1 to 255.
    if (port < 1 || port > kMaxPort) {
        messages_[port] = "no such port number";
        return nullptr;
    }
    auto it = units_.find(port);
    if (it != units_.end()) return &it->second;
    Unit unit;
    std::string error;
    if (!BuildUnit(port, unit, error)) {
        messages_[port] = error;
        return nullptr;
    }
    messages_[port].clear();
    return &(units_[port] = std::move(unit));
}

bool SimPortHub::BuildUnit(int port, Unit& unit, std::string& error) {
    // The environment's scenario applies to every port. Only when it is empty is the port's own
    // file tried: env_.dir + "simport7.cfg" for port 7. env_.dir is joined without a separator, so
    // it must already end in one.
    std::string path = env_.scenarioFile ? env_.scenarioFile() : std::string();
    if (path.empty()) {
        std::string own = env_.dir + "simport" + std::to_string(port) + ".cfg";
        if (FileExists(own)) path = own;
    }

    SimScenario scenario;
    if (!path.empty()) {
        std::unique_ptr<CfgClass> cfg(new CfgClass());
        if (!cfg->OpenReadOnly(path.c_str())) {
            error = path + ": the scenario cannot be read";
            return false;
        }
        // Errors are collected instead of stopping at the first, so one message lists every
        // problem in the file.
        bool ok = true;
        if (cfg->LastError() == 7) {
            error += path + ": line " + std::to_string(cfg->ErrorLine()) + " is malformed\n";
            ok = false;
        }
        // &= does not short-circuit, so both sections are read even after a failure and add their
        // errors too.
        ok &= ReadScenario(*cfg, scenario, error);
        ok &= ReadLineSection(*cfg, unit, error);
        cfg->Close();
        if (!ok) {
            error = path + ":\n" + error;
            return false;
        }
    }

    std::string dir = scenario.modelDir.empty() ? env_.dir : scenario.modelDir;
    SimModel model;
    // A missing model file fails the build with a message naming that file, not the scenario.
    if (!LoadModel(dir, scenario.setup.family, scenario.setup.subModel, model, error)) return false;
    // The UPS starts at the current clock; ReadPort and Control advance it from there.
    unit.ups.reset(new UpsSimulator(scenario.setup, model, env_.nowMs()));
    return true;
}

bool SimPortHub::LoadModel(const std::string& dir, int family, int subModel, SimModel& out,
                           std::string& error) {
    std::string path = dir;
    // A separator is added only when dir lacks a trailing slash or backslash; an empty dir leaves
    // the bare file name.
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += env_.separator;
    char name[32];
    // Family 3 gives "upscfg03.cfg"; %2.2d pads to two digits but does not cut, so 123 gives
    // "upscfg123.cfg".
    std::snprintf(name, sizeof name, "upscfg%2.2d.cfg", family);
    path += name;
    std::unique_ptr<CfgClass> cfg(new CfgClass());
    if (!FileExists(path) || !cfg->OpenReadOnly(path.c_str())) {
        error = path + ": the model description cannot be read";
        return false;
    }
    bool ok = out.Read(*cfg, subModel);
    cfg->Close();
    if (!ok) error = path + ": not a model description (UPSCFG VERSION 2.0 or later)";
    return ok;
}

bool SimPortHub::ReadLineSection(CfgClass& cfg, Unit& unit, std::string& error) {
    // Index i is the counter Fails uses for function i; the order matches the names in Control.
    static const char* const keys[kFnCount] = {"FAILOPEN", "FAILCONFIG", "FAILWRITE", "FAILFLUSH",
                                               "FAILPURGE"};
    bool ok = true;
    for (int i = 0; i < kFnCount; ++i) {
        if (!cfg.KeyExists("LINE", keys[i])) continue;
        std::string text = cfg.ReadString("LINE", keys[i], "");
        if (!IsInteger(text)) {
            error += std::string("[LINE] ") + keys[i] + ": not a whole number: " + text + "\n";
            ok = false;
            continue;
        }
        unit.fail[i] = StrToInt(text, 0);
    }
    if (cfg.KeyExists("LINE", "TIMING")) unit.timing = cfg.ReadInteger("LINE", "TIMING", 0) != 0;
    return ok;
}

// --- Ports --------------------------------------------------------------------

SimPortHub::Line* SimPortHub::Find(int handle) {
    auto it = lines_.find(handle);
    return it == lines_.end() ? nullptr : &it->second;
}

// A positive count is used up one call at a time, so 2 fails the next two calls and then calls
// pass. A negative count never changes, so every call fails.
bool SimPortHub::Fails(Unit& unit, Fn fn) {
    int& n = unit.fail[fn];
    if (n == 0) return false;
    if (n > 0) --n;
    return true;
}

// At 2400 baud, a 6-byte request takes 60000 / 2400 = 25 ms, and one byte takes 10000 / 2400,
// rounded up to 5 ms.
uint64_t SimPortHub::LineMs(const Line& line, uint64_t bytes) const {
    // Ten bits per byte: start, eight data bits, stop.
    return CeilDiv(bytes * 10000ull, static_cast<uint64_t>(line.baudRate));
}

int SimPortHub::OpenPort(int* handle, int port) {
    if (!handle) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    // Opening with a handle that already holds a port closes that port first, as the serial
    // library does.
    if (Line* open = Find(*handle)) {
        units_[open->port].handle = 0;
        lines_.erase(*handle);
    }
    *handle = -1;
    Unit* unit = UnitFor(port);
    if (!unit) return 0;
    // The injected failure is counted before the busy check, so it is used up even while another
    // handle holds the port.
    if (Fails(*unit, kOpen)) {
        messages_[port] = "open failed (injected)";
        return 0;
    }
    if (unit->handle != 0) {
        messages_[port] = "the port is open already";
        return 0;
    }
    int h = nextHandle_++;
    // Wrapping back to 1 keeps handles positive, so 0 still means "no handle" in Unit::handle.
    if (nextHandle_ <= 0) nextHandle_ = 1;
    Line line;
    line.port = port;
    lines_[h] = line;
    unit->handle = h;
    *handle = h;
    return 1;
}

int SimPortHub::OpenPortByName(int* handle, const char* name) {
    if (!handle) return 0;
    std::string n = Upper(name ? name : "");
    if (n.compare(0, 4, "\\\\.\\") == 0) n.erase(0, 4);
    int port = 0;
    // The first character after COM must be a digit, so "COM+3" and a bare "COM" are rejected.
    if (n.size() > 3 && n.compare(0, 3, "COM") == 0 && IsInteger(n.substr(3)) &&
        std::isdigit(static_cast<unsigned char>(n[3])))
        port = StrToInt(n.substr(3), 0);
    // A bad name still closes whatever the handle held and sets it to -1, like a failed OpenPort.
    // No port message is recorded, because there is no port number.
    if (port < 1 || port > kMaxPort) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (Line* open = Find(*handle)) {
            units_[open->port].handle = 0;
            lines_.erase(*handle);
        }
        *handle = -1;
        return 0;
    }
    return OpenPort(handle, port);
}

int SimPortHub::ConfigPort(int handle, int baudRate, int dataBits, int lineOption,
                           signed char parity, int timeoutMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    Line* line = Find(handle);
    if (!line) return 0;
    if (Fails(units_[line->port], kConfig)) return 0;
    char p = static_cast<char>(std::toupper(static_cast<unsigned char>(parity)));
    // strchr also finds the terminating NUL, so parity 0 needs its own test. Parity letters are
    // accepted in either case.
    if (baudRate < 110 || baudRate > 921600 || dataBits < 5 || dataBits > 8 || lineOption < 0 ||
        lineOption > 2 || std::strchr("NEOMS", p) == nullptr || p == '\0' || timeoutMs < 0)
        return 0;
    line->baudRate = baudRate;
    line->dataBits = dataBits;
    line->lineOption = lineOption;
    line->parity = p;
    line->timeoutMs = timeoutMs;
    return 1;
}

int SimPortHub::WritePort(int handle, const void* bytes, int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    Line* line = Find(handle);
    if (!line || count < 0 || (count > 0 && !bytes)) return 0;
    Unit& unit = units_[line->port];
    if (Fails(unit, kWrite)) return 0;
    if (count == 0) return 1;
    const uint64_t now = env_.nowMs();
    uint64_t done = now;
    // A write starts when the previous one has finished: with txDoneAt 1000, now 990 and 6 bytes
    // at 2400 baud, done = 1000 + 25 = 1025.
    if (unit.timing)
        done = std::max(now, line->txDoneAt) + LineMs(*line, static_cast<uint64_t>(count));
    // With timing off, done is now, so FlushPort does not wait.
    line->txDoneAt = done;

    // At other settings the request still takes line time but never reaches the UPS.
    if (line->baudRate != kUpsBaud || line->dataBits != kUpsDataBits || line->parity != kUpsParity)
        return 1; // the UPS hears noise
    std::vector<uint8_t> reply =
        unit.ups->Receive(static_cast<const uint8_t*>(bytes), static_cast<size_t>(count), done);
    for (size_t i = 0; i < reply.size(); ++i) {
        // Reply byte i arrives once i + 1 bytes have crossed the line. At 2400 baud the first
        // arrives at done + 5 ms and the second at done + 9 ms; without timing, all are there at
        // once.
        uint64_t at = unit.timing ? done + LineMs(*line, i + 1) : now;
        line->rx.emplace_back(at, reply[i]);
    }
    return 1;
}

int SimPortHub::ReadPort(int handle, void* buffer, int count, int timeoutMs) {
    if (!buffer || count <= 0) return 0;
    uint64_t deadline;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Line* line = Find(handle);
        if (!line) return 0;
        // The deadline is fixed once; a negative timeout takes the one set by ConfigPort.
        int t = timeoutMs < 0 ? line->timeoutMs : timeoutMs;
        deadline = env_.nowMs() + static_cast<uint64_t>(t);
    }
    for (;;) {
        uint64_t wait;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The handle is looked up again each round because the lock is released while
            // sleeping; a ClosePort in the meantime ends the read with 0.
            Line* line = Find(handle);
            if (!line) return 0;
            const uint64_t now = env_.nowMs();
            units_[line->port].ups->AdvanceTo(now);
            size_t arrived = 0;
            while (arrived < line->rx.size() && line->rx[arrived].first <= now)
                ++arrived;
            // Returns once count bytes are there or the deadline has passed. A timeout of 0 makes
            // the deadline now, so only what has already arrived is taken.
            if (arrived >= static_cast<size_t>(count) || now >= deadline) {
                size_t n = std::min(arrived, static_cast<size_t>(count));
                uint8_t* out = static_cast<uint8_t*>(buffer);
                for (size_t i = 0; i < n; ++i) {
                    out[i] = line->rx.front().second;
                    line->rx.pop_front();
                }
                return static_cast<int>(n);
            }
            uint64_t next = arrived < line->rx.size() ? line->rx[arrived].first : deadline;
            // Sleeps until the next queued byte is due or the deadline comes, whichever is first,
            // and for at least 1 ms.
            wait = std::min(next, deadline) - now;
        }
        env_.sleepMs(static_cast<int>(std::max<uint64_t>(1, wait)));
    }
}

int SimPortHub::ClosePort(int* handle) {
    if (!handle) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    Line* line = Find(*handle);
    if (!line) return 0;
    // The UPS keeps running and the port becomes free for the next open; queued reply bytes are
    // dropped along with the Line.
    units_[line->port].handle = 0;
    lines_.erase(*handle);
    *handle = -1;
    return 1;
}

int SimPortHub::FlushPort(int handle) {
    uint64_t wait = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Line* line = Find(handle);
        if (!line) return 0;
        if (Fails(units_[line->port], kFlush)) return 0;
        uint64_t now = env_.nowMs();
        // Waits out the write still on the line, sleeping without the lock.
        if (line->txDoneAt > now) wait = line->txDoneAt - now;
    }
    if (wait > 0) env_.sleepMs(static_cast<int>(wait));
    return 1;
}

int SimPortHub::PurgePort(int handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    Line* line = Find(handle);
    if (!line) return 0;
    if (Fails(units_[line->port], kPurge)) return 0;
    // Bytes still on their way arrive after the purge.
    uint64_t now = env_.nowMs();
    while (!line->rx.empty() && line->rx.front().first <= now)
        line->rx.pop_front();
    return 1;
}

int SimPortHub::GetPortCTS(int handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    // CTS and DSR read active on any open handle; RI and RLSD always read 0.
    return Find(handle) ? 1 : 0;
}

int SimPortHub::GetPortDSR(int handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    return Find(handle) ? 1 : 0;
}

int SimPortHub::GetPortRI(int) {
    return 0;
}
int SimPortHub::GetPortRLSD(int) {
    return 0;
}

int SimPortHub::SetPortDTR(int handle, int state) {
    std::lock_guard<std::mutex> lock(mutex_);
    Line* line = Find(handle);
    if (!line) return 0;
    line->dtr = state != 0;
    return 1;
}

int SimPortHub::SetPortRTS(int handle, int state) {
    std::lock_guard<std::mutex> lock(mutex_);
    Line* line = Find(handle);
    if (!line) return 0;
    line->rts = state != 0;
    return 1;
}

// --- Control --------------------------------------------------------------------

int SimPortHub::Control(int port, const char* action) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string text = action ? action : "";
    std::istringstream in(Upper(text));
    // The fourth word serves only to reject a FAIL with too many arguments; the UPS actions get
    // the whole text.
    std::string verb, a1, a2, extra;
    in >> verb >> a1 >> a2 >> extra;
    std::string& message = messages_[port];

    // RESTART is handled before UnitFor, so it never builds a UPS. It is refused while a handle
    // holds the port, and erasing the unit also drops its failure counters and timing setting.
    if (verb == "RESTART" && a1.empty()) {
        auto it = units_.find(port);
        if (it != units_.end() && it->second.handle != 0) {
            message = "RESTART: the port is open";
            return 0;
        }
        if (it != units_.end()) units_.erase(it);
        message.clear();
        return 1;
    }

    Unit* unit = UnitFor(port);
    if (!unit) return 0;

    if (verb == "FAIL") {
        static const char* const names[kFnCount] = {"OPEN", "CONFIG", "WRITE", "FLUSH", "PURGE"};
        int fn = -1;
        for (int i = 0; i < kFnCount; ++i)
            if (a1 == names[i]) fn = i;
        if (fn < 0 || !extra.empty() || (!a2.empty() && !IsInteger(a2))) {
            message = "unknown action: " + text;
            return 0;
        }
        // "FAIL WRITE" sets 1, "FAIL WRITE -1" makes every write fail, and "FAIL WRITE 0" ends the
        // failures.
        unit->fail[fn] = a2.empty() ? 1 : StrToInt(a2, 1);
        return 1;
    }
    if (verb == "TIMING" && (a1 == "ON" || a1 == "OFF") && a2.empty()) {
        unit->timing = a1 == "ON";
        return 1;
    }
    unit->ups->AdvanceTo(env_.nowMs());
    if (!unit->ups->Apply(text)) {
        message = "unknown action: " + text;
        return 0;
    }
    // The counters are cleared only after the UPS has accepted CLEAR.
    if (verb == "CLEAR") std::fill(unit->fail, unit->fail + kFnCount, 0);
    return 1;
}
