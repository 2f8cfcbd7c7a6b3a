// cvxcfgdl: configuration-library binding
#include "configurator/library/cvxcfgdl.h"

// Every member of TCvxCfgApi, in declaration order.
// clang-format off
#define CVXCFG_FUNCTIONS(X) \
    X(OpenLang) \
    X(CloseLang) \
    X(GetLangStr) \
    X(GetLangCount) \
    X(GetLangDesc) \
    X(GetUpsSrvConfig) \
    X(SetUpsSrvConfig) \
    X(GetUpsSrvDefConfig) \
    X(GetShutSrvConfig) \
    X(SetShutSrvConfig) \
    X(GetShutSrvDefConfig) \
    X(GetClientConfig) \
    X(SetClientConfig) \
    X(GetClientDefConfig) \
    X(GetCorvantixInstalledModules) \
    X(OpenProgList) \
    X(GetProgListRegCount) \
    X(GetProgListRegByIndex) \
    X(ClearProgList) \
    X(AddProgListReg) \
    X(CloseProgList) \
    X(GetProgListState) \
    X(DiscardProgList) \
    X(EncodeProgDateTime) \
    X(DecodeProgDateTime) \
    X(CreateNewProc) \
    X(GetSerialPortCount) \
    X(GetSerialPortName) \
    X(GetUpsCount) \
    X(GetUpsName) \
    X(GetUpsTypeCount) \
    X(GetUpsType) \
    X(GetUpsModelName) \
    X(GetUpsModelCaps) \
    X(GetSysLangText) \
    X(OpenLogReader) \
    X(GetLogLineCount) \
    X(GetLogLine) \
    X(CloseLogReader) \
    X(SrvStart) \
    X(SrvStop) \
    X(SrvGetState) \
    X(ProcIsRunning) \
    X(OpenNetBrowse) \
    X(GetNetBrowseCount) \
    X(GetNetBrowseName) \
    X(CloseNetBrowse) \
    X(GetCvxCfgVersion) \
    X(IsUserAdmin)
// clang-format on

namespace {

// Each X(name) entry becomes its string literal and a comma, so the list expands into this array's
// initializers in member order.
#define CVXCFG_NAME(n) #n,
const char* const Names[] = {CVXCFG_FUNCTIONS(CVXCFG_NAME)};
#undef CVXCFG_NAME

// The assertion assumes every member of TCvxCfgApi is one function pointer of the same size, so a
// member added to the struct but not to the list fails compilation.
constexpr int NameCount = int(sizeof Names / sizeof Names[0]);
static_assert(NameCount * sizeof(void (*)()) == sizeof(TCvxCfgApi),
              "every member of TCvxCfgApi has its name in the list");

} // namespace

const char* const CVXCFG_DLL_NAME = "cvxcfg.dll";
const char* const CVXCFG_LOAD_ERROR_CAPTION = "Dynamic Library Load Error";

// Zero-initialized, so every pointer stays null until a successful load copies in a complete set.
TCvxCfgApi CvxCfg = {};

int CvxCfgNameCount() {
    return NameCount;
}

// Negative indexes, and indexes at or past NameCount, give nullptr instead of reading outside
// Names.
const char* CvxCfgName(int index) {
    return index >= 0 && index < NameCount ? Names[index] : nullptr;
}

// For example, systemError 5 gives "Error loading cvxcfg.dll: code 5".
std::string CvxCfgLoadErrorText(uint32_t systemError) {
    return "Error loading cvxcfg.dll: code " + std::to_string(systemError);
}

// The registry path wins whenever it is non-empty. Otherwise the executable's path is cut after
// its last backslash, slash or colon. For example, "C:\Tools\cfg.exe" gives "C:\Tools\".
std::string CvxCfgInstallDir(const std::string& registryPath, const std::string& exeFileName) {
    std::string dir = registryPath;
    if (dir.empty()) {
        size_t slash = exeFileName.find_last_of("\\/:");
        if (slash != std::string::npos) dir = exeFileName.substr(0, slash + 1);
    }
    // A trailing forward slash is also accepted, so no second separator is added. An empty result
    // stays empty.
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
    return dir;
}

CvxCfgLoader::~CvxCfgLoader() = default;

bool CvxCfgLoader::Load(TCvxCfgApi& api) {
    // A loader that already holds the library returns true without touching api, so the library is
    // not reopened.
    if (Library) return true;
    // InstallDir is expected to end in a separator, since the file name is appended directly.
    void* lib = OpenLibrary(InstallDir() + CVXCFG_DLL_NAME);
    if (!lib) {
        ShowLoadError(CvxCfgLoadErrorText(LastSystemError()), CVXCFG_LOAD_ERROR_CAPTION);
        return false;
    }
    // Symbols resolve into a local copy, so api changes only after every name has been found.
    TCvxCfgApi found = {};
    bool ok = true;
// Each expansion looks up one name, but only while ok is still true, so lookups stop at the first
// missing name.
#define CVXCFG_RESOLVE(n)                                                                          \
    if (ok) {                                                                                      \
        void* sym = FindSymbol(lib, #n);                                                           \
        if (sym)                                                                                   \
            found.n = reinterpret_cast<decltype(found.n)>(sym);                                    \
        else                                                                                       \
            ok = false;                                                                            \
    }
    CVXCFG_FUNCTIONS(CVXCFG_RESOLVE)
#undef CVXCFG_RESOLVE
    if (!ok) {
        // Read the error before freeing, which may change it.
        uint32_t error = LastSystemError();
        // Library is still null here, so Loaded stays false and a later Load starts from scratch.
        CloseLibrary(lib);
        ShowLoadError(CvxCfgLoadErrorText(error), CVXCFG_LOAD_ERROR_CAPTION);
        return false;
    }
    // Library and api are both set only after full success, which keeps Loaded and a filled api in
    // step.
    Library = lib;
    api = found;
    return true;
}

void CvxCfgLoader::Unload() {
    // Library is cleared afterwards, so a second Unload does nothing.
    if (Library) CloseLibrary(Library);
    Library = nullptr;
}
