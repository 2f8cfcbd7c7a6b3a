// RecordCodec: settings records as keys
#include "cvxcfg/core/RecordCodec.h"

#include "records/SettingsRecords.h"
#include "cvxcfg/core/ValueText.h"

#include <cstring>
#include <vector>

namespace cvxcfg {

// EncodeRecord writes this key before any field, and DecodeRecord and RecordIsWhole refuse a
// section whose format key is absent or holds any other text, without looking at the fields.
const char* const FormatKey = "FORMAT";
const char* const FormatValue = "1";

namespace {

// F takes offset and size from the record's member, so each entry follows the struct layout. Mask
// stays 0 because only Bit entries use it. BIT points at the one flags byte and selects its bits
// with the mask.
#define F(T, key, member, kind)                                                                    \
    { key, offsetof(T, member), sizeof(T::member), FieldKind::kind, 0 }
#define BIT(T, key, member, mask)                                                                  \
    { key, offsetof(T, member), 1, FieldKind::Bit, mask }

// Entries run in offset order, and EncodeRecord writes the keys in this same order. RESERVED_ and
// ALIGN_ entries are Bytes, written as hex of every byte they cover.
const FieldDesc UpsSrvFields[] = {
    F(TUpsSrvConfig, "RESERVED_0", Reserved0, Bytes),
    F(TUpsSrvConfig, "MODEL_NAME", ModelName, Text),
    F(TUpsSrvConfig, "RESERVED_47", Reserved47, Bytes),
    F(TUpsSrvConfig, "SHUTDOWN_UPS", ShutdownUps, Byte),
    F(TUpsSrvConfig, "STANDBY", StandBy, Byte),
    F(TUpsSrvConfig, "ALIGN_114", Align114, Bytes),
    F(TUpsSrvConfig, "SHUTDOWN_TIME", ShutdownTime, Int32),
    F(TUpsSrvConfig, "RESERVED_120", Reserved120, Bytes),
    F(TUpsSrvConfig, "NEXT_DISCHARGE", NextDischarge, Int32),
    F(TUpsSrvConfig, "DISCHARGE_INTERVAL_DAYS", DischargeInterval, UInt32),
    F(TUpsSrvConfig, "RESERVED_132", Reserved132, Bytes),
    F(TUpsSrvConfig, "AUTONOMY_MS", Autonomy, UInt32),
    F(TUpsSrvConfig, "LOW_BATTERY_TIME_MS", LowBatteryTime, UInt32),
    F(TUpsSrvConfig, "RESERVED_144", Reserved144, Bytes),
    F(TUpsSrvConfig, "LOW_BATTERY_LEVEL", LowBatteryLevel, UInt32),
    F(TUpsSrvConfig, "PORT_KIND", PortKind, Int32),
    F(TUpsSrvConfig, "PORT_NUMBER", PortNumber, Int32),
    F(TUpsSrvConfig, "RESERVED_164", Reserved164, Bytes),
    F(TUpsSrvConfig, "CHARGE_CURRENT", ChargeCurrent, Int32),
    F(TUpsSrvConfig, "MAINS_SENSITIVITY", MainsSensitivity, Int32),
    F(TUpsSrvConfig, "RESERVED_200", Reserved200, Bytes),
};

// Several BIT entries share the Flags byte. A decode of each one rewrites only the bits of its own
// mask, so together they rebuild the byte. FLAGS_SPARE covers bits 6 and 7 (0xC0), so its value
// runs from 0 to 3.
const FieldDesc ShutSrvFields[] = {
    F(TShutSrvConfig, "LANGUAGE", Language, Int32),
    F(TShutSrvConfig, "SERVER_IP", IPServer, Text),
    F(TShutSrvConfig, "SERVER_NAME", HostServer, Text),
    F(TShutSrvConfig, "ALIGN_41", Align41, Bytes),
    F(TShutSrvConfig, "SERVER_PORT", TCPPortServer, Int32),
    BIT(TShutSrvConfig, "SHUTDOWN_OS", Flags, SHUT_FLAG_SHUTDOWN_OS),
    BIT(TShutSrvConfig, "RESERVED_OPTION", Flags, SHUT_FLAG_RESERVED),
    BIT(TShutSrvConfig, "POPUP", Flags, SHUT_FLAG_POPUP),
    BIT(TShutSrvConfig, "EMAIL", Flags, SHUT_FLAG_EMAIL),
    BIT(TShutSrvConfig, "RUN_COMMAND", Flags, SHUT_FLAG_RUN_COMMAND),
    BIT(TShutSrvConfig, "HIBERNATE", Flags, SHUT_FLAG_HIBERNATE),
    BIT(TShutSrvConfig, "FLAGS_SPARE", Flags, 0xC0),
    F(TShutSrvConfig, "ALIGN_49", Align49, Bytes),
    F(TShutSrvConfig, "RESERVED_OPTION_TEXT", ReservedText, Text),
    F(TShutSrvConfig, "RESERVED_OPTION_NUMBER", ReservedNumber, Int32),
    F(TShutSrvConfig, "POPUP_INTERVAL", PopupInterval, Int32),
    F(TShutSrvConfig, "POPUP_MESSAGE", PopupMessage, Text),
    F(TShutSrvConfig, "POPUP_CANCEL_MESSAGE", PopupCancelMessage, Text),
    F(TShutSrvConfig, "ALIGN_518", Align518, Bytes),
    F(TShutSrvConfig, "RUN_COMMAND_DELAY", RunCommandDelay, Int32),
    F(TShutSrvConfig, "RUN_COMMAND_LINE", RunCommandLine, Text),
    F(TShutSrvConfig, "EMAIL_INTERVAL", EmailInterval, Int32),
    F(TShutSrvConfig, "SMTP_SERVER", SmtpServer, Text),
    F(TShutSrvConfig, "ALIGN_825", Align825, Bytes),
    F(TShutSrvConfig, "SMTP_PORT", SmtpPort, Int32),
    F(TShutSrvConfig, "SMTP_USER", SmtpUser, Text),
    F(TShutSrvConfig, "SMTP_PASSWORD", SmtpPassword, Secret),
    F(TShutSrvConfig, "EMAIL_FROM", EmailFrom, Text),
    F(TShutSrvConfig, "EMAIL_SUBJECT", EmailSubject, Text),
    F(TShutSrvConfig, "EMAIL_TO", EmailTo, Text),
    F(TShutSrvConfig, "EMAIL_MESSAGE", EmailMessage, Text),
    F(TShutSrvConfig, "EMAIL_SUBJECT_CANCEL", EmailSubjectCancel, Text),
    F(TShutSrvConfig, "EMAIL_MESSAGE_CANCEL", EmailMessageCancel, Text),
    F(TShutSrvConfig, "ALIGN_1825", Align1825, Bytes),
};

// The client record has the same server, port and language keys as the shutdown record, at its own
// offsets.
const FieldDesc ClientFields[] = {
    F(TClientConfig, "SERVER_IP", IPServer, Text),
    F(TClientConfig, "SERVER_NAME", HostServer, Text),
    F(TClientConfig, "ALIGN_37", Align37, Bytes),
    F(TClientConfig, "SERVER_PORT", TCPPortServer, Int32),
    F(TClientConfig, "LANGUAGE", Language, Int32),
    F(TClientConfig, "RESERVED_48", Reserved48, Bytes),
};

#undef F
#undef BIT

// The bit value of a flag key: its bits shifted down to start at bit 0.
int MaskShift(uint8_t mask) {
    // Counts the zero bits below the lowest set bit. Mask 0xC0 gives 6 and mask 0x01 gives 0; a
    // zero mask also gives 0, because the loop stops at once.
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// ok is only ever set to false, and only by the Secret branch, so the caller must set it to true
// first. Every other kind always succeeds.
std::string EncodeField(const FieldDesc& f, const unsigned char* p, SecretCodec* secrets,
                        bool& ok) {
    switch (f.Kind) {
    case FieldKind::Text:
        // The text up to its NUL; the last byte of the field is always the NUL.
        return EscapeText(std::string(reinterpret_cast<const char*>(p),
                                      strnlen(reinterpret_cast<const char*>(p), f.Size - 1)));
    // memcpy reads the four bytes whatever the field's alignment inside the packed record; the
    // value is taken in host byte order.
    case FieldKind::Int32: {
        int32_t v;
        memcpy(&v, p, 4);
        return std::to_string(v);
    }
    case FieldKind::UInt32: {
        uint32_t v;
        memcpy(&v, p, 4);
        return std::to_string(v);
    }
    case FieldKind::Byte:
        return std::to_string(unsigned(*p));
    case FieldKind::Bit:
        // For example, byte 0xC5 with mask 0xC0 gives (0xC5 & 0xC0) >> 6 = 3.
        return std::to_string(unsigned((*p & f.Mask) >> MaskShift(f.Mask)));
    case FieldKind::Bytes:
        return BytesToHex(p, f.Size);
    // The whole field, padding after the NUL included, goes through Protect. A null codec or a
    // failed Protect fails the encode.
    case FieldKind::Secret: {
        std::string stored;
        if (!secrets ||
            !secrets->Protect(std::string(reinterpret_cast<const char*>(p), f.Size), stored)) {
            ok = false;
            return std::string();
        }
        return stored;
    }
    }
    // Only reached for a kind the switch does not list.
    return std::string();
}

// Stores the value into the field; an unreadable value leaves it alone and
// gives false.
bool DecodeField(const FieldDesc& f, const std::string& value, unsigned char* p,
                 SecretCodec* secrets) {
    switch (f.Kind) {
    case FieldKind::Text: {
        std::string text;
        if (!UnescapeText(value, text)) return false;
        // Cuts at the first NUL and at Size - 1 bytes, so the last byte stays NUL. A 40-character
        // text in a 33-byte field keeps 32 characters.
        text = text.substr(0, strnlen(text.c_str(), f.Size - 1));
        // Zeroing first removes the bytes of a longer old text that would otherwise remain behind
        // the new one.
        memset(p, 0, f.Size);
        memcpy(p, text.data(), text.size());
        return true;
    }
    case FieldKind::Int32: {
        int32_t v;
        if (!ParseInt32(value, v)) return false;
        memcpy(p, &v, 4);
        return true;
    }
    case FieldKind::UInt32: {
        uint32_t v;
        if (!ParseUInt32(value, v)) return false;
        memcpy(p, &v, 4);
        return true;
    }
    case FieldKind::Byte: {
        uint32_t v;
        // 256 or more is refused, and the byte keeps its old value.
        if (!ParseUInt32(value, v) || v > 255) return false;
        *p = uint8_t(v);
        return true;
    }
    case FieldKind::Bit: {
        uint32_t v;
        // With mask 0xC0 the shift is 6, so the bound is 0xFF >> 6 = 3. The value 3 becomes 0xC0,
        // while 4 is refused. The bits outside the mask keep their values.
        int shift = MaskShift(f.Mask);
        // Bounded before the shift, so that no large number can wrap into
        // the mask.
        if (!ParseUInt32(value, v) || v > (0xFFu >> shift) || ((v << shift) & ~f.Mask) != 0)
            return false;
        *p = uint8_t((*p & ~f.Mask) | (v << shift));
        return true;
    }
    case FieldKind::Bytes: {
        // Decoding into a buffer first means a bad hex string leaves the field untouched.
        std::string buf(f.Size, '\0');
        if (!HexToBytes(value, &buf[0], f.Size)) return false;
        memcpy(p, buf.data(), f.Size);
        return true;
    }
    case FieldKind::Secret: {
        std::string plain;
        // The plain text must be exactly the field size, because the encode protected the whole
        // field.
        if (!secrets || !secrets->Unprotect(value, plain) || plain.size() != f.Size) return false;
        memcpy(p, plain.data(), f.Size);
        return true;
    }
    }
    return false;
}

} // namespace

// The count comes from the array's own size, so an entry added to a table is counted without
// further change.
#define LAYOUT(section, T, fields)                                                                 \
    { section, sizeof(T), fields, sizeof(fields) / sizeof(fields[0]) }
const RecordLayout UpsSrvLayout = LAYOUT("UPSSRV", TUpsSrvConfig, UpsSrvFields);
const RecordLayout ShutSrvLayout = LAYOUT("SHUTSRV", TShutSrvConfig, ShutSrvFields);
const RecordLayout ClientLayout = LAYOUT("CLIENT", TClientConfig, ClientFields);
#undef LAYOUT

// Stops at the first write that fails or secret that cannot be protected. Keys written before that
// point stay in the store.
bool EncodeRecord(const RecordLayout& layout, const void* record, SettingsStore& store,
                  SecretCodec* secrets) {
    const unsigned char* base = static_cast<const unsigned char*>(record);
    if (!store.Write(FormatKey, FormatValue)) return false;
    for (size_t i = 0; i < layout.Count; ++i) {
        const FieldDesc& f = layout.Fields[i];
        bool ok = true;
        std::string value = EncodeField(f, base + f.Offset, secrets, ok);
        if (!ok || !store.Write(f.Key, value)) return false;
    }
    return true;
}

// A missing key or a value DecodeField refuses is skipped, and that field keeps what record held.
// The result is true even when no field key was found.
bool DecodeRecord(const RecordLayout& layout, SettingsStore& store, void* record,
                  SecretCodec* secrets) {
    std::string value;
    if (!store.Read(FormatKey, value) || value != FormatValue) return false;
    unsigned char* base = static_cast<unsigned char*>(record);
    for (size_t i = 0; i < layout.Count; ++i) {
        const FieldDesc& f = layout.Fields[i];
        if (store.Read(f.Key, value)) DecodeField(f, value, base + f.Offset, secrets);
    }
    return true;
}

bool FieldReadable(const FieldDesc& f, const std::string& value, SecretCodec* secrets) {
    // The scratch buffer reaches Offset + Size, so the field is decoded at its real offset. The
    // decoded bytes are thrown away and only the verdict counts.
    std::vector<unsigned char> scratch(f.Offset + f.Size);
    return DecodeField(f, value, &scratch[f.Offset], secrets);
}

// Unlike DecodeRecord, this returns false at the first key that is missing or unreadable. The
// zero-filled scratch takes the place of the record.
bool RecordIsWhole(const RecordLayout& layout, SettingsStore& store, SecretCodec* secrets) {
    std::string value;
    if (!store.Read(FormatKey, value) || value != FormatValue) return false;
    std::vector<unsigned char> scratch(layout.Size);
    for (size_t i = 0; i < layout.Count; ++i) {
        const FieldDesc& f = layout.Fields[i];
        if (!store.Read(f.Key, value) || !DecodeField(f, value, &scratch[f.Offset], secrets))
            return false;
    }
    return true;
}

} // namespace cvxcfg
