/*
 * Checks live system queries on Windows: GetOSInfo and PlatformId must report platform 2 with an
 * osCode from 4 to 11, GetOSName must match the "Microsoft Windows ... (Build n)" form, and
 * EnablePrivilege must succeed for a known privilege name in both directions and fail for an
 * unknown or null one.
 */
#include "support/system/OSInfo.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <regex>

namespace {

TEST(OSInfoTest, DescribesTheRunningSystem) {
    OSInfo info;
    ASSERT_TRUE(GetOSInfo(info));
    EXPECT_EQ(2, info.platform);
    EXPECT_EQ(2, PlatformId());
    EXPECT_GE(info.version, 4.0f);
    EXPECT_GE(info.osCode, 4);
    EXPECT_LE(info.osCode, 11);
    EXPECT_FALSE(GetOSInfo(static_cast<OSInfo*>(nullptr)));

    std::string name = GetOSName();
    EXPECT_TRUE(std::regex_match(name, std::regex("Microsoft Windows .* \\(Build [0-9]+\\)")))
        << name;
}

TEST(OSInfoTest, RightsAndPrivileges) {
    // Elevation can only take rights away.
    if (IsAdministrator(0)) {
        EXPECT_TRUE(IsAdministrator(1));
    }

    EXPECT_TRUE(EnablePrivilege("SeSystemtimePrivilege", true));
    EXPECT_TRUE(EnablePrivilege(std::string("SeSystemtimePrivilege"), false));
    EXPECT_FALSE(EnablePrivilege("SeNoSuchPrivilege", true));
    EXPECT_FALSE(EnablePrivilege(static_cast<const char*>(nullptr), true));

    SetLastError(ERROR_FILE_NOT_FOUND);
    // LastErrorCode must return the thread's last error as it was set just before.
    EXPECT_EQ(static_cast<uint32_t>(ERROR_FILE_NOT_FOUND), LastErrorCode());
}

} // namespace
