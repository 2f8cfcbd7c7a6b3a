// SuiteOptions: settings the records do not hold
#include "cvxcfg/core/SuiteOptions.h"

#include "cvxcfg/core/SecretsFile.h"
#include "cvxcfg/core/ValueText.h"
#include "support/config/AtomicFile.h"
#include "support/config/CfgClass.h"

#include <cctype>

namespace cvxcfg {

const char* const OptionsSection = "OPTIONS";

namespace {

// Bits for the files a key belongs to; an entry may carry both, as SHAREDKEY does.
enum : unsigned { InUpsSrv = 1, InShutSrv = 2 };

// Default is what a read gives when nothing is stored, Secret sends the value through the secrets
// file and the SecretCodec, and Port makes a write check the value with ValidPort.
struct OptionDesc {
    const char* Key;
    unsigned Files;
    const char* Default;
    bool Secret;
    bool Port;
};

// NUTPORT appears twice, once for each file. Find("nutport") for UpsSrv gives the "0" entry, which
// is not port-checked, so "0" can be written. For ShutSrv it gives the "3493" entry, where a
// written value must be 1-65535.
const OptionDesc Options[] = {
    {"LISTENPORT", InUpsSrv, "5210", false, true},
    {"LISTENADDR", InUpsSrv, "0.0.0.0", false, false},
    {"SHAREDKEY", InUpsSrv | InShutSrv, "", true, false},
    {"PORTLIB", InUpsSrv, "", false, false},
    {"HTTPPORT", InUpsSrv, "5211", false, true},
    {"HTTPADDR", InUpsSrv, "127.0.0.1", false, false},
    {"NUTPORT", InUpsSrv, "0", false, false},
    {"NUTADDR", InUpsSrv, "127.0.0.1", false, false},
    {"NUTUSERS", InUpsSrv, "", true, false},
    {"SMTPTLS", InShutSrv, "STARTTLS", false, false},
    {"SMTPCERT", InShutSrv, "", false, false},
    {"SMTPPLAINAUTH", InShutSrv, "0", false, false},
    {"NUTHOST", InShutSrv, "", false, false},
    {"NUTPORT", InShutSrv, "3493", false, true},
    {"NUTUPS", InShutSrv, "ups", false, false},
    {"NUTUSER", InShutSrv, "", false, false},
    {"NUTPASSWORD", InShutSrv, "", true, false},
};

std::string Upper(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        c = char(toupper(static_cast<unsigned char>(c)));
    return r;
}

// Matching ignores case because the key is upper-cased first; the first entry carrying the file's
// bit wins.
const OptionDesc* Find(OptionFile file, const std::string& key) {
    const unsigned bit = file == OptionFile::UpsSrv ? InUpsSrv : InShutSrv;
    const std::string k = Upper(key);
    for (const OptionDesc& d : Options)
        if ((d.Files & bit) && k == d.Key) return &d;
    return nullptr;
}

// At most five digits, then the range check: "00080" passes as 80, while "0", "065535" and "70000"
// fail.
bool ValidPort(const std::string& v) {
    uint32_t n = 0;
    return IsDecimalDigits(v) && v.size() <= 5 && ParseUInt32(v, n) && n >= 1 && n <= 65535;
}

} // namespace

// Between 1 and 64 characters, each a letter, a digit or '_'; anything else, such as '=' or '[',
// is refused before the file is touched.
bool IsValidOptionKey(const std::string& key) {
    if (key.empty() || key.size() > 64) return false;
    for (char c : key)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

bool OptionDefault(OptionFile file, const std::string& key, std::string& value) {
    const OptionDesc* d = Find(file, key);
    if (!d) return false;
    value = d->Default;
    return true;
}

bool ReadSuiteOption(const std::string& path, OptionFile file, const std::string& key,
                     std::string& value, SecretCodec* secrets) {
    if (!IsValidOptionKey(key)) return false;
    const OptionDesc* d = Find(file, key);
    CfgClass cfg;
    const std::string k = Upper(key);
    std::string stored;
    // A secret found with an empty stored text reads as an empty value without the codec. A
    // non-empty one needs the codec, and a failed Unprotect returns false rather than falling back
    // to the default.
    if (d && d->Secret) {
        // The secrets file first, else where an earlier version kept it.
        bool found = ReadStoredSecret(path, OptionsSection, k, stored);
        if (!found && cfg.OpenReadOnly(path) && cfg.KeyExists(OptionsSection, k.c_str())) {
            stored = cfg.ReadString(OptionsSection, k.c_str(), "");
            found = true;
        }
        if (found) {
            if (stored.empty()) {
                value.clear();
                return true;
            }
            return secrets && secrets->Unprotect(stored, value);
        }
    } else if (cfg.OpenReadOnly(path) && cfg.KeyExists(OptionsSection, k.c_str())) {
        // A value that does not unescape is damaged: fall back as if missing.
        std::string text;
        // When the stored text does not unescape, the code falls through to the default as if the
        // key were missing.
        if (UnescapeText(cfg.ReadString(OptionsSection, k.c_str(), ""), text)) {
            value = text;
            return true;
        }
    }
    // Reached when nothing usable is stored: an unknown key fails, a known one gets its default.
    if (!d) return false;
    value = d->Default;
    return true;
}

bool WriteSuiteOption(const std::string& path, OptionFile file, const std::string& key,
                      const std::string& value, SecretCodec* secrets) {
    if (!IsValidOptionKey(key)) return false;
    const OptionDesc* d = Find(file, key);
    std::string stored;
    // A bad port is refused before anything is read or written.
    if (d && d->Port && !ValidPort(value)) return false;
    if (d && d->Secret) {
        if (value.find('\0') != std::string::npos) return false;
        // An empty secret is stored as an empty text without the codec, which matches the read
        // side turning an empty stored text into an empty value.
        if (!value.empty() && (!secrets || !secrets->Protect(value, stored))) return false;
        // Secrets go only to the secrets file, never into the settings file's own [OPTIONS] lines.
        return WriteStoredSecrets(path, OptionsSection, {{Upper(key), stored}}, secrets);
    }
    stored = EscapeText(value);
    // A file that exists but cannot be read is never written over.
    std::string existing;
    if (ReadWholeFile(path, existing) == FileReadStatus::ReadFailed) return false;
    CfgClass cfg;
    // An I/O error on a file that has content means it cannot be rewritten faithfully; with a
    // missing or empty file, that error does not stop the write.
    if (!cfg.Open(path) || (cfg.LastError() == CfgIoError && !existing.empty())) return false;
    // Deferred, the change reaches the file only at Close, so success needs both the WriteString
    // and the Close.
    cfg.SetDeferredWrite(true);
    const std::string k = Upper(key);
    bool ok = cfg.WriteString(OptionsSection, k.c_str(), stored.c_str());
    return cfg.Close() && ok;
}

} // namespace cvxcfg
