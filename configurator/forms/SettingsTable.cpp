// SettingsTable: one row per setting of the main window
#include "configurator/forms/SettingsTable.h"

#include "configurator/forms/EditValues.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// The kind of a field decides how it is read from and written to the record and which control
// branch ShowRows and CollectRows take; Int32 and UInt32 share one branch and differ only in
// whether the 4 bytes are widened with or without sign.
enum class FieldType {
    Flag,   ///< one byte, shown by a check box: 0 or 1 written, non-zero read as on
    Int32,  ///< shown in an edit (with its spinner), or as a list's index
    UInt32, ///< shown in an edit (with its spinner)
    Text,   ///< NUL-terminated text in an edit
};

using W = TMainFormClass;

// One row of the table holds the byte position of a setting inside Record and the main-window
// members that show it. The members are pointers to members, so one static table serves any window
// object, reached as w.*row.Edit. Each builder returns the row itself, so a row is written as one
// chain such as UPS(f, UInt32).In(...).Scaled(60000). Record only ties the row to its record type,
// so the helpers accept rows of the matching record alone.
template <class Record> struct SettingRow {
    // Offset comes from offsetof and counts bytes from the start of the record. Size is the
    // field's sizeof; it is the text capacity and the compare length in RowsDiffer.
    size_t Offset;
    size_t Size;
    FieldType Type;
    // A control member left null means the row has no such control, and ShowRows and CollectRows
    // skip that part. A row with no control at all only takes part in RowsDiffer.
    ui::CheckBox* W::*Check = nullptr;
    ui::Edit* W::*Edit = nullptr;
    ui::UpDown* W::*Spin = nullptr;
    ui::ComboBox* W::*List = nullptr;
    /// The edit shows the field divided by this (milliseconds as minutes).
    uint32_t Scale = 1;
    /// An interval: 0 selects Zero, any other value Other; Zero selected
    /// stores 0, else the edit's number.
    ui::RadioButton* W::*Zero = nullptr;
    ui::RadioButton* W::*Other = nullptr;
    /// A text behind a check box: ticked when the text is not empty, and
    /// the text stored only while ticked.
    ui::CheckBox* W::*Guard = nullptr;
    /// Offset of the flag that must be on for a change to count; -1: always.
    long Gate = -1;

    // Only place, size and kind are required; every control, the scale of 1 and the open gate of
    // -1 come from the member defaults.
    SettingRow(size_t offset, size_t size, FieldType type)
        : Offset(offset), Size(size), Type(type) {}
    SettingRow& Box(ui::CheckBox* W::*c) {
        Check = c;
        return *this;
    }
    SettingRow& In(ui::Edit* W::*e, ui::UpDown* W::*spin = nullptr) {
        Edit = e;
        Spin = spin;
        return *this;
    }
    SettingRow& From(ui::ComboBox* W::*list) {
        List = list;
        return *this;
    }
    SettingRow& Scaled(uint32_t scale) {
        Scale = scale;
        return *this;
    }
    SettingRow& ZeroOr(ui::RadioButton* W::*zero, ui::RadioButton* W::*other) {
        Zero = zero;
        Other = other;
        return *this;
    }
    SettingRow& Behind(ui::CheckBox* W::*guard) {
        Guard = guard;
        return *this;
    }
    // The flag's offset is kept as a signed long so that -1 can remain the mark for a row with no
    // gate.
    SettingRow& While(size_t flagOffset) {
        Gate = long(flagOffset);
        return *this;
    }
};

using UpsRow = SettingRow<TUpsSrvConfig>;
using ShutRow = SettingRow<TShutSrvSettings>;

// The row takes its offset and size from the record type itself, so a row can never name a field
// with the wrong width; ON only yields the offset of a gating flag for While.
#define UPS(field, type) UpsRow(offsetof(TUpsSrvConfig, field), sizeof(TUpsSrvConfig::field), type)
#define SHUT(field, type)                                                                          \
    ShutRow(offsetof(TShutSrvSettings, field), sizeof(TShutSrvSettings::field), type)
#define ON(R, flag) offsetof(R, flag)

// Short aliases so each table entry reads as field, kind, then its controls.
const FieldType Flag = FieldType::Flag, Int32 = FieldType::Int32, UInt32 = FieldType::UInt32,
                Text = FieldType::Text;

// In the order the window shows them: the shutdown box before the boxes its
// handler ticks, so their stored values win.
const UpsRow UpsRows[] = {
    UPS(ShutdownUps, Flag).Box(&W::chkNobreakShutdown),
    UPS(StandBy, Flag).Box(&W::chkNobreakStandBy).While(ON(TUpsSrvConfig, ShutdownUps)),
    UPS(ShutdownTime, Int32)
        .In(&W::txtNobreakShutdown, &W::udNobreakShutdown)
        .While(ON(TUpsSrvConfig, ShutdownUps)),
    UPS(Autonomy, UInt32).In(&W::txtAutonomia, &W::udAutonomia).Scaled(60000),
    UPS(LowBatteryTime, UInt32).In(&W::txtBatBaixa, &W::udBatBaixa).Scaled(1000),
    UPS(LowBatteryLevel, UInt32).In(&W::txtCargaBat, &W::udCargaBat),
    UPS(DischargeInterval, UInt32).In(&W::txtFullDischarge, &W::udFullDischarge),
    UPS(ChargeCurrent, Int32).From(&W::cbICargaBat),
    UPS(MainsSensitivity, Int32).From(&W::cbSensRede),
};

// Shutdown client rows, in the order the window shows them. ReservedOption, ReservedText and
// ReservedNumber have no control: they keep whatever was loaded and matter only to RowsDiffer when
// their gate is on.
const ShutRow ShutRows[] = {
    SHUT(HostServer, Text).In(&W::txtHostServer),
    SHUT(IPServer, Text).In(&W::txtIPServer),
    SHUT(TCPPortServer, Int32).In(&W::txtTCPPortServer),
    SHUT(ShutdownOS, Flag).Box(&W::chkShutdownOS),
    SHUT(Hibernate, Flag).Box(&W::chkHibernate).While(ON(TShutSrvSettings, ShutdownOS)),
    SHUT(RunCommand, Flag).Box(&W::chkRunCommand).While(ON(TShutSrvSettings, ShutdownOS)),
    SHUT(ReservedOption, Flag).While(ON(TShutSrvSettings, ShutdownOS)),
    SHUT(ReservedText, Text).While(ON(TShutSrvSettings, ReservedOption)),
    SHUT(ReservedNumber, Int32).While(ON(TShutSrvSettings, ReservedOption)),
    SHUT(RunCommandLine, Text).In(&W::txtRunCommand_Cmd).While(ON(TShutSrvSettings, RunCommand)),
    SHUT(RunCommandDelay, Int32)
        .In(&W::txtRunCommand_Delay, &W::udRunCommand_Delay)
        .While(ON(TShutSrvSettings, RunCommand)),
    SHUT(Popup, Flag).Box(&W::chkPopup),
    SHUT(PopupInterval, Int32)
        .In(&W::txtPopupInterval, &W::udPopupInterval)
        .ZeroOr(&W::rbPopupShutdown, &W::rbPopupInterval)
        .While(ON(TShutSrvSettings, Popup)),
    SHUT(PopupMessage, Text).In(&W::txtPopupMessage).While(ON(TShutSrvSettings, Popup)),
    SHUT(PopupCancelMessage, Text).In(&W::txtPopupCancelMessage).While(ON(TShutSrvSettings, Popup)),
    SHUT(Email, Flag).Box(&W::chkEmail),
    SHUT(EmailInterval, Int32)
        .In(&W::txtEmailInterval, &W::udEmailInterval)
        .ZeroOr(&W::rbEmailShutdown, &W::rbEmailInterval)
        .While(ON(TShutSrvSettings, Email)),
    SHUT(SmtpServer, Text).In(&W::txtEmail_SMTP).While(ON(TShutSrvSettings, Email)),
    SHUT(SmtpPort, Int32).In(&W::txtTCPPortEmail).While(ON(TShutSrvSettings, Email)),
    SHUT(SmtpUser, Text)
        .In(&W::txtEmail_UserName)
        .Behind(&W::chkEmail_Autentic)
        .While(ON(TShutSrvSettings, Email)),
    SHUT(SmtpPassword, Text).In(&W::txtEmail_Password).While(ON(TShutSrvSettings, Email)),
    SHUT(EmailFrom, Text).In(&W::txtEmail_From).While(ON(TShutSrvSettings, Email)),
    SHUT(EmailTo, Text).In(&W::txtEmail_To).While(ON(TShutSrvSettings, Email)),
    SHUT(EmailSubject, Text).In(&W::txtEmail_Subject).While(ON(TShutSrvSettings, Email)),
    SHUT(EmailMessage, Text).In(&W::txtEmail_Message).While(ON(TShutSrvSettings, Email)),
    SHUT(EmailSubjectCancel, Text)
        .In(&W::txtEmail_Subject_Cancel)
        .While(ON(TShutSrvSettings, Email)),
    SHUT(EmailMessageCancel, Text)
        .In(&W::txtEmail_Message_Cancel)
        .While(ON(TShutSrvSettings, Email)),
    SHUT(Language, Int32).From(&W::cbShutdownIdioma),
};

#undef UPS
#undef SHUT
#undef ON

// A number field as a wide integer (signed or not, as the field is).
template <class Record> long long FieldNumber(const Record& r, const SettingRow<Record>& row) {
    // The read goes through memcpy of 4 bytes, so the field needs no particular alignment. A
    // UInt32 field widens without sign, so a stored 4294967295 stays 4294967295 and does not
    // become -1.
    const auto* p = reinterpret_cast<const unsigned char*>(&r) + row.Offset;
    if (row.Type == FieldType::UInt32) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    // Every non-UInt32 number row lands here as signed 32-bit; Flag and Text rows never call this
    // helper.
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The wide value is first narrowed to the field's own type by ToInt32 or ToUInt32, then its 4
// bytes are written.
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

// This helper takes a bare offset rather than a row, so it also serves the gate flags named by
// Gate. Any non-zero byte counts as on.
template <class Record> bool FieldFlag(const Record& r, long offset) {
    return reinterpret_cast<const unsigned char*>(&r)[offset] != 0;
}

// At most Size bytes are read, so a field whose bytes hold no NUL still yields exactly Size
// characters.
template <class Record> std::string FieldText(const Record& r, const SettingRow<Record>& row) {
    const char* p = reinterpret_cast<const char*>(&r) + row.Offset;
    return std::string(p, strnlen(p, row.Size));
}

template <class Record>
void SetFieldText(Record& r, const SettingRow<Record>& row, const std::string& text) {
    // The whole field is cleared first, so no old bytes remain past the new text. At most Size-1
    // bytes are then copied, so the last byte is always NUL; for example, a 20-character text in a
    // 16-byte field keeps 15 characters.
    char* p = reinterpret_cast<char*>(&r) + row.Offset;
    std::memset(p, 0, row.Size);
    std::memcpy(p, text.data(), std::min(text.size(), row.Size - 1));
}

template <class Record, size_t N>
void ShowRows(TMainFormClass& w, const Record& r, const SettingRow<Record> (&rows)[N]) {
    // Rows are visited in table order. Setting a control runs its change handler, and those
    // handlers can tick or clear controls that later rows set.
    for (const SettingRow<Record>& row : rows) {
        switch (row.Type) {
        case FieldType::Flag:
            if (row.Check) (w.*row.Check)->SetChecked(FieldFlag(r, long(row.Offset)));
            break;
        case FieldType::Text:
            if (!row.Edit) break;
            // The guard box follows the text itself: for SmtpUser, an empty user name leaves the
            // authentication box unticked.
            if (row.Guard) (w.*row.Guard)->SetChecked(!FieldText(r, row).empty());
            (w.*row.Edit)->SetText(FieldText(r, row));
            break;
        case FieldType::Int32:
        case FieldType::UInt32: {
            long long v = FieldNumber(r, row);
            // A list row shows the number as the list's selected index through ShowListIndex,
            // after narrowing the value to int32_t.
            if (row.List) {
                ShowListIndex(w.*row.List, int32_t(v));
                break;
            }
            if (!row.Edit) break;
            // For an interval row, a stored 0 ticks the Zero button and any other value ticks
            // Other; the edit is still filled from the value.
            if (row.Zero) (v == 0 ? w.*row.Zero : w.*row.Other)->SetChecked(true);
            (w.*row.Edit)->SetText(std::to_string(v / row.Scale));
            if (row.Spin)
                (w.*row.Spin)->SetPosition(int(std::min<long long>(v / row.Scale, 1 << 30)));
            break;
        }
        }
    }
}

template <class Record, size_t N>
void CollectRows(TMainFormClass& w, Record& r, const SettingRow<Record> (&rows)[N]) {
    // Values are written into r, which already holds the current record. Rows without a control
    // therefore keep what was there.
    for (const SettingRow<Record>& row : rows) {
        switch (row.Type) {
        case FieldType::Flag:
            // Flag bytes are always written as exactly 0 or 1, whatever non-zero value was read.
            if (row.Check)
                reinterpret_cast<unsigned char*>(&r)[row.Offset] =
                    (w.*row.Check)->Checked() ? 1 : 0;
            break;
        case FieldType::Text:
            if (!row.Edit) break;
            // A guarded text is stored only while its box is ticked. With the box unticked, an
            // empty string is written, which clears the field.
            SetFieldText(r, row,
                         !row.Guard || (w.*row.Guard)->Checked() ? (w.*row.Edit)->Text()
                                                                 : std::string());
            break;
        case FieldType::Int32:
        case FieldType::UInt32: {
            // The field's current value is passed as the fallback both to ListIndexOr and, divided
            // by Scale, to NumberOr.
            long long v = FieldNumber(r, row);
            if (row.List) {
                SetFieldNumber(r, row, ListIndexOr(w.*row.List, int32_t(v)));
            } else if (row.Edit) {
                bool zero = row.Zero && (w.*row.Zero)->Checked();
                // When Zero is ticked, 0 is stored and the edit is ignored. Otherwise the number
                // is multiplied back by Scale: an edit of 60 at scale 60000 stores 3600000. An
                // edit holding no number gives back v / Scale * Scale, so a stored 3630000 becomes
                // 3600000.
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
    // The loop returns at the first differing row in table order, without checking the rest.
    for (const SettingRow<Record>& row : rows) {
        // A gated row is skipped while its flag is off in collected, so edits to a switched-off
        // option never count as a change. Because the gate is read from collected and not from
        // stored, switching an option on makes its fields count at once.
        if (row.Gate >= 0 && !FieldFlag(collected, row.Gate)) continue;
        const auto* a = reinterpret_cast<const unsigned char*>(&collected) + row.Offset;
        const auto* b = reinterpret_cast<const unsigned char*>(&stored) + row.Offset;
        // Texts compare only up to their NUL within Size, so bytes after the NUL never count.
        // Numbers and flags compare all Size bytes as raw memory.
        bool differ = row.Type == FieldType::Text
                          ? FieldText(collected, row) != FieldText(stored, row)
                          : std::memcmp(a, b, row.Size) != 0;
        if (differ) return true;
    }
    return false;
}

} // namespace

// Overloading on the record type picks the table: UpsRows for TUpsSrvConfig and ShutRows for
// TShutSrvSettings, in each of the six public functions.
void ShowSettingRows(TMainFormClass& w, const TUpsSrvConfig& r) {
    ShowRows(w, r, UpsRows);
}
void ShowSettingRows(TMainFormClass& w, const TShutSrvSettings& r) {
    ShowRows(w, r, ShutRows);
}
void CollectSettingRows(TMainFormClass& w, TUpsSrvConfig& r) {
    CollectRows(w, r, UpsRows);
}
void CollectSettingRows(TMainFormClass& w, TShutSrvSettings& r) {
    CollectRows(w, r, ShutRows);
}
bool SettingRowsDiffer(const TUpsSrvConfig& collected, const TUpsSrvConfig& stored) {
    return RowsDiffer(collected, stored, UpsRows);
}
bool SettingRowsDiffer(const TShutSrvSettings& collected, const TShutSrvSettings& stored) {
    return RowsDiffer(collected, stored, ShutRows);
}
