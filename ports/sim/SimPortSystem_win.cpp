// The simulated-UPS port library's view of Windows: the performance
// counter as its clock, Sleep, the directory of this DLL and the
// SIMPORT_SCENARIO variable.
#include "ports/sim/SimPortSystem.h"

#include <windows.h>

namespace {

std::string ModuleDir() {
    HMODULE self = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&ModuleDir), &self))
        return std::string();
    char path[MAX_PATH + 1];
    DWORD n = GetModuleFileNameA(self, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return std::string();
    std::string p(path, n);
    size_t slash = p.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

std::string EnvVar(const char* name) {
    char value[MAX_PATH + 1];
    DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    if (n == 0 || n >= sizeof value) return std::string();
    return std::string(value, n);
}

// Milliseconds from the performance counter: the tick count moves in steps
// of up to 16 ms, too coarse for the line time of a few bytes.
uint64_t NowMs() {
    static const uint64_t frequency = [] {
        LARGE_INTEGER f;
        return QueryPerformanceFrequency(&f) && f.QuadPart > 0 ? static_cast<uint64_t>(f.QuadPart)
                                                               : 0;
    }();
    LARGE_INTEGER c;
    if (frequency == 0 || !QueryPerformanceCounter(&c))
        return static_cast<uint64_t>(GetTickCount64());
    uint64_t ticks = static_cast<uint64_t>(c.QuadPart);
    return ticks / frequency * 1000 + ticks % frequency * 1000 / frequency;
}

} // namespace

SimPortEnv SystemSimPortEnv() {
    SimPortEnv env;
    env.nowMs = NowMs;
    env.sleepMs = [](int ms) { Sleep(static_cast<DWORD>(ms)); };
    env.dir = ModuleDir();
    env.scenarioFile = [] { return EnvVar("SIMPORT_SCENARIO"); };
    env.separator = '\\';
    return env;
}
