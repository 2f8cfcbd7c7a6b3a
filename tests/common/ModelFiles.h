// The shipped model description files of the source tree (data/models),
// found through CVX_SOURCE_DIR, which CTest sets for every test.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

// Their directory, with the native separator.
inline std::string ModelFilesDir() {
    const char* src = std::getenv("CVX_SOURCE_DIR");
    std::filesystem::path p = src ? src : ".";
    return (p / "data" / "models").make_preferred().string();
}
