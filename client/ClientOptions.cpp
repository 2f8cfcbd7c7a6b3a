// ClientOptions: the command line of upsshut.exe
#include "client/ClientOptions.h"

#include <cstdlib>

const char* const kClientUsage =
    "usage: upsshut --console [--live] [--dir DIR] [--seconds S] [--message-box]\n"
    "       upsshut --install [--dry-run] [--dir DIR] | --uninstall\n"
    "       upsshut --set-key [--dir DIR] [--ups-dir UPSDIR]  < key\n"
    "       upsshut --server HOST[:PORT] [--dir DIR]\n"
    "       upsshut --set-nut-password [--dir DIR]  < password\n"
    "  --console      run in this console (a dry run unless --live)\n"
    "  --live         console mode: really shut down or hibernate at the end\n"
    "  --dry-run      print the final shutdown or hibernation instead of doing it\n"
    "  --dir DIR      directory of upsshut.cfg (default: the install directory)\n"
    "  --seconds S    console mode: stop after S seconds\n"
    "  --message-box  console mode: show the pop-ups in a message box too\n"
    "  --install      install the Windows service \"upsshut\" (started automatically)\n"
    "  --uninstall    remove the service\n"
    "  --set-key      store the shared key read from standard input (one line) in\n"
    "                 upsshut.cfg, and in UPSDIR\\upssrv.cfg with --ups-dir\n"
    "  --server       store the monitoring server (name or IPv4 address, and the\n"
    "                 TCP port when given) in upsshut.cfg\n"
    "  --set-nut-password  store the password of the NUT server's user (NUTUSER)\n"
    "                 read from standard input (one line), protected\n";

bool IsIPv4Text(const std::string& text) {
    int parts = 0, digits = 0, value = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            if (++digits > 3 || value > 255) return false;
        } else if (c == '.' && digits > 0) {
            ++parts;
            digits = value = 0;
        } else {
            return false;
        }
    }
    return parts == 3 && digits > 0;
}

// The host is everything before the first colon, or the whole text when there is none; port stays
// -1 when no port is given. The host is only checked for length and blanks here, not for being a
// valid name or address.
bool ParseServerAddress(const std::string& text, std::string& host, int& port, std::string& error) {
    const size_t colon = text.find(':');
    host = text.substr(0, colon);
    port = -1;
    if (host.empty() || host.size() > 20 || host.find_first_of(" \t") != std::string::npos) {
        error = "--server needs a host name of 1 to 20 characters or an IPv4 address";
        return false;
    }
    if (colon != std::string::npos) {
        const std::string p = text.substr(colon + 1);
        char* end = nullptr;
        const long n = strtol(p.c_str(), &end, 10);
        // strtol would itself accept a leading sign, so signs are refused by hand; "host:" fails
        // on the empty port, and "a:b:c" fails because end stops at 'b'.
        if (p.empty() || *end || p[0] == '-' || p[0] == '+' || n < 1 || n > 65535) {
            error = "--server needs a TCP port from 1 to 65535 after the colon";
            return false;
        }
        port = static_cast<int>(n);
    }
    return true;
}

// Fields of o are only ever set, never cleared, and a repeated value option overwrites the earlier
// value; parsing stops at the first error, with a message in error.
bool ParseClientOptions(int argc, const char* const* argv, ClientOptions& o, std::string& error) {
    bool live = false, dry = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument as this option's value and advances i past it, so the loop does
        // not read that value again as an option.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = a + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--console")
            o.Console = true;
        else if (a == "--live")
            live = true;
        else if (a == "--dry-run")
            dry = true;
        else if (a == "--message-box")
            o.ShowMessageBox = true;
        else if (a == "--install")
            o.Install = true;
        else if (a == "--uninstall")
            o.Uninstall = true;
        else if (a == "--set-key")
            o.SetKey = true;
        else if (a == "--set-nut-password")
            o.SetNutPassword = true;
        else if (a == "--server") {
            if (!value(v) || !ParseServerAddress(v, o.ServerHost, o.ServerPort, error)) {
                if (error.empty()) error = "--server needs a value";
                return false;
            }
            o.SetServer = true;
        } else if (a == "--help" || a == "-h" || a == "/?")
            o.Help = true;
        else if (a == "--dir") {
            if (!value(o.Dir)) return false;
        } else if (a == "--ups-dir") {
            if (!value(o.UpsDir)) return false;
        } else if (a == "--seconds") {
            if (!value(v)) return false;
            char* end = nullptr;
            // The whole text must be a number: "abc" leaves end at its start and "5s" leaves it at
            // 's', so both are refused, as is any negative number; fractions such as "1.5" are
            // kept.
            o.Seconds = strtod(v.c_str(), &end);
            if (v.empty() || *end || o.Seconds < 0) {
                error = "--seconds needs a number of seconds";
                return false;
            }
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    // These checks run after the loop, so the options may appear in any order.
    if (live && dry) {
        error = "--live and --dry-run exclude each other";
        return false;
    }
    // At most one of the action options may be given; --console and --help are not counted here.
    if (int(o.Install) + int(o.Uninstall) + int(o.SetKey) + int(o.SetServer) +
            int(o.SetNutPassword) >
        1) {
        error = "--install, --uninstall, --set-key, --server and --set-nut-password exclude each "
                "other";
        return false;
    }
    // Console mode is a dry run unless --live is given, and --dry-run sets it in any mode; for
    // example "--console" gives true, "--console --live" gives false and "--install --dry-run"
    // gives true.
    o.DryRun = dry || (o.Console && !live);
    return true;
}
