// The secrets files as cvxcfg.dll writes them: the shared key and the SMTP
// password in "upssrv.key" / "upsshut.key", whose access list, read back
// from the file system, admits the system account and the administrators
// only (protected: nothing inherited from a folder ordinary accounts may
// read), also after the file is replaced by a later write and when a file
// with another list was there before. Wine (8.0) keeps no access lists on
// files: it derives one from the Unix mode bits and maps a list it is given
// to them, so under Wine only the content is checked and the read-back of
// the list is skipped (it runs on Windows).
#include "records/SettingsRecords.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Library {
    HMODULE Module = nullptr;
    int32_t(WINAPI* SetOption)(int32_t, const char*, const char*, const char*) = nullptr;
    int32_t(WINAPI* GetOption)(int32_t, const char*, const char*, char*, int32_t) = nullptr;
    int32_t(WINAPI* SetShut)(const char*, const TShutSrvConfig*) = nullptr;
    int32_t(WINAPI* GetShut)(const char*, TShutSrvConfig*) = nullptr;
    int32_t(WINAPI* DefShut)(TShutSrvConfig*) = nullptr;
    template <typename F> void Get(const char* name, F& f) {
        f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(Module, name)));
    }
    bool Load() {
        char exe[MAX_PATH];
        std::string dir(exe, GetModuleFileNameA(nullptr, exe, MAX_PATH));
        dir = dir.substr(0, dir.find_last_of('\\') + 1);
        Module = LoadLibraryA((dir + "cvxcfg.dll").c_str());
        if (!Module) return false;
        Get("SetSuiteOption", SetOption);
        Get("GetSuiteOption", GetOption);
        Get("SetShutSrvConfig", SetShut);
        Get("GetShutSrvConfig", GetShut);
        Get("GetShutSrvDefConfig", DefShut);
        return SetOption && GetOption && SetShut && GetShut && DefShut;
    }
};

std::string SidText(PSID sid) {
    char* text = nullptr;
    if (!ConvertSidToStringSidA(sid, &text)) return "?";
    std::string s = text;
    LocalFree(text);
    return s;
}

// The file's access list as "protected" and "SID:mask" entries, and its owner.
struct FileAccess {
    bool Read = false, Protected = false;
    std::vector<std::string> Entries;
    std::string Owner;
};

FileAccess AccessOf(const std::string& path) {
    FileAccess a;
    PSECURITY_DESCRIPTOR sd = nullptr;
    PACL dacl = nullptr;
    PSID owner = nullptr;
    if (GetNamedSecurityInfoA(const_cast<char*>(path.c_str()), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION, &owner,
                              nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS)
        return a;
    a.Read = dacl != nullptr;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(sd, &control, &revision);
    a.Protected = (control & SE_DACL_PROTECTED) != 0;
    if (owner) a.Owner = SidText(owner);
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        ACE_HEADER* h = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&h))) continue;
        if (h->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            a.Entries.push_back("type " + std::to_string(h->AceType));
            continue;
        }
        auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(h);
        char mask[16];
        snprintf(mask, sizeof mask, "%lX", static_cast<unsigned long>(ace->Mask));
        a.Entries.push_back(SidText(&ace->SidStart) + ":" + mask);
    }
    LocalFree(sd);
    return a;
}

bool UnderWine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

void ExpectAdminsOnly(const std::string& path) {
    SCOPED_TRACE(path);
    if (UnderWine()) return;
    const FileAccess a = AccessOf(path);
    ASSERT_TRUE(a.Read);
    EXPECT_TRUE(a.Protected);
    // FILE_ALL_ACCESS for the system account and the administrators, and
    // nobody else: not Users, not Everyone, not the account that wrote it.
    EXPECT_EQ(a.Entries, (std::vector<std::string>{"S-1-5-18:1F01FF", "S-1-5-32-544:1F01FF"}));
    EXPECT_EQ(a.Owner, "S-1-5-32-544");
}

std::string FileText(const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    std::string text;
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0)
        text.append(buf, n);
    CloseHandle(h);
    return text;
}

class SecretsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Lib.Load());
        char tmp[MAX_PATH];
        GetTempPathA(MAX_PATH, tmp);
        Dir = std::string(tmp) + "cvxsecrets_" + std::to_string(GetCurrentProcessId()) + "\\";
        CreateDirectoryA(Dir.c_str(), nullptr);
    }
    void TearDown() override {
        for (const char* f : {"upssrv.cfg", "upssrv.key", "upsshut.cfg", "upsshut.key"})
            DeleteFileA((Dir + f).c_str());
        RemoveDirectoryA(Dir.c_str());
    }
    Library Lib;
    std::string Dir;
};

} // namespace

TEST_F(SecretsFileTest, KeyFileAdmitsTheAdministratorsOnly) {
    ASSERT_TRUE(Lib.SetOption(0, Dir.c_str(), "LISTENPORT", "5300"));
    ASSERT_TRUE(Lib.SetOption(0, Dir.c_str(), "SHAREDKEY", "first key"));
    ExpectAdminsOnly(Dir + "upssrv.key");
    // The settings file keeps what its folder gives: readable by others.
    EXPECT_FALSE(AccessOf(Dir + "upssrv.cfg").Protected);
    if (UnderWine()) printf("under Wine: the access lists are not read back (Wine keeps none)\n");
    EXPECT_EQ(FileText(Dir + "upssrv.cfg").find("SHAREDKEY"), std::string::npos);

    // A later write replaces the file: the list comes along.
    ASSERT_TRUE(Lib.SetOption(0, Dir.c_str(), "SHAREDKEY", "second key"));
    ExpectAdminsOnly(Dir + "upssrv.key");
    char buf[256];
    ASSERT_TRUE(Lib.GetOption(0, Dir.c_str(), "SHAREDKEY", buf, sizeof buf));
    EXPECT_STREQ(buf, "second key");

    // A key file that was there with a list open to everybody is closed.
    DeleteFileA((Dir + "upssrv.key").c_str());
    PSECURITY_DESCRIPTOR open = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(
        "D:P(A;;FA;;;WD)", SDDL_REVISION_1, &open, nullptr));
    SECURITY_ATTRIBUTES sa{sizeof sa, open, FALSE};
    HANDLE h =
        CreateFileA((Dir + "upssrv.key").c_str(), GENERIC_WRITE, 0, &sa, CREATE_NEW, 0, nullptr);
    LocalFree(open);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    if (!UnderWine()) {
        ASSERT_EQ(AccessOf(Dir + "upssrv.key").Entries,
                  (std::vector<std::string>{"S-1-1-0:1F01FF"}));
    }
    ASSERT_TRUE(Lib.SetOption(0, Dir.c_str(), "SHAREDKEY", "third key"));
    ExpectAdminsOnly(Dir + "upssrv.key");
    ASSERT_TRUE(Lib.GetOption(0, Dir.c_str(), "SHAREDKEY", buf, sizeof buf));
    EXPECT_STREQ(buf, "third key");
}

TEST_F(SecretsFileTest, ClientKeyAndMailPasswordShareTheClientsKeyFile) {
    TShutSrvConfig rec;
    ASSERT_TRUE(Lib.DefShut(&rec));
    strcpy(rec.SmtpPassword, "mail pass");
    ASSERT_TRUE(Lib.SetShut(Dir.c_str(), &rec));
    ASSERT_TRUE(Lib.SetOption(1, Dir.c_str(), "SHAREDKEY", "client key"));
    ExpectAdminsOnly(Dir + "upsshut.key");
    const std::string keys = FileText(Dir + "upsshut.key");
    EXPECT_NE(keys.find("SMTP_PASSWORD = DPAPI:"), std::string::npos);
    EXPECT_NE(keys.find("SHAREDKEY = DPAPI:"), std::string::npos);
    EXPECT_EQ(FileText(Dir + "upsshut.cfg").find("SMTP_PASSWORD"), std::string::npos);
    TShutSrvConfig back;
    ASSERT_TRUE(Lib.GetShut(Dir.c_str(), &back));
    EXPECT_STREQ(back.SmtpPassword, "mail pass");
}

// Files of an earlier version kept the protected values in the settings
// file itself: they still read, and a read by an account that may write
// the files (an administrator, the services) moves them out.
TEST_F(SecretsFileTest, SecretsOfAnEarlierVersionMoveOut) {
    TShutSrvConfig rec;
    ASSERT_TRUE(Lib.DefShut(&rec));
    strcpy(rec.SmtpPassword, "old pass");
    ASSERT_TRUE(Lib.SetShut(Dir.c_str(), &rec));
    ASSERT_TRUE(Lib.SetOption(1, Dir.c_str(), "SHAREDKEY", "old key"));
    // Put the lines back where an earlier version had them.
    const std::string keys = FileText(Dir + "upsshut.key");
    auto line = [&](const std::string& key) {
        const size_t at = keys.find(key + " = ");
        return at == std::string::npos ? std::string()
                                       : keys.substr(at, keys.find("\r\n", at) - at);
    };
    const std::string password = line("SMTP_PASSWORD"), key = line("SHAREDKEY");
    ASSERT_FALSE(password.empty());
    ASSERT_FALSE(key.empty());
    std::string cfg = FileText(Dir + "upsshut.cfg");
    cfg.replace(cfg.find("[SHUTSRV]\r\n"), 11, "[SHUTSRV]\r\n" + password + "\r\n");
    cfg += "\r\n[OPTIONS]\r\n" + key + "\r\n";
    ASSERT_TRUE(DeleteFileA((Dir + "upsshut.key").c_str()));
    HANDLE h = CreateFileA((Dir + "upsshut.cfg").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    WriteFile(h, cfg.data(), DWORD(cfg.size()), &n, nullptr);
    CloseHandle(h);

    char buf[256];
    ASSERT_TRUE(Lib.GetOption(1, Dir.c_str(), "SHAREDKEY", buf, sizeof buf));
    EXPECT_STREQ(buf, "old key");
    TShutSrvConfig back;
    ASSERT_TRUE(Lib.GetShut(Dir.c_str(), &back));
    EXPECT_STREQ(back.SmtpPassword, "old pass");
    const std::string after = FileText(Dir + "upsshut.cfg");
    EXPECT_EQ(after.find("SHAREDKEY"), std::string::npos) << after;
    EXPECT_EQ(after.find("SMTP_PASSWORD"), std::string::npos) << after;
    EXPECT_NE(FileText(Dir + "upsshut.key").find("SHAREDKEY = DPAPI:"), std::string::npos);
    EXPECT_NE(FileText(Dir + "upsshut.key").find("SMTP_PASSWORD = DPAPI:"), std::string::npos);
    ExpectAdminsOnly(Dir + "upsshut.key");
    ASSERT_TRUE(Lib.GetOption(1, Dir.c_str(), "SHAREDKEY", buf, sizeof buf));
    EXPECT_STREQ(buf, "old key");
    ASSERT_TRUE(Lib.GetShut(Dir.c_str(), &back));
    EXPECT_STREQ(back.SmtpPassword, "old pass");
}
