// A key of the test's own below HKEY_CURRENT_USER, created empty before and
// removed with everything below it afterwards, through plain registry calls
// so that cleaning up does not depend on the code under test.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::string("Software\\CorvantixTests\\") + info->test_suite_name() + "." +
                info->name();
        RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
        HKEY h;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, &h, nullptr));
        RegCloseKey(h);
    }
    void TearDown() override {
        RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
        RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\CorvantixTests");
    }

    // The absolute path (leading backslash) of the test key or a key below it.
    std::string Abs(const std::string& sub = "") const {
        return "\\" + path_ + (sub.empty() ? "" : "\\" + sub);
    }

    static void Set(const std::string& key, const char* name, DWORD type, const void* data,
                    DWORD size) {
        ASSERT_EQ(ERROR_SUCCESS,
                  RegSetKeyValueA(HKEY_CURRENT_USER, key.c_str() + 1, name, type, data, size));
    }

    static bool Exists(const std::string& key) {
        HKEY h;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str() + 1, 0, KEY_READ, &h) != ERROR_SUCCESS)
            return false;
        RegCloseKey(h);
        return true;
    }

    std::string path_;
};
