// CfgLibrary_win: what the service uses of cvxcfg.dll
#include "service/CfgLibrary.h"

#include "configurator/library/cvxcfgdl.h"

#include <windows.h>

#include <cstring>

namespace upssrv {

namespace {

// The order of this list fixes the Fn indices: 0 get record, 1 defaults, 2 set record, 3 get
// option, 4 to 7 open, count, item and discard of a list, 8 set option. Reordering it means
// changing every As<> call that uses an index.
const char* const Names[] = {"GetUpsSrvConfig",       "GetUpsSrvDefConfig", "SetUpsSrvConfig",
                             "GetSuiteOption",        "OpenProgList",       "GetProgListRegCount",
                             "GetProgListRegByIndex", "DiscardProgList",    "SetSuiteOption"};

// These types must match the library's exports, with the WINAPI calling convention. GetProcAddress
// only finds an export by name, so a wrong signature is not caught when the library loads.
typedef int32_t(WINAPI* GetUpsSrvFn)(const char*, TUpsSrvConfig*, int32_t);
typedef int32_t(WINAPI* GetUpsSrvDefFn)(TUpsSrvConfig*);
typedef int32_t(WINAPI* SetUpsSrvFn)(const char*, const TUpsSrvConfig*, int32_t);
typedef int32_t(WINAPI* GetOptionFn)(int32_t, const char*, const char*, char*, int32_t);
typedef void*(WINAPI* OpenListFn)(const char*);
typedef int32_t(WINAPI* ListCountFn)(void*);
typedef int32_t(WINAPI* ListItemFn)(void*, int32_t, int32_t*);
typedef int32_t(WINAPI* ListDiscardFn)(void*);

template <class F> F As(void* p) {
    return reinterpret_cast<F>(p);
}

// Returns empty when the key cannot be opened or the value is not a string type. The size passed
// is one byte short of the zeroed buffer, so buf stays NUL-terminated even if the stored value has
// no terminator.
std::string RegistryInstallPath() {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quorvel\\Corvantix", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return std::string();
    char buf[MAX_PATH * 2] = {};
    DWORD type = 0, size = sizeof buf - 1;
    std::string r;
    if (RegQueryValueExA(key, "PATH", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) ==
            ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ))
        r = buf;
    RegCloseKey(key);
    return r;
}

} // namespace

std::string InstallDirectory() {
    char name[MAX_PATH * 2];
    DWORD n = GetModuleFileNameA(nullptr, name, sizeof name);
    // If the program's file name filled the buffer, an empty program path is passed instead of a
    // cut-off one.
    return CvxCfgInstallDir(RegistryInstallPath(), std::string(name, n < sizeof name ? n : 0));
}

CfgLibrary::~CfgLibrary() {
    if (Module) FreeLibrary(static_cast<HMODULE>(Module));
}

// All nine exports are resolved before anything is kept. If any one is missing, the library is
// freed and Module stays null, so every accessor then returns false, nothing or an empty list.
bool CfgLibrary::Load(const std::string& installDir, std::string& error) {
    const std::string path = installDir + "cvxcfg.dll";
    HMODULE m = LoadLibraryA(path.c_str());
    if (!m) {
        error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    for (size_t i = 0; i < sizeof Names / sizeof Names[0]; ++i) {
        Fn[i] = reinterpret_cast<void*>(GetProcAddress(m, Names[i]));
        if (!Fn[i]) {
            error = path + " has no export named " + Names[i];
            FreeLibrary(m);
            return false;
        }
    }
    Module = m;
    return true;
}

bool CfgLibrary::GetUpsSrv(const std::string& dir, TUpsSrvConfig& rec) {
    return Module && As<GetUpsSrvFn>(Fn[0])(dir.c_str(), &rec, 1) == 1;
}

void CfgLibrary::Defaults(TUpsSrvConfig& rec) {
    // The record is zeroed first, so without the library it comes back all zero, and any bytes the
    // library leaves unset stay zero.
    memset(&rec, 0, sizeof rec);
    if (Module) As<GetUpsSrvDefFn>(Fn[1])(&rec);
}

bool CfgLibrary::SetUpsSrv(const std::string& dir, const TUpsSrvConfig& rec) {
    return Module && As<SetUpsSrvFn>(Fn[2])(dir.c_str(), &rec, 1) == 1;
}

bool CfgLibrary::GetOption(int file, const std::string& dir, const char* key, std::string& value) {
    if (!Module) return false;
    char buf[1024];
    // A return value other than 1 counts as failure, and value is then left as it was.
    if (As<GetOptionFn>(Fn[3])(file, dir.c_str(), key, buf, sizeof buf) != 1) return false;
    value = buf;
    // Clears the stack copy of the option text once it has been copied into value, so it does not
    // remain in freed stack memory.
    SecureZeroMemory(buf, sizeof buf);
    return true;
}

bool CfgLibrary::SetOption(int file, const std::string& dir, const char* key,
                           const std::string& value) {
    typedef int32_t(WINAPI * SetOptionFn)(int32_t, const char*, const char*, const char*);
    return Module && As<SetOptionFn>(Fn[8])(file, dir.c_str(), key, value.c_str()) == 1;
}

std::vector<int32_t> CfgLibrary::ReadList(const std::string& path) {
    std::vector<int32_t> values;
    if (!Module) return values;
    void* list = As<OpenListFn>(Fn[4])(path.c_str());
    if (!list) return values;
    const int32_t n = As<ListCountFn>(Fn[5])(list);
    for (int32_t i = 0; i < n; ++i) {
        int32_t v = 0;
        // An entry whose read fails or whose value is negative is skipped, so the result can be
        // shorter than the reported count. The list is discarded once it has been opened, whatever
        // its entries held.
        if (As<ListItemFn>(Fn[6])(list, i, &v) == 1 && v >= 0) values.push_back(v);
    }
    As<ListDiscardFn>(Fn[7])(list);
    return values;
}

} // namespace upssrv
