/*
 * Turns an Error value into the protocol's error name and into the full reply line a session
 * sends.
 */
#include "service/nut/NutLine.h"

namespace nut {

// Each of the enumerators has its own case, giving the upper-case, hyphenated name that goes on
// the wire.
const char* ErrorName(Error e) {
    switch (e) {
    case Error::AccessDenied:
        return "ACCESS-DENIED";
    case Error::UnknownUps:
        return "UNKNOWN-UPS";
    case Error::VarNotSupported:
        return "VAR-NOT-SUPPORTED";
    case Error::CmdNotSupported:
        return "CMD-NOT-SUPPORTED";
    case Error::InvalidArgument:
        return "INVALID-ARGUMENT";
    case Error::InstcmdFailed:
        return "INSTCMD-FAILED";
    case Error::SetFailed:
        return "SET-FAILED";
    case Error::Readonly:
        return "READONLY";
    case Error::TooLong:
        return "TOO-LONG";
    case Error::FeatureNotSupported:
        return "FEATURE-NOT-SUPPORTED";
    case Error::FeatureNotConfigured:
        return "FEATURE-NOT-CONFIGURED";
    case Error::AlreadySslMode:
        return "ALREADY-SSL-MODE";
    case Error::DriverNotConnected:
        return "DRIVER-NOT-CONNECTED";
    case Error::DataStale:
        return "DATA-STALE";
    case Error::AlreadyLoggedIn:
        return "ALREADY-LOGGED-IN";
    case Error::InvalidPassword:
        return "INVALID-PASSWORD";
    case Error::AlreadySetPassword:
        return "ALREADY-SET-PASSWORD";
    case Error::InvalidUsername:
        return "INVALID-USERNAME";
    case Error::AlreadySetUsername:
        return "ALREADY-SET-USERNAME";
    case Error::UsernameRequired:
        return "USERNAME-REQUIRED";
    case Error::PasswordRequired:
        return "PASSWORD-REQUIRED";
    case Error::UnknownCommand:
        return "UNKNOWN-COMMAND";
    case Error::InvalidValue:
        return "INVALID-VALUE";
    }
    // Reached only for a value outside the enumerators, such as one made by a cast; it then
    // answers as for an unknown command.
    return "UNKNOWN-COMMAND";
}

// Prefixes ERR and ends with LF, as every reply line does: InvalidArgument gives ERR
// INVALID-ARGUMENT followed by a newline.
std::string ErrorLine(Error e) {
    return std::string("ERR ") + ErrorName(e) + "\n";
}

} // namespace nut
