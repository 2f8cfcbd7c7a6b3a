// NutLine: the error replies of the NUT network protocol (RFC 9271),
// and the pieces of a reply; netproto/NutWords splits and quotes words.
//
// A request is one line of words separated by spaces or tabs, ended by LF
// (a CR before it is dropped). A word with spaces is written in double
// quotes; inside a word, a backslash takes the next character as it is, so
// \" and \\ stand for a quote and a backslash. A reply quotes its values the
// same way. Control characters and unfinished quotes or escapes make a line
// invalid: the session answers ERR INVALID-ARGUMENT and reads on.
#pragma once

#include "netproto/NutWords.h"

#include <string>
#include <vector>

namespace nut {

// The longest request line the server reads; a longer one ends the
// connection (the protocol's longest request is far shorter).
constexpr size_t kMaxLine = 512;

// The protocol's error names, as "ERR <name>" sends them.
enum class Error {
    AccessDenied,
    UnknownUps,
    VarNotSupported,
    CmdNotSupported,
    InvalidArgument,
    InstcmdFailed,
    SetFailed,
    Readonly,
    TooLong,
    FeatureNotSupported,
    FeatureNotConfigured,
    AlreadySslMode,
    DriverNotConnected,
    DataStale,
    AlreadyLoggedIn,
    InvalidPassword,
    AlreadySetPassword,
    InvalidUsername,
    AlreadySetUsername,
    UsernameRequired,
    PasswordRequired,
    UnknownCommand,
    InvalidValue,
};

const char* ErrorName(Error e);
// "ERR <name>\n".
std::string ErrorLine(Error e);

} // namespace nut
