/*
 * Implements DLClass on Windows with LoadLibraryA, GetProcAddress and FreeLibrary. LoadModule
 * releases any module held, loads the new path, stores the handle and returns BindFunctions'
 * result. The library stays loaded when binding fails. UnloadModule calls OnUnload before freeing
 * and keeps the handle if FreeLibrary fails.
 */
#include "upslib/driver/DLClass.h"

#include <windows.h>

#include <vector>

DLClass::~DLClass() {
    // Called from the destructor, so only DLClass's own OnUnload runs; a derived class's override
    // is no longer reachable here.
    DLClass::UnloadModule();
}

void* DLClass::ProcAddress(const char* name) {
    if (!module_ || !name) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module_), name));
}

int DLClass::LoadModule(const std::string& path) {
    return LoadModule(path.c_str());
}

int DLClass::LoadModule(const char* path) {
    UnloadModule();
    if (!path || !*path) return 0;
    HMODULE h = LoadLibraryA(path);
    if (!h && GetLastError() == ERROR_MOD_NOT_FOUND) {
        // A path the loader could not follow (long names on some systems):
        // try its short form. The buffer grows when the short form is longer.
        std::vector<char> shortPath(std::char_traits<char>::length(path) + 1);
        DWORD n = GetShortPathNameA(path, shortPath.data(), static_cast<DWORD>(shortPath.size()));
        // When the buffer is too small, GetShortPathNameA returns the size it needs including the
        // NUL, so n + 1 is always enough for the second call.
        if (n >= shortPath.size()) {
            shortPath.resize(n + 1);
            n = GetShortPathNameA(path, shortPath.data(), static_cast<DWORD>(shortPath.size()));
        }
        if (n > 0 && n < shortPath.size()) h = LoadLibraryA(shortPath.data());
    }
    if (!h) return 0;
    module_ = h;
    return BindFunctions();
}

int DLClass::UnloadModule() {
    if (!module_) return 1;
    OnUnload();
    // If freeing fails, module_ is kept and 0 is returned, so IsModuleLoaded stays true.
    if (!FreeLibrary(static_cast<HMODULE>(module_))) return 0;
    module_ = nullptr;
    return 1;
}

bool DLClass::IsModuleLoaded() {
    return module_ != nullptr;
}

std::string DLClass::LastErrorText() {
    // Reads the thread's last error when called, so it must come straight after the call that
    // failed; it returns "" when the system has no text.
    DWORD code = GetLastError();
    char* text = nullptr;
    DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string result;
    if (n && text) result.assign(text, n);
    if (text) LocalFree(text);
    return result;
}
