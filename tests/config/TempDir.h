// A fresh directory per test for the file-based tests of the configuration
// and log classes, with byte-exact helpers to write and read files in it.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// Test base that gives each test its own empty directory under the system temp directory and
// removes it afterwards.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Suite and test name make the directory name, with each character that is not a letter or
        // digit turned into '_' so it stays one path component; suite Log and test Rotate give
        // cvx_Log_Rotate.
        std::string name = std::string("cvx_") + info->test_suite_name() + "_" + info->name();
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        dir = std::filesystem::temp_directory_path() / name;
        // Clears anything an earlier run left under the same name, so the test starts empty.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing during teardown.
        std::filesystem::remove_all(dir, ec);
    }

    std::string Path(const std::string& name) const { return (dir / name).string(); }

    void WriteBytes(const std::string& name, const std::string& bytes) const {
        // Binary mode keeps bytes such as \r\n exactly, and trunc replaces earlier content.
        std::ofstream f(dir / name, std::ios::binary | std::ios::trunc);
        f << bytes;
    }

    std::string ReadBytes(const std::string& name) const {
        std::ifstream f(dir / name, std::ios::binary);
        // Reads the whole file unchanged; a missing file gives an empty string.
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }

    bool Exists(const std::string& name) const { return std::filesystem::exists(dir / name); }

    // Names of every file in the directory.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        // The order is whatever the directory iterator yields, which is unspecified, and only bare
        // file names are kept.
        for (const auto& e : std::filesystem::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        return names;
    }

    std::filesystem::path dir;
};
