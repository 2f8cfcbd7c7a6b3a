// ClientOptions: the command line of upsshut.exe
//
//   upsshut --console [--live] [--dir DIR] [--seconds S] [--message-box]
//   upsshut [--dry-run] [--dir DIR]        (as started by the service manager)
//   upsshut --install [--dry-run] [--dir DIR] | --uninstall
//   upsshut --set-key [--dir DIR] [--ups-dir UPSDIR]   (the key on stdin)
//   upsshut --server HOST[:PORT] [--dir DIR]   (the monitoring server)
//   upsshut --set-nut-password [--dir DIR]     (the NUT user's password on stdin)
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
    bool SetKey = false;         ///< store the shared key read from standard input
    bool SetNutPassword = false; ///< store NUTPASSWORD read from standard input
    std::string UpsDir;          ///< --set-key: the service's UPS directory as well
    std::string Dir;             ///< settings directory; empty = install directory
    bool SetServer = false;      ///< store ServerHost (and ServerPort) in upsshut.cfg
    std::string ServerHost;      ///< --server: a name or an IPv4 address
    int ServerPort = -1;         ///< --server: -1 when no port was given
    double Seconds = -1;         ///< console mode: stop after this time
};

/// false with error set for a bad command line.
bool ParseClientOptions(int argc, const char* const* argv, ClientOptions& o, std::string& error);

/// "HOST[:PORT]" split; false with error for an empty host, a host longer
/// than the settings hold (20 characters), or a port outside 1-65535.
bool ParseServerAddress(const std::string& text, std::string& host, int& port, std::string& error);

/// True for a dotted IPv4 address ("192.168.0.10").
bool IsIPv4Text(const std::string& text);

extern const char* const kClientUsage;
