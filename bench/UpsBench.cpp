// upsbench: measures the UPS library through its exports, against scripted
// UPS units of testport.dll, and prints the figures of BENCHMARKS.md.
//
//   upsbench [--cpu-seconds N] [--passes N] [--models DIR]
//
// The scripted units answer at once; for the pass time against the line's
// floor and for sixteen drivers, testport.dll forwards to simport.dll with
// the line-time model on (a 2400 baud line), logging when each frame left.
#include "tests/common/ProgramDir.h"
#include "tests/common/SharedLibrary.h"
#include "tests/common/TestPort.h"
#include "upslib/api/qvlups01.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using test_support::SharedLibrary;

// One range of 16 bytes: the smallest description that exercises every
// step of a pass (read, distribution, decoding).
const char* const kModelFile =
    "[UPSCFG]\nVERSION = 2.0\n[MODELO]\n0 = BENCH\n[RANGE]\nR1 = 0000;16;0\n[INIT]\nCARGA = "
    "CARGAINI;0\n"
    "[VAR]\nMODELO = 0000;1\nFALHAS = 0001;1\nEVENTOS = 0002;1\nESTADOS = 0003;1\nGERAIS = 0004;1\n"
    "GERAIS1 = 0005;1\nGERAIS2 = 0006;1\nUSUARIO = 0007;1\nWAKEUPLOW = 0008;1\nWAKEUPMID = 0009;1\n"
    "WAKEUPHI = 000A;1\nVENTRADA = 000B;1\nVSAIDA = 000C;1\nCONTREGRES = 000D;1\nICARGABAT = "
    "000E;1\n"
    "ISUPERVREDE = 000F;1\nCARGA = 0010;1\n[CONST]\nCARGAINI = 7\nCARGABATLO = 1\nCARGABATHI = 3\n";
const int kRangeLength = 16;

struct Api {
    StartProc start;
    StopProc stop;
    GetNBStateProc getState;
    TpResetProc tpReset;
    TpConfigureProc tpConfigure;
    TpSetModeProc tpMode;
    TpFrameCountProc tpFrameCount;
    TpFrameProc tpFrame;
    TpFrameTimeUsProc tpFrameTime;
    TpForwardProc tpForward;
};

template <typename P> bool Get(const SharedLibrary& lib, const char* name, P& p) {
    if (!lib.Get(name, p)) std::fprintf(stderr, "upsbench: missing export %s\n", name);
    return p != nullptr;
}

double CpuSeconds() {
    FILETIME c, e, k, u;
    GetProcessTimes(GetCurrentProcess(), &c, &e, &k, &u);
    auto s = [](FILETIME f) {
        return (static_cast<double>(f.dwHighDateTime) * 4294967296.0 + f.dwLowDateTime) / 1e7;
    };
    return s(k) + s(u);
}

// Committed private memory of the process: the pagefile-backed commit,
// which Wine reports (its PrivateUsage stays 0).
size_t PrivateBytes() {
    PROCESS_MEMORY_COUNTERS_EX pmc{};
    pmc.cb = sizeof pmc;
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc),
                         sizeof pmc);
    return pmc.PrivateUsage ? pmc.PrivateUsage : pmc.PagefileUsage;
}

size_t WorkingSet() {
    PROCESS_MEMORY_COUNTERS pmc{};
    pmc.cb = sizeof pmc;
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
    return pmc.WorkingSetSize;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p * (v.size() - 1));
    return v[i];
}

bool Linked(const Api& a, NBHandle h) {
    uint32_t mask, status;
    uint16_t faults;
    NBState s;
    return a.getState(h, &mask, &s, &status, &faults) == 1 && (status & StatusBit::linkUp) &&
           s.model == 1;
}

bool WaitLinked(const Api& a, NBHandle h) {
    for (int i = 0; i < 2000 && !Linked(a, h); ++i)
        Sleep(5);
    return Linked(a, h);
}

// Periods between successive reads of the range on one port, in ms.
std::vector<double> PassPeriods(const Api& a, int port, int fromFrame) {
    std::vector<double> periods;
    long long last = -1;
    for (int i = fromFrame, n = a.tpFrameCount(port); i < n; ++i) {
        uint8_t f[6];
        a.tpFrame(port, i, f);
        if (f[1] != 4) continue;
        long long t = a.tpFrameTime(port, i);
        if (last >= 0) periods.push_back((t - last) / 1000.0);
        last = t;
    }
    return periods;
}

double Mean(const std::vector<double>& v) {
    double s = 0;
    for (double x : v)
        s += x;
    return v.empty() ? 0 : s / v.size();
}

// What every measurement needs: the two libraries' functions, where they
// lie, the model directory of the scripted units and the options.
struct Bench {
    Api a{};
    SharedLibrary lib, port;
    std::string dir, portLib, models, simModels;
    int cpuSeconds = 60, passes = 40;
};

bool Load(Bench& b) {
    b.dir = test_support::ProgramDir();
    b.portLib = b.dir + "testport.dll";
    Api& a = b.a;
    if (!b.lib.Load(b.dir + "qvlups01.dll") || !b.port.Load(b.portLib) ||
        !Get(b.lib, "Start", a.start) || !Get(b.lib, "Stop", a.stop) ||
        !Get(b.lib, "GetNBState", a.getState) || !Get(b.port, "TpReset", a.tpReset) ||
        !Get(b.port, "TpConfigure", a.tpConfigure) || !Get(b.port, "TpSetMode", a.tpMode) ||
        !Get(b.port, "TpFrameCount", a.tpFrameCount) || !Get(b.port, "TpFrame", a.tpFrame) ||
        !Get(b.port, "TpFrameTimeUs", a.tpFrameTime) || !Get(b.port, "TpForward", a.tpForward)) {
        std::fprintf(stderr, "upsbench: cannot load qvlups01.dll and testport.dll from %s\n",
                     b.dir.c_str());
        return false;
    }
    return true;
}

std::string TempDir() {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    return temp;
}

// The one-range description of the scripted units, in a directory of its own.
bool WriteModels(Bench& b) {
    b.models = TempDir() + "cvx_bench_models";
    CreateDirectoryA(b.models.c_str(), nullptr);
    FILE* f = std::fopen((b.models + "\\upscfg01.cfg").c_str(), "wb");
    if (!f) return false;
    std::fputs(kModelFile, f);
    std::fclose(f);
    return true;
}

void RemoveModels(const Bench& b) {
    DeleteFileA((b.models + "\\upscfg01.cfg").c_str());
    RemoveDirectoryA(b.models.c_str());
}

// 1. Pass time of a lone driver against the time its pauses and the line
// impose: per range the request (6 bytes) and reply (n + 1 bytes) at 2400
// baud, ten bits a byte, the 50 ms pause before the reply, then the 100 ms
// pause after the pass and the loop's 1 ms. testport answers at once, so its
// floor holds only the pauses.
void MeasureLonePass(const Bench& b) {
    const int mark = b.a.tpFrameCount(1);
    Sleep(static_cast<DWORD>(b.passes * 155));
    std::vector<double> lone = PassPeriods(b.a, 1, mark);
    const double pauseFloor = 50 + 100 + 1;
    const double lineFloor = pauseFloor + (6 + kRangeLength + 1) * 10 * 1000.0 / 2400;
    std::printf("pass time, 1 range of %d bytes, %zu passes: mean %.2f ms, p99 %.2f ms\n",
                kRangeLength, lone.size(), Mean(lone), Percentile(lone, 0.99));
    std::printf("  floor of the pauses alone %.1f ms: overhead %.2f %%\n", pauseFloor,
                (Mean(lone) / pauseFloor - 1) * 100);
    std::printf("  (a 2400 baud line would add %.1f ms: floor %.1f ms)\n", lineFloor - pauseFloor,
                lineFloor);
}

// 2. GetNBState latency while the thread polls and decodes.
void MeasureStateLatency(const Bench& b, NBHandle h) {
    std::vector<double> lat;
    lat.reserve(400000);
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < end) {
        uint32_t mask, status;
        uint16_t faults;
        NBState s;
        auto t0 = Clock::now();
        b.a.getState(h, &mask, &s, &status, &faults);
        lat.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    std::printf("GetNBState while polling, %zu calls: p50 %.2f us, p99 %.2f us, max %.1f us\n",
                lat.size(), Percentile(lat, 0.5), Percentile(lat, 0.99),
                *std::max_element(lat.begin(), lat.end()));
}

// 3. CPU time of one polling driver (the bench's own thread sleeps).
void MeasureCpu(const Bench& b) {
    double c0 = CpuSeconds();
    auto w0 = Clock::now();
    Sleep(static_cast<DWORD>(b.cpuSeconds * 1000));
    double wall = std::chrono::duration<double>(Clock::now() - w0).count();
    double cpu = CpuSeconds() - c0;
    std::printf("CPU of one driver polling for %d s: %.3f s = %.3f %% of one core\n", b.cpuSeconds,
                cpu, cpu / wall * 100);
}

// 4. Stop latency in each loop state.
void MeasureStop(const Bench& b) {
    struct StopCase {
        const char* what;
        int mode;
    } stopCases[] = {{"polling", kTpNormal},
                     {"silent UPS", kTpSilent},
                     {"port that cannot be opened", kTpOpenFails}};
    const Api& a = b.a;
    for (const StopCase& c : stopCases) {
        std::vector<double> ms;
        for (int i = 0; i < 5; ++i) {
            NBHandle h = nullptr;
            a.tpReset();
            a.tpConfigure(1, 1);
            a.tpMode(1, c.mode);
            a.start(b.portLib.c_str(), 1, b.models.c_str(), &h);
            if (c.mode == kTpNormal) WaitLinked(a, h);
            Sleep(300 + 137 * i); // land in different phases of the loop
            auto t0 = Clock::now();
            a.stop(&h);
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
        std::printf("Stop, %s: mean %.1f ms, max %.1f ms (5 runs)\n", c.what, Mean(ms),
                    *std::max_element(ms.begin(), ms.end()));
    }
}

// The ranges (address, length) of a shipped description file; false when it
// cannot be read.
bool ReadRanges(const std::string& file, std::vector<std::pair<int, int>>& ranges) {
    FILE* m = std::fopen(file.c_str(), "rb");
    if (!m) return false;
    char line[512];
    bool inRange = false;
    while (std::fgets(line, sizeof line, m)) {
        if (line[0] == '[') inRange = std::strncmp(line, "[RANGE]", 7) == 0;
        const char* eq = std::strchr(line, '=');
        unsigned address;
        int length;
        if (inRange && eq && std::sscanf(eq + 1, " %x;%d", &address, &length) == 2)
            ranges.emplace_back(static_cast<int>(address), length);
    }
    std::fclose(m);
    return true;
}

// Periods between successive reads of the first range on one port, in ms.
std::vector<double> RangePeriods(const Api& a, int port, int from, int firstRange) {
    std::vector<double> periods;
    long long last = -1;
    for (int i = from, n = a.tpFrameCount(port); i < n; ++i) {
        uint8_t fr[6];
        a.tpFrame(port, i, fr);
        if (fr[1] != 4 || fr[2] * 256 + fr[3] != firstRange) continue;
        long long t = a.tpFrameTime(port, i);
        if (last >= 0) periods.push_back((t - last) / 1000.0);
        last = t;
    }
    return periods;
}

// 5. The simulated UPS on a modelled 2400 baud line: the shipped family-1
// description (its ranges decide the floor), one driver, then sixteen.
int MeasureSimulatedLine(Bench& b) {
    const Api& a = b.a;
    if (b.simModels.empty()) b.simModels = b.dir + "..\\..\\..\\data\\models";
    std::vector<std::pair<int, int>> ranges;
    if (!ReadRanges(b.simModels + "\\upscfg01.cfg", ranges)) {
        std::fprintf(stderr, "upsbench: no upscfg01.cfg in %s (use --models)\n",
                     b.simModels.c_str());
        return 1;
    }
    const std::string scenario = TempDir() + "cvx_bench_scenario.cfg";
    FILE* f = std::fopen(scenario.c_str(), "wb");
    if (!f) return 1;
    std::fprintf(f, "[UPS]\nFAMILY = 1\nMODELDIR = %s\n[LINE]\nTIMING = 1\n", b.simModels.c_str());
    std::fclose(f);
    SetEnvironmentVariableA("SIMPORT_SCENARIO", scenario.c_str());
    if (!a.tpForward((b.dir + "simport.dll").c_str())) {
        std::fprintf(stderr, "upsbench: cannot forward to simport.dll\n");
        return 1;
    }
    const double byteMs = 10 * 1000.0 / 2400;
    double floorMs = 100 + 1;
    std::string shape;
    for (const auto& r : ranges) {
        floorMs += 6 * byteMs + std::max(50.0, (r.second + 1) * byteMs);
        shape += (shape.empty() ? "" : " + ") + std::to_string(r.second);
    }
    const int firstRange = ranges.empty() ? 0 : ranges[0].first;
    NBHandle h = nullptr;
    a.start(b.portLib.c_str(), 31, b.simModels.c_str(), &h);
    if (!WaitLinked(a, h)) {
        std::fprintf(stderr, "upsbench: the driver did not connect to the simulated UPS\n");
        return 1;
    }
    int mark = a.tpFrameCount(31);
    Sleep(static_cast<DWORD>(b.passes * (floorMs + 5)));
    std::vector<double> simLone = RangePeriods(a, 31, mark, firstRange);
    a.stop(&h);
    std::printf("pass time on a 2400 baud line, ranges of %s bytes, %zu passes: mean %.2f ms, p99 "
                "%.2f ms\n",
                shape.c_str(), simLone.size(), Mean(simLone), Percentile(simLone, 0.99));
    std::printf("  protocol floor %.1f ms (requests, replies, pauses): overhead %.2f %%\n", floorMs,
                (Mean(simLone) / floorMs - 1) * 100);

    const size_t before = PrivateBytes(), wsBefore = WorkingSet();
    std::vector<NBHandle> hs(16, nullptr);
    for (int p = 0; p < 16; ++p)
        a.start(b.portLib.c_str(), 40 + p, b.simModels.c_str(), &hs[p]);
    for (NBHandle x : hs)
        WaitLinked(a, x);
    const double privatePer = (static_cast<double>(PrivateBytes()) - before) / 16 / 1024;
    const double wsPer = (static_cast<double>(WorkingSet()) - wsBefore) / 16 / 1024;
    std::vector<int> marks(16);
    for (int p = 0; p < 16; ++p)
        marks[p] = a.tpFrameCount(40 + p);
    Sleep(static_cast<DWORD>(b.passes * (floorMs + 5)));
    double worst = 0, sum = 0;
    for (int p = 0; p < 16; ++p) {
        double m = Mean(RangePeriods(a, 40 + p, marks[p], firstRange));
        worst = std::max(worst, m);
        sum += m;
    }
    std::printf("16 drivers on 16 simulated ports: mean pass %.2f ms, slowest %.2f ms = %+.2f %% "
                "against a lone "
                "driver\n",
                sum / 16, worst, (worst / Mean(simLone) - 1) * 100);
    std::printf("  memory per driver: %.0f KiB committed, %.0f KiB working set (each with its "
                "simulated UPS)\n",
                privatePer, wsPer);
    for (NBHandle& x : hs)
        a.stop(&x);
    DeleteFileA(scenario.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Bench b;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--models")) b.simModels = argv[i + 1];
        if (!std::strcmp(argv[i], "--cpu-seconds"))
            b.cpuSeconds = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--passes"))
            b.passes = std::atoi(argv[i + 1]);
    }
    if (!Load(b) || !WriteModels(b)) return 1;

    b.a.tpReset();
    b.a.tpConfigure(1, 1);
    NBHandle h = nullptr;
    b.a.start(b.portLib.c_str(), 1, b.models.c_str(), &h);
    if (!WaitLinked(b.a, h)) {
        std::fprintf(stderr, "upsbench: the driver did not connect\n");
        return 1;
    }
    MeasureLonePass(b);
    MeasureStateLatency(b, h);
    MeasureCpu(b);
    b.a.stop(&h);
    MeasureStop(b);
    RemoveModels(b);
    return MeasureSimulatedLine(b);
}
