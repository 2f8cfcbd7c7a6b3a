// ScratchTest: a fixture giving each test a fresh directory of its own,
// below the working directory, removed with everything in it afterwards;
// with byte-exact helpers to write and read the files in it.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class ScratchTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Parameterised tests have '/' in their names.
        std::string name = std::string("scratch_") + info->test_suite_name() + "_" + info->name();
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        root_ = std::filesystem::absolute(name);
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    // The full name of an entry of the directory (the directory itself for
    // an empty name), with the native separator.
    std::string Path(const std::string& name = "") const {
        return name.empty() ? root_.string() : (root_ / name).string();
    }
    // Writes the bytes to the entry, replacing it; returns its full name.
    std::string Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(Path(name), std::ios::binary | std::ios::trunc) << bytes;
        return Path(name);
    }
    // The bytes of an entry, empty when it cannot be read.
    std::string ReadBytes(const std::string& name) const { return Read(Path(name)); }
    // The bytes of a file anywhere.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(root_ / name); }
    // The names of the directory's entries.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(root_))
            names.push_back(e.path().filename().string());
        return names;
    }

    std::filesystem::path root_;
};
