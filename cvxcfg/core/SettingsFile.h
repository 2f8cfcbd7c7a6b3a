// SettingsFile: records in configuration files
//
// Reads and writes one settings record as one section of a text
// configuration file (CfgClass). A read needs the file and the section; a
// write changes only the record's keys, keeps every other line of the file,
// and replaces the file in one step. A file that exists but cannot be read
// is never written over, so its other sections are not lost. A file that
// can be read but not whole (a malformed line or a NUL byte, or the record's section
// without its format key or with a key missing or unreadable) is kept aside
// first (DamagedCopy.h); a file without the record's section is sound. The
// record's secret keys (the SMTP password) are kept in the secrets file
// beside it (SecretsFile.h) and read from there first.
#pragma once

#include "cvxcfg/core/RecordCodec.h"

#include <string>

namespace cvxcfg {

/// record holds the defaults on entry and is left alone on failure.
bool ReadSettingsFile(const std::string& path, const RecordLayout& layout, void* record,
                      SecretCodec* secrets);
bool WriteSettingsFile(const std::string& path, const RecordLayout& layout, const void* record,
                       SecretCodec* secrets);

} // namespace cvxcfg
