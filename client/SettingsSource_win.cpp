// SettingsSource, Windows side: cvxcfg.dll loaded by path and its exports
// resolved by name.
#include "client/SettingsSource.h"

#include "cvxcfg/core/FactoryDefaults.h"
#include "support/config/BaseDir.h"

#include <windows.h>

#include <cstring>

// Holds the module and one pointer per export. All stay null when the library cannot be loaded or
// lacks a required export, so every method checks its pointer before calling and otherwise falls
// back.
struct SettingsSource::Api {
    HMODULE Module = nullptr;
    int32_t(WINAPI* GetShutSrvConfig)(const char*, TShutSrvConfig*) = nullptr;
    int32_t(WINAPI* GetShutSrvDefConfig)(TShutSrvConfig*) = nullptr;
    int32_t(WINAPI* SetShutSrvConfig)(const char*, const TShutSrvConfig*) = nullptr;
    int32_t(WINAPI* GetSuiteOption)(int32_t, const char*, const char*, char*, int32_t) = nullptr;
    int32_t(WINAPI* SetSuiteOption)(int32_t, const char*, const char*, const char*) = nullptr;
    int32_t(WINAPI* GetSettingsFallbacks)(int32_t, const char*, char*, int32_t) = nullptr;
    void*(WINAPI* OpenLang)(int32_t) = nullptr;
    void(WINAPI* CloseLang)(void*) = nullptr;
    const char*(WINAPI* GetLangStr)(void*, int32_t) = nullptr;
};

namespace {

// GetProcAddress's result is cast through void* to the exact function pointer type. The result is
// true only when the export exists.
template <typename F> bool Resolve(HMODULE m, const char* name, F& f) {
    f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name)));
    return f != nullptr;
}

} // namespace

SettingsSource::SettingsSource(const std::string& dir) : api_(new Api), dir_(dir) {
    // The library is loaded by its full path in the install directory, not looked up on the search
    // path.
    const std::string path = GetBaseDir() + "cvxcfg.dll";
    api_->Module = LoadLibraryA(path.c_str());
    if (!api_->Module) {
        loadError_ = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
        return;
    }
    HMODULE m = api_->Module;
    // The || chain stops at the first missing export, and the error message does not say which one
    // it was.
    if (!Resolve(m, "GetShutSrvConfig", api_->GetShutSrvConfig) ||
        !Resolve(m, "GetShutSrvDefConfig", api_->GetShutSrvDefConfig) ||
        !Resolve(m, "SetShutSrvConfig", api_->SetShutSrvConfig) ||
        !Resolve(m, "GetSuiteOption", api_->GetSuiteOption) ||
        !Resolve(m, "SetSuiteOption", api_->SetSuiteOption) ||
        !Resolve(m, "OpenLang", api_->OpenLang) || !Resolve(m, "CloseLang", api_->CloseLang) ||
        !Resolve(m, "GetLangStr", api_->GetLangStr)) {
        loadError_ = path + " lacks a function the client needs";
        FreeLibrary(m);
        *api_ = Api();
        return;
    }
    // A library without this export is still used; Fallbacks then simply returns empty.
    Resolve(m, "GetSettingsFallbacks", api_->GetSettingsFallbacks); // optional
}

SettingsSource::~SettingsSource() {
    // The language handle is closed while the module that produced it is still loaded.
    if (lang_ && api_->CloseLang) api_->CloseLang(lang_);
    if (api_->Module) FreeLibrary(api_->Module);
    delete api_;
}

bool SettingsSource::Read(TShutSrvConfig& record) {
    // Only a record read from the settings gives true. The library's defaults, or failing that the
    // built-in DefaultShutSrv, fill the record and give false.
    if (api_->GetShutSrvConfig && api_->GetShutSrvConfig(dir_.c_str(), &record)) return true;
    if (api_->GetShutSrvDefConfig && api_->GetShutSrvDefConfig(&record)) return false;
    record = cvxcfg::DefaultShutSrv();
    return false;
}

std::string SettingsSource::Fallbacks() {
    if (!api_->GetSettingsFallbacks) return std::string();
    char buffer[4096];
    if (!api_->GetSettingsFallbacks(1, dir_.c_str(), buffer, sizeof buffer)) return std::string();
    // strnlen keeps the copy inside the buffer even when the library leaves no terminating zero.
    return std::string(buffer, strnlen(buffer, sizeof buffer));
}

bool SettingsSource::Write(const TShutSrvConfig& record) {
    return api_->SetShutSrvConfig && api_->SetShutSrvConfig(dir_.c_str(), &record) != 0;
}

bool SettingsSource::SharedKey(std::string& key) {
    key.clear();
    if (!api_->GetSuiteOption) return false;
    char buffer[1024];
    if (!api_->GetSuiteOption(1, dir_.c_str(), "SHAREDKEY", buffer, sizeof buffer)) return false;
    key.assign(buffer, strnlen(buffer, sizeof buffer));
    // The clear key's stack copy is wiped. Unlike a plain memset, SecureZeroMemory is not removed
    // by the optimizer.
    SecureZeroMemory(buffer, sizeof buffer);
    return true;
}

std::string SettingsSource::Option(const char* key) {
    char buffer[512];
    if (!api_->GetSuiteOption || !api_->GetSuiteOption(1, dir_.c_str(), key, buffer, sizeof buffer))
        return std::string();
    return std::string(buffer, strnlen(buffer, sizeof buffer));
}

bool SettingsSource::SetSharedKey(int file, const std::string& dir, const std::string& key) {
    if (!api_->SetSuiteOption) return false;
    // File 1 always uses this source's own directory. Any other file number uses the directory
    // passed in.
    return api_->SetSuiteOption(file, (file == 1 ? dir_ : dir).c_str(), "SHAREDKEY", key.c_str()) !=
           0;
}

bool SettingsSource::SetOption(const char* key, const std::string& value) {
    return api_->SetSuiteOption && api_->SetSuiteOption(1, dir_.c_str(), key, value.c_str()) != 0;
}

std::string SettingsSource::LangText(int index, int id) {
    if (!api_->OpenLang) return std::string();
    // One language is kept open at a time. Asking for another index closes the current one first.
    // A failed OpenLang is remembered under its index, so later calls for that index return empty
    // without trying again.
    if (index != langIndex_) {
        if (lang_) api_->CloseLang(lang_);
        lang_ = api_->OpenLang(index);
        langIndex_ = index;
    }
    if (!lang_) return std::string();
    const char* s = api_->GetLangStr(lang_, id);
    // A null string from the library becomes an empty string.
    return s ? s : "";
}

std::string SettingsSource::Directory() const {
    // An empty dir_ falls back to the install directory.
    if (dir_.empty()) return GetBaseDir();
    std::string d = dir_;
    if (d.back() != '\\' && d.back() != '/') d += '\\';
    return d;
}
