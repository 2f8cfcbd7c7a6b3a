// SettingsFile: records in configuration files
//
// Reads and writes one settings record as one section of a text
// configuration file (CfgClass). A read needs the file and the section; a
// write changes only the record's keys, keeps every other line of the file,
// and replaces the file in one step. A file that exists but cannot be read
// is never written over, so its other sections are not lost. A file that
// can be read but not whole (a malformed line or a NUL byte, or the record's section
// without its format key or with a key missing or unreadable) is kept aside
// first (DamagedCopy.h); a file without the record's section is sound. An
// unreadable line that names a key of the record is turned into a comment
// then (SettingsLines.h), so the key is written once. The record's secret
// keys (the SMTP password) are kept in the secrets file beside it
// (SecretsFile.h) and read from there first.
#pragma once

#include "cvxcfg/core/RecordCodec.h"

#include <string>
#include <vector>

namespace cvxcfg {

/// record holds the defaults on entry and is left alone on failure.
bool ReadSettingsFile(const std::string& path, const RecordLayout& layout, void* record,
                      SecretCodec* secrets);
/// A field that keeps its factory value on a read, and why.
struct Fallback {
    std::string Key;
    std::string Why; ///< "line N cannot be read", "unreadable value (line N)", "missing"
};
/// The fields of the record that a read of the file gives their factory
/// values (the opaque reserved and alignment keys only when unreadable,
/// not when missing). false when the file or its record section cannot be
/// read at all (then the whole record is the factory one).
bool SettingsFallbacks(const std::string& path, const RecordLayout& layout, SecretCodec* secrets,
                       std::vector<Fallback>& out);
bool WriteSettingsFile(const std::string& path, const RecordLayout& layout, const void* record,
                       SecretCodec* secrets);

} // namespace cvxcfg
