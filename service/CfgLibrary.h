// CfgLibrary: what the service uses of cvxcfg.dll
//
// The service reads its settings only through the suite's configuration
// library, loaded from the install directory by the same rule as the
// configurator (registry "PATH", else the program's directory) and bound
// by name. Only the functions the service calls are resolved.
#pragma once

#include "configurator/library/SettingsRecords.h"

#include <cstdint>
#include <string>
#include <vector>

namespace upssrv {

class CfgLibrary {
public:
    ~CfgLibrary();
    /// Loads installDir + "cvxcfg.dll"; false with error set.
    bool Load(const std::string& installDir, std::string& error);

    bool GetUpsSrv(const std::string& dir, TUpsSrvConfig& rec);
    void Defaults(TUpsSrvConfig& rec);
    bool SetUpsSrv(const std::string& dir, const TUpsSrvConfig& rec);
    /// file 0 upssrv.cfg, 1 upsshut.cfg.
    bool GetOption(int file, const std::string& dir, const char* key, std::string& value);
    bool SetOption(int file, const std::string& dir, const char* key, const std::string& value);
    /// The values of a schedule list; a missing file is an empty list and
    /// is not created.
    std::vector<int32_t> ReadList(const std::string& path);

private:
    void* Module = nullptr;
    void* Fn[9] = {};
};

/// The suite's install directory (ending in a backslash).
std::string InstallDirectory();

} // namespace upssrv
