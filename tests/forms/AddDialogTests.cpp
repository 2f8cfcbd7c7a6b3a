// AddDialogTests: add-schedule dialog
#include "configurator/forms/uAddProg.h"
#include "tests/forms/FakeCvxCfg.h"

#include <gtest/gtest.h>

namespace {

// Overrides MessageBox to record each text and answer OK without showing anything. ShowModal does
// what a real show does, in order: it clears the modal result, fires OnShow, then runs the user
// script. It returns whatever modal result the script left, which is mrNone if nothing closed the
// dialog.
class TestDialog : public TdlgAddAgendamento {
public:
    std::vector<std::string> boxes;
    int MessageBox(const std::string& text, const std::string&, unsigned) override {
        boxes.push_back(text);
        return ui::ID_OK;
    }
    /// Runs instead of the modal loop: what the user does while it shows.
    std::function<void(TestDialog&)> user;
    int ShowModal() override {
        SetModalResult(ui::mrNone);
        if (OnShow) OnShow(this);
        if (user) user(*this);
        return ModalResultValue();
    }
};

// SetUp installs the library binding with a freshly reset state and pins the clock. It then
// applies the language and shows the dialog once, so each test starts from the state the dialog
// has after being shown.
class AddDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        FakeCvxCfg::Install();
        // Now sits 500 ms past 10:00:00, so a picked time of exactly 10:00:00 lies before it.
        now = ui::EncodeDate(2024, 3, 15) + ui::EncodeTime(10, 0, 0, 500);
        // The lambda reads the fixture's now through this, so TearDown must clear the clock before
        // the fixture is destroyed.
        ui::SetClock([this] { return now; });
        // This is the same handle value the library's OpenLang returns.
        dlg.LangHandle = reinterpret_cast<TCvxHandle>(0x10);
        dlg.ApplyLanguage();
        dlg.FormShow(nullptr);
    }
    void TearDown() override { ui::SetClock(nullptr); }
    ui::TDateTime now = 0;
    TestDialog dlg;
};

TEST_F(AddDialogTest, ShowResetsChoicesAndLimitsTheDate) {
    EXPECT_TRUE(dlg.rbData->Checked());
    EXPECT_TRUE(dlg.dtpData->Enabled());
    EXPECT_FALSE(dlg.cbDiaSemana->Enabled());
    EXPECT_FALSE(dlg.cbMes->Enabled());
    EXPECT_FALSE(dlg.chkLigar->Checked());
    EXPECT_FALSE(dlg.dtpLigar->Enabled());
    EXPECT_FALSE(dlg.dtpDesligar->Enabled());
    ui::TDateTime today = ui::EncodeDate(2024, 3, 15);
    EXPECT_EQ(dlg.dtpData->MinDate(), today);
    EXPECT_EQ(dlg.dtpData->MaxDate(), today + 365);
    EXPECT_EQ(dlg.dtpData->DateTime(), today);
    // Dates set outside the range are clamped: three days before today reads back as today, and
    // 400 days ahead reads back as today + 365.
    dlg.dtpData->SetDateTime(today - 3);
    EXPECT_EQ(dlg.dtpData->DateTime(), today);
    dlg.dtpData->SetDateTime(today + 400);
    EXPECT_EQ(dlg.dtpData->DateTime(), today + 365);
    // GetLangStr answers "S" followed by the id, so these checks pin which text ids the dialog
    // asks for; for example, the caption comes from id 952.
    EXPECT_EQ(dlg.Caption(), "S952");
    ASSERT_EQ(dlg.cbDiaSemana->Items().size(), 8u);
    EXPECT_EQ(dlg.cbDiaSemana->Items()[0], "S620");
    EXPECT_EQ(dlg.cbDiaSemana->Items()[7], "S619");
    ASSERT_EQ(dlg.cbMes->Items().size(), 13u);
    EXPECT_EQ(dlg.cbMes->Items()[12], "S612");

    dlg.rbDataCustom->Click();
    EXPECT_TRUE(dlg.cbDiaSemana->Enabled());
    EXPECT_FALSE(dlg.dtpData->Enabled());
    dlg.chkLigar->Click();
    EXPECT_TRUE(dlg.dtpLigar->Enabled());
}

// There is no fixture and no FormShow here, so this checks the state the dialog has as designed,
// before any show.
TEST(AddDialogLayout, DateChoiceSelectedAsDesigned) {
    TdlgAddAgendamento d;
    EXPECT_TRUE(d.rbData->Checked());
    EXPECT_FALSE(d.rbDataCustom->Checked());
}

// One row of the OK table. It sets which radio to click, which boxes to tick and the time for both
// pickers. It also gives whether OK must set mrOk, and the text id of the single expected message
// box, or null when none may appear.
struct OkCase {
    const char* what;
    bool byDate, on, off;
    ui::TDateTime time; ///< for whichever box is ticked
    bool accepted;
    const char* box;
};

TEST_F(AddDialogTest, OkChecksTimesAgainstNow) {
    const ui::TDateTime t = ui::EncodeTime(10, 0, 0);
    const ui::TDateTime minute = ui::EncodeTime(0, 1, 0);
    // With nothing ticked the text is S1028. By date, a time not after now gives S1029. By
    // weekday, a time already past is still accepted.
    const OkCase cases[] = {
        {"nothing ticked", true, false, false, t, false, "S1028"},
        {"power-on a minute ago", true, true, false, t - minute, false, "S1029"},
        {"power-on exactly now", true, true, false, t, false, "S1029"},
        {"power-on a minute ahead", true, true, false, t + minute, true, nullptr},
        {"power-off a minute ago", true, false, true, t - minute, false, "S1029"},
        {"by weekday, time already past", false, true, true, t - minute, true, nullptr},
    };
    for (const OkCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Showing again resets the choices. The boxes and modal result are cleared so one row's
        // outcome cannot leak into the next.
        dlg.FormShow(nullptr);
        dlg.boxes.clear();
        dlg.SetModalResult(ui::mrNone);
        (c.byDate ? dlg.rbData : dlg.rbDataCustom)->Click();
        dlg.chkLigar->SetChecked(c.on);
        dlg.chkDesligar->SetChecked(c.off);
        // Both pickers get the same time, so whichever box is ticked is checked against it.
        dlg.dtpLigar->SetDateTime(c.time);
        dlg.dtpDesligar->SetDateTime(c.time);
        dlg.btnOKClick(nullptr);
        EXPECT_EQ(dlg.ModalResultValue() == ui::mrOk, c.accepted);
        if (c.box) {
            ASSERT_EQ(dlg.boxes.size(), 1u);
            EXPECT_EQ(dlg.boxes[0], c.box);
        } else {
            EXPECT_TRUE(dlg.boxes.empty());
        }
    }
    // A later date makes an earlier time of day acceptable.
    dlg.FormShow(nullptr);
    // With the date set to the next day, 01:00 lies after now, so OK accepts it.
    dlg.SetModalResult(ui::mrNone);
    dlg.dtpData->SetDateTime(ui::EncodeDate(2024, 3, 16));
    dlg.chkLigar->SetChecked(true);
    dlg.dtpLigar->SetDateTime(ui::EncodeTime(1, 0, 0));
    dlg.btnOKClick(nullptr);
    EXPECT_EQ(dlg.ModalResultValue(), ui::mrOk);
}

TEST_F(AddDialogTest, AskScheduleFillsResultsOnlyOnOk) {
    bool byDate = false, on = false, off = false;
    // Sentinel values that no real result takes, so an untouched output shows.
    ui::TDateTime date = -1, onTime = -1, offTime = -1;
    int weekDay = -5, month = -5;
    // Cancel returns false and leaves every output as it was.
    dlg.user = [](TestDialog& d) { d.btnCancelar->Click(); };
    EXPECT_FALSE(dlg.AskSchedule(reinterpret_cast<TCvxHandle>(0x10), byDate, date, weekDay, month,
                                 on, onTime, off, offTime));
    EXPECT_EQ(weekDay, -5);
    EXPECT_EQ(date, -1);

    dlg.user = [](TestDialog& d) {
        d.rbDataCustom->Click();
        d.cbDiaSemana->UserSelect(2);
        d.cbMes->UserSelect(12);
        d.chkDesligar->Click();
        d.dtpDesligar->UserPicked(ui::EncodeTime(22, 15, 0));
        d.btnOK->Click();
    };
    EXPECT_TRUE(dlg.AskSchedule(reinterpret_cast<TCvxHandle>(0x10), byDate, date, weekDay, month,
                                on, onTime, off, offTime));
    EXPECT_FALSE(byDate);
    EXPECT_EQ(weekDay, 2);
    EXPECT_EQ(month, 12);
    EXPECT_FALSE(on);
    EXPECT_TRUE(off);
    EXPECT_EQ(offTime, ui::EncodeTime(22, 15, 0));
    // The date is still reported in weekday mode; it is the picker's value, which FormShow set to
    // today.
    EXPECT_EQ(date, ui::EncodeDate(2024, 3, 15));
}

} // namespace
