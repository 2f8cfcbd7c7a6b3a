// Helpers shared by the fuzz targets.
//
// The parsers under test read files, so each fuzzing process gets a scratch
// directory of its own (in memory under /dev/shm when there is one), removed
// when the process ends. FUZZ_CHECK states a property of the code under
// test: when it does not hold, the process aborts with the condition, and
// libFuzzer saves the input that broke it.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "%s:%d: property does not hold: %s\n", __FILE__, __LINE__,        \
                         #cond);                                                                   \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

namespace fuzz {

inline void RemoveScratchDir();

inline const std::string& ScratchDir() {
    // Never destroyed: the removal at exit still needs the name.
    static const std::string* dir = [] {
        const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        const std::string prefix = "cvxfuzz.";
        auto* d = new std::string(std::string(base) + "/" + prefix + std::to_string(getpid()));
        std::error_code ec;
        // A process that crashed left its directory: remove those whose
        // process is gone.
        for (const auto& e : std::filesystem::directory_iterator(base, ec)) {
            const std::string name = e.path().filename().string();
            if (name.compare(0, prefix.size(), prefix) != 0) continue;
            const long pid = std::atol(name.c_str() + prefix.size());
            if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
                std::filesystem::remove_all(e.path(), ec);
        }
        std::filesystem::create_directories(*d, ec);
        std::atexit(RemoveScratchDir);
        return d;
    }();
    return *dir;
}

inline void RemoveScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(ScratchDir(), ec);
}

// Path of a file in the scratch directory.
inline std::string ScratchFile(const char* name) {
    return ScratchDir() + "/" + name;
}

// Replaces the file's contents; false when it cannot be written.
inline bool WriteFile(const std::string& path, const void* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

inline bool ReadFile(const std::string& path, std::string& out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out.clear();
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    std::fclose(f);
    return true;
}

// Splits an input at its first NUL byte: the text of a file before it, the
// bytes that steer the rest of the run after it (empty when there is none).
inline void SplitAtNul(const uint8_t* data, size_t size, std::string& text, std::string& rest) {
    const uint8_t* end = data + size;
    const uint8_t* nul = data;
    while (nul < end && *nul != 0)
        ++nul;
    text.assign(reinterpret_cast<const char*>(data), nul - data);
    rest.assign(nul < end ? reinterpret_cast<const char*>(nul + 1) : "",
                nul < end ? end - nul - 1 : 0);
}

} // namespace fuzz
