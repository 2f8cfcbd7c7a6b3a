// The simulated-UPS port library's view of the host: the steady clock, a
// sleep, the directory of this shared object and SIMPORT_SCENARIO.
#include "ports/sim/SimPortSystem.h"

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

std::string ModuleDir() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&ModuleDir), &info) || !info.dli_fname) return {};
    std::string p = info.dli_fname;
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

uint64_t NowMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

} // namespace

SimPortEnv SystemSimPortEnv() {
    SimPortEnv env;
    env.nowMs = NowMs;
    env.sleepMs = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    env.dir = ModuleDir();
    env.scenarioFile = [] {
        const char* v = std::getenv("SIMPORT_SCENARIO");
        return std::string(v ? v : "");
    };
    env.separator = '/';
    return env;
}
