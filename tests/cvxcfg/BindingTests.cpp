// The configurator's binding of cvxcfg.dll: every name must resolve, and a
// failure shows the documented message and leaves nothing loaded.
#include "configurator/library/cvxcfgdl.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// FakeLoader answers the loader's system calls without a real library. It records the path it was
// asked to open, each name resolved and each message shown, and it keeps an open count that a
// matching CloseLibrary must bring back to zero.
class FakeLoader : public CvxCfgLoader {
public:
    std::string InstallDir() override { return "C:\\Suite\\"; }
    // The path is recorded before the presence check, so a failed open still shows which file was
    // tried. Only a successful open raises OpenCount.
    void* OpenLibrary(const std::string& path) override {
        OpenedPath = path;
        if (!LibraryPresent) return nullptr;
        ++OpenCount;
        return &LibraryToken;
    }
    // A name listed in Missing fails and sets Error to 127, which LastSystemError then reports for
    // the message.
    void* FindSymbol(void* library, const char* name) override {
        EXPECT_EQ(library, &LibraryToken);
        if (Missing.count(name)) {
            Error = 127;
            return nullptr;
        }
        // A distinct fake address per name.
        Symbols.push_back(name);
        // Symbols grows before the address is computed. The first name therefore gets 0x1000 + 16
        // * 1 = 0x1010, the second 0x1020, and so on, so no two names share an address.
        return reinterpret_cast<void*>(uintptr_t(0x1000 + 16 * Symbols.size()));
    }
    void CloseLibrary(void* library) override {
        EXPECT_EQ(library, &LibraryToken);
        --OpenCount;
    }
    uint32_t LastSystemError() override { return Error; }
    void ShowLoadError(const std::string& text, const std::string& caption) override {
        Messages.push_back(caption + "|" + text);
    }

    bool LibraryPresent = true;
    std::set<std::string> Missing;
    // This value is what gets reported when OpenLibrary fails, because nothing else changes Error
    // on that path.
    uint32_t Error = 126;
    // Only its address is used, as the library handle that FindSymbol and CloseLibrary check.
    int LibraryToken = 0;
    int OpenCount = 0;
    std::string OpenedPath;
    std::vector<std::string> Symbols;
    std::vector<std::string> Messages;
};

} // namespace

TEST(Binding, ResolvesEveryNameFromTheInstallDirectory) {
    FakeLoader loader;
    TCvxCfgApi api = {};
    ASSERT_TRUE(loader.Load(api));
    EXPECT_EQ(loader.OpenedPath, "C:\\Suite\\cvxcfg.dll");
    EXPECT_TRUE(loader.Messages.empty());
    // There must be one lookup per name, and the set below shows that no name was looked up twice.
    ASSERT_EQ(int(loader.Symbols.size()), CvxCfgNameCount());
    std::set<std::string> unique(loader.Symbols.begin(), loader.Symbols.end());
    EXPECT_EQ(unique.size(), loader.Symbols.size());
    // 0x1010 is the first fake address, so OpenLang must be the first name the loader resolves.
    EXPECT_EQ(reinterpret_cast<void*>(api.OpenLang), reinterpret_cast<void*>(0x1010));
    EXPECT_NE(api.IsUserAdmin, nullptr);
    loader.Unload();
    EXPECT_EQ(loader.OpenCount, 0);
}

TEST(Binding, AnyFailureShowsTheMessageAndLoadsNothing) {
    struct Case {
        bool present;
        const char* missing;
        const char* text;
    } cases[] = {
        {false, "", "Error loading cvxcfg.dll: code 126"},
        {true, "OpenLang", "Error loading cvxcfg.dll: code 127"},
        {true, "CreateNewProc", "Error loading cvxcfg.dll: code 127"},
        {true, "IsUserAdmin", "Error loading cvxcfg.dll: code 127"},
    };
    for (const Case& c : cases) {
        FakeLoader loader;
        loader.LibraryPresent = c.present;
        // An empty missing name means that every symbol exists and only the library itself is
        // absent.
        if (*c.missing) loader.Missing.insert(c.missing);
        TCvxCfgApi api = {};
        EXPECT_FALSE(loader.Load(api)) << c.missing;
        EXPECT_FALSE(loader.Loaded());
        // Even when the library opened and a later name failed, it must have been closed again
        // before Load returned.
        EXPECT_EQ(loader.OpenCount, 0) << "library freed after a failed resolve";
        // api was zeroed, so a nonzero OpenLang would mean that resolved names leaked into it
        // despite the failure.
        EXPECT_EQ(api.OpenLang, nullptr) << "nothing half-filled";
        ASSERT_EQ(loader.Messages.size(), 1u);
        EXPECT_EQ(loader.Messages[0], std::string("Dynamic Library Load Error|") + c.text);
    }
    EXPECT_EQ(CVXCFG_LOAD_EXIT_CODE, 1);
}

TEST(Binding, InstallDirectoryRule) {
    struct Case {
        const char *registry, *exe, *dir;
    } cases[] = {
        {"C:\\Suite", "C:\\Other\\cvxcfg04.exe", "C:\\Suite\\"},
        {"C:\\Suite\\", "C:\\Other\\cvxcfg04.exe", "C:\\Suite\\"},
        {"", "C:\\Other\\cvxcfg04.exe", "C:\\Other\\"},
        {"", "", ""},
    };
    // The registry value wins and gets a trailing backslash if it lacks one. An empty registry
    // value falls back to the directory of the executable path. With neither, the result is empty.
    for (const Case& c : cases)
        EXPECT_EQ(CvxCfgInstallDir(c.registry, c.exe), c.dir) << c.registry << "|" << c.exe;
}
