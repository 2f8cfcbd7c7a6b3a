// ClientOptions: the command line of upsshut.exe
//
//   upsshut --console [--live] [--dir DIR] [--seconds S] [--message-box]
//   upsshut [--dry-run] [--dir DIR]        (as started by the service manager)
//   upsshut --install [--dry-run] [--dir DIR] | --uninstall
//
// The console mode is a dry run unless --live is given: everything happens
// except the final shutdown or hibernation, which is printed instead.
#pragma once

#include <string>

struct ClientOptions {
    bool Console = false;
    bool DryRun = false;
    bool ShowMessageBox = false; ///< console mode: a real message box as well
    bool Install = false, Uninstall = false, Help = false;
    std::string Dir;     ///< settings directory; empty = install directory
    double Seconds = -1; ///< console mode: stop after this time
};

/// false with error set for a bad command line.
bool ParseClientOptions(int argc, const char* const* argv, ClientOptions& o, std::string& error);

extern const char* const kClientUsage;
