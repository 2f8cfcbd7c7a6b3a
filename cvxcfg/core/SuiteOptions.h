// SuiteOptions: settings the records do not hold
//
// The service, the shutdown client and the status page need a few settings
// that have no field in the fixed records (listening ports and addresses,
// the shared key of the client connections, the port-access library, how
// the client secures its e-mail). They
// are keys of section [OPTIONS] of the same settings files, written next to
// the record's section, never over it. Values are stored as escaped text
// (see ValueText.h), so any byte string survives the file syntax; the shared
// key only as a protected blob through the SecretCodec, never in clear.
//
// A read gives the stored value, else the factory default of a key known for
// that file; an unknown key without a stored value, or a secret whose blob
// cannot be unprotected, is a failure. Key names are letters, digits and
// '_' (case-insensitive, stored upper-case); the known ports must be decimal
// 1-65535 when written.
#pragma once

#include "cvxcfg/core/SettingsStore.h"

#include <string>

namespace cvxcfg {

/// Settings files that carry options.
enum class OptionFile { UpsSrv = 0, ShutSrv = 1 };

/// Section of the options in either file.
extern const char* const OptionsSection;

/// true when key is well formed for a settings file.
bool IsValidOptionKey(const std::string& key);

/// The factory default of a key known for file; false for an unknown key.
/// PORTLIB's default depends on the port kind, so it is empty here and the
/// caller picks the library by kind.
bool OptionDefault(OptionFile file, const std::string& key, std::string& value);

/// value receives the stored or default value; false as described above.
bool ReadSuiteOption(const std::string& path, OptionFile file, const std::string& key,
                     std::string& value, SecretCodec* secrets);

/// Writes one key, keeping every other line, replacing the file in one step.
/// false for a bad key or value, a secret that cannot be protected, or a
/// file that exists but cannot be read (it is then left alone).
bool WriteSuiteOption(const std::string& path, OptionFile file, const std::string& key,
                      const std::string& value, SecretCodec* secrets);

} // namespace cvxcfg
