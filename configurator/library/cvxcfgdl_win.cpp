// cvxcfgdl_win: binding, Win32 side
//
// The system half of the binding: the install directory from the registry
// (opened read-only), LoadLibraryA/GetProcAddress, and the message box.
#include "configurator/library/cvxcfgdl.h"

#include <windows.h>

namespace {

// Returns empty when the key cannot be opened, when PATH is missing, when it is not a string type
// or when its size is 0.
std::string ReadInstallPath() {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quorvel\\Corvantix", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return std::string();
    std::string result;
    DWORD type = 0, size = 0;
    // The first query passes no buffer and only learns the type and the size in bytes.
    if (RegQueryValueExA(key, "PATH", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && size > 0) {
        // One byte more than the stored size, zero-filled, so c_str() stays terminated even if the
        // stored string has no terminating null.
        std::string buf(size + 1, '\0');
        if (RegQueryValueExA(key, "PATH", nullptr, &type, reinterpret_cast<BYTE*>(&buf[0]),
                             &size) == ERROR_SUCCESS) {
            // Cuts at the first null within the stored bytes, which drops the stored terminator.
            buf.resize(strnlen(buf.c_str(), size));
            if (type == REG_EXPAND_SZ) {
                char expanded[MAX_PATH * 4];
                DWORD n = ExpandEnvironmentStringsA(buf.c_str(), expanded, sizeof expanded);
                // n includes the terminating null, and a value above the buffer size means the
                // expansion did not fit; then the unexpanded text is kept.
                if (n > 0 && n <= sizeof expanded) buf = expanded;
            }
            result = buf;
        }
    }
    RegCloseKey(key);
    return result;
}

// Full path of the running executable. Empty on failure, and also when the path fills the whole
// buffer, since it may then have been cut short.
std::string ExeFileName() {
    char name[MAX_PATH * 4];
    DWORD n = GetModuleFileNameA(nullptr, name, sizeof name);
    if (n == 0 || n >= sizeof name) return std::string();
    return std::string(name, n);
}

class WinLoader : public CvxCfgLoader {
public:
    // CvxCfgInstallDir decides how the registry path and the executable path are combined; either
    // may be empty here.
    std::string InstallDir() override { return CvxCfgInstallDir(ReadInstallPath(), ExeFileName()); }
    void* OpenLibrary(const std::string& path) override {
        return reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
    }
    void* FindSymbol(void* library, const char* name) override {
        return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
    }
    void CloseLibrary(void* library) override { FreeLibrary(static_cast<HMODULE>(library)); }
    uint32_t LastSystemError() override { return GetLastError(); }
    void ShowLoadError(const std::string& text, const std::string& caption) override {
        MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
    }
};

// One loader for the whole process, created on first use.
WinLoader& Loader() {
    static WinLoader loader;
    return loader;
}

} // namespace

bool LoadCvxCfg() {
    return Loader().Load(CvxCfg);
}

void FreeCvxCfg() {
    Loader().Unload();
    // After the library is released, CvxCfg goes back to a default-constructed TCvxCfgApi.
    CvxCfg = TCvxCfgApi();
}
