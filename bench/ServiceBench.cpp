// upssrvbench: figures for the monitoring service, run by hand under Wine
// (see BENCHMARKS.md). It starts upssrv.exe in its console mode on a UPS
// directory of its own with a simulated UPS whose scenario loses and regains
// the mains on a fixed timetable, and measures
//   1. from each mains failure in the scenario's clock to the ONBATTERY
//      event at a connected client (20 failures): median and worst;
//   2. with 100 clients connected, from a failure to the event at the last
//      of them, and the spread between the first and the last;
//   3. the service's CPU time and memory over the run.
// The scenario's clock starts when the driver opens the simulated port,
// right after the service reports "UPS driver started"; the time that line
// is read here is taken as the scenario's zero, so every figure includes the
// few milliseconds between the two.
#include "tests/service/ServiceProcess.h"

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace svc_test;

namespace {

const char Key[] = "bench key";

std::string MakeDir() {
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    std::string d = std::string(tmp) + "svcbench" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(d.c_str(), nullptr);
    return d;
}

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    if (v.empty()) return 0;
    const size_t i = size_t(p * double(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

} // namespace

int main(int argc, char** argv) {
    int failures = 20, clients = 100;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--failures") failures = atoi(argv[i + 1]);
        if (a == "--clients") clients = atoi(argv[i + 1]);
    }
    Cfg lib;
    if (!lib.Load()) {
        fprintf(stderr, "cannot load cvxcfg.dll\n");
        return 1;
    }
    const std::string dir = MakeDir();
    TUpsSrvConfig rec;
    lib.DefUps(&rec);
    rec.PortKind = 2;
    rec.PortNumber = 1;
    rec.Autonomy = 3600000; // never a shutdown here
    rec.LowBatteryLevel = 0;
    if (!lib.SetUps(dir.c_str(), &rec, 1) || !lib.SetOption(0, dir.c_str(), "SHAREDKEY", Key)) {
        fprintf(stderr, "cannot write the settings\n");
        return 1;
    }
    // First the failures at 10, 14, 18 ... s (mains back 2 s after each),
    // then one more failure once every client is connected.
    const int first = 10, step = 4;
    const int crowdAt = first + failures * step + 20 + clients / 5;
    std::string scenario = "[UPS]\nFAMILY = 1\nAUTONOMY = 100000\n[EVENTS]\n";
    for (int i = 0; i < failures; ++i)
        scenario += std::to_string(first + i * step) + " = MAINS OFF\n" +
                    std::to_string(first + i * step + 2) + " = MAINS ON\n";
    scenario += std::to_string(crowdAt) + " = MAINS OFF\n";

    ServiceProcess service;
    const std::string err = service.Start(dir, scenario);
    if (!err.empty()) {
        fprintf(stderr, "%s\n", err.c_str());
        return 1;
    }
    size_t at = 0;
    if (service.WaitLine("UPS driver started", 10000, &at).empty()) {
        fprintf(stderr, "the driver did not start\n%s", service.Output().c_str());
        return 1;
    }
    const int64_t zero = service.LineTime(at);
    printf("scenario zero at the \"UPS driver started\" line; %d failures, then %d clients\n",
           failures, clients);

    TestClient watcher;
    if (watcher.Connect(service.Port, Key) != "OK") {
        fprintf(stderr, "handshake failed\n");
        return 1;
    }
    std::vector<double> lat;
    size_t from = 0;
    for (int i = 0; i < failures; ++i) {
        const int64_t due = zero + int64_t(first + i * step) * 1000;
        int64_t when = 0;
        std::string line;
        // The next ONBATTERY after the previous one.
        const int64_t end = due + 10000;
        while (NowMs() < end) {
            const std::vector<std::string> all = watcher.All();
            for (size_t k = from; k < all.size(); ++k)
                if (all[k].find(" ONBATTERY ") != std::string::npos) {
                    watcher.Wait(all[k], 0, &when, k);
                    from = k + 1;
                    line = all[k];
                    break;
                }
            if (!line.empty()) break;
            Sleep(20);
        }
        if (line.empty()) {
            fprintf(stderr, "failure %d: no event\n", i + 1);
            return 1;
        }
        lat.push_back(double(when - due));
        printf("failure %2d: %.0f ms\n", i + 1, lat.back());
        fflush(stdout);
    }
    printf("mains failure -> ONBATTERY at a client: median %.0f ms, worst %.0f ms (n=%zu)\n",
           Percentile(lat, 0.5), *std::max_element(lat.begin(), lat.end()), lat.size());

    std::vector<std::unique_ptr<TestClient>> many;
    for (int i = 0; i < clients; ++i) {
        many.emplace_back(new TestClient);
        if (many.back()->Connect(service.Port, Key) != "OK") {
            fprintf(stderr, "client %d: handshake failed\n", i);
            return 1;
        }
    }
    printf("%d clients connected after %.1f s of the scenario (event due at %d s)\n", clients,
           double(NowMs() - zero) / 1000, crowdAt);
    const int64_t due = zero + int64_t(crowdAt) * 1000;
    int64_t firstAt = INT64_MAX, lastAt = 0;
    int got = 0;
    for (auto& c : many) {
        int64_t when = 0;
        if (!c->WaitEvent("ONBATTERY", int(std::max<int64_t>(due + 15000 - NowMs(), 1)), &when)
                 .empty()) {
            ++got;
            firstAt = std::min(firstAt, when);
            lastAt = std::max(lastAt, when);
        }
    }
    printf("%d clients: %d got the event; failure -> last client %.0f ms, first->last %.0f ms\n",
           clients, got, double(lastAt - due), double(lastAt - firstAt));

    HANDLE p = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE,
                           GetProcessId(service.Handle()));
    FILETIME c, e, k, u;
    PROCESS_MEMORY_COUNTERS mem{};
    mem.cb = sizeof mem;
    if (p && GetProcessTimes(p, &c, &e, &k, &u) && GetProcessMemoryInfo(p, &mem, sizeof mem)) {
        auto secs = [](const FILETIME& f) {
            return double((uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 1e7;
        };
        const double wall = double(NowMs() - service.Started) / 1000;
        printf("service: CPU %.2f s over %.0f s (%.2f %% of one core), working set %.1f MiB "
               "(peak %.1f MiB), %d clients connected\n",
               secs(k) + secs(u), wall, 100 * (secs(k) + secs(u)) / wall,
               double(mem.WorkingSetSize) / 1048576, double(mem.PeakWorkingSetSize) / 1048576,
               clients + 1);
    }
    if (p) CloseHandle(p);
    for (auto& cl : many)
        cl->Close();
    watcher.Close();
    service.Stop();
    return 0;
}
