// NativeWindowTests_win: the window's native side
//
// The main window with its native windows (Wine's null display driver):
// what the user does to a native control reaches the window logic, and
// what the logic sets shows in the native control.
#include "configurator/forms/uAddProg.h"
#include "tests/forms/FormFixture.h"

#include <windows.h>
#include <commctrl.h>

namespace {

// Handle of the control's native peer, or null while the control has no peer yet.
HWND H(ui::Control* c) {
    return c->GetPeer() ? (HWND)c->GetPeer()->Handle() : nullptr;
}

// The zeroed buffer makes a failed read return an empty string; longer text is cut to 511
// characters.
std::string WindowText(HWND h) {
    char buf[512] = {};
    GetWindowTextA(h, buf, sizeof buf);
    return buf;
}

class NativeTest : public FormTest {
protected:
    // The default start with a UPS number is local mode. The native windows are created only after
    // Start has built the form's logic.
    TestForm& Open(std::vector<std::string> args = {"1"}) {
        ui::Application::Initialize();
        TestForm& f = Start(args);
        f.CreateHandle();
        return f;
    }
};

// Every component gets a native window. Caption, list contents, selection and enabled state are
// copied from the logic; the client area is 632 by 365.
TEST_F(NativeTest, EveryControlHasItsWindow) {
    TestForm& f = Open();
    ASSERT_TRUE(f.HandleAllocated());
    for (auto& c : f.Components())
        EXPECT_NE(H(c.get()), nullptr) << c->Name();
    EXPECT_EQ(WindowText(H(&f)), "S900");
    EXPECT_EQ(WindowText(H(f.btnSalvar)), "S929");
    EXPECT_EQ(SendMessageA(H(f.cbSensRede), CB_GETCOUNT, 0, 0), 5);
    // Index 2 is the stored sensitivity, the same value that is kept when the list has no items.
    EXPECT_EQ(SendMessageA(H(f.cbSensRede), CB_GETCURSEL, 0, 0), 2);
    EXPECT_FALSE(IsWindowEnabled(H(f.btnSalvar)));
    EXPECT_TRUE(IsWindowEnabled(H(f.txtIPServer)));
    RECT r;
    GetClientRect(H(&f), &r);
    EXPECT_EQ(r.right, 632);
    EXPECT_EQ(r.bottom, 365);
}

// Characters typed into the native edit pass the form's filter: in "1a2" the letter is dropped,
// the caret sits after the two digits, and the form becomes modified.
TEST_F(NativeTest, TypingIntoTheNativeEditIsFiltered) {
    TestForm& f = Open();
    HWND e = H(f.txtAutonomia);
    SetWindowTextA(e, "");
    SendMessageA(e, EM_SETSEL, 0, 0);
    for (char c : std::string("1a2"))
        SendMessageA(e, WM_CHAR, (WPARAM)c, 0);
    EXPECT_EQ(WindowText(e), "12");
    EXPECT_EQ(f.txtAutonomia->Text(), "12");
    DWORD start = 0, end = 0;
    SendMessageA(e, EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
    EXPECT_EQ(end, 2u);
    EXPECT_TRUE(IsWindowEnabled(H(f.btnSalvar)));
    EXPECT_EQ(WindowText(H(f.btnCancelar)), "S930");
    // The length limit holds in the native edit too.
    SetWindowTextA(e, "");
    for (char c : std::string("12345"))
        SendMessageA(e, WM_CHAR, (WPARAM)c, 0);
    // Five digits typed leave three, the field's length limit.
    EXPECT_EQ(f.txtAutonomia->Text(), "123");
}

// Clicking "shut down the system" clears it, which also unchecks hibernate and disables the
// run-command option. The up-down delta of +1 moves the autonomy value from 5 to 6.
TEST_F(NativeTest, ClicksAndSpinnersReachTheLogic) {
    TestForm& f = Open();
    SendMessageA(H(f.chkShutdownOS), BM_CLICK, 0, 0);
    EXPECT_FALSE(f.chkShutdownOS->Checked());
    EXPECT_EQ(SendMessageA(H(f.chkHibernate), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_FALSE(IsWindowEnabled(H(f.chkRunCommand)));

    NMUPDOWN n{};
    n.hdr.hwndFrom = H(f.udAutonomia);
    n.hdr.code = UDN_DELTAPOS;
    n.iDelta = 1;
    SendMessageA(GetParent(H(f.udAutonomia)), WM_NOTIFY, 0, (LPARAM)&n);
    EXPECT_EQ(WindowText(H(f.txtAutonomia)), "6");
    EXPECT_EQ(f.txtAutonomia->Text(), "6");

    SendMessageA(H(f.cbSensRede), CB_SETCURSEL, 4, 0);
    // CB_SETCURSEL does not notify the parent, so the test sends the CBN_SELCHANGE a user's choice
    // would send.
    SendMessageA(GetParent(H(f.cbSensRede)), WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE),
                 (LPARAM)H(f.cbSensRede));
    EXPECT_EQ(f.cbSensRede->ItemIndex(), 4);
}

// With only the shutdown client installed, a single tab remains and is active. After Show, only
// controls on the chosen inner page are visible.
TEST_F(NativeTest, HiddenModulePagesLeaveTheTabRow) {
    fake->modules = MODULE_SHUTDOWN_CLIENT;
    TestForm& f = Open({});
    EXPECT_EQ(TabCtrl_GetItemCount(H(f.pgcPrincipal)), 1);
    EXPECT_EQ(f.pgcPrincipal->ActivePage(), f.tabPrincipal_ShutSrv);
    EXPECT_FALSE(IsWindowVisible(H(f.tabPrincipal_SupSrv)) && IsWindowVisible(H(&f)));
    f.Show();
    EXPECT_TRUE(IsWindowVisible(H(f.tabPrincipal_ShutSrv)));
    EXPECT_FALSE(IsWindowVisible(H(f.tabPrincipal_SupSrv)));
    EXPECT_TRUE(IsWindowVisible(H(f.txtRunCommand_Cmd)));
    EXPECT_FALSE(IsWindowVisible(H(f.txtEmail_SMTP))); // on a page not chosen
}

// WM_CLOSE asks the same unsaved-changes question: No keeps the window open, Yes closes and hides
// it.
TEST_F(NativeTest, CloseButtonAsksThroughTheWindow) {
    TestForm& f = Open();
    f.Show();
    f.txtAutonomia->SetText("9");
    f.answers = {ui::ID_NO};
    SendMessageA(H(&f), WM_CLOSE, 0, 0);
    EXPECT_FALSE(f.Closed());
    EXPECT_EQ(f.boxes.size(), 1u);
    f.answers = {ui::ID_YES};
    SendMessageA(H(&f), WM_CLOSE, 0, 0);
    EXPECT_TRUE(f.Closed());
    EXPECT_FALSE(IsWindowVisible(H(&f)));
}

} // namespace

namespace {

// The add dialog's own modal loop: the user's click on OK reaches the logic
// through the native button and ends the loop.
TEST_F(NativeTest, AddDialogRunsModallyUntilOk) {
    // The dialog runs its own modal loop from AskSchedule, so the user's actions are scripted in
    // OnShow.
    TestForm& f = Open();
    f.Show();
    TdlgAddAgendamento dlg;
    dlg.OnShow = [&dlg](ui::Control* s) {
        dlg.FormShow(s);
        dlg.chkLigar->SetChecked(true);
        dlg.dtpLigar->SetDateTime(ui::EncodeTime(23, 0, 0)); // later than 10:00 today
        // Posted, not sent, so the click is handled by the modal loop after the show finishes.
        PostMessageA(H(dlg.btnOK), BM_CLICK, 0, 0);
    };
    bool byDate = false, on = false, off = false;
    ui::TDateTime date = 0, onTime = 0, offTime = 0;
    int weekDay = -1, month = -1;
    EXPECT_TRUE(
        dlg.AskSchedule(f.LangHandle, byDate, date, weekDay, month, on, onTime, off, offTime));
    EXPECT_TRUE(byDate);
    EXPECT_TRUE(on);
    // Scheduling by date leaves the weekday at 0. After the loop ends, the main window is enabled
    // again.
    EXPECT_EQ(weekDay, 0);
    EXPECT_TRUE(IsWindowEnabled(H(&f)));
    EXPECT_FALSE(IsWindowVisible(H(&dlg)));

    // Escape presses Cancel.
    dlg.OnShow = [&dlg](ui::Control* s) {
        dlg.FormShow(s);
        // The Escape is posted to a combo box inside the dialog, and still cancels the dialog.
        PostMessageA(H(dlg.cbMes), WM_KEYDOWN, VK_ESCAPE, 0);
    };
    EXPECT_FALSE(
        dlg.AskSchedule(f.LangHandle, byDate, date, weekDay, month, on, onTime, off, offTime));
}

} // namespace
