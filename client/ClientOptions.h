// ClientOptions: the command line of upsshut.exe
//
//   upsshut --console [--live] [--dir DIR] [--seconds S] [--message-box]
//   upsshut [--dry-run] [--dir DIR]        (as started by the service manager)
//   upsshut --install [--dry-run] [--dir DIR] | --uninstall
//   upsshut --set-key [--dir DIR] [--ups-dir UPSDIR]   (the key on stdin)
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
    bool SetKey = false; ///< store the shared key read from standard input
    std::string UpsDir;  ///< --set-key: the service's UPS directory as well
    std::string Dir;     ///< settings directory; empty = install directory
    double Seconds = -1; ///< console mode: stop after this time
};

/// false with error set for a bad command line.
bool ParseClientOptions(int argc, const char* const* argv, ClientOptions& o, std::string& error);

extern const char* const kClientUsage;
