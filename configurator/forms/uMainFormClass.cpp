// uMainFormClass: main window logic
#include "configurator/forms/uMainFormClass.h"

#include "configurator/forms/Paths.h"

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
constexpr unsigned kWarningBox =
    ui::MB_YESNO_ | ui::MB_ICONWARNING_ | ui::MB_DEFBUTTON2_ | ui::MB_SYSTEMMODAL_;
constexpr unsigned kStopBox = ui::MB_OK_ | ui::MB_ICONSTOP_ | ui::MB_SYSTEMMODAL_;
constexpr unsigned kInfoBox = ui::MB_OK_ | ui::MB_ICONINFORMATION_ | ui::MB_SYSTEMMODAL_;

// Longest command line the program field holds (its NUL takes the last byte).
constexpr size_t kCommandLineMax = sizeof(TShutSrvConfig::RunCommandLine) - 1;

std::string IntToStr(long long v) {
    return std::to_string(v);
}

// The whole text as a decimal integer; false when empty or not a number.
bool ParseInt(const std::string& s, long long& out) {
    if (s.empty()) return false;
    size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i == s.size() || s.size() - i > 18) return false;
    for (size_t k = i; k < s.size(); ++k)
        if (s[k] < '0' || s[k] > '9') return false;
    out = std::strtoll(s.c_str(), nullptr, 10);
    return true;
}

// The edit's number, or the previous value when it holds none.
long long NumberOr(const ui::Edit* e, long long previous) {
    long long v;
    return ParseInt(e->Text(), v) ? v : previous;
}

int32_t ToInt32(long long v) {
    return int32_t(std::clamp<long long>(v, std::numeric_limits<int32_t>::min(),
                                         std::numeric_limits<int32_t>::max()));
}

uint32_t ToUInt32(long long v) {
    return uint32_t(std::clamp<long long>(v, 0, std::numeric_limits<uint32_t>::max()));
}

template <size_t N> void CopyText(char (&dst)[N], const std::string& src) {
    std::memset(dst, 0, N);
    std::memcpy(dst, src.data(), std::min(src.size(), N - 1));
}

// Copies the text and its NUL; the field's bytes past the NUL stay as read.
template <size_t N> void CopyUpToNul(char (&dst)[N], const std::string& src) {
    size_t n = std::min(strnlen(src.c_str(), src.size()), N - 1);
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

template <size_t N> std::string TextOf(const char (&src)[N]) {
    return std::string(src, strnlen(src, N));
}

template <size_t N> bool SameText(const char (&a)[N], const char (&b)[N]) {
    return TextOf(a) == TextOf(b);
}

// A list's selection; an empty list (no language) keeps the stored value.
int32_t ListIndexOr(const ui::ComboBox* cb, int32_t previous) {
    return cb->Items().empty() ? previous : cb->ItemIndex();
}

void ShowListIndex(ui::ComboBox* cb, int32_t index) {
    if (index < int32_t(cb->Items().size())) cb->SetItemIndex(index);
}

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
    LastHintRow = LastHintCol = -1;
    LangHandle = nullptr;
    txtHostServer->SetEnabled(!ConnectionLocked);
    txtIPServer->SetEnabled(!ConnectionLocked);
    txtTCPPortServer->SetEnabled(!ConnectionLocked);

    uint16_t flags = 0;
    bool ok = CvxCfg.GetCorvantixInstalledModules(&flags) != 0;
    InstalledModules = DecodeInstalledModules(ok, flags);

    if (OpenLanguage()) ApplyLanguage();

    size_t n = args.size();
    RemoteMode = n >= 3;
    if (RemoteMode)
        SetCaption(Caption() + " (" + args[0] + " : " + args[1] + " : " + args[2] + ")");
    if (n == 1)
        ConfigArg = args[0];
    else if (n >= 4)
        ConfigArg = args[3];
    else
        ConfigArg = TempDirectory();

    if (!RemoteMode && !InstalledModules.UpsService && !InstalledModules.ShutdownClient)
        return false;

    tabPrincipal_SupSrv->SetVisible(UpsHalf());
    tabPrincipal_ShutSrv->SetVisible(ShutHalf());
    btnTestarBateria->SetEnabled(!RemoteMode && DirectoryPart(ConfigArg).empty());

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
    for (int id : {941, 943})
        cbICargaBat->AddItem(LangStr(id));
    cbSensRede->ClearItems();
    for (int id = 940; id <= 944; ++id)
        cbSensRede->AddItem(LangStr(id));

    cbShutdownIdioma->ClearItems();
    int count = CvxCfg.GetLangCount(LangHandle);
    for (int i = 0; i < count; ++i) {
        char desc[256] = {};
        if (CvxCfg.GetLangDesc(LangHandle, i, desc, sizeof desc))
            cbShutdownIdioma->AddItem(std::string(desc, strnlen(desc, sizeof desc)));
    }

    cbMesAno_Agendamento->ClearItems();
    int year, month, day;
    ui::DecodeDate(ui::Now(), year, month, day);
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
    if (!DirectoryPart(arg).empty()) {
        d.UpsDir = d.ShutdownDir = arg;
        d.Flag = 1;
        return d;
    }
    std::string number = arg;
    if (number.size() < 3) number.insert(0, 3 - number.size(), '0');
    d.ShutdownDir = ProgramDirectory();
    d.UpsDir = d.ShutdownDir + number + "\\";
    d.Flag = 0;
    return d;
}

// --- Settings ---------------------------------------------------------------

void TMainFormClass::LoadSettings(const std::string& arg) {
    TSettingsDirs d = ResolveSettingsDir(arg);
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
        if (ups.PortKind == 0)
            port = LangStr(1201) + " (COM" + IntToStr(ups.PortNumber) + ")";
        else if (ups.PortKind == 1)
            port = LangStr(1202);
        else
            port = LangStr(1200) + " (" + IntToStr(ups.PortNumber) + ")";
        lblInfo->SetCaption(LangStr(913) + "  " + TextOf(ups.ModelName) + "    " + LangStr(914) +
                            "  " + port);

        chkNobreakShutdown->SetChecked(ups.ShutdownUps != 0);
        chkNobreakStandBy->SetChecked(ups.StandBy != 0);
        txtNobreakShutdown->SetText(IntToStr(ups.ShutdownTime));
        udNobreakShutdown->SetPosition(ups.ShutdownTime);
        txtAutonomia->SetText(IntToStr(ups.Autonomy / 60000));
        udAutonomia->SetPosition(int(ups.Autonomy / 60000));
        txtBatBaixa->SetText(IntToStr(ups.LowBatteryTime / 1000));
        udBatBaixa->SetPosition(int(ups.LowBatteryTime / 1000));
        txtCargaBat->SetText(IntToStr(ups.LowBatteryLevel));
        udCargaBat->SetPosition(int(std::min<uint32_t>(ups.LowBatteryLevel, 1u << 30)));
        txtFullDischarge->SetText(IntToStr(ups.DischargeInterval));
        udFullDischarge->SetPosition(int(std::min<uint32_t>(ups.DischargeInterval, 1u << 30)));
        ShowListIndex(cbICargaBat, ups.ChargeCurrent);
        ShowListIndex(cbSensRede, ups.MainsSensitivity);
    }
    if (ShutHalf()) {
        txtHostServer->SetText(TextOf(shut.HostServer));
        txtIPServer->SetText(TextOf(shut.IPServer));
        txtTCPPortServer->SetText(IntToStr(shut.TCPPortServer));
        // The stored hibernate and run-command flags win over what ticking
        // the shutdown box does to them.
        chkShutdownOS->SetChecked(shut.ShutdownOS);
        chkHibernate->SetChecked(shut.Hibernate);
        chkRunCommand->SetChecked(shut.RunCommand);
        txtRunCommand_Cmd->SetText(TextOf(shut.RunCommandLine));
        txtRunCommand_Delay->SetText(IntToStr(shut.RunCommandDelay));
        udRunCommand_Delay->SetPosition(shut.RunCommandDelay);

        chkPopup->SetChecked(shut.Popup);
        if (shut.PopupInterval == 0)
            rbPopupShutdown->SetChecked(true);
        else
            rbPopupInterval->SetChecked(true);
        txtPopupInterval->SetText(IntToStr(shut.PopupInterval));
        udPopupInterval->SetPosition(shut.PopupInterval);
        txtPopupMessage->SetText(TextOf(shut.PopupMessage));
        txtPopupCancelMessage->SetText(TextOf(shut.PopupCancelMessage));

        chkEmail->SetChecked(shut.Email);
        if (shut.EmailInterval == 0)
            rbEmailShutdown->SetChecked(true);
        else
            rbEmailInterval->SetChecked(true);
        txtEmailInterval->SetText(IntToStr(shut.EmailInterval));
        udEmailInterval->SetPosition(shut.EmailInterval);
        txtEmail_SMTP->SetText(TextOf(shut.SmtpServer));
        txtTCPPortEmail->SetText(IntToStr(shut.SmtpPort));
        chkEmail_Autentic->SetChecked(shut.SmtpUser[0] != 0);
        txtEmail_UserName->SetText(TextOf(shut.SmtpUser));
        txtEmail_Password->SetText(TextOf(shut.SmtpPassword));
        txtEmail_From->SetText(TextOf(shut.EmailFrom));
        txtEmail_To->SetText(TextOf(shut.EmailTo));
        txtEmail_Subject->SetText(TextOf(shut.EmailSubject));
        txtEmail_Message->SetText(TextOf(shut.EmailMessage));
        txtEmail_Subject_Cancel->SetText(TextOf(shut.EmailSubjectCancel));
        txtEmail_Message_Cancel->SetText(TextOf(shut.EmailMessageCancel));
        ShowListIndex(cbShutdownIdioma, shut.Language);
    }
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
        ups.ShutdownUps = chkNobreakShutdown->Checked() ? 1 : 0;
        ups.StandBy = chkNobreakStandBy->Checked() ? 1 : 0;
        ups.ShutdownTime = ToInt32(NumberOr(txtNobreakShutdown, ups.ShutdownTime));
        ups.Autonomy = ToUInt32(NumberOr(txtAutonomia, ups.Autonomy / 60000) * 60000);
        ups.LowBatteryTime = ToUInt32(NumberOr(txtBatBaixa, ups.LowBatteryTime / 1000) * 1000);
        ups.LowBatteryLevel = ToUInt32(NumberOr(txtCargaBat, ups.LowBatteryLevel));

        // The next discharge keeps its distance from the last one; it never
        // lies closer than one interval from now. Worked out in 64 bits, as
        // the sum passes the 32-bit range for long intervals.
        uint32_t interval = ToUInt32(NumberOr(txtFullDischarge, ups.DischargeInterval));
        long long span = (long long)interval * 86400;
        long long now = ProgNow();
        long long base = ups.NextDischarge > 0
                             ? ups.NextDischarge - (long long)ups.DischargeInterval * 86400
                             : now;
        long long next = std::max(base + span, now + span);
        ups.NextDischarge = ToInt32(next);
        ups.DischargeInterval = interval;

        ups.ChargeCurrent = ListIndexOr(cbICargaBat, ups.ChargeCurrent);
        ups.MainsSensitivity = ListIndexOr(cbSensRede, ups.MainsSensitivity);
    }
    if (ShutHalf()) {
        shut.Language = ListIndexOr(cbShutdownIdioma, shut.Language);
        CopyText(shut.IPServer, txtIPServer->Text());
        CopyText(shut.HostServer, txtHostServer->Text());
        shut.TCPPortServer = ToInt32(NumberOr(txtTCPPortServer, shut.TCPPortServer));
        shut.ShutdownOS = chkShutdownOS->Checked();
        shut.Hibernate = chkHibernate->Checked();
        shut.RunCommand = chkRunCommand->Checked();
        shut.Popup = chkPopup->Checked();
        shut.Email = chkEmail->Checked();
        CopyText(shut.RunCommandLine, txtRunCommand_Cmd->Text());
        shut.RunCommandDelay = ToInt32(NumberOr(txtRunCommand_Delay, shut.RunCommandDelay));
        shut.PopupInterval = rbPopupShutdown->Checked()
                                 ? 0
                                 : ToInt32(NumberOr(txtPopupInterval, shut.PopupInterval));
        CopyText(shut.PopupMessage, txtPopupMessage->Text());
        CopyText(shut.PopupCancelMessage, txtPopupCancelMessage->Text());
        shut.EmailInterval = rbEmailShutdown->Checked()
                                 ? 0
                                 : ToInt32(NumberOr(txtEmailInterval, shut.EmailInterval));
        CopyText(shut.SmtpServer, txtEmail_SMTP->Text());
        shut.SmtpPort = ToInt32(NumberOr(txtTCPPortEmail, shut.SmtpPort));
        CopyText(shut.SmtpUser, chkEmail_Autentic->Checked() ? txtEmail_UserName->Text() : "");
        CopyText(shut.SmtpPassword, txtEmail_Password->Text());
        CopyText(shut.EmailFrom, txtEmail_From->Text());
        CopyText(shut.EmailTo, txtEmail_To->Text());
        CopyText(shut.EmailSubject, txtEmail_Subject->Text());
        CopyText(shut.EmailMessage, txtEmail_Message->Text());
        CopyText(shut.EmailSubjectCancel, txtEmail_Subject_Cancel->Text());
        CopyText(shut.EmailMessageCancel, txtEmail_Message_Cancel->Text());
    }
}

bool TMainFormClass::SettingsModified() {
    TUpsSrvConfig ups = UpsSrv;
    TShutSrvSettings shut = ShutSrv;
    CollectSettings(ups, shut);
    if (UpsHalf()) {
        const TUpsSrvConfig& o = UpsSrv;
        if (ups.ShutdownUps != o.ShutdownUps) return true;
        if (ups.ShutdownUps && (ups.StandBy != o.StandBy || ups.ShutdownTime != o.ShutdownTime))
            return true;
        if (ups.DischargeInterval != o.DischargeInterval || ups.Autonomy != o.Autonomy ||
            ups.LowBatteryTime != o.LowBatteryTime || ups.LowBatteryLevel != o.LowBatteryLevel ||
            ups.ChargeCurrent != o.ChargeCurrent || ups.MainsSensitivity != o.MainsSensitivity)
            return true;
    }
    if (ShutHalf()) {
        const TShutSrvSettings& o = ShutSrv;
        if (shut.Language != o.Language || !SameText(shut.IPServer, o.IPServer) ||
            !SameText(shut.HostServer, o.HostServer) || shut.TCPPortServer != o.TCPPortServer ||
            shut.ShutdownOS != o.ShutdownOS)
            return true;
        if (shut.ShutdownOS &&
            (shut.ReservedOption != o.ReservedOption || shut.Hibernate != o.Hibernate))
            return true;
        if (shut.Popup != o.Popup || shut.Email != o.Email) return true;
        if (shut.ShutdownOS && shut.RunCommand != o.RunCommand) return true;
        if (shut.ReservedOption && (!SameText(shut.ReservedText, o.ReservedText) ||
                                    shut.ReservedNumber != o.ReservedNumber))
            return true;
        if (shut.Popup && (shut.PopupInterval != o.PopupInterval ||
                           !SameText(shut.PopupMessage, o.PopupMessage) ||
                           !SameText(shut.PopupCancelMessage, o.PopupCancelMessage)))
            return true;
        if (shut.RunCommand && (shut.RunCommandDelay != o.RunCommandDelay ||
                                !SameText(shut.RunCommandLine, o.RunCommandLine)))
            return true;
        if (shut.Email &&
            (shut.EmailInterval != o.EmailInterval || !SameText(shut.SmtpServer, o.SmtpServer) ||
             shut.SmtpPort != o.SmtpPort || !SameText(shut.SmtpUser, o.SmtpUser) ||
             !SameText(shut.SmtpPassword, o.SmtpPassword) ||
             !SameText(shut.EmailFrom, o.EmailFrom) ||
             !SameText(shut.EmailSubject, o.EmailSubject) || !SameText(shut.EmailTo, o.EmailTo) ||
             !SameText(shut.EmailMessage, o.EmailMessage) ||
             !SameText(shut.EmailSubjectCancel, o.EmailSubjectCancel) ||
             !SameText(shut.EmailMessageCancel, o.EmailMessageCancel)))
            return true;
    }
    return false;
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
    if (!ParseInt(txtFullDischarge->Text(), v) || v < 1) txtFullDischarge->SetText("");
}

void TMainFormClass::txtTCPPortServerChange(ui::Control* Sender) {
    txtNumbersChange(Sender);
    LimitTyped(txtTCPPortServer, 65535, 4);
    RefreshModified();
}

void TMainFormClass::cbICargaBatChange(ui::Control*) {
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
    TSettingsDirs d = ResolveSettingsDir(arg);
    if (UpsHalf() && !CvxCfg.SetUpsSrvConfig(d.UpsDir.c_str(), &UpsSrv, d.Flag)) return false;
    if (ShutHalf()) {
        TShutSrvConfig rec = PackShutSrv(ShutSrv);
        if (!CvxCfg.SetShutSrvConfig(d.ShutdownDir.c_str(), &rec)) return false;
    }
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
    // Identity (0-111) and port (156-191) stay as loaded.
    auto* dst = reinterpret_cast<unsigned char*>(&ups);
    auto* src = reinterpret_cast<const unsigned char*>(&UpsSrv);
    std::memcpy(dst, src, 112);
    std::memcpy(dst + 156, src + 156, 36);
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
    CollectSettings(UpsSrv, ShutSrv);
    if (!scheduleSaved) return;
    if (!SaveSettings(ConfigArg)) {
        MessageBox(LangStr(1034) + "\n" + LangStr(1033), LangStr(1031), kStopBox);
        return;
    }
    Close();
}

void TMainFormClass::btnCancelarClick(ui::Control*) {
    Close();
}

void TMainFormClass::btnPadraoClick(ui::Control*) {
    if (MessageBox(LangStr(1036), LangStr(1035), kQuestionBox) != ui::ID_YES) return;
    LoadDefaultSettings();
    MessageBox(LangStr(1037), LangStr(1035), kInfoBox);
    RefreshModified();
}

void TMainFormClass::FormCloseQuery(ui::Control*, bool& canClose) {
    canClose = true;
    if (IsModified()) canClose = MessageBox(LangStr(967), LangStr(966), kWarningBox) == ui::ID_YES;
}
