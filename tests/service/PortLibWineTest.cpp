// PORTLIB naming a library by path (here the real simport.dll of the
// install directory, by its full path, and a share) is refused by the
// running service: the library is never loaded, the link is reported lost,
// and a bare name of a library in the install directory works.
#include "tests/service/SimUpsDir.h"

#include <gtest/gtest.h>

using namespace svc_test;

TEST(PortLib, OnlyANameInTheInstallDirectoryIsLoaded) {
    SimUpsDir ups("portlib");
    ASSERT_TRUE(ups.Ready);
    const std::string& dir = ups.Dir;
    for (const std::string& path :
         {wine_test::BinDir() + "simport.dll", std::string("\\\\127.0.0.1\\c$\\simport.dll")}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(ups.SetOption("PORTLIB", path));
        ServiceProcess service;
        ASSERT_EQ(service.Start(dir, "[UPS]\nFAMILY = 1\n"), "");
        EXPECT_NE(service.WaitLine("refused: only a library name in the install directory", 10000),
                  "")
            << service.Output();
        EXPECT_EQ(service.WaitLine("UPS driver started", 3000), "") << service.Output();
        EXPECT_EQ(service.Stop(), 0);
    }
    ASSERT_TRUE(ups.SetOption("PORTLIB", "simport.dll"));
    ServiceProcess service;
    ASSERT_EQ(service.Start(dir, "[UPS]\nFAMILY = 1\n"), "");
    EXPECT_NE(service.WaitLine("link back", 20000), "") << service.Output();
    EXPECT_EQ(service.Stop(), 0);
}
