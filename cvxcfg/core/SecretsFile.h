// SecretsFile: the protected values of a settings file, in a file of their own
//
// The settings files are meant to be read by every account of the computer
// (the configurator shows them to anyone), yet the protected values of the
// data protection in machine scope can be turned back into clear text by
// any account that can read them. So the protected values live apart: those
// of "upssrv.cfg" in "upssrv.key" beside it, under the same section and key
// names, a file only the administrators and the system account may read
// (SecretCodec::RestrictFile). A value still found in the settings file
// itself (written by an earlier version) is read from there until the next
// write moves it.
#pragma once

#include "cvxcfg/core/SettingsStore.h"

#include <map>
#include <string>

namespace cvxcfg {

/// "DIR\upssrv.cfg" gives "DIR\upssrv.key" (the name's extension replaced,
/// or ".key" appended when it has none).
std::string SecretsPathFor(const std::string& settingsPath);

/// The stored value of section/key in the secrets file; false when absent.
bool ReadStoredSecret(const std::string& settingsPath, const std::string& section,
                      const std::string& key, std::string& stored);

/// Writes stored values (key -> protected text) into section of the
/// secrets file in one step, after restricting the file; then removes those
/// keys from the settings file itself when it holds them. false when the
/// secrets file cannot be restricted or written (the settings file is then
/// left alone).
bool WriteStoredSecrets(const std::string& settingsPath, const std::string& section,
                        const std::map<std::string, std::string>& stored, SecretCodec* secrets);

/// true when the settings file itself holds a non-empty value of
/// section/key (where an earlier version kept the secrets).
bool SettingsFileHoldsSecret(const std::string& settingsPath, const std::string& section,
                             const std::string& key);

} // namespace cvxcfg
