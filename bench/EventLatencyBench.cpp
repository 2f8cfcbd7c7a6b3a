// eventbench: how long a change in the UPS takes to reach the caller. A
// mains failure (and its return) is made to happen in the simulated UPS of
// simport.dll, on a modelled 2400 baud line, and the time until GetNBState of
// qvlups01.dll shows it is measured, over events at varied moments of the
// polling pass. Prints median, worst and the spread; BENCHMARKS.md keeps the
// figures.
//
//   eventbench [--events N] [--family F] [--models DIR] [--seed S]
#include "ports/sim/SimPort.h"
#include "tests/common/ProgramDir.h"
#include "tests/common/SharedLibrary.h"
#include "upslib/api/qvlups01.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

double NowMs() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

double At(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5)];
}

struct Driver {
    GetNBStateProc getState;
    NBHandle h;

    bool Read(uint32_t& status, int& model) const {
        uint32_t mask;
        uint16_t faults;
        NBState s;
        if (getState(h, &mask, &s, &status, &faults) != 1) return false;
        model = s.model;
        return true;
    }
    // Polls every millisecond until done(status) holds; the time it took in
    // ms, or -1 after timeoutMs.
    template <typename F> double WaitFor(F done, double timeoutMs) const {
        const double start = NowMs();
        for (;;) {
            uint32_t status = 0;
            int model = -1;
            if (Read(status, model) && done(status, model)) return NowMs() - start;
            if (NowMs() - start > timeoutMs) return -1;
            Sleep(1);
        }
    }
};

void Report(const char* what, const std::vector<double>& v, int lost) {
    double sum = 0;
    for (double x : v)
        sum += x;
    std::printf("%s, %zu events: median %.1f ms, mean %.1f, p90 %.1f, worst %.1f, best %.1f", what,
                v.size(), At(v, 0.5), v.empty() ? 0.0 : sum / static_cast<double>(v.size()),
                At(v, 0.9), At(v, 1.0), At(v, 0.0));
    if (lost) std::printf(", %d never seen within 5 s", lost);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    int events = 30, family = 1;
    unsigned seed = 20261212;
    const std::string dir = test_support::ProgramDir();
    std::string models = dir + "..\\..\\..\\data\\models";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--events")) events = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--family")) family = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--models")) models = argv[i + 1];
        if (!std::strcmp(argv[i], "--seed")) seed = static_cast<unsigned>(std::atol(argv[i + 1]));
    }
    test_support::SharedLibrary lib(dir + "qvlups01.dll");
    const std::string portLib = dir + "simport.dll";
    test_support::SharedLibrary sim(portLib);
    StartProc start;
    StopProc stop;
    SimPortControlProc control;
    Driver d{};
    if (!lib.Loaded() || !sim.Loaded() || !lib.Get("Start", start) || !lib.Get("Stop", stop) ||
        !lib.Get("GetNBState", d.getState) || !sim.Get("SimPortControl", control)) {
        std::fprintf(stderr, "eventbench: cannot load qvlups01.dll and simport.dll from %s\n",
                     dir.c_str());
        return 1;
    }
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    const std::string scenario =
        std::string(temp) + "cvx_eventbench_" + std::to_string(GetCurrentProcessId()) + ".cfg";
    FILE* f = std::fopen(scenario.c_str(), "wb");
    if (!f) return 1;
    std::fprintf(f, "[UPS]\nFAMILY = %d\nMODELDIR = %s\n[LINE]\nTIMING = 1\n", family,
                 models.c_str());
    std::fclose(f);
    SetEnvironmentVariableA("SIMPORT_SCENARIO", scenario.c_str());

    const int port = 7;
    control(port, "RESTART");
    if (start(portLib.c_str(), port, models.c_str(), &d.h) != 1) {
        std::fprintf(stderr, "eventbench: Start failed\n");
        return 1;
    }
    auto onBattery = [](uint32_t s, int) { return (s & StatusBit::stateBit3) != 0; };
    auto onMains = [family](uint32_t s, int model) {
        return (s & StatusBit::linkUp) && model == family && !(s & StatusBit::stateBit3);
    };
    if (d.WaitFor(onMains, 20000) < 0) {
        std::fprintf(stderr, "eventbench: the driver did not connect (models in %s?)\n",
                     models.c_str());
        stop(&d.h);
        return 1;
    }

    // Each event comes at a random moment: the pause before it is longer
    // than a pass and spread over more than one, so the events fall on every
    // phase of the pass.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pause(300, 900);
    std::vector<double> failures, returns;
    int lostFailures = 0, lostReturns = 0;
    for (int i = 0; i < events; ++i) {
        Sleep(static_cast<DWORD>(pause(random)));
        control(port, "MAINS OFF");
        double t = d.WaitFor(onBattery, 5000);
        if (t < 0)
            lostFailures++;
        else
            failures.push_back(t);
        Sleep(static_cast<DWORD>(pause(random)));
        control(port, "MAINS ON");
        t = d.WaitFor(onMains, 5000);
        if (t < 0)
            lostReturns++;
        else
            returns.push_back(t);
    }
    stop(&d.h);
    DeleteFileA(scenario.c_str());

    std::printf("family %d, simulated UPS on a 2400 baud line, delay from the event to "
                "GetNBState\n",
                family);
    Report("mains failure", failures, lostFailures);
    Report("mains return ", returns, lostReturns);
    return lostFailures + lostReturns ? 2 : 0;
}
