// ServiceFixture: the fixture the service's Wine tests stand on. Each test
// gets a fresh UPS directory under the temporary folder and the record of
// a simulated UPS to start from (SetUp's prefix names the directory); Run
// writes the record and the key and starts upssrv.exe on a scenario;
// TearDown stops it, shows its output when the test failed and removes the
// directory with everything in it.
#pragma once

#include "service/LogRecords.h"
#include "support/log/LogClass.h"
#include "tests/common/ServiceProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace svc_test {

class ServiceFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(Lib.Load()); }

    // A new directory "<temp><prefix><pid>_<n>\" and the default record of
    // a simulated UPS on port 1 that never plans a full discharge.
    void MakeUpsDir(const char* prefix) {
        char tmp[MAX_PATH];
        GetTempPathA(MAX_PATH, tmp);
        static int n = 0;
        Dir = std::string(tmp) + prefix + std::to_string(GetCurrentProcessId()) + "_" +
              std::to_string(++n) + "\\";
        CreateDirectoryA(Dir.c_str(), nullptr);
        ASSERT_TRUE(Lib.DefUps(&Rec));
        Rec.PortKind = 2; // the simulated UPS
        Rec.PortNumber = 1;
        Rec.Autonomy = 600000;
        Rec.NextDischarge = 0;
    }

    void TearDown() override {
        Service.Stop();
        if (HasFailure()) printf("--- service output ---\n%s", Service.Output().c_str());
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA((Dir + "*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do
                DeleteFileA((Dir + fd.cFileName).c_str());
            while (FindNextFileA(h, &fd));
            FindClose(h);
        }
        RemoveDirectoryA(Dir.c_str());
    }

    // Writes the settings and the key, starts the service on scenario.
    void RunService(const std::string& scenario, const char* key) {
        ASSERT_TRUE(Lib.SetUps(Dir.c_str(), &Rec, 1));
        ASSERT_TRUE(Lib.SetOption(0, Dir.c_str(), "SHAREDKEY", key));
        const std::string err = Service.Start(Dir, scenario);
        ASSERT_EQ(err, "");
    }

    // The event log's records (code, value, text).
    std::vector<upssrv::EventRecord> EventLog() {
        LogClass log;
        log.SetFileName(Dir + "logevt.qvl");
        std::vector<upssrv::EventRecord> out;
        const int n = log.Load(sizeof(upssrv::EventRecord));
        for (int i = 0; i < n; ++i) {
            upssrv::EventRecord r;
            int t;
            if (log.GetRecord(i, &t, &r, sizeof r)) out.push_back(r);
        }
        return out;
    }

    static inline Cfg Lib;
    std::string Dir;
    TUpsSrvConfig Rec;
    ServiceProcess Service;
};

} // namespace svc_test
