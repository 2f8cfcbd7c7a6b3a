/*
 * Tests the classification and naming of Windows versions from a hand-filled OSVersionFacts
 * record, so the results do not depend on the running system. Nt and Nine build records for the
 * two platform families. Each table row states the osCode, platform, server flag and version that
 * ClassifyOS must give, the service pack number ServicePackNumber must read, or the full name
 * DescribeOS must produce. A default-constructed record with only major set to 1 is labelled
 * Win32s.
 */
#include "support/system/OSVersion.h"

#include <gtest/gtest.h>

namespace {

// Builds an NT-family record: platform 2 with the extended flag set; build and service-pack text
// default to 1000 and empty.
OSVersionFacts Nt(uint32_t major, uint32_t minor, int productType, uint32_t build = 1000,
                  const char* sp = "") {
    OSVersionFacts f;
    f.platform = 2;
    f.major = major;
    f.minor = minor;
    f.build = build;
    f.servicePackText = sp;
    f.extended = true;
    f.productType = productType;
    return f;
}

// Builds a 95-family record: platform 1, major 4. The Classify rows show the minor number alone
// picks the family member: 0, 10 and 90 give codes 1, 2 and 3, and any other minor gives 11.
OSVersionFacts Nine(uint32_t minor, const char* sp = "") {
    OSVersionFacts f;
    f.platform = 1;
    f.major = 4;
    f.minor = minor;
    f.servicePackText = sp;
    return f;
}

// productType values used by the rows; in Classify both 2 and 3 make server true.
const int kWs = 1, kDc = 2, kSrv = 3;

TEST(OSVersionTest, Classify) {
    // With amd64 set, 5.2 on a workstation is expected as code 6 and not server, while the same
    // record without amd64 gets code 7 and server.
    OSVersionFacts xp64 = Nt(5, 2, kWs);
    xp64.amd64 = true;
    OSVersionFacts win32s;
    // Only major is set, to 1; the row expects code 0, platform 0 and version 3.1.
    win32s.major = 1;
    struct Case {
        const char* what;
        OSVersionFacts facts;
        int code, platform;
        bool server;
        float version;
    };
    // version places minor after the decimal point as written: minor 10 gives 4.1, minor 51 gives
    // 3.51 and minor 2 gives 5.2.
    const Case cases[] = {
        {"Win32s", win32s, 0, 0, false, 3.1f},
        {"95", Nine(0), 1, 1, false, 4.0f},
        {"98", Nine(10), 2, 1, false, 4.1f},
        {"Me", Nine(90), 3, 1, false, 4.9f},
        {"95 family, other", Nine(50), 11, 1, false, 4.5f},
        {"NT 3.51 server", Nt(3, 51, kSrv), 4, 2, true, 3.51f},
        {"NT 4.0 workstation", Nt(4, 0, kWs), 4, 2, false, 4.0f},
        {"2000 server", Nt(5, 0, kDc), 5, 2, true, 5.0f},
        {"2000 professional", Nt(5, 0, kWs), 5, 2, false, 5.0f},
        {"XP", Nt(5, 1, kWs), 6, 2, false, 5.1f},
        {"XP x64", xp64, 6, 2, false, 5.2f},
        {"2003", Nt(5, 2, kSrv), 7, 2, true, 5.2f},
        {"2003 workstation, not AMD64", Nt(5, 2, kWs), 7, 2, true, 5.2f},
        {"Vista", Nt(6, 0, kWs), 8, 2, false, 6.0f},
        {"2008", Nt(6, 0, kSrv), 9, 2, true, 6.0f},
        {"7", Nt(6, 1, kWs), 10, 2, false, 6.1f},
        {"2008 R2", Nt(6, 1, kDc), 9, 2, true, 6.1f},
        {"8", Nt(6, 2, kWs), 11, 2, false, 6.2f},
        {"10 server", Nt(10, 0, kSrv), 11, 2, true, 10.0f},
    };
    for (const Case& c : cases) {
        OSInfo info = ClassifyOS(c.facts);
        EXPECT_EQ(c.code, info.osCode) << c.what;
        EXPECT_EQ(c.platform, info.platform) << c.what;
        EXPECT_EQ(c.server, info.server) << c.what;
        EXPECT_FLOAT_EQ(c.version, info.version) << c.what;
    }
}

TEST(OSVersionTest, ServicePack) {
    struct Case {
        const char* text;
        float number;
    };
    // Only a whole or decimal number right after "service pack", matched without regard to case,
    // counts; spaces around it are allowed. A value below 1, no number, another word or a trailing
    // letter gives 0.
    const Case cases[] = {
        {"Service Pack 3", 3},
        {" service pack 1 ", 1},
        {"Service Pack 2.5", 2.5f},
        {"Service Pack 0.5", 0},
        {"Service Pack", 0},
        {"Update 4", 0},
        {"", 0},
        {"Service Pack 6a", 0},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.number, ServicePackNumber(c.text)) << c.text;
    // ClassifyOS fills servicePack from the record's text; the 95-family text " A " yields 0
    // there.
    EXPECT_FLOAT_EQ(1, ClassifyOS(Nt(6, 1, kWs, 7601, "Service Pack 1")).servicePack);
    EXPECT_FLOAT_EQ(0, ClassifyOS(Nine(10, " A ")).servicePack);
}

TEST(OSVersionTest, Describe) {
    // productInfo, suiteMask and the boolean flags set in these records pick the edition wording.
    // The rows assert each name exactly, spacing included.
    OSVersionFacts win7 = Nt(6, 1, kWs, 7601, "Service Pack 1");
    win7.productInfo = 1;
    OSVersionFacts ten = Nt(10, 0, kWs, 19045);
    ten.productInfo = 48;
    OSVersionFacts server2016 = Nt(10, 0, kSrv, 14393);
    server2016.productInfo = 7;
    OSVersionFacts vista = Nt(6, 0, kWs, 6002, "Service Pack 2");
    vista.productInfo = 3;
    OSVersionFacts r2 = Nt(5, 2, kSrv, 3790, "Service Pack 2");
    r2.serverR2 = true;
    r2.suiteMask = 0x2;
    OSVersionFacts xp64 = Nt(5, 2, kWs, 3790);
    xp64.amd64 = true;
    OSVersionFacts web = Nt(5, 2, kSrv, 3790);
    web.suiteMask = 0x400;
    OSVersionFacts itanium = Nt(5, 2, kSrv, 3790);
    itanium.itanium = true;
    OSVersionFacts itaniumDc = itanium;
    itaniumDc.suiteMask = 0x80;
    OSVersionFacts amd64Std = Nt(5, 2, kSrv, 3790);
    amd64Std.amd64 = true;
    OSVersionFacts xpHome = Nt(5, 1, kWs, 2600, "Service Pack 3");
    xpHome.suiteMask = 0x200;
    OSVersionFacts xpMedia = Nt(5, 1, kWs, 2600);
    xpMedia.mediaCenter = true;
    OSVersionFacts advanced = Nt(5, 0, kSrv, 2195);
    advanced.suiteMask = 0x2;
    // Lowercase "service pack 6" together with the hotfix flag is expected to print as "Service
    // Pack 6a".
    OSVersionFacts nt4sp6a = Nt(4, 0, kWs, 1381, "service pack 6");
    nt4sp6a.hotfixQ246009 = true;
    OSVersionFacts nt4ent = Nt(4, 0, kDc, 1381, "Service Pack 5");
    nt4ent.suiteMask = 0x2;
    // Without the extended record only the low part of the build, 0x565 = 1381, is expected in the
    // name, and the Server wording comes from the "lanmannt" text read separately. When that text
    // is marked unread, the name stops at "Microsoft Windows NT ".
    OSVersionFacts plainNt = Nt(4, 0, 0, 0x50000565, "Service Pack 3");
    plainNt.extended = false;
    plainNt.productOptionsRead = true;
    plainNt.productOptions = "lanmannt";
    OSVersionFacts unreadable = plainNt;
    unreadable.productOptionsRead = false;
    OSVersionFacts win32s;

    struct Case {
        const char* what;
        OSVersionFacts facts;
        const char* name;
    };
    // 95-family names take their suffix from the service-pack text: " C" adds OSR2 to 95, " A "
    // turns 98 into Second Edition, and empty text leaves the plain name.
    const Case cases[] = {
        {"7", win7, "Microsoft Windows 7 Ultimate Edition Service Pack 1 (Build 7601)"},
        {"10", ten, "Microsoft Windows (10.0) Professional (Build 19045)"},
        {"2016", server2016,
         "Microsoft Windows Server (10.0), Server Standard Edition (full installation) (Build "
         "14393)"},
        {"Vista", vista,
         "Microsoft Windows Vista Home Premium Edition Service Pack 2 (Build 6002)"},
        {"2003 R2", r2,
         "Microsoft Windows Server 2003 \"R2\" Enterprise Edition Service Pack 2 (Build 3790)"},
        {"XP x64", xp64, "Microsoft Windows XP Professional x64 Edition (Build 3790)"},
        {"2003 web", web, "Microsoft Windows Server 2003, Web Edition (Build 3790)"},
        {"2003 Itanium", itanium, "Microsoft Windows Server 2003, (Build 3790)"},
        {"2003 Itanium DC", itaniumDc,
         "Microsoft Windows Server 2003, Datacenter Edition for Itanium-based Systems(Build 3790)"},
        {"2003 x64", amd64Std, "Microsoft Windows Server 2003, Standard x64 Edition (Build 3790)"},
        {"XP home", xpHome, "Microsoft Windows XP Home Edition Service Pack 3 (Build 2600)"},
        {"XP media", xpMedia, "Microsoft Windows XP Media Center Edition (Build 2600)"},
        {"2000 advanced", advanced, "Microsoft Windows 2000 Advanced Server (Build 2195)"},
        {"NT 4 SP6a", nt4sp6a, "Microsoft Windows NT Workstation 4.0 Service Pack 6a (Build 1381)"},
        {"NT 4 enterprise", nt4ent,
         "Microsoft Windows NT Server 4.0, Enterprise Edition Service Pack 5 (Build 1381)"},
        {"NT 4 without extended record", plainNt,
         "Microsoft Windows NT Server 4.0Service Pack 3 (Build 1381)"},
        {"NT 4, ProductOptions unreadable", unreadable, "Microsoft Windows NT "},
        {"95", Nine(0, " C"), "Microsoft Windows 95 OSR2"},
        {"95 plain", Nine(0, ""), "Microsoft Windows 95"},
        {"98 SE", Nine(10, " A "), "Microsoft Windows 98 Second Edition"},
        {"98", Nine(10, ""), "Microsoft Windows 98"},
        {"Me", Nine(90), "Microsoft Windows Millennium Edition"},
        {"Win32s", win32s, "Microsoft Windows 3.x (Win32s)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.name, DescribeOS(c.facts)) << c.what;
}

} // namespace
