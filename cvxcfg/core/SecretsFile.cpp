// SecretsFile: the protected values of a settings file, in a file of their own
#include "cvxcfg/core/SecretsFile.h"

#include "support/config/AtomicFile.h"
#include "support/config/CfgClass.h"

namespace cvxcfg {

// A dot before the last slash is not an extension: "C:\a.b\cfg" gives "C:\a.b\cfg.key". "name."
// gives "name.key".
std::string SecretsPathFor(const std::string& settingsPath) {
    const size_t slash = settingsPath.find_last_of("\\/");
    const size_t dot = settingsPath.rfind('.');
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExt ? settingsPath.substr(0, dot) : settingsPath) + ".key";
}

// A key that is present but empty still counts as found, and stored then becomes "".
bool ReadStoredSecret(const std::string& settingsPath, const std::string& section,
                      const std::string& key, std::string& stored) {
    CfgClass cfg;
    if (!cfg.OpenReadOnly(SecretsPathFor(settingsPath)) ||
        !cfg.KeyExists(section.c_str(), key.c_str()))
        return false;
    stored = cfg.ReadString(section.c_str(), key.c_str(), "");
    return true;
}

bool SettingsFileHoldsSecret(const std::string& settingsPath, const std::string& section,
                             const std::string& key) {
    CfgClass cfg;
    return cfg.OpenReadOnly(settingsPath) && cfg.KeyExists(section.c_str(), key.c_str()) &&
           !cfg.ReadString(section.c_str(), key.c_str(), "").empty();
}

// Restricting the secrets file comes first, and every key is written at Close. The settings file
// is touched only after that write succeeds.
bool WriteStoredSecrets(const std::string& settingsPath, const std::string& section,
                        const std::map<std::string, std::string>& stored, SecretCodec* secrets) {
    const std::string path = SecretsPathFor(settingsPath);
    if (!secrets || !secrets->RestrictFile(path)) return false;
    std::string existing;
    if (ReadWholeFile(path, existing) == FileReadStatus::ReadFailed) return false;
    CfgClass cfg;
    // An I/O error on a file with content means it exists but could not be parsed; writing it
    // would drop its other sections.
    if (!cfg.Open(path) || (cfg.LastError() == CfgIoError && !existing.empty())) return false;
    cfg.SetDeferredWrite(true);
    bool ok = true;
    for (const auto& kv : stored)
        ok = cfg.WriteString(section.c_str(), kv.first.c_str(), kv.second.c_str()) && ok;
    if (!cfg.Close() || !ok) return false;
    // The copy an earlier version kept in the settings file goes.
    CfgClass settings;
    // The secrets are saved by now, so a settings file that cannot be opened or edited still gives
    // true.
    if (!settings.OpenReadOnly(settingsPath)) return true;
    // A read-only check first, so the settings file is rewritten only when it really holds one of
    // the keys.
    bool held = false;
    for (const auto& kv : stored)
        held = held || settings.KeyExists(section.c_str(), kv.first.c_str());
    settings.Close();
    if (!held || !settings.Open(settingsPath)) return true;
    settings.SetDeferredWrite(true);
    for (const auto& kv : stored)
        settings.DeleteKey(section.c_str(), kv.first.c_str());
    return settings.Close();
}

} // namespace cvxcfg
