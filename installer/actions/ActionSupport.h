// What the package's custom actions (cvxsetup.dll) share: their data, the
// installer's log, and the UPS 1 settings file they read.
//
// Deferred actions see no properties but CustomActionData; the package
// sets it to fields separated by "|" (see installer/Corvantix.wxs).
#pragma once

#include <windows.h>

#include <msiquery.h>

#include <string>
#include <vector>

namespace cvxsetup {

/// The action's CustomActionData split at "|" (one empty field when none).
std::vector<std::string> ActionFields(MSIHANDLE install);

/// A line in the installation log ("cvxsetup: " in front).
void LogLine(MSIHANDLE install, const std::string& text);

/// A value of a settings file ("KEY = value" lines below "[SECTION]");
/// empty when the file, the section or the key is missing. Names compare
/// without regard to case.
std::string SettingsValue(const std::string& file, const std::string& section,
                          const std::string& key);

/// Lower-case copy (ASCII).
std::string Lower(std::string s);

} // namespace cvxsetup
