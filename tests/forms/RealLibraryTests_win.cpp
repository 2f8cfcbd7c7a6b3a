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
        for (const char* f : {"upssrv.cfg", "upsshut.cfg", "poweroff.qvl", "poweron.qvl"})
            DeleteFileA((dir + f).c_str());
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

} // namespace
