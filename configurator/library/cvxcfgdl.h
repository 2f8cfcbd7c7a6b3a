// cvxcfgdl: configuration-library binding
//
// The configurator reaches every setting, language text and schedule list
// through cvxcfg.dll, loaded from the install directory before any window
// exists and kept until the process ends. TCvxCfgApi holds one typed pointer
// per exported function; the process-wide instance CvxCfg is filled by
// LoadCvxCfg (cvxcfgdl_win.cpp). Tests may fill a TCvxCfgApi with their own
// functions.
//
// CvxCfgLoader is the loading algorithm with the system calls as virtual
// operations, so the failure path is testable without Windows: every name of
// the library's interface must resolve, one missing name fails the load, and
// a failure shows "Error loading cvxcfg.dll: code <last error>" under the
// caption "Dynamic Library Load Error". The program then ends with exit code
// CVXCFG_LOAD_EXIT_CODE.
#pragma once

#include "records/SettingsRecords.h"

#include <cstdint>
#include <string>

#if defined(_WIN32) && !defined(_WIN64)
#define CVXCFG_CALL __stdcall
#else
#define CVXCFG_CALL
#endif

/// Handle of an open language or schedule list; 0 (nullptr) = failure.
typedef void* TCvxHandle;
/// Seconds-based date-time of the schedule lists (a support timestamp).
typedef int32_t TProgDateTime;

struct TCvxCfgApi {
    // Language texts.
    TCvxHandle(CVXCFG_CALL* OpenLang)(int32_t index);
    void(CVXCFG_CALL* CloseLang)(TCvxHandle lang);
    const char*(CVXCFG_CALL* GetLangStr)(TCvxHandle lang, int32_t id);
    int32_t(CVXCFG_CALL* GetLangCount)(TCvxHandle lang);
    int32_t(CVXCFG_CALL* GetLangDesc)(TCvxHandle lang, int32_t index, char* buffer, int32_t size);
    // Settings records; flag 1 = dir names the directory, 0 = a UPS number.
    int32_t(CVXCFG_CALL* GetUpsSrvConfig)(const char* dir, TUpsSrvConfig* rec, int32_t flag);
    int32_t(CVXCFG_CALL* SetUpsSrvConfig)(const char* dir, const TUpsSrvConfig* rec, int32_t flag);
    int32_t(CVXCFG_CALL* GetUpsSrvDefConfig)(TUpsSrvConfig* rec);
    int32_t(CVXCFG_CALL* GetShutSrvConfig)(const char* dir, TShutSrvConfig* rec);
    int32_t(CVXCFG_CALL* SetShutSrvConfig)(const char* dir, const TShutSrvConfig* rec);
    int32_t(CVXCFG_CALL* GetShutSrvDefConfig)(TShutSrvConfig* rec);
    int32_t(CVXCFG_CALL* GetClientConfig)(TClientConfig* rec);
    int32_t(CVXCFG_CALL* SetClientConfig)(const TClientConfig* rec);
    int32_t(CVXCFG_CALL* GetClientDefConfig)(TClientConfig* rec);
    int32_t(CVXCFG_CALL* GetCorvantixInstalledModules)(uint16_t* flags);
    // Schedule lists.
    TCvxHandle(CVXCFG_CALL* OpenProgList)(const char* fileName);
    int32_t(CVXCFG_CALL* GetProgListRegCount)(TCvxHandle list);
    int32_t(CVXCFG_CALL* GetProgListRegByIndex)(TCvxHandle list, int32_t index,
                                                TProgDateTime* value);
    int32_t(CVXCFG_CALL* ClearProgList)(TCvxHandle list);
    int32_t(CVXCFG_CALL* AddProgListReg)(TCvxHandle list, const TProgDateTime* value);
    int32_t(CVXCFG_CALL* CloseProgList)(TCvxHandle list);
    int32_t(CVXCFG_CALL* GetProgListState)(TCvxHandle list);
    int32_t(CVXCFG_CALL* DiscardProgList)(TCvxHandle list);
    TProgDateTime(CVXCFG_CALL* EncodeProgDateTime)(int32_t year, int32_t month, int32_t day,
                                                   int32_t hour, int32_t minute, int32_t second);
    // Each cell receives its value; callers use the low 16 bits.
    void(CVXCFG_CALL* DecodeProgDateTime)(TProgDateTime value, uint32_t* year, uint32_t* month,
                                          uint32_t* day, uint32_t* hour, uint32_t* minute,
                                          uint32_t* second);
    // Programs.
    int32_t(CVXCFG_CALL* CreateNewProc)(const char* commandLine, int32_t showCmd);
    // Families the configurator resolves but does not call (see cvxcfg.h).
    int32_t(CVXCFG_CALL* GetSerialPortCount)();
    int32_t(CVXCFG_CALL* GetSerialPortName)(int32_t index, char* buffer, int32_t size);
    int32_t(CVXCFG_CALL* GetUpsCount)();
    int32_t(CVXCFG_CALL* GetUpsName)(int32_t index, char* buffer, int32_t size);
    int32_t(CVXCFG_CALL* GetUpsTypeCount)();
    int32_t(CVXCFG_CALL* GetUpsType)(int32_t index);
    int32_t(CVXCFG_CALL* GetUpsModelName)(int32_t family, int32_t subModel, char* buffer,
                                          int32_t size);
    int32_t(CVXCFG_CALL* GetUpsModelCaps)(int32_t family, uint32_t* caps);
    int32_t(CVXCFG_CALL* GetSysLangText)(char* buffer, int32_t size);
    TCvxHandle(CVXCFG_CALL* OpenLogReader)(const char* fileName);
    int32_t(CVXCFG_CALL* GetLogLineCount)(TCvxHandle log);
    int32_t(CVXCFG_CALL* GetLogLine)(TCvxHandle log, int32_t index, char* buffer, int32_t size);
    int32_t(CVXCFG_CALL* CloseLogReader)(TCvxHandle log);
    int32_t(CVXCFG_CALL* SrvStart)(const char* serviceName);
    int32_t(CVXCFG_CALL* SrvStop)(const char* serviceName);
    int32_t(CVXCFG_CALL* SrvGetState)(const char* serviceName);
    int32_t(CVXCFG_CALL* ProcIsRunning)(const char* exeName);
    TCvxHandle(CVXCFG_CALL* OpenNetBrowse)();
    int32_t(CVXCFG_CALL* GetNetBrowseCount)(TCvxHandle browse);
    int32_t(CVXCFG_CALL* GetNetBrowseName)(TCvxHandle browse, int32_t index, char* buffer,
                                           int32_t size);
    int32_t(CVXCFG_CALL* CloseNetBrowse)(TCvxHandle browse);
    int32_t(CVXCFG_CALL* GetCvxCfgVersion)();
    int32_t(CVXCFG_CALL* IsUserAdmin)();
};

/// Exit code of the program when the library cannot be loaded.
constexpr int CVXCFG_LOAD_EXIT_CODE = 1;
/// File name of the library below the install directory.
extern const char* const CVXCFG_DLL_NAME;

/// Number of exported names the binding resolves.
int CvxCfgNameCount();
/// The index-th exported name, in the order of TCvxCfgApi's members.
const char* CvxCfgName(int index);

/// Text and caption of the load-failure message box.
std::string CvxCfgLoadErrorText(uint32_t systemError);
extern const char* const CVXCFG_LOAD_ERROR_CAPTION;

/// Install directory from the registry's "PATH" text, else the directory
/// of the running program; always ending in a backslash (empty only when
/// both are empty).
std::string CvxCfgInstallDir(const std::string& registryPath, const std::string& exeFileName);

/// The loading algorithm; the system's part lives in the virtual operations.
class CvxCfgLoader {
public:
    virtual ~CvxCfgLoader();
    /// Install directory, ending in a backslash.
    virtual std::string InstallDir() = 0;
    /// Loads the library by full path; nullptr on failure.
    virtual void* OpenLibrary(const std::string& path) = 0;
    virtual void* FindSymbol(void* library, const char* name) = 0;
    virtual void CloseLibrary(void* library) = 0;
    virtual uint32_t LastSystemError() = 0;
    virtual void ShowLoadError(const std::string& text, const std::string& caption) = 0;

    /// Loads and resolves every name into api; on any failure shows the
    /// message, frees what was loaded, leaves api untouched and returns false.
    bool Load(TCvxCfgApi& api);
    /// Frees the library (at process end).
    void Unload();
    bool Loaded() const { return Library != nullptr; }

private:
    void* Library = nullptr;
};

/// The process-wide binding, filled by LoadCvxCfg.
extern TCvxCfgApi CvxCfg;

/// Loads cvxcfg.dll from the install directory into CvxCfg; on failure the
/// message box has been shown and the caller ends with CVXCFG_LOAD_EXIT_CODE.
/// Windows only.
bool LoadCvxCfg();
/// Frees the library loaded by LoadCvxCfg. Windows only.
void FreeCvxCfg();
