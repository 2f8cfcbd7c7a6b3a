// ScreenDriver_win: window shown for a picture
//
// Shows the configurator's real main window (over the real cvxcfg.dll) on
// one page, in one language of the library, for scripts/screenshot to take a
// picture of, then ends after the given number of seconds. Pages: config,
// schedule, dialog, shutdown, popup, email. The schedule and dialog pages
// get a few scheduled days, the notice pages filled-in fields.
// Usage: cvxcfg04_screens page [seconds [language index]]
#include "configurator/forms/uAddProg.h"
#include "configurator/forms/uPrincipal.h"

#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

void Pump(DWORD ms) {
    DWORD end = GetTickCount() + ms;
    while (GetTickCount() < end) {
        ui::Application::ProcessMessages();
        Sleep(20);
    }
}

void ScheduleSomeDays(TfrmPrincipal& f) {
    ui::TDateTime today = ui::Today();
    int y, m, d;
    ui::DecodeDate(today, y, m, d);
    int last = ui::DaysInMonth(y, m);
    // A few days later this month (or early next month), one of them marked.
    for (int k = 2; k <= 8; k += 3) {
        ui::TDateTime day = today + k;
        f.SetDaySchedule(true, k != 5, day, ui::EncodeTime(22, 30, 0), ui::EncodeTime(7, 0, 0));
    }
    (void)last;
    for (auto& c : f.Calendar)
        if (c.Date == today + 2) c.Marked = true;
}

// The window in the language asked for instead of the client settings' one.
class ShotForm : public TfrmPrincipal {
public:
    explicit ShotForm(int language) : Language(language) {}
    bool OpenLanguage() override {
        LangHandle = CvxCfg.OpenLang(Language);
        return LangHandle != nullptr;
    }

private:
    int Language;
};

void FillNotices(TfrmPrincipal& f) {
    f.chkPopup->SetChecked(true);
    f.chkEmail->SetChecked(true);
    f.rbEmailInterval->SetChecked(true);
    f.txtEmail_SMTP->SetText("smtp.example.com");
    f.txtEmail_From->SetText("ups@example.com");
    f.chkEmail_Autentic->SetChecked(true);
    f.txtEmail_UserName->SetText("ups-alerts");
    f.txtEmail_Password->SetText("secret");
    f.txtEmail_To->SetText("operations@example.com; it-oncall@example.com; "
                           "facilities@example.com");
}

} // namespace

int main(int argc, char** argv) {
    std::string page = argc > 1 ? argv[1] : "config";
    int seconds = argc > 2 ? std::atoi(argv[2]) : 8;
    int language = argc > 3 ? std::atoi(argv[3]) : 0;
    if (!LoadCvxCfg()) return 1;
    ui::Application::Initialize();
    {
        ShotForm f(language);
        if (!f.FormCreate({"1"})) return 1;
        if (page == "schedule" || page == "dialog") {
            f.pgcSupSrv->SetActivePage(f.tabSupSrv_Agendamento);
            ScheduleSomeDays(f);
            f.ShowModifiedState(f.IsModified());
        } else if (page == "shutdown" || page == "popup" || page == "email") {
            f.pgcPrincipal->SetActivePage(f.tabPrincipal_ShutSrv);
            if (page != "shutdown") f.pgcShutdown->SetActivePage(f.tabShutdown_Notificacoes);
            if (page == "email") f.pgcNotificacoes->SetActivePage(f.tabShutdown_Notificacoes_Email);
            FillNotices(f);
        }
        f.Show();
        Pump(500);
        if (page == "schedule") {
            // Hover over the marked day for its hint.
            ui::TDateTime target = ui::Today() + 2;
            for (int i = 0; i < 42; ++i)
                if (f.Calendar[i].Date == target) {
                    ui::Rect r = f.grdCalendario->CellRect(i % 7, i / 7 + 1);
                    f.grdCalendarioMouseMove(f.grdCalendario, r.Left + 4, r.Top + 4);
                }
        }
        TdlgAddAgendamento dlg;
        if (page == "dialog") {
            dlg.LangHandle = f.LangHandle;
            dlg.ApplyLanguage();
            dlg.Show();
            dlg.chkDesligar->Click();
            dlg.dtpDesligar->SetDateTime(ui::EncodeTime(22, 30, 0));
        }
        Pump(DWORD(seconds) * 1000);
        f.FormDestroy();
    }
    FreeCvxCfg();
    return 0;
}
