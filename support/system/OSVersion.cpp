/*
 * Reads an OSVersionFacts record two ways without asking the system. ClassifyOS gives an OSInfo
 * holding a version code, a float version, the service-pack number and a server flag. DescribeOS
 * joins a family name from NtFamily with an edition, then the service-pack text and the build. The
 * edition comes from ProductEdition, WorkstationEdition or ServerEdition, chosen by major version
 * and by whether the extended record was read. Both functions depend only on their argument, so
 * they share no state and need no call order.
 */
#include "support/system/OSVersion.h"

#include "support/text/Convert.h"
#include "support/text/StrUtils.h"

#include <cctype>
#include <cstring>

namespace {
const int kWorkstation = 1;
const uint32_t kSuiteEnterprise = 0x2, kSuiteDatacenter = 0x80, kSuitePersonal = 0x200,
               kSuiteBlade = 0x400;

// Compares lengths first, then byte by byte through toupper. The unsigned char cast keeps bytes
// above 0x7F from reaching toupper as negative values.
bool EqualNoCase(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Minor versions above 9 count as hundredths: 4.10 gives 4.1 and 4.90 gives 4.9, while 5.2 gives
// 5.2.
float Version(uint32_t major, uint32_t minor) {
    return static_cast<float>(major) + static_cast<float>(minor) / (minor > 9 ? 100.0f : 10.0f);
}

bool Is(const OSVersionFacts& f, uint32_t major, uint32_t minor) {
    return f.major == major && f.minor == minor;
}

bool Above61(const OSVersionFacts& f) {
    return f.major > 6 || (f.major == 6 && f.minor > 1);
}

std::string Number(uint32_t v) {
    return std::to_string(v);
}

// Workstation names end in a space and server names in a comma and space, so the edition appended
// after them reads on. Versions after 6.1 print their numbers, e.g. 10.0 server gives "Microsoft
// Windows Server (10.0), ". On 5.2, serverR2 is tested first and wins even on a workstation. Major
// 5 with a minor above 2 gets an empty name.
std::string NtFamily(const OSVersionFacts& f, bool workstation) {
    if (Above61(f)) {
        std::string v = Number(f.major) + "." + Number(f.minor);
        return workstation ? "Microsoft Windows (" + v + ") "
                           : "Microsoft Windows Server (" + v + "), ";
    }
    if (Is(f, 6, 1))
        return workstation ? "Microsoft Windows 7 " : "Microsoft Windows Server 2008 R2, ";
    if (Is(f, 6, 0))
        return workstation ? "Microsoft Windows Vista " : "Microsoft Windows Server 2008, ";
    if (Is(f, 5, 2)) {
        if (f.serverR2) return "Microsoft Windows Server 2003 \"R2\" ";
        if (workstation && f.amd64) return "Microsoft Windows XP Professional x64 Edition ";
        return "Microsoft Windows Server 2003, ";
    }
    if (Is(f, 5, 1)) return "Microsoft Windows XP ";
    if (Is(f, 5, 0)) return "Microsoft Windows 2000 ";
    if (f.major <= 4) return "Microsoft Windows NT ";
    return std::string();
}

// Input 0 gives "Unknown Edition " and any value without a case falls to "Professional ". Every
// text ends in a space so that the service pack can follow.
std::string ProductEdition(uint32_t product) {
    switch (product) {
    case 0:
        return "Unknown Edition ";
    case 1:
    case 28:
        return "Ultimate Edition ";
    case 2:
    case 5:
        return "Home Basic Edition ";
    case 3:
    case 26:
        return "Home Premium Edition ";
    case 4:
    case 27:
        return "Enterprise Edition ";
    case 6:
    case 16:
        return "Business Edition ";
    case 7:
        return "Server Standard Edition (full installation) ";
    case 8:
        return "Server Datacenter Edition (full installation) ";
    case 9:
        return "Small Business Server ";
    case 10:
        return "Server Enterprise Edition (full installation) ";
    case 11:
        return "Starter Edition ";
    case 12:
        return "Server Datacenter Edition (core installation) ";
    case 13:
        return "Server Standard Edition (core installation) ";
    case 14:
        return "Server Enterprise Edition (core installation) ";
    case 15:
        return "Server Enterprise Edition for Itanium-based Systems ";
    case 17:
        return "Web Server Edition ";
    case 18:
        return "Cluster Server Edition ";
    case 19:
        return "Home Server Edition ";
    case 20:
        return "Storage Server Express Edition ";
    case 21:
        return "Storage Server Standard Edition ";
    case 22:
        return "Storage Server Workgroup Edition ";
    case 23:
        return "Storage Server Enterprise Edition ";
    case 24:
        return "Server for Small Business Edition ";
    case 25:
        return "Small Business Server Premium Edition ";
    default:
        return "Professional ";
    }
}

// Datacenter is tested before enterprise, so a mask with both bits reads as Datacenter. Web
// Edition needs the mask to equal the blade bit exactly. Itanium 5.2 without either bit adds
// nothing. Every version other than 5.2 or 5.0 gets the NT 4.0 texts.
std::string ServerEdition(const OSVersionFacts& f) {
    bool datacenter = f.suiteMask & kSuiteDatacenter, enterprise = f.suiteMask & kSuiteEnterprise;
    if (Is(f, 5, 2)) {
        if (f.itanium) {
            if (datacenter) return "Datacenter Edition for Itanium-based Systems";
            if (enterprise) return "Enterprise Edition for Itanium-based Systems";
            return std::string();
        }
        if (f.amd64) {
            if (datacenter) return "Datacenter x64 Edition ";
            if (enterprise) return "Enterprise x64 Edition ";
            return "Standard x64 Edition ";
        }
        if (datacenter) return "Datacenter Edition ";
        if (enterprise) return "Enterprise Edition ";
        if (f.suiteMask == kSuiteBlade) return "Web Edition ";
        return "Standard Edition ";
    }
    if (Is(f, 5, 0)) {
        if (datacenter) return "Datacenter Server ";
        if (enterprise) return "Advanced Server ";
        return "Server ";
    }
    return enterprise ? "Server 4.0, Enterprise Edition " : "Server 4.0 ";
}

// Nothing for a workstation on AMD64: its family name already says
// "Professional x64 Edition".
std::string WorkstationEdition(const OSVersionFacts& f) {
    if (f.amd64) return std::string();
    // The tests run in order, so major 4 wins over the metric flags and Media Center wins over
    // Starter and Tablet PC. Version 3.51 gives "3.51 ".
    if (f.major == 4) return "Workstation 4.0 ";
    if (f.mediaCenter) return "Media Center Edition ";
    if (f.starter) return "Starter Edition ";
    if (f.tabletPc) return "Tablet PC Edition ";
    if (f.suiteMask & kSuitePersonal) return "Home Edition ";
    if (f.major <= 3) return Number(f.major) + "." + Number(f.minor) + " ";
    return "Professional ";
}
} // namespace

// Looks for the 12-character marker in the trimmed upper-case text and reads the rest as a real,
// so "Service Pack 3" gives 3. Text after the number, as in "Service Pack 2, v.1", makes
// StrToFloat fail and gives 0.
float ServicePackNumber(const std::string& text) {
    std::string t = UpperCase(Trim(text));
    size_t at = t.find("SERVICE PACK");
    if (at == std::string::npos) return 0;
    double v = StrToFloat(Trim(t.substr(at + 12)), 0.0);
    return v < 1 ? 0.0f : static_cast<float>(v);
}

OSInfo ClassifyOS(const OSVersionFacts& f) {
    OSInfo info;
    // Starts at code 11 with server false. A branch that matches nothing, such as NT 5.3 or a
    // 95-family 4.20, keeps 11.
    info.osCode = 11;
    info.version = Version(f.major, f.minor);
    info.servicePack = 0;
    info.server = false;
    // productType 0, which is left when no extended record was read, is not a workstation, so such
    // NT systems count as servers.
    bool workstation = f.productType == kWorkstation;
    if (f.platform == 2) {
        info.platform = 2;
        info.servicePack = ServicePackNumber(f.servicePackText);
        if (Above61(f)) {
            info.osCode = 11;
            info.server = !workstation;
        } else if (Is(f, 6, 1) || Is(f, 6, 0)) {
            // A 6.1 workstation gives 10 and a 6.0 workstation gives 8; a server of either version
            // gives 9.
            info.osCode = workstation ? (f.minor == 1 ? 10 : 8) : 9;
            info.server = !workstation;
        } else if (Is(f, 5, 2)) {
            // Only a 5.2 workstation on AMD64 shares code 6 with 5.1. Every other 5.2,
            // workstations included, gets 7 and counts as a server.
            info.osCode = workstation && f.amd64 ? 6 : 7;
            info.server = info.osCode == 7;
        } else if (Is(f, 5, 1)) {
            info.osCode = 6;
        } else if (Is(f, 5, 0)) {
            info.osCode = 5;
            info.server = !workstation;
        } else if (f.major <= 4) {
            info.osCode = 4;
            info.server = !workstation;
        }
    } else if (f.platform == 1) {
        // The 95 family keeps service pack 0. Only 4.0, 4.10 and 4.90 map to codes 1 to 3.
        info.platform = 1;
        if (Is(f, 4, 0))
            info.osCode = 1;
        else if (Is(f, 4, 10))
            info.osCode = 2;
        else if (Is(f, 4, 90))
            info.osCode = 3;
    } else {
        // Any platform other than 1 or 2 gets zeroes and version 3.1, whatever major and minor
        // hold.
        info.platform = 0;
        info.osCode = 0;
        info.version = 3.1f;
    }
    return info;
}

std::string DescribeOS(const OSVersionFacts& f) {
    const std::string& sp = f.servicePackText;
    // The second character is tested as a release letter: " C" turns 4.0 into OSR2, and " A" turns
    // 4.10 into Second Edition.
    char sp1 = sp.size() > 1 ? sp[1] : '\0';
    if (f.platform == 1) {
        if (Is(f, 4, 0))
            return std::string("Microsoft Windows 95") + (sp1 == 'C' || sp1 == 'B' ? " OSR2" : "");
        if (Is(f, 4, 10))
            return std::string("Microsoft Windows 98") +
                   (sp1 == 'A' || sp1 == 'B' ? " Second Edition" : "");
        if (Is(f, 4, 90)) return "Microsoft Windows Millennium Edition";
        return std::string();
    }
    if (f.platform == 0) return "Microsoft Windows 3.x (Win32s)";
    if (f.platform != 2) return std::string();

    bool workstation = f.productType == kWorkstation;
    std::string text = NtFamily(f, workstation);
    // Version 6 and later take the edition from productInfo. Older extended records add nothing
    // for product types other than 1, 2 and 3.
    if (f.major >= 6) {
        text += ProductEdition(f.productInfo);
    } else if (f.extended) {
        if (workstation)
            text += WorkstationEdition(f);
        else if (f.productType == 2 || f.productType == 3)
            text += ServerEdition(f);
    } else {
        // The registry value decides here. If it could not be read, the family name comes back
        // alone, with no service pack or build.
        if (!f.productOptionsRead) return text;
        if (EqualNoCase(f.productOptions, "WINNT"))
            text += "Workstation ";
        else if (EqualNoCase(f.productOptions, "LANMANNT"))
            text += "Server ";
        else if (EqualNoCase(f.productOptions, "SERVERNT"))
            text += "Advanced Server ";
        // The number follows any known word, e.g. "Microsoft Windows NT Server 4.0".
        text += Number(f.major) + "." + Number(f.minor);
    }

    std::string build = "(Build " + Number(f.build & 0xFFFF) + ")";
    // NT 4.0 whose text is "Service Pack 6", ignoring case, and which has the hotfix key reads as
    // 6a.
    if (f.major == 4 && EqualNoCase(sp, "Service Pack 6") && f.hotfixQ246009)
        return text + "Service Pack 6a " + build;
    return text + sp + (sp.empty() ? "" : " ") + build;
}
