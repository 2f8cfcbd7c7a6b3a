// ClientOptions: the command line of upsshut.exe
#include "client/ClientOptions.h"

#include <cstdlib>

const char* const kClientUsage =
    "usage: upsshut --console [--live] [--dir DIR] [--seconds S] [--message-box]\n"
    "       upsshut --install [--dry-run] [--dir DIR] | --uninstall\n"
    "       upsshut --set-key [--dir DIR] [--ups-dir UPSDIR]  < key\n"
    "  --console      run in this console (a dry run unless --live)\n"
    "  --live         console mode: really shut down or hibernate at the end\n"
    "  --dry-run      print the final shutdown or hibernation instead of doing it\n"
    "  --dir DIR      directory of upsshut.cfg (default: the install directory)\n"
    "  --seconds S    console mode: stop after S seconds\n"
    "  --message-box  console mode: show the pop-ups in a message box too\n"
    "  --install      install the Windows service \"upsshut\" (started automatically)\n"
    "  --uninstall    remove the service\n"
    "  --set-key      store the shared key read from standard input (one line) in\n"
    "                 upsshut.cfg, and in UPSDIR\\upssrv.cfg with --ups-dir\n";

bool ParseClientOptions(int argc, const char* const* argv, ClientOptions& o, std::string& error) {
    bool live = false, dry = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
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
        else if (a == "--help" || a == "-h" || a == "/?")
            o.Help = true;
        else if (a == "--dir") {
            if (!value(o.Dir)) return false;
        } else if (a == "--ups-dir") {
            if (!value(o.UpsDir)) return false;
        } else if (a == "--seconds") {
            if (!value(v)) return false;
            char* end = nullptr;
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
    if (live && dry) {
        error = "--live and --dry-run exclude each other";
        return false;
    }
    if (int(o.Install) + int(o.Uninstall) + int(o.SetKey) > 1) {
        error = "--install, --uninstall and --set-key exclude each other";
        return false;
    }
    o.DryRun = dry || (o.Console && !live);
    return true;
}
