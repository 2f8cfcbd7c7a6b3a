// The factory settings the package installs for UPS 1
// (installer/factory/upssrv.cfg) are the configuration library's factory
// defaults as the library itself writes them: a default changed in the
// library, or a key renamed, without the file following fails here.
#include "cvxcfg/core/FactoryDefaults.h"
#include "cvxcfg/core/RecordCodec.h"
#include "cvxcfg/core/SettingsFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

using namespace cvxcfg;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(FactorySettingsFile, IsTheLibrarysFactoryRecordAsWritten) {
    const char* src = std::getenv("CVX_SOURCE_DIR");
    ASSERT_NE(src, nullptr) << "CVX_SOURCE_DIR names the repository";
    const std::string shipped = ReadAll(std::string(src) + "/installer/factory/upssrv.cfg");
    ASSERT_FALSE(shipped.empty()) << "installer/factory/upssrv.cfg missing";

    const std::string path = "installer_factory_upssrv.cfg";
    std::remove(path.c_str());
    const TUpsSrvConfig defaults = DefaultUpsSrv();
    ASSERT_TRUE(WriteSettingsFile(path, UpsSrvLayout, &defaults, nullptr));
    const std::string written = ReadAll(path);
    std::remove(path.c_str());
    EXPECT_EQ(shipped, written) << "installer/factory/upssrv.cfg should read:\n" << written;

    // And the library reads the shipped file back as exactly those defaults
    // (a record filled with other bytes first, so no field is left over).
    std::ofstream(path, std::ios::binary) << shipped;
    TUpsSrvConfig back;
    std::memset(&back, 0xA5, sizeof back);
    EXPECT_TRUE(ReadSettingsFile(path, UpsSrvLayout, &back, nullptr));
    std::remove(path.c_str());
    EXPECT_EQ(0, std::memcmp(&back, &defaults, sizeof back));
}
