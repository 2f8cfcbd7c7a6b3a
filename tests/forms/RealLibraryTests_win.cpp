// RealLibraryTests_win: window over cvxcfg.dll
//
// The main window over the shipped configuration library (loaded from the
// test's directory, as the program loads it): what one start saves, the
// next start shows again.
#include "tests/forms/FormFixture.h"

#include <windows.h>

namespace {

class RealLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        static bool loaded = LoadCvxCfg();
        static TCvxCfgApi real = CvxCfg;
        ASSERT_TRUE(loaded);
        CvxCfg = real;
        char tmp[MAX_PATH];
        GetTempPathA(MAX_PATH, tmp);
        dir = std::string(tmp) + "cvxforms" + std::to_string(GetCurrentProcessId()) + "\\";
        CreateDirectoryA(dir.c_str(), nullptr);
        // Remote mode with a directory: nothing outside it is written.
        args = {"host", "1", "2", dir};
    }
    void TearDown() override {
        for (const char* f : {"upssrv.cfg", "upsshut.cfg", "poweroff.qvl", "poweron.qvl"}) {
            SetFileAttributesA((dir + f).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA((dir + f).c_str());
        }
        RemoveDirectoryA(dir.c_str());
        ui::SetClock(nullptr);
    }
    std::string dir;
    std::vector<std::string> args;
};

TEST_F(RealLibraryTest, SavedSettingsAndScheduleComeBack) {
    ui::TDateTime today = ui::Today();
    {
        TestForm f;
        ASSERT_TRUE(f.FormCreate(args));
        f.txtAutonomia->SetText("17");
        f.txtEmail_Password->SetText("pa ss");
        f.chkPopup->SetChecked(true);
        f.txtPopupMessage->SetText("Atenção: %c");
        f.SetDaySchedule(true, true, today + 3, ui::EncodeTime(22, 45, 0),
                         ui::EncodeTime(6, 15, 0));
        f.btnSalvarClick(nullptr);
        ASSERT_TRUE(f.boxes.empty()) << f.boxes[0].text;
        ASSERT_TRUE(f.Closed());
        f.FormDestroy();
    }
    TestForm g;
    ASSERT_TRUE(g.FormCreate(args));
    EXPECT_EQ(g.txtAutonomia->Text(), "17");
    EXPECT_EQ(g.txtEmail_Password->Text(), "pa ss");
    EXPECT_TRUE(g.chkPopup->Checked());
    EXPECT_EQ(g.txtPopupMessage->Text(), "Atenção: %c");
    const TCalendarStruct* day = nullptr;
    for (auto& c : g.Calendar)
        if (c.Date == today + 3) day = &c;
    ASSERT_NE(day, nullptr);
    EXPECT_TRUE(day->PowerOff);
    EXPECT_EQ(day->PowerOffText, "22:45");
    EXPECT_TRUE(day->PowerOn);
    EXPECT_EQ(day->PowerOnText, "06:15");
    EXPECT_FALSE(g.IsModified());
    g.FormDestroy();
}

std::string FileText(const std::string& path) {
    std::string text;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0)
        text.append(buf, n);
    CloseHandle(h);
    return text;
}

bool PathExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Opening the window and closing it unsaved writes nothing: not the UPS
// directory of a UPS number, not the schedule lists, not in the temporary
// directory that serves without arguments.
TEST_F(RealLibraryTest, OpeningAndClosingWritesNothing) {
    char exe[MAX_PATH];
    std::string exeDir(exe, GetModuleFileNameA(nullptr, exe, MAX_PATH));
    exeDir.erase(exeDir.find_last_of('\\') + 1);
    const std::string upsDir = exeDir + "096\\";
    auto removeUpsDir = [&] {
        for (const char* file : {"poweroff.qvl", "poweron.qvl", "upssrv.cfg"})
            DeleteFileA((upsDir + file).c_str());
        RemoveDirectoryA(upsDir.c_str());
    };
    removeUpsDir(); // what an earlier failing run left
    ASSERT_FALSE(PathExists(upsDir));
    // Without arguments the temporary directory is the settings directory:
    // point it at the test's own empty directory for the while.
    char oldTmp[MAX_PATH] = {};
    DWORD had = GetEnvironmentVariableA("TMP", oldTmp, MAX_PATH);
    ASSERT_TRUE(SetEnvironmentVariableA("TMP", dir.c_str()));
    const std::vector<std::string> starts[] = {{"96"}, {}, args};
    for (const std::vector<std::string>& start : starts) {
        SCOPED_TRACE(start.empty() ? "no arguments" : start[0]);
        TestForm f;
        ASSERT_TRUE(f.FormCreate(start));
        f.btnCancelarClick(nullptr);
        EXPECT_TRUE(f.Closed());
        f.FormDestroy();
        EXPECT_FALSE(PathExists(upsDir));
        for (const char* file : {"poweroff.qvl", "poweron.qvl", "upssrv.cfg", "upsshut.cfg"})
            EXPECT_FALSE(PathExists(dir + file)) << file;
    }
    SetEnvironmentVariableA("TMP", had ? oldTmp : nullptr);
    removeUpsDir();
}

// A settings file or schedule list marked read-only makes Save fail with the
// save-failure message; the file keeps its bytes and the window stays open.
TEST_F(RealLibraryTest, ProtectedFileFailsTheSave) {
    struct Case {
        const char* file;
        int message; ///< the first line of the failure box
    };
    const Case cases[] = {
        {"poweroff.qvl", 1032}, {"poweron.qvl", 1032}, {"upssrv.cfg", 1034}, {"upsshut.cfg", 1034}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        {
            TestForm f;
            ASSERT_TRUE(f.FormCreate(args));
            f.txtAutonomia->SetText("9");
            f.btnSalvarClick(nullptr);
            ASSERT_TRUE(f.Closed());
            f.FormDestroy();
        }
        const std::string path = dir + c.file, before = FileText(path);
        ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
        TestForm f;
        ASSERT_TRUE(f.FormCreate(args));
        f.txtAutonomia->SetText("11");
        f.txtEmail_Message->SetText("changed");
        f.SetDaySchedule(true, true, ui::Today() + 2, ui::EncodeTime(23, 0, 0),
                         ui::EncodeTime(5, 0, 0));
        f.btnSalvarClick(nullptr);
        ASSERT_EQ(f.boxes.size(), 1u);
        EXPECT_EQ(f.boxes[0].text, f.LangStr(c.message) + "\n" + f.LangStr(1033));
        EXPECT_FALSE(f.Closed());
        EXPECT_EQ(FileText(path), before);
        f.FormDestroy();
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

} // namespace
