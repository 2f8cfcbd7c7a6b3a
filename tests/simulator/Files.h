// Test files: a scratch directory below the working directory, and the
// shipped model description files of the source tree.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class ScratchTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = std::filesystem::absolute(std::string("scratch_") + info->test_suite_name() + "_" +
                                          info->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    // Full name of an entry of the scratch directory, native separators.
    std::string Path(const std::string& name = "") const {
        return name.empty() ? root_.string() : (root_ / name).string();
    }
    std::string Write(const std::string& name, const std::string& content) const {
        std::ofstream(Path(name), std::ios::binary) << content;
        return Path(name);
    }

    std::filesystem::path root_;
};

// The directory of the shipped model files, with the native separator.
inline std::string ModelFilesDir() {
    const char* src = std::getenv("CVX_SOURCE_DIR");
    std::filesystem::path p = src ? src : ".";
    return (p / "data" / "models").make_preferred().string();
}
