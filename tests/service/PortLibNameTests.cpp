// The port-access library names the service takes from PORTLIB: a bare
// name in the install directory loads; a path, a UNC share, a device or
// anything that is not a ".dll" never reaches the loader.
#include "service/PortLibName.h"

#include <gtest/gtest.h>

TEST(PortLibName, OnlyBareLibraryNames) {
    struct Case {
        const char* Name;
        bool Taken;
    } cases[] = {
        {"serialport.dll", true},
        {"simport.dll", true},
        {"SIMPORT.DLL", true},
        {"my_port-2.dll", true},
        {"", false},
        {".dll", false},
        {"simport", false},
        {"simport.dll.exe", false},
        {"C:\\Corvantix\\001\\evil.dll", false},
        {"C:evil.dll", false},
        {"\\\\attacker\\share\\evil.dll", false},
        {"//attacker/share/evil.dll", false},
        {"\\\\?\\C:\\evil.dll", false},
        {"..\\evil.dll", false},
        {"sub\\simport.dll", false},
        {"sub/simport.dll", false},
        {"simport.dll ", false},
        {"simport.dll.", false},
        {"simport .dll", false},
        {"a.b.dll", false},
        {"simport.dll:stream", false},
        {"nul.dll", false},
        {"COM1.dll", false},
        {"lpt9.dll", false},
        {"conout$.dll", false},
        {"com.dll", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(upssrv::IsPortLibraryName(c.Name), c.Taken) << c.Name;
    EXPECT_FALSE(upssrv::IsPortLibraryName(std::string(61, 'a') + ".dll"));
    EXPECT_TRUE(upssrv::IsPortLibraryName(std::string(60, 'a') + ".dll"));
    EXPECT_FALSE(upssrv::IsPortLibraryName(std::string("sim\0port.dll", 12)));
}
