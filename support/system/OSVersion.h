// What the system tells about itself, and the two readings of it that
// GetOSInfo and GetOSName give. Kept free of system calls so that every
// version can be checked without running on it.
#pragma once

#include "support/system/OSInfo.h"

#include <cstdint>
#include <string>

struct OSVersionFacts {
    int platform = 0; // 0 Win32s, 1 95 family, 2 NT family
    uint32_t major = 0, minor = 0, build = 0;
    std::string servicePackText;
    // From the extended version record; without it the product type and
    // suite mask are unknown (0).
    bool extended = false;
    int productType = 0; // 1 workstation, 2 domain controller, 3 server
    uint32_t suiteMask = 0;
    bool amd64 = false, itanium = false;
    // System metrics.
    bool serverR2 = false, mediaCenter = false, starter = false, tabletPc = false;
    // GetProductInfo's product type, 0 where it does not exist.
    uint32_t productInfo = 0;
    // The ProductOptions "ProductType" value, when it could be read.
    bool productOptionsRead = false;
    std::string productOptions;
    // The post-SP6 hotfix key of NT 4.0 exists.
    bool hotfixQ246009 = false;
};

OSInfo ClassifyOS(const OSVersionFacts& facts);
std::string DescribeOS(const OSVersionFacts& facts);
// The number after "SERVICE PACK" in the service-pack text; 0 below 1.
float ServicePackNumber(const std::string& text);
