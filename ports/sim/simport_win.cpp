// simport.dll: the exports of the simulated-UPS port-access library over one
// process-wide SimPortHub, with the system clock, Sleep and the directory of
// this DLL.
#include "ports/sim/SimPort.h"
#include "ports/sim/SimPortHub.h"

#include <windows.h>

#include <cstring>

namespace {

// Finds the module that holds this function from its own address, which gives this DLL and not the
// host program. The unchanged reference count means no FreeLibrary is owed. Returns the directory
// with its trailing separator. It returns empty when the lookup fails, when the file name reaches
// MAX_PATH (it may be cut short), or when the path has no separator.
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

// An unset variable gives an empty string. So does a value too long for the buffer, because
// GetEnvironmentVariableA then returns the size it needs, which is at least sizeof value.
std::string EnvVar(const char* name) {
    char value[MAX_PATH + 1];
    DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    if (n == 0 || n >= sizeof value) return std::string();
    return std::string(value, n);
}

// Milliseconds from the performance counter: the tick count moves in steps
// of up to 16 ms, too coarse for the line time of a few bytes.
uint64_t NowMs() {
    // Read once, on the first call. It is 0 when no performance counter is available, and every
    // call then falls back to the tick count.
    static const uint64_t frequency = [] {
        LARGE_INTEGER f;
        return QueryPerformanceFrequency(&f) && f.QuadPart > 0 ? static_cast<uint64_t>(f.QuadPart)
                                                               : 0;
    }();
    LARGE_INTEGER c;
    if (frequency == 0 || !QueryPerformanceCounter(&c))
        return static_cast<uint64_t>(GetTickCount64());
    uint64_t ticks = static_cast<uint64_t>(c.QuadPart);
    // Whole seconds and the remainder are converted separately, so ticks * 1000 cannot overflow
    // for large counts. For example, frequency 10,000,000 and ticks 25,000,000 give 2 * 1000 +
    // 5,000,000 * 1000 / 10,000,000 = 2500 ms.
    return ticks / frequency * 1000 + ticks % frequency * 1000 / frequency;
}

SimPortHub& Hub() {
    // The environment is built by a lambda that runs immediately, so the hub is built with the
    // finished environment on the first export call. The backslash separator matches the directory
    // that ModuleDir returns.
    static SimPortHub hub([] {
        SimPortEnv env;
        env.nowMs = NowMs;
        env.sleepMs = [](int ms) { Sleep(static_cast<DWORD>(ms)); };
        env.dir = ModuleDir();
        env.scenarioFile = [] { return EnvVar("SIMPORT_SCENARIO"); };
        env.separator = '\\';
        return env;
    }());
    return hub;
}

} // namespace

extern "C" {

// Every export below hands its arguments to the single hub and returns its result unchanged.
int PORTACCESS_CALL OpenPort(int* handle, int port) {
    return Hub().OpenPort(handle, port);
}
int PORTACCESS_CALL OpenPortByName(int* handle, const char* name) {
    return Hub().OpenPortByName(handle, name);
}
int PORTACCESS_CALL ConfigPort(int handle, int baudRate, int dataBits, int lineOption,
                               signed char parity, int timeoutMs) {
    return Hub().ConfigPort(handle, baudRate, dataBits, lineOption, parity, timeoutMs);
}
int PORTACCESS_CALL WritePort(int handle, const void* bytes, int count) {
    return Hub().WritePort(handle, bytes, count);
}
int PORTACCESS_CALL ReadPort(int handle, void* buffer, int count, int timeoutMs) {
    return Hub().ReadPort(handle, buffer, count, timeoutMs);
}
int PORTACCESS_CALL ClosePort(int* handle) {
    return Hub().ClosePort(handle);
}
int PORTACCESS_CALL FlushPort(int handle) {
    return Hub().FlushPort(handle);
}
int PORTACCESS_CALL PurgePort(int handle) {
    return Hub().PurgePort(handle);
}
int PORTACCESS_CALL GetPortCTS(int handle) {
    return Hub().GetPortCTS(handle);
}
int PORTACCESS_CALL GetPortDSR(int handle) {
    return Hub().GetPortDSR(handle);
}
int PORTACCESS_CALL GetPortRI(int handle) {
    return Hub().GetPortRI(handle);
}
int PORTACCESS_CALL GetPortRLSD(int handle) {
    return Hub().GetPortRLSD(handle);
}
int PORTACCESS_CALL SetPortDTR(int handle, int state) {
    return Hub().SetPortDTR(handle, state);
}
int PORTACCESS_CALL SetPortRTS(int handle, int state) {
    return Hub().SetPortRTS(handle, state);
}

// Forwards the port and action text to the hub's Control.
int PORTACCESS_CALL SimPortControl(int port, const char* action) {
    return Hub().Control(port, action);
}

// Copies at most size - 1 bytes plus a NUL and returns the full message length. A null buffer or a
// non-positive size copies nothing and only reports the length.
int PORTACCESS_CALL SimPortMessage(int port, char* buffer, int size) {
    std::string m = Hub().Message(port);
    if (buffer && size > 0) {
        size_t n = std::min(m.size(), static_cast<size_t>(size - 1));
        std::memcpy(buffer, m.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<int>(m.size());
}

} // extern "C"
