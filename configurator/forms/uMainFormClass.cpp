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

// --- The settings table -----------------------------------------------------
//
// One row per setting: where the record keeps it, the control that shows it,
// the scale of an edited number, and the option that must be on (in the
// collected record) for a change to count. Show, collect and the change
// check go through the rows in order; rows without a control take part in
// the change check only.

enum class FieldType {
    Flag,   ///< one byte, shown by a check box: 0 or 1 written, non-zero read as on
    Int32,  ///< shown in an edit (with its spinner), or as a list's index
    UInt32, ///< shown in an edit (with its spinner)
    Text,   ///< NUL-terminated text in an edit
};

template <class Record> struct SettingRow {
    size_t Offset;
    size_t Size;
    FieldType Type;
    ui::CheckBox* TMainFormClass::*Check = nullptr;
    ui::Edit* TMainFormClass::*Edit = nullptr;
    ui::UpDown* TMainFormClass::*Spin = nullptr;
    ui::ComboBox* TMainFormClass::*List = nullptr;
    /// The edit shows the field divided by this (milliseconds as minutes).
    uint32_t Scale = 1;
    /// An interval: 0 selects Zero, any other value Other; Zero selected
    /// stores 0, else the edit's number.
    ui::RadioButton* TMainFormClass::*Zero = nullptr;
    ui::RadioButton* TMainFormClass::*Other = nullptr;
    /// A text behind a check box: ticked when the text is not empty, and
    /// the text stored only while ticked.
    ui::CheckBox* TMainFormClass::*Guard = nullptr;
    /// Offset of the flag that must be on for a change to count; -1: always.
    long Gate = -1;
};

#define ROW(R, field, type)                                                                        \
    SettingRow<R> {                                                                                \
        offsetof(R, field), sizeof(R::field), FieldType::type
#define GATE(R, field) long(offsetof(R, field))

using UpsRow = SettingRow<TUpsSrvConfig>;
using ShutRow = SettingRow<TShutSrvSettings>;

// In the order the window shows them: the shutdown box before the boxes its
// handler ticks, so their stored values win.
const UpsRow UpsRows[] = {ROW(TUpsSrvConfig, ShutdownUps, Flag),
                          &TMainFormClass::chkNobreakShutdown},
             ROW(TUpsSrvConfig, StandBy, Flag), &TMainFormClass::chkNobreakStandBy, nullptr,
             nullptr, nullptr, 1, nullptr, nullptr, nullptr, GATE(TUpsSrvConfig, ShutdownUps)
}
, ROW(TUpsSrvConfig, ShutdownTime, Int32), nullptr, &TMainFormClass::txtNobreakShutdown,
    &TMainFormClass::udNobreakShutdown, nullptr, 1, nullptr, nullptr, nullptr,
    GATE(TUpsSrvConfig, ShutdownUps)
}
, ROW(TUpsSrvConfig, Autonomy, UInt32), nullptr, &TMainFormClass::txtAutonomia,
    &TMainFormClass::udAutonomia, nullptr, 60000
}
, ROW(TUpsSrvConfig, LowBatteryTime, UInt32), nullptr, &TMainFormClass::txtBatBaixa,
    &TMainFormClass::udBatBaixa, nullptr, 1000
}
, ROW(TUpsSrvConfig, LowBatteryLevel, UInt32), nullptr, &TMainFormClass::txtCargaBat,
    &TMainFormClass::udCargaBat
}
, ROW(TUpsSrvConfig, DischargeInterval, UInt32), nullptr, &TMainFormClass::txtFullDischarge,
    &TMainFormClass::udFullDischarge
}
, ROW(TUpsSrvConfig, ChargeCurrent, Int32), nullptr, nullptr, nullptr, &TMainFormClass::cbICargaBat
}
, ROW(TUpsSrvConfig, MainsSensitivity, Int32), nullptr, nullptr, nullptr,
    &TMainFormClass::cbSensRede
}
,
}
;

const ShutRow ShutRows[] = {ROW(TShutSrvSettings, HostServer, Text), nullptr,
                            &TMainFormClass::txtHostServer},
              ROW(TShutSrvSettings, IPServer, Text), nullptr, &TMainFormClass::txtIPServer
}
, ROW(TShutSrvSettings, TCPPortServer, Int32), nullptr, &TMainFormClass::txtTCPPortServer
}
, ROW(TShutSrvSettings, ShutdownOS, Flag), &TMainFormClass::chkShutdownOS
}
, ROW(TShutSrvSettings, Hibernate, Flag), &TMainFormClass::chkHibernate, nullptr, nullptr, nullptr,
    1, nullptr, nullptr, nullptr, GATE(TShutSrvSettings, ShutdownOS)
}
, ROW(TShutSrvSettings, RunCommand, Flag), &TMainFormClass::chkRunCommand, nullptr, nullptr,
    nullptr, 1, nullptr, nullptr, nullptr, GATE(TShutSrvSettings, ShutdownOS)
}
, ROW(TShutSrvSettings, ReservedOption, Flag), nullptr, nullptr, nullptr, nullptr, 1, nullptr,
    nullptr, nullptr, GATE(TShutSrvSettings, ShutdownOS)
}
, ROW(TShutSrvSettings, ReservedText, Text), nullptr, nullptr, nullptr, nullptr, 1, nullptr,
    nullptr, nullptr, GATE(TShutSrvSettings, ReservedOption)
}
, ROW(TShutSrvSettings, ReservedNumber, Int32), nullptr, nullptr, nullptr, nullptr, 1, nullptr,
    nullptr, nullptr, GATE(TShutSrvSettings, ReservedOption)
}
, ROW(TShutSrvSettings, RunCommandLine, Text), nullptr, &TMainFormClass::txtRunCommand_Cmd, nullptr,
    nullptr, 1, nullptr, nullptr, nullptr, GATE(TShutSrvSettings, RunCommand)
}
, ROW(TShutSrvSettings, RunCommandDelay, Int32), nullptr, &TMainFormClass::txtRunCommand_Delay,
    &TMainFormClass::udRunCommand_Delay, nullptr, 1, nullptr, nullptr, nullptr,
    GATE(TShutSrvSettings, RunCommand)
}
, ROW(TShutSrvSettings, Popup, Flag), &TMainFormClass::chkPopup
}
, ROW(TShutSrvSettings, PopupInterval, Int32), nullptr, &TMainFormClass::txtPopupInterval,
    &TMainFormClass::udPopupInterval, nullptr, 1, &TMainFormClass::rbPopupShutdown,
    &TMainFormClass::rbPopupInterval, nullptr, GATE(TShutSrvSettings, Popup)
}
, ROW(TShutSrvSettings, PopupMessage, Text), nullptr, &TMainFormClass::txtPopupMessage, nullptr,
    nullptr, 1, nullptr, nullptr, nullptr, GATE(TShutSrvSettings, Popup)
}
, ROW(TShutSrvSettings, PopupCancelMessage, Text), nullptr, &TMainFormClass::txtPopupCancelMessage,
    nullptr, nullptr, 1, nullptr, nullptr, nullptr, GATE(TShutSrvSettings, Popup)
}
, ROW(TShutSrvSettings, Email, Flag), &TMainFormClass::chkEmail
}
, ROW(TShutSrvSettings, EmailInterval, Int32), nullptr, &TMainFormClass::txtEmailInterval,
    &TMainFormClass::udEmailInterval, nullptr, 1, &TMainFormClass::rbEmailShutdown,
    &TMainFormClass::rbEmailInterval, nullptr, GATE(TShutSrvSettings, Email)
}
, ROW(TShutSrvSettings, SmtpServer, Text), nullptr, &TMainFormClass::txtEmail_SMTP, nullptr,
    nullptr, 1, nullptr, nullptr, nullptr, GATE(TShutSrvSettings, Email)
}
, ROW(TShutSrvSettings, SmtpPort, Int32), nullptr, &TMainFormClass::txtTCPPortEmail, nullptr,
    nullptr, 1, nullptr, nullptr, nullptr, GATE(TShutSrvSettings, Email)
}
, ROW(TShutSrvSettings, SmtpUser, Text), nullptr, &TMainFormClass::txtEmail_UserName, nullptr,
    nullptr, 1, nullptr, nullptr, &TMainFormClass::chkEmail_Autentic, GATE(TShutSrvSettings, Email)
}
, ROW(TShutSrvSettings, SmtpPassword, Text), nullptr, &TMainFormClass::txtEmail_Password, nullptr,
    nullptr, 1, nullptr, nullptr, nullptr, GATE(TShutSrvSettings, Email)
}
, ROW(TShutSrvSettings, EmailFrom, Text), nullptr, &TMainFormClass::txtEmail_From, nullptr, nullptr,
    1, nullptr, nullptr, nullptr, GATE(TShutSrvSettings, Email)
}
, ROW(TShutSrvSettings, EmailTo, Text), nullptr, &TMainFormClass::txtEmail_To, nullptr, nullptr, 1,
    nullptr, nullptr, nullptr, GATE(TShutSrvSettings, Email)
}
, ROW(TShutSrvSettings, EmailSubject, Text), nullptr, &TMainFormClass::txtEmail_Subject, nullptr,
    nullptr, 1, nullptr, nullptr, nullptr, GATE(TShutSrvSettings, Email)
}
, ROW(TShutSrvSettings, EmailMessage, Text), nullptr, &TMainFormClass::txtEmail_Message, nullptr,
    nullptr, 1, nullptr, nullptr, nullptr, GATE(TShutSrvSettings, Email)
}
, ROW(TShutSrvSettings, EmailSubjectCancel, Text), nullptr,
    &TMainFormClass::txtEmail_Subject_Cancel, nullptr, nullptr, 1, nullptr, nullptr, nullptr,
    GATE(TShutSrvSettings, Email)
}
, ROW(TShutSrvSettings, EmailMessageCancel, Text), nullptr,
    &TMainFormClass::txtEmail_Message_Cancel, nullptr, nullptr, 1, nullptr, nullptr, nullptr,
    GATE(TShutSrvSettings, Email)
}
, ROW(TShutSrvSettings, Language, Int32), nullptr, nullptr, nullptr,
    &TMainFormClass::cbShutdownIdioma
}
,
}
;

#undef ROW
#undef GATE

// A number field as a wide integer (signed or not, as the field is).
template <class Record> long long FieldNumber(const Record& r, const SettingRow<Record>& row) {
    const auto* p = reinterpret_cast<const unsigned char*>(&r) + row.Offset;
    if (row.Type == FieldType::UInt32) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

template <class Record>
void SetFieldNumber(Record& r, const SettingRow<Record>& row, long long value) {
    auto* p = reinterpret_cast<unsigned char*>(&r) + row.Offset;
    if (row.Type == FieldType::UInt32) {
        uint32_t v = ToUInt32(value);
        std::memcpy(p, &v, 4);
    } else {
        int32_t v = ToInt32(value);
        std::memcpy(p, &v, 4);
    }
}

template <class Record> bool FieldFlag(const Record& r, long offset) {
    return reinterpret_cast<const unsigned char*>(&r)[offset] != 0;
}

template <class Record> std::string FieldText(const Record& r, const SettingRow<Record>& row) {
    const char* p = reinterpret_cast<const char*>(&r) + row.Offset;
    return std::string(p, strnlen(p, row.Size));
}

template <class Record>
void SetFieldText(Record& r, const SettingRow<Record>& row, const std::string& text) {
    char* p = reinterpret_cast<char*>(&r) + row.Offset;
    std::memset(p, 0, row.Size);
    std::memcpy(p, text.data(), std::min(text.size(), row.Size - 1));
}

template <class Record, size_t N>
void ShowRows(TMainFormClass& w, const Record& r, const SettingRow<Record> (&rows)[N]) {
    for (const SettingRow<Record>& row : rows) {
        switch (row.Type) {
        case FieldType::Flag:
            if (row.Check) (w.*row.Check)->SetChecked(FieldFlag(r, long(row.Offset)));
            break;
        case FieldType::Text:
            if (!row.Edit) break;
            if (row.Guard) (w.*row.Guard)->SetChecked(!FieldText(r, row).empty());
            (w.*row.Edit)->SetText(FieldText(r, row));
            break;
        case FieldType::Int32:
        case FieldType::UInt32: {
            long long v = FieldNumber(r, row);
            if (row.List) {
                ShowListIndex(w.*row.List, int32_t(v));
                break;
            }
            if (!row.Edit) break;
            if (row.Zero) (v == 0 ? w.*row.Zero : w.*row.Other)->SetChecked(true);
            (w.*row.Edit)->SetText(IntToStr(v / row.Scale));
            if (row.Spin)
                (w.*row.Spin)->SetPosition(int(std::min<long long>(v / row.Scale, 1 << 30)));
            break;
        }
        }
    }
}

template <class Record, size_t N>
void CollectRows(TMainFormClass& w, Record& r, const SettingRow<Record> (&rows)[N]) {
    for (const SettingRow<Record>& row : rows) {
        switch (row.Type) {
        case FieldType::Flag:
            if (row.Check)
                reinterpret_cast<unsigned char*>(&r)[row.Offset] =
                    (w.*row.Check)->Checked() ? 1 : 0;
            break;
        case FieldType::Text:
            if (!row.Edit) break;
            SetFieldText(r, row,
                         !row.Guard || (w.*row.Guard)->Checked() ? (w.*row.Edit)->Text()
                                                                 : std::string());
            break;
        case FieldType::Int32:
        case FieldType::UInt32: {
            long long v = FieldNumber(r, row);
            if (row.List) {
                SetFieldNumber(r, row, ListIndexOr(w.*row.List, int32_t(v)));
            } else if (row.Edit) {
                bool zero = row.Zero && (w.*row.Zero)->Checked();
                SetFieldNumber(r, row, zero ? 0 : NumberOr(w.*row.Edit, v / row.Scale) * row.Scale);
            }
            break;
        }
        }
    }
}

// The first row whose field differs while its gate (in the collected
// record) is open.
template <class Record, size_t N>
bool RowsDiffer(const Record& collected, const Record& stored,
                const SettingRow<Record> (&rows)[N]) {
    for (const SettingRow<Record>& row : rows) {
        if (row.Gate >= 0 && !FieldFlag(collected, row.Gate)) continue;
        const auto* a = reinterpret_cast<const unsigned char*>(&collected) + row.Offset;
        const auto* b = reinterpret_cast<const unsigned char*>(&stored) + row.Offset;
        bool differ = row.Type == FieldType::Text
                          ? FieldText(collected, row) != FieldText(stored, row)
                          : std::memcmp(a, b, row.Size) != 0;
        if (differ) return true;
    }
    return false;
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

        ShowRows(*this, ups, UpsRows);
    }
    if (ShutHalf()) ShowRows(*this, shut, ShutRows);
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
        long long span = (long long)interval * 86400;
        long long now = ProgNow();
        long long base = ups.NextDischarge > 0
                             ? ups.NextDischarge - (long long)ups.DischargeInterval * 86400
                             : now;
        ups.NextDischarge = ToInt32(std::max(base + span, now + span));
        CollectRows(*this, ups, UpsRows);
    }
    if (ShutHalf()) CollectRows(*this, shut, ShutRows);
}

bool TMainFormClass::SettingsModified() {
    TUpsSrvConfig ups = UpsSrv;
    TShutSrvSettings shut = ShutSrv;
    CollectSettings(ups, shut);
    return (UpsHalf() && RowsDiffer(ups, UpsSrv, UpsRows)) ||
           (ShutHalf() && RowsDiffer(shut, ShutSrv, ShutRows));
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
