// Settings_win: settings exports
//
// The settings records: where their files live, reading one section into a
// record over the factory defaults, and replacing that section atomically.
#include "cvxcfg/cvxcfg.h"

#include "cvxcfg/core/FactoryDefaults.h"
#include "cvxcfg/core/SecretsFile.h"
#include "cvxcfg/core/SettingsFile.h"
#include "cvxcfg/core/SuiteOptions.h"
#include "cvxcfg/core/ValueText.h"
#include "cvxcfg/win/Files.h"
#include "cvxcfg/win/Secret.h"
#include "support/config/BaseDir.h"
#include "support/system/FilePath.h"

#include <windows.h>

#include <cctype>
#include <cstring>
#include <vector>

using namespace cvxcfg;

namespace {

const char UpsSrvFile[] = "upssrv.cfg";
const char ShutSrvFile[] = "upsshut.cfg";
const char ClientFile[] = "upscli.cfg";

// The UPS directory for dir and flag; empty when there is none.
std::string UpsDir(const char* dir, int32_t flag) {
    // A null or empty dir gives an empty string, which every caller treats as failure.
    if (!dir || !*dir) return std::string();
    std::string d = dir;
    // With flag 0, an all-digit name is a UPS number, padded to three digits under the base
    // directory: "7" gives "007" and then base + "007\". Any other name is taken as a path.
    if (flag == 0 && IsDecimalDigits(d)) {
        while (d.size() < 3)
            d = "0" + d;
        return GetBaseDir() + d + "\\";
    }
    return IncludeTrailingBackslash(d);
}

std::string ShutDir(const char* dir) {
    // With no dir, the shutdown settings live in the base directory.
    return dir && *dir ? IncludeTrailingBackslash(dir) : GetBaseDir();
}

// A secret an earlier version kept in the settings file, which every account
// may read, moves to the secrets file when the caller may write there (an
// administrator's or the services' read); otherwise it stays as it was.
template <class T>
void MoveLegacySecrets(const std::string& path, const RecordLayout& layout, const T& rec) {
    // This stops at the first secret field still found in the settings file, because one
    // WriteSettingsFile call rewrites the whole record with the codec.
    for (size_t i = 0; i < layout.Count; ++i)
        if (layout.Fields[i].Kind == FieldKind::Secret &&
            SettingsFileHoldsSecret(path, layout.Section, layout.Fields[i].Key) &&
            !IsWriteProtected(path)) {
            DpapiSecrets secrets;
            WriteSettingsFile(path, layout, &rec, &secrets);
            return;
        }
}

template <class T>
bool ReadRecord(const std::string& path, const RecordLayout& layout, T defaults, T* rec) {
    DpapiSecrets secrets;
    // ReadSettingsFile writes over the factory defaults, so fields the file lacks keep their
    // factory values. A null rec fails before any read.
    if (!rec || !ReadSettingsFile(path, layout, &defaults, &secrets)) return false;
    *rec = defaults;
    // It is passed the record just read, so a rewrite keeps exactly those values.
    MoveLegacySecrets(path, layout, defaults);
    // The local copy is wiped because it can hold decrypted secrets.
    SecureZeroMemory(&defaults, sizeof defaults);
    return true;
}

template <class T>
bool WriteRecord(const std::string& path, const RecordLayout& layout, const T* rec) {
    DpapiSecrets secrets;
    // A null record or a write-protected file fails without touching the file.
    return rec && !IsWriteProtected(path) && WriteSettingsFile(path, layout, rec, &secrets);
}

// The settings file an option lives in; empty for a bad file or dir.
std::string OptionPath(int32_t file, const char* dir) {
    if (file == 0) {
        // Flag 1 here means dir is always taken as a path, never as a UPS number.
        std::string d = UpsDir(dir, 1);
        return d.empty() ? d : d + UpsSrvFile;
    }
    // Only files 0 and 1 exist; any other number gives an empty path and so a failure.
    if (file == 1) return ShutDir(dir) + ShutSrvFile;
    return std::string();
}

} // namespace

extern "C" {

int32_t CVXAPI GetSuiteOption(int32_t file, const char* dir, const char* key, char* buffer,
                              int32_t size) {
    const std::string path = OptionPath(file, dir);
    if (path.empty() || !key || !buffer || size < 1) return 0;
    DpapiSecrets secrets;
    std::string value;
    if (!ReadSuiteOption(path, OptionFile(file), key, value, &secrets)) return 0;
    // A key an earlier version kept in the settings file moves out of it.
    std::string upper = key;
    for (char& c : upper)
        c = char(toupper(static_cast<unsigned char>(c)));
    // The key is compared upper-cased, so any spelling of SHAREDKEY found in the settings file is
    // moved by rewriting it with the codec.
    if (upper == "SHAREDKEY" && SettingsFileHoldsSecret(path, OptionsSection, upper) &&
        !IsWriteProtected(path))
        WriteSuiteOption(path, OptionFile(file), upper, value, &secrets);
    // A value cut short would be a different value (a key above all): refuse.
    const bool fits = value.size() < size_t(size) && value.find('\0') == std::string::npos;
    if (fits) CopyToBuffer(value, buffer, size);
    // The local copy is wiped whether or not it was copied out.
    SecureZeroMemory(&value[0], value.size());
    return fits;
}

int32_t CVXAPI SetSuiteOption(int32_t file, const char* dir, const char* key, const char* value) {
    const std::string path = OptionPath(file, dir);
    if (path.empty() || !key || !value) return 0;
    DpapiSecrets secrets;
    return WriteSuiteOption(path, OptionFile(file), key, value, &secrets);
}

int32_t CVXAPI GetSettingsFallbacks(int32_t file, const char* dir, char* buffer, int32_t size) {
    const std::string path = OptionPath(file, dir);
    if (path.empty() || !buffer || size < 1) return 0;
    DpapiSecrets secrets;
    std::vector<Fallback> found;
    // The path is not empty here, so file is 0 or 1, and 1 takes the shutdown layout.
    if (!SettingsFallbacks(path, file == 0 ? UpsSrvLayout : ShutSrvLayout, &secrets, found))
        return 0;
    std::string text;
    for (const Fallback& f : found)
        text += f.Key + ": " + f.Why + "\n";
    // The whole "key: why" text must fit with its terminator, or nothing is copied.
    if (text.size() >= size_t(size)) return 0;
    return CopyToBuffer(text, buffer, size);
}

int32_t CVXAPI GetUpsSrvConfig(const char* dir, TUpsSrvConfig* rec, int32_t flag) {
    std::string d = UpsDir(dir, flag);
    return !d.empty() && ReadRecord(d + UpsSrvFile, UpsSrvLayout, DefaultUpsSrv(), rec);
}

int32_t CVXAPI SetUpsSrvConfig(const char* dir, const TUpsSrvConfig* rec, int32_t flag) {
    std::string d = UpsDir(dir, flag);
    // Only for a UPS number (flag 0) is the numbered directory created before writing.
    if (d.empty() || (flag == 0 && !EnsureDir(d))) return 0;
    return WriteRecord(d + UpsSrvFile, UpsSrvLayout, rec);
}

int32_t CVXAPI GetUpsSrvDefConfig(TUpsSrvConfig* rec) {
    if (!rec) return 0;
    *rec = DefaultUpsSrv();
    return 1;
}

int32_t CVXAPI GetShutSrvConfig(const char* dir, TShutSrvConfig* rec) {
    return ReadRecord(ShutDir(dir) + ShutSrvFile, ShutSrvLayout, DefaultShutSrv(), rec);
}

int32_t CVXAPI SetShutSrvConfig(const char* dir, const TShutSrvConfig* rec) {
    return WriteRecord(ShutDir(dir) + ShutSrvFile, ShutSrvLayout, rec);
}

int32_t CVXAPI GetShutSrvDefConfig(TShutSrvConfig* rec) {
    if (!rec) return 0;
    *rec = DefaultShutSrv();
    return 1;
}

int32_t CVXAPI GetClientConfig(TClientConfig* rec) {
    // The client settings always live in the base directory.
    return ReadRecord(GetBaseDir() + ClientFile, ClientLayout, DefaultClient(), rec);
}

int32_t CVXAPI SetClientConfig(const TClientConfig* rec) {
    return WriteRecord(GetBaseDir() + ClientFile, ClientLayout, rec);
}

int32_t CVXAPI GetClientDefConfig(TClientConfig* rec) {
    if (!rec) return 0;
    *rec = DefaultClient();
    return 1;
}

int32_t CVXAPI GetCorvantixInstalledModules(uint16_t* flags) {
    if (!flags) return 0;
    // If the key or value is missing, or the value has another type, this reports MODULE_ALL.
    uint16_t result = MODULE_ALL;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quorvel\\Corvantix", 0, KEY_READ, &key) ==
        ERROR_SUCCESS) {
        BYTE buf[64] = {};
        // One byte is kept back and the buffer is zeroed, so a REG_SZ value stays terminated for
        // strtoul.
        DWORD type = 0, size = sizeof buf - 1;
        if (RegQueryValueExA(key, "MODULES", nullptr, &type, buf, &size) == ERROR_SUCCESS) {
            // A DWORD must be exactly 4 bytes, and only its low 16 bits are kept. Text is parsed
            // as decimal, so "12" gives 12 and text that is not a number gives 0.
            if (type == REG_DWORD && size == 4) {
                DWORD v;
                memcpy(&v, buf, 4);
                result = uint16_t(v & 0xFFFF);
            } else if (type == REG_SZ) {
                result = uint16_t(strtoul(reinterpret_cast<char*>(buf), nullptr, 10) & 0xFFFF);
            }
        }
        RegCloseKey(key);
    }
    *flags = result;
    // Whenever flags is given, this returns 1, even when the default was used.
    return 1;
}

} // extern "C"
