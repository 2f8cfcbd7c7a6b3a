// uMainFormClass: main window logic
#include "configurator/forms/uMainFormClass.h"

#include "configurator/forms/EditValues.h"
#include "configurator/forms/Paths.h"
#include "configurator/forms/SettingsTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

using ui::TDateTime;

namespace {

// Message-box styles of the window.
constexpr unsigned kQuestionBox =
    ui::MB_YESNO_ | ui::MB_ICONQUESTION_ | ui::MB_DEFBUTTON2_ | ui::MB_SYSTEMMODAL_;
// The Yes/No boxes make the second button, No, the default, so pressing Enter does not confirm.
constexpr unsigned kWarningBox =
    ui::MB_YESNO_ | ui::MB_ICONWARNING_ | ui::MB_DEFBUTTON2_ | ui::MB_SYSTEMMODAL_;
constexpr unsigned kStopBox = ui::MB_OK_ | ui::MB_ICONSTOP_ | ui::MB_SYSTEMMODAL_;
constexpr unsigned kInfoBox = ui::MB_OK_ | ui::MB_ICONINFORMATION_ | ui::MB_SYSTEMMODAL_;

// Longest command line the program field holds (its NUL takes the last byte).
constexpr size_t kCommandLineMax = sizeof(TShutSrvConfig::RunCommandLine) - 1;

std::string IntToStr(long long v) {
    return std::to_string(v);
}

// Copies the text and its NUL; the field's bytes past the NUL stay as read.
template <size_t N> void CopyUpToNul(char (&dst)[N], const std::string& src) {
    // The copy stops at the first NUL inside src as well as at N-1 characters. With N of 16, at
    // most 15 characters are copied, and a NUL is always written after them.
    size_t n = std::min(strnlen(src.c_str(), src.size()), N - 1);
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

// At most N bytes are read, so a full field with no NUL still yields N characters.
template <size_t N> std::string TextOf(const char (&src)[N]) {
    return std::string(src, strnlen(src, N));
}

// The current local time is encoded by the library in the same form as NextDischarge;
// CollectSettings adds whole days to it as multiples of 86400.
TProgDateTime ProgNow() {
    TDateTime now = ui::Now();
    int y, m, d, h, n, s;
    ui::DecodeDate(now, y, m, d);
    ui::DecodeTime(now, h, n, s);
    return CvxCfg.EncodeProgDateTime(y, m, d, h, n, s);
}

} // namespace

TMainFormClass::TMainFormClass() : ui::Form("frmPrincipal") {}

TMainFormClass::~TMainFormClass() = default;

std::string TMainFormClass::LangStr(int id) const {
    if (!LangHandle || !CvxCfg.GetLangStr) return std::string();
    const char* s = CvxCfg.GetLangStr(LangHandle, id);
    return s ? s : std::string();
}

// --- Creation, language, directories ------------------------------------

bool TMainFormClass::FormCreate(const std::vector<std::string>& args) {
    // Both hint trackers are reset to -1 before anything else runs.
    LastHintRow = LastHintCol = -1;
    LangHandle = nullptr;

    uint16_t flags = 0;
    // When the query fails, DecodeInstalledModules receives ok as false together with flags still
    // at 0.
    bool ok = CvxCfg.GetCorvantixInstalledModules(&flags) != 0;
    InstalledModules = DecodeInstalledModules(ok, flags);

    if (OpenLanguage()) ApplyLanguage();

    size_t n = args.size();
    // Three or more arguments mean remote mode, and the first three are added to the caption. A
    // single argument, or the fourth when there are four or more, names the configuration;
    // otherwise the temporary directory is used.
    RemoteMode = n >= 3;
    if (RemoteMode)
        SetCaption(Caption() + " (" + args[0] + " : " + args[1] + " : " + args[2] + ")");
    if (n == 1)
        ConfigArg = args[0];
    else if (n >= 4)
        ConfigArg = args[3];
    else
        ConfigArg = TempDirectory();

    // Locally, with neither module installed, creation fails, and WinMain then ends with code 1
    // without running the window.
    if (!RemoteMode && !InstalledModules.UpsService && !InstalledModules.ShutdownClient)
        return false;

    tabPrincipal_SupSrv->SetVisible(UpsHalf());
    tabPrincipal_ShutSrv->SetVisible(ShutHalf());
    // The battery test is offered only locally and only when the argument carries no directory
    // part.
    btnTestarBateria->SetEnabled(!RemoteMode && DirectoryPart(ConfigArg).empty());

    // Settings are loaded before they are shown, and the calendar copy makes Calendar equal
    // CalendarSaved. The window therefore opens in the unmodified state, with Save disabled.
    LoadSettings(ConfigArg);
    ShowSettings(UpsSrv, ShutSrv);
    LoadSchedule(ConfigArg, CalendarSaved);
    Calendar = CalendarSaved;
    grdCalendario->Invalidate();
    ShowModifiedState(false);
    return true;
}

void TMainFormClass::FormDestroy() {
    CloseLanguage();
}

bool TMainFormClass::OpenLanguage() {
    TClientConfig client{};
    // If the client settings cannot be read, the language comes from the default client settings.
    if (!CvxCfg.GetClientConfig(&client)) CvxCfg.GetClientDefConfig(&client);
    LangHandle = CvxCfg.OpenLang(client.Language);
    return LangHandle != nullptr;
}

void TMainFormClass::CloseLanguage() {
    if (LangHandle) CvxCfg.CloseLang(LangHandle);
    LangHandle = nullptr;
}

void TMainFormClass::ApplyLanguage() {
    SetCaption(LangStr(900));
    ui::Application::SetTitle(Caption());
    for (auto& c : Components())
        if (c->Tag > 0) c->SetCaption(LangStr(c->Tag));

    cbICargaBat->ClearItems();
    // The selected list index is what the list rows show and collect, so the order of these
    // entries is part of the stored values: cbICargaBat gets two entries and cbSensRede gets five.
    for (int id : {941, 943})
        cbICargaBat->AddItem(LangStr(id));
    cbSensRede->ClearItems();
    for (int id = 940; id <= 944; ++id)
        cbSensRede->AddItem(LangStr(id));

    cbShutdownIdioma->ClearItems();
    int count = CvxCfg.GetLangCount(LangHandle);
    for (int i = 0; i < count; ++i) {
        char desc[256] = {};
        // A description is read into 256 bytes and taken only up to its NUL.
        if (CvxCfg.GetLangDesc(LangHandle, i, desc, sizeof desc))
            cbShutdownIdioma->AddItem(std::string(desc, strnlen(desc, sizeof desc)));
    }

    cbMesAno_Agendamento->ClearItems();
    int year, month, day;
    ui::DecodeDate(ui::Now(), year, month, day);
    // Month/year entries start at the current month. After month 12, the next entry is month 1 of
    // the following year.
    for (int i = 0; i < CalendarMonths; ++i) {
        cbMesAno_Agendamento->AddItem(LangStr(600 + month) + "/" + IntToStr(year));
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
    cbMesAno_Agendamento->SetItemIndex(0);
}

TSettingsDirs TMainFormClass::ResolveSettingsDir(const std::string& arg) const {
    TSettingsDirs d;
    // A path argument makes both records use that directory, with Flag 1.
    if (!DirectoryPart(arg).empty()) {
        d.UpsDir = d.ShutdownDir = arg;
        d.Flag = 1;
        return d;
    }
    std::string number = arg;
    // A number argument is padded with zeros to three digits, so "7" becomes "007" and the UPS
    // directory becomes the program directory plus "007\".
    if (number.size() < 3) number.insert(0, 3 - number.size(), '0');
    d.ShutdownDir = ProgramDirectory();
    d.UpsDir = d.ShutdownDir + number + "\\";
    d.Flag = 0;
    return d;
}

// --- Settings ---------------------------------------------------------------

void TMainFormClass::LoadSettings(const std::string& arg) {
    TSettingsDirs d = ResolveSettingsDir(arg);
    // Only the halves the window shows are read, and a failed read falls back to the defaults.
    if (UpsHalf()) {
        if (!CvxCfg.GetUpsSrvConfig(d.UpsDir.c_str(), &UpsSrv, d.Flag))
            CvxCfg.GetUpsSrvDefConfig(&UpsSrv);
    }
    if (ShutHalf()) {
        TShutSrvConfig rec{};
        if (!CvxCfg.GetShutSrvConfig(d.ShutdownDir.c_str(), &rec)) CvxCfg.GetShutSrvDefConfig(&rec);
        ShutSrv = UnpackShutSrv(rec);
    }
}

void TMainFormClass::ShowSettings(const TUpsSrvConfig& ups, const TShutSrvSettings& shut) {
    if (UpsHalf()) {
        std::string port;
        // PortKind 0 shows a COM number, 1 shows a fixed text, and any other value shows the
        // number in parentheses.
        if (ups.PortKind == 0)
            port = LangStr(1201) + " (COM" + IntToStr(ups.PortNumber) + ")";
        else if (ups.PortKind == 1)
            port = LangStr(1202);
        else
            port = LangStr(1200) + " (" + IntToStr(ups.PortNumber) + ")";
        lblInfo->SetCaption(LangStr(913) + "  " + TextOf(ups.ModelName) + "    " + LangStr(914) +
                            "  " + port);

        ShowSettingRows(*this, ups);
    }
    if (ShutHalf()) ShowSettingRows(*this, shut);
    // These handlers run after the rows are shown so the enabled states match the checks. With
    // shutdown OS off, the run-command and hibernate boxes are cleared, whatever was stored.
    chkNobreakShutdownClick(nullptr);
    chkHibernate->SetEnabled(chkShutdownOS->Checked());
    if (!chkShutdownOS->Checked()) {
        chkRunCommand->SetChecked(false);
        chkHibernate->SetChecked(false);
    }
    chkRunCommand->SetEnabled(chkShutdownOS->Checked());
    chkRunCommandClick(nullptr);
    chkPopupClick(nullptr);
    chkEmailClick(nullptr);
}

void TMainFormClass::CollectSettings(TUpsSrvConfig& ups, TShutSrvSettings& shut) {
    if (UpsHalf()) {
        // The next discharge keeps its distance from the last one; it never
        // lies closer than one interval from now. Worked out in 64 bits, as
        // the sum passes the 32-bit range for long intervals. The interval
        // itself is collected with the other rows below.
        uint32_t interval = ToUInt32(NumberOr(txtFullDischarge, ups.DischargeInterval));
        // With a 30-day interval and a last planned date N, base is N minus 30 days, so the new
        // value stays N. If the interval is changed to 10, the new value becomes N minus 20 days,
        // but never earlier than now plus 10 days.
        long long span = (long long)interval * 86400;
        long long now = ProgNow();
        long long base = ups.NextDischarge > 0
                             ? ups.NextDischarge - (long long)ups.DischargeInterval * 86400
                             : now;
        ups.NextDischarge = ToInt32(std::max(base + span, now + span));
        CollectSettingRows(*this, ups);
    }
    if (ShutHalf()) CollectSettingRows(*this, shut);
}

bool TMainFormClass::SettingsModified() {
    // Collecting goes into copies, so UpsSrv and ShutSrv keep their loaded values, and only the
    // halves the window shows are compared.
    TUpsSrvConfig ups = UpsSrv;
    TShutSrvSettings shut = ShutSrv;
    CollectSettings(ups, shut);
    return (UpsHalf() && SettingRowsDiffer(ups, UpsSrv)) ||
           (ShutHalf() && SettingRowsDiffer(shut, ShutSrv));
}

bool TMainFormClass::IsModified() {
    return SettingsModified() || CalendarModified();
}

void TMainFormClass::ShowModifiedState(bool modified) {
    btnSalvar->SetEnabled(modified);
    // Without a language the button keeps its built-in caption.
    if (LangHandle) btnCancelar->SetCaption(LangStr(modified ? 930 : 934));
}

// --- Enabling rules ---------------------------------------------------------

void TMainFormClass::anyControlsChange(ui::Control*) {
    RefreshModified();
}
void TMainFormClass::chkHibernateClick(ui::Control*) {
    RefreshModified();
}

void TMainFormClass::chkNobreakShutdownClick(ui::Control*) {
    bool on = chkNobreakShutdown->Checked();
    for (ui::Control* c : std::initializer_list<ui::Control*>{chkNobreakStandBy, lblNobreakShutdown,
                                                              txtNobreakShutdown, udNobreakShutdown,
                                                              lblNobreakShutdown2})
        c->SetEnabled(on);
    RefreshModified();
}

void TMainFormClass::chkShutdownOSClick(ui::Control*) {
    bool on = chkShutdownOS->Checked();
    chkHibernate->SetEnabled(on);
    // Ticking shutdown OS also ticks hibernate; unticking clears both hibernate and run command.
    if (on) {
        chkHibernate->SetChecked(true);
    } else {
        chkRunCommand->SetChecked(false);
        chkHibernate->SetChecked(false);
    }
    chkRunCommand->SetEnabled(on);
    chkRunCommandClick(nullptr);
}

void TMainFormClass::chkRunCommandClick(ui::Control*) {
    bool on = chkRunCommand->Checked();
    for (ui::Control* c : std::initializer_list<ui::Control*>{
             txtRunCommand_Cmd, btnRunCommand_FindPath, lblRunCommand_Delay, txtRunCommand_Delay,
             udRunCommand_Delay, lblRunCommand_Delay2})
        c->SetEnabled(on);
    RefreshModified();
}

void TMainFormClass::chkPopupClick(ui::Control*) {
    bool on = chkPopup->Checked();
    for (ui::Control* c : std::initializer_list<ui::Control*>{
             rbPopupShutdown, rbPopupInterval, lblPopupMessage, txtPopupMessage,
             lblPopupCancelMessage, txtPopupCancelMessage})
        c->SetEnabled(on);
    // With popups off, the shutdown button is selected, so the ZeroOr row collects an interval of
    // 0.
    if (!on) rbPopupShutdown->SetChecked(true);
    rbPopupShutdownClick(nullptr);
}

void TMainFormClass::rbPopupShutdownClick(ui::Control*) {
    bool on = rbPopupInterval->Checked();
    txtPopupInterval->SetEnabled(on);
    udPopupInterval->SetEnabled(on);
    lblPopupInterval->SetEnabled(on);
    RefreshModified();
}

void TMainFormClass::chkEmailClick(ui::Control*) {
    bool on = chkEmail->Checked();
    for (ui::Control* c : std::initializer_list<ui::Control*>{
             lblEmail_SMTP, txtEmail_SMTP, lblTCPPortEmail, txtTCPPortEmail, chkEmail_Autentic,
             lblEmail_From, txtEmail_From, lblEmail_To, txtEmail_To, lblEmail_Subject,
             txtEmail_Subject, lblEmail_Message, txtEmail_Message, lblEmail_Subject_Cancel,
             txtEmail_Subject_Cancel, lblEmail_Message_Cancel, txtEmail_Message_Cancel,
             rbEmailShutdown, rbEmailInterval})
        c->SetEnabled(on);
    // With e-mail off, the shutdown button is selected, so the e-mail interval collects as 0.
    if (!on) rbEmailShutdown->SetChecked(true);
    rbEmailShutdownClick(nullptr);
    chkEmail_AutenticClick(nullptr);
}

void TMainFormClass::rbEmailShutdownClick(ui::Control*) {
    bool on = rbEmailInterval->Checked();
    txtEmailInterval->SetEnabled(on);
    udEmailInterval->SetEnabled(on);
    lblEmailInterval->SetEnabled(on);
    RefreshModified();
}

void TMainFormClass::chkEmail_AutenticClick(ui::Control*) {
    // The user name and password are enabled only while both authentication and e-mail are ticked.
    bool on = chkEmail_Autentic->Checked() && chkEmail->Checked();
    for (ui::Control* c : std::initializer_list<ui::Control*>{lblEmail_UserName, txtEmail_UserName,
                                                              lblEmail_Password, txtEmail_Password})
        c->SetEnabled(on);
    RefreshModified();
}

// --- Typing filters ---------------------------------------------------------

void TMainFormClass::FilterTyped(ui::Edit* edit, bool keepDots) {
    const std::string text = edit->Text();
    if (text.empty()) return;
    int caret = edit->SelStart();
    std::string kept;
    for (char c : text)
        if ((c >= '0' && c <= '9') || (keepDots && c == '.')) kept += c;
    int removed = int(text.size() - kept.size());
    if (removed == 0) return;
    edit->SetText(kept);
    edit->SetSelStart(std::max(0, caret - removed));
}

void TMainFormClass::LimitTyped(ui::Edit* edit, long limit, size_t keep) {
    const std::string text = edit->Text();
    long long v;
    // Digits only by now; too many of them count as above any limit.
    bool above = text.size() > 18 || (ParseInt(text, v) && v > limit);
    if (!above) return;
    int caret = edit->SelStart();
    edit->SetText(text.substr(0, keep));
    edit->SetSelStart(std::max(0, caret - 1));
}

void TMainFormClass::txtNumbersChange(ui::Control* Sender) {
    if (auto* e = dynamic_cast<ui::Edit*>(Sender)) FilterTyped(e, false);
    RefreshModified();
}

void TMainFormClass::txtIPChange(ui::Control* Sender) {
    if (auto* e = dynamic_cast<ui::Edit*>(Sender)) FilterTyped(e, true);
    RefreshModified();
}

void TMainFormClass::txtNobreakShutdownChange(ui::Control* Sender) {
    txtNumbersChange(Sender);
    LimitTyped(txtNobreakShutdown, 254, 2);
}

void TMainFormClass::txtCargaBatChange(ui::Control* Sender) {
    txtNumbersChange(Sender);
    LimitTyped(txtCargaBat, 90, 1);
}

void TMainFormClass::txtFullDischargeChange(ui::Control* Sender) {
    txtNumbersChange(Sender);
    long long v;
    // A value that does not parse, or is below 1, empties the edit; NumberOr then keeps the stored
    // interval.
    if (!ParseInt(txtFullDischarge->Text(), v) || v < 1) txtFullDischarge->SetText("");
}

void TMainFormClass::txtTCPPortServerChange(ui::Control* Sender) {
    txtNumbersChange(Sender);
    LimitTyped(txtTCPPortServer, 65535, 4);
    RefreshModified();
}

void TMainFormClass::cbICargaBatChange(ui::Control*) {
    // Choosing index 1 asks for confirmation first; any answer other than Yes puts the list back
    // to index 0.
    if (cbICargaBat->ItemIndex() == 1) {
        std::string text = LangStr(974) + "\n" + LangStr(975) + "\n" + LangStr(976);
        if (MessageBox(text, LangStr(973), kWarningBox) != ui::ID_YES) cbICargaBat->SetItemIndex(0);
    }
    RefreshModified();
}

// --- Battery test and program picker ----------------------------------------

std::string TMainFormClass::BatteryTestCommand() const {
    // The program path is quoted, so a directory with spaces never makes the
    // system try a shorter name first; the argument is quoted when needed.
    std::string arg = ConfigArg;
    // The argument is quoted only when it contains a space or a tab.
    if (arg.find_first_of(" \t") != std::string::npos) arg = "\"" + arg + "\"";
    return "\"" + InstallDirectory() + "cvxbat.exe\" " + arg;
}

void TMainFormClass::btnTestarBateriaClick(ui::Control*) {
    CvxCfg.CreateNewProc(BatteryTestCommand().c_str(), -1);
}

void TMainFormClass::btnRunCommand_FindPathClick(ui::Control*) {
    dlgOpenFile->Title = "Abrir Arquivo";
    dlgOpenFile->Filter =
        "Programas (*.exe;*.com;*.bat)|*.exe;*.com;*.bat|Todos arquivos (*.*)|*.*";
    dlgOpenFile->HideReadOnly = true;
    dlgOpenFile->FileMustExist = true;
    dlgOpenFile->NoNetworkButton = true;
    dlgOpenFile->EnableSizing = true;
    if (!dlgOpenFile->Execute(this)) return;
    // The whole quoted name must fit kCommandLineMax, or the field is left as it was.
    std::string quoted = "\"" + dlgOpenFile->FileName + "\"";
    // Cutting the name would name another file: refuse it whole.
    if (quoted.size() > kCommandLineMax) {
        MessageBox(LangStr(1038), LangStr(992), kStopBox);
        return;
    }
    txtRunCommand_Cmd->SetText(quoted);
}

// --- Save, defaults, closing ------------------------------------------------

bool TMainFormClass::SaveSettings(const std::string& arg) {
    // Writing stops at the first failure; records already written stay written.
    TSettingsDirs d = ResolveSettingsDir(arg);
    if (UpsHalf() && !CvxCfg.SetUpsSrvConfig(d.UpsDir.c_str(), &UpsSrv, d.Flag)) return false;
    if (ShutHalf()) {
        TShutSrvConfig rec = PackShutSrv(ShutSrv);
        if (!CvxCfg.SetShutSrvConfig(d.ShutdownDir.c_str(), &rec)) return false;
    }
    // The client settings receive the server address, name and port only locally and only when the
    // client module is installed.
    if (!RemoteMode && InstalledModules.Client) {
        TClientConfig client{};
        // Unreadable client settings start from the defaults, so the language
        // and the other fields stay valid.
        if (!CvxCfg.GetClientConfig(&client)) CvxCfg.GetClientDefConfig(&client);
        CopyUpToNul(client.IPServer, TextOf(ShutSrv.IPServer));
        CopyUpToNul(client.HostServer, TextOf(ShutSrv.HostServer));
        client.TCPPortServer = ShutSrv.TCPPortServer;
        if (!CvxCfg.SetClientConfig(&client)) return false;
    }
    return true;
}

void TMainFormClass::LoadDefaultSettings() {
    TUpsSrvConfig ups{};
    CvxCfg.GetUpsSrvDefConfig(&ups);
    // Identity and port stay as loaded.
    auto* dst = reinterpret_cast<unsigned char*>(&ups);
    auto* src = reinterpret_cast<const unsigned char*>(&UpsSrv);
    for (const TRecordRange& r : {UpsIdentityRange, UpsPortRange})
        std::memcpy(dst + r.Begin, src + r.Begin, r.Size());
    TShutSrvConfig shut{};
    CvxCfg.GetShutSrvDefConfig(&shut);
    ShowSettings(ups, UnpackShutSrv(shut));
}

void TMainFormClass::btnSalvarClick(ui::Control*) {
    bool scheduleSaved = true;
    if (UpsHalf()) {
        CalendarSaved = Calendar;
        if (!SaveSchedule(ConfigArg, Calendar)) {
            scheduleSaved = false;
            MessageBox(LangStr(1032) + "\n" + LangStr(1033), LangStr(1031), kStopBox);
        }
    }
    // Settings are collected even when the schedule failed, so the records hold the edits while
    // the window stays open.
    CollectSettings(UpsSrv, ShutSrv);
    if (!scheduleSaved) return;
    if (!SaveSettings(ConfigArg)) {
        MessageBox(LangStr(1034) + "\n" + LangStr(1033), LangStr(1031), kStopBox);
        return;
    }
    // The window closes only after both the schedule and the settings were saved.
    Close();
}

void TMainFormClass::btnCancelarClick(ui::Control*) {
    Close();
}

void TMainFormClass::btnPadraoClick(ui::Control*) {
    if (MessageBox(LangStr(1036), LangStr(1035), kQuestionBox) != ui::ID_YES) return;
    LoadDefaultSettings();
    MessageBox(LangStr(1037), LangStr(1035), kInfoBox);
    // Refreshing after the defaults are shown lets the Save button follow the differences from the
    // stored records.
    RefreshModified();
}

void TMainFormClass::FormCloseQuery(ui::Control*, bool& canClose) {
    canClose = true;
    // The question is asked only when something differs; answering Yes closes the window without
    // saving.
    if (IsModified()) canClose = MessageBox(LangStr(967), LangStr(966), kWarningBox) == ui::ID_YES;
}
