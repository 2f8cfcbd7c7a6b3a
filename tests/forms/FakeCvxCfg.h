// FakeCvxCfg: cvxcfg.dll stand-in for window tests
//
// Fills the process-wide binding with functions over an in-memory state the
// tests set and inspect: records to deliver, results to give, and a log of
// every write in call order.
#pragma once

#include "configurator/library/cvxcfgdl.h"

#include <map>
#include <set>
#include <string>
#include <vector>

struct FakeCvxCfg {
    bool langOk = true;
    int langIndexAsked = -1;
    int langCount = 3;
    int langDescFails = -1; ///< index whose description fails
    bool langClosed = false;

    TUpsSrvConfig ups{};
    bool upsOk = true;
    TUpsSrvConfig upsDefaults{};
    TShutSrvConfig shut{};
    bool shutOk = true;
    TShutSrvConfig shutDefaults{};
    TClientConfig client{};
    bool clientOk = true;
    bool modulesOk = true;
    uint16_t modules = MODULE_ALL;

    bool setUpsOk = true, setShutOk = true, setClientOk = true;
    std::string getUpsDir, getShutDir;
    int getUpsFlag = -1;
    TUpsSrvConfig savedUps{};
    TShutSrvConfig savedShut{};
    TClientConfig savedClient{};
    /// "SetUpsSrvConfig dir flag", "SetShutSrvConfig dir", "SetClientConfig",
    /// "OpenProgList file", "CloseProgList file", ...
    std::vector<std::string> log;

    std::map<std::string, std::vector<TProgDateTime>> lists; ///< by file name
    std::set<std::string> listOpenFails;
    bool listAddFails = false;
    std::vector<std::string> started; ///< CreateNewProc command lines

    /// The fake's state, reset, and the binding pointed at it.
    static FakeCvxCfg& Install();
    static FakeCvxCfg& Get();
};

/// Seconds since 1970 of a local date and time, as the fake encodes them.
TProgDateTime ProgValue(int y, int m, int d, int h = 0, int n = 0, int s = 0);
