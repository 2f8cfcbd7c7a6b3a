// Control: the local control pipe's names and lines
//
// The suite's own programs (cvxbat.exe, the status page) reach a running
// service through a named pipe that only administrators and the system
// account may open. One request line per connection, one answer line:
//
//   STATUS    ->  STATE <name=value ...> [shutdown=<reason> left=<s>]
//   TEST      ->  RESULT passed|failed <why, percent-encoded>  (when the
//                 test has ended; a test takes tens of seconds)
//   RELOAD    ->  OK        (settings and schedule lists read again)
//   SHUTDOWN  ->  OK        (the shutdown sequence, reason "command")
//   anything else -> ERR unknown
//
// A service monitors one UPS directory; its pipe is named after the
// directory's last component ("001" for the install directory's UPS 1), so
// that the services of several UPSs never meet.
#pragma once

#include <string>

namespace upssrv {

/// "\\.\pipe\cvxupssrv.<name>", name the directory's last component in
/// lower case, anything but letters, digits, '-' and '_' as '_'.
std::string PipeNameFor(const std::string& upsDir);

/// The UPS directory an argument names: a bare number is the install
/// directory's subdirectory of that number in three digits ("1" -> "001"),
/// anything else a directory as it stands. Always ends in a backslash.
std::string UpsDirFromArgument(const std::string& arg, const std::string& installDir);

/// Parses "RESULT passed|failed why"; false for anything else.
bool ParseTestResult(const std::string& line, bool& passed, std::string& why);

} // namespace upssrv
