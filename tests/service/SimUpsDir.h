// A UPS directory of a test's own for the local-security tests: the
// factory settings on the simulated UPS and a shared key, written through
// cvxcfg.dll, and everything the service leaves there removed at the end.
#pragma once

#include "tests/common/ServiceProcess.h"

#include <string>

namespace svc_test {

class SimUpsDir {
public:
    /// name: a prefix for the directory below the temporary folder.
    explicit SimUpsDir(const std::string& name) {
        char tmp[MAX_PATH];
        GetTempPathA(MAX_PATH, tmp);
        Dir = std::string(tmp) + name + std::to_string(GetCurrentProcessId()) + "\\";
        CreateDirectoryA(Dir.c_str(), nullptr);
        TUpsSrvConfig rec;
        Ready = Lib.Load() && Lib.DefUps(&rec);
        rec.PortKind = 2; // the simulated UPS
        rec.PortNumber = 1;
        Ready = Ready && Lib.SetUps(Dir.c_str(), &rec, 1) &&
                Lib.SetOption(0, Dir.c_str(), "SHAREDKEY", "local security key");
    }
    ~SimUpsDir() {
        for (const char* f : {"upssrv.cfg", "upssrv.key", "scenario.cfg", "logevt.qvl",
                              "loghora.qvl", "logdia.qvl", "logmes.qvl"})
            DeleteFileA((Dir + f).c_str());
        RemoveDirectoryA(Dir.c_str());
    }
    bool SetOption(const char* key, const std::string& value) {
        return Lib.SetOption(0, Dir.c_str(), key, value.c_str()) != 0;
    }

    std::string Dir; ///< ends in "\"
    bool Ready = false;

private:
    Cfg Lib;
};

} // namespace svc_test
