// NutWords: the words of one line of the NUT network protocol (RFC 9271)
//
// Both ends of the protocol read and write lines the same way, so the NUT
// server of the service and the NUT follower of the shutdown client share
// this codec. A line is words separated by spaces or tabs. A word with
// spaces is written in double quotes; inside a word, a backslash takes the
// next character as it is, so \" and \\ stand for a quote and a backslash.
// Control characters and unfinished quotes or escapes make a line invalid.
#pragma once

#include <string>
#include <vector>

namespace nut {

// The words of a line without its LF; false for an invalid line.
bool SplitWords(const std::string& line, std::vector<std::string>& words);

// A value in double quotes with its quotes and backslashes escaped, and
// control characters other than tab shown as '?' (a value never breaks the
// line it stands in).
std::string Quote(const std::string& value);

} // namespace nut
