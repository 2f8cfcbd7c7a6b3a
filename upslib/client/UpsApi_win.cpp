/*
 * Loads qvlups01.dll on Windows and fills UpsApi's ten function pointers. Load first unloads any
 * module already held, then resolves each export by its plain name in a fixed order. The && chain
 * stops at the first name that is missing, and the error text names it. On any failure the module
 * is freed again and Load returns false.
 */
#include "upslib/client/UpsApi.h"

#include <windows.h>

namespace {

std::string SystemMessage(DWORD code) {
    char* text = nullptr;
    DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    // When the system has no text for the code, the message falls back to "error N".
    std::string r = n && text ? std::string(text, n) : "error " + std::to_string(code);
    if (text) LocalFree(text);
    // Trailing CR, LF and spaces from the system text are trimmed so the text fits inside one
    // line.
    while (!r.empty() && (r.back() == '\n' || r.back() == '\r' || r.back() == ' '))
        r.pop_back();
    return r;
}

template <typename Proc> bool Resolve(HMODULE m, const char* name, Proc& proc, std::string& error) {
    // The FARPROC is cast through void* so it converts to the typed pointer.
    proc = reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(m, name)));
    if (!proc) error = std::string("the library has no export named ") + name;
    return proc != nullptr;
}

} // namespace

bool UpsApi::Load(const std::string& path, std::string& error) {
    Unload();
    HMODULE m = LoadLibraryA(path.c_str());
    if (!m) {
        error = "cannot load " + path + ": " + SystemMessage(GetLastError());
        return false;
    }
    module = m;
    bool ok = Resolve(m, "Start", Start, error) && Resolve(m, "Stop", Stop, error) &&
              Resolve(m, "GetNBState", GetNBState, error) && Resolve(m, "SetVar", SetVar, error) &&
              Resolve(m, "ShutdownNoBreak", ShutdownNoBreak, error) &&
              Resolve(m, "ProgPowerOff", ProgPowerOff, error) &&
              Resolve(m, "ProgPowerOn", ProgPowerOn, error) &&
              Resolve(m, "DischargeBattery", DischargeBattery, error) &&
              Resolve(m, "ChangeAutonomy", ChangeAutonomy, error) &&
              Resolve(m, "ProgPowerLookTimer", ProgPowerLookTimer, error);
    if (!ok) Unload();
    return ok;
}

void UpsApi::Unload() {
    if (module) FreeLibrary(static_cast<HMODULE>(module));
    module = nullptr;
}

std::string ProgramDir() {
    char buffer[MAX_PATH * 4];
    DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    // If the path filled the whole buffer it may be truncated, so it is treated as empty and
    // ProgramDir returns "".
    std::string p(buffer, n < sizeof buffer ? n : 0);
    size_t slash = p.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

bool FileExists(const std::string& path) {
    DWORD a = GetFileAttributesA(path.c_str());
    // Directories do not count as files.
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}
