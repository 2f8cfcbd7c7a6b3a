// SettingsFile: records in configuration files
//
// Reads and writes one settings record as one section of a text
// configuration file (CfgClass). A read needs the file and the section; a
// write changes only the record's keys, keeps every other line of the file,
// and replaces the file in one step. A file that exists but cannot be read
// is never written over, so its other sections are not lost.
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
