// PORTLIB naming a library by path (here the real simport.dll of the
// install directory, by its full path, and a share) is refused by the
// running service: the library is never loaded, the link is reported lost,
// and a bare name of a library in the install directory works.
#include "tests/common/ServiceProcess.h"

#include <gtest/gtest.h>

using namespace svc_test;

TEST(PortLib, OnlyANameInTheInstallDirectoryIsLoaded) {
    Cfg lib;
    ASSERT_TRUE(lib.Load());
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    const std::string dir =
        std::string(tmp) + "portlib" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(dir.c_str(), nullptr);
    TUpsSrvConfig rec;
    ASSERT_TRUE(lib.DefUps(&rec));
    rec.PortKind = 2;
    rec.PortNumber = 1;
    ASSERT_TRUE(lib.SetUps(dir.c_str(), &rec, 1));
    ASSERT_TRUE(lib.SetOption(0, dir.c_str(), "SHAREDKEY", "portlib key"));
    for (const std::string& path :
         {wine_test::BinDir() + "simport.dll", std::string("\\\\127.0.0.1\\c$\\simport.dll")}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(lib.SetOption(0, dir.c_str(), "PORTLIB", path.c_str()));
        ServiceProcess service;
        ASSERT_EQ(service.Start(dir, "[UPS]\nFAMILY = 1\n"), "");
        EXPECT_NE(service.WaitLine("refused: only a library name in the install directory", 10000),
                  "")
            << service.Output();
        EXPECT_EQ(service.WaitLine("UPS driver started", 3000), "") << service.Output();
        EXPECT_EQ(service.Stop(), 0);
    }
    ASSERT_TRUE(lib.SetOption(0, dir.c_str(), "PORTLIB", "simport.dll"));
    ServiceProcess service;
    ASSERT_EQ(service.Start(dir, "[UPS]\nFAMILY = 1\n"), "");
    EXPECT_NE(service.WaitLine("link back", 20000), "") << service.Output();
    EXPECT_EQ(service.Stop(), 0);
    for (const char* f : {"upssrv.cfg", "upssrv.key", "scenario.cfg", "logevt.qvl", "loghora.qvl",
                          "logdia.qvl", "logmes.qvl"})
        DeleteFileA((dir + f).c_str());
    RemoveDirectoryA(dir.c_str());
}
