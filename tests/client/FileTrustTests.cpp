// Whether the settings file may name the program the client runs: only
// when nobody but the system, the administrators, TrustedInstaller or the
// client's own account could have changed it. Under Wine every file
// belongs to the one Wine account and its list comes from the Unix mode
// bits, so the decision is checked here on tables, and the end-to-end runs
// show that an ordinary settings file written by the client's own account
// still starts its program.
#include "client/FileTrust.h"

#include <gtest/gtest.h>

namespace {

const char System[] = "S-1-5-18";
const char Admins[] = "S-1-5-32-544";
const char Users[] = "S-1-5-32-545";
const char Everyone[] = "S-1-1-0";
const char AuthUsers[] = "S-1-5-11";
const char CreatorOwner[] = "S-1-3-0";
const char Self[] = "S-1-5-21-1-2-3-1001";
const char Other[] = "S-1-5-21-1-2-3-1002";
const uint32_t Full = 0x1F01FF, Read = 0x1200A9, Modify = 0x1301BF;

} // namespace

TEST(FileTrust, OnlyTrustedAccountsMayChangeTheFile) {
    struct Case {
        const char* What;
        const char* Owner;
        bool HasList;
        std::vector<AccessEntry> Entries;
        bool Trusted;
    } cases[] = {
        {"installed: admins and system full, users read",
         Admins,
         true,
         {{System, Full}, {Admins, Full}, {Users, Read}},
         true},
        {"owned by the system", System, true, {{System, Full}}, true},
        {"the client's own account", Self, true, {{Self, Full}, {Everyone, Read}}, true},
        {"TrustedInstaller",
         "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
         true,
         {{Admins, Full}},
         true},
        {"users may modify (C:\\ default)",
         Admins,
         true,
         {{Admins, Full}, {AuthUsers, Modify}},
         false},
        {"users may only append", Admins, true, {{Admins, Full}, {Users, 0x4}}, false},
        {"everyone may change the list",
         Admins,
         true,
         {{Admins, Full}, {Everyone, 0x40000}},
         false},
        {"users may delete it", Admins, true, {{Admins, Full}, {Users, 0x10000 | Read}}, false},
        {"generic write", Admins, true, {{Other, 0x40000000}}, false},
        {"owned by an ordinary account", Other, true, {{Admins, Full}}, false},
        {"no owner", "", true, {{Admins, Full}}, false},
        {"no access list at all", Admins, false, {}, false},
        {"a deny entry grants nothing",
         Admins,
         true,
         {{Admins, Full}, {Users, Full, false, false}},
         true},
        {"creator owner, for new files only",
         Admins,
         true,
         {{Admins, Full}, {CreatorOwner, Full, true, true}},
         true},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(OnlyTrustedMayWrite(c.Owner, c.HasList, c.Entries, Self, why), c.Trusted)
            << c.What << ": " << why;
        if (!c.Trusted) {
            EXPECT_FALSE(why.empty()) << c.What;
        }
    }
}

#ifdef _WIN32
#include <windows.h>

// A real file under Wine: written by this account it may name a program;
// once the Unix mode lets everybody write it (Wine derives the access list
// from the mode), it may not.
TEST(FileTrust, FileOthersMayWriteIsNotTrusted) {
    typedef char*(CDECL * UnixName)(const wchar_t*);
    auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    const std::string path =
        std::string(tmp) + "filetrust_" + std::to_string(GetCurrentProcessId()) + ".cfg";
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    std::string why;
    EXPECT_TRUE(FileOnlyTrustedMayWrite(path, why)) << why;
    if (!unixName) {
        DeleteFileA(path.c_str());
        GTEST_SKIP() << "not under Wine: the mode bits cannot be changed here";
    }
    const std::wstring wide(path.begin(), path.end());
    char* unix = unixName(wide.c_str());
    ASSERT_NE(unix, nullptr);
    std::string cmd = std::string("/bin/chmod a+w \"") + unix + "\"";
    HeapFree(GetProcessHeap(), 0, unix);
    std::vector<char> line(cmd.begin(), cmd.end());
    line.push_back('\0');
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessA("Z:\\bin\\chmod", line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &si, &pi));
    // Wine does not wait for a native child: the mode is watched instead.
    bool trusted = true;
    for (int i = 0; i < 300 && trusted; ++i) {
        trusted = FileOnlyTrustedMayWrite(path, why);
        if (trusted) Sleep(100);
    }
    EXPECT_FALSE(trusted);
    EXPECT_NE(why.find("S-1-1-0 may change the file"), std::string::npos) << why;
    DeleteFileA(path.c_str());
}
#endif
