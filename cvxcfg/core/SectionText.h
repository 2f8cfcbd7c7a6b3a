//===- cvxcfg/core/SectionText.h - One section of a settings file -*- C++ -*-===//
//
// Reads the keys of one "[SECTION]" of a text configuration file into a
// MapStore, and replaces that section's block in a file's text with new
// keys while every other line of the file stays as it was. The syntax is
// the suite's configuration-file syntax: names compared upper-cased,
// "KEY = value" lines, values trimmed, comments starting with ";", "#" or
// "'", the first line of a key wins.
//
//===----------------------------------------------------------------------===//
#ifndef CVXCFG_CORE_SECTIONTEXT_H
#define CVXCFG_CORE_SECTIONTEXT_H

#include "cvxcfg/core/SettingsStore.h"

#include <string>

namespace cvxcfg {

/// false when the section is absent.
bool ReadSection(const std::string &fileText, const std::string &section,
                 MapStore &out);

/// fileText with the section's block (header up to the next header) removed
/// and the section, with store's keys in their order, appended at the end.
std::string ReplaceSection(const std::string &fileText, const std::string &section,
                           const MapStore &store);

} // namespace cvxcfg

#endif
