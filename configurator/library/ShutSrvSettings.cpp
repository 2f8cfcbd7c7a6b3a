// ShutSrvSettings: unpacked shutdown record
#include "configurator/library/ShutSrvSettings.h"

#include <cstring>

namespace {

void CopyField(int32_t& dst, int32_t src) {
    dst = src;
}

// Copies a text field up to its NUL, never beyond N-1 characters, and pads
// the rest of the destination with zeros.
template <size_t N, size_t M> void CopyField(char (&dst)[N], const char (&src)[M]) {
    static_assert(N == M, "text fields of both layouts have the same size");
    size_t len = strnlen(src, N - 1);
    memset(dst, 0, N);
    memcpy(dst, src, len);
}

// Every field the two layouts share, named once: unpacking and packing walk
// this same list in opposite directions, so neither can miss a field.
template <class Dst, class Src> void CopySharedFields(Dst& d, const Src& s) {
    CopyField(d.Language, s.Language);
    CopyField(d.IPServer, s.IPServer);
    CopyField(d.HostServer, s.HostServer);
    CopyField(d.TCPPortServer, s.TCPPortServer);
    CopyField(d.ReservedText, s.ReservedText);
    CopyField(d.ReservedNumber, s.ReservedNumber);
    CopyField(d.PopupInterval, s.PopupInterval);
    CopyField(d.PopupMessage, s.PopupMessage);
    CopyField(d.PopupCancelMessage, s.PopupCancelMessage);
    CopyField(d.RunCommandDelay, s.RunCommandDelay);
    CopyField(d.RunCommandLine, s.RunCommandLine);
    CopyField(d.EmailInterval, s.EmailInterval);
    CopyField(d.SmtpServer, s.SmtpServer);
    CopyField(d.SmtpPort, s.SmtpPort);
    CopyField(d.SmtpUser, s.SmtpUser);
    CopyField(d.SmtpPassword, s.SmtpPassword);
    CopyField(d.EmailFrom, s.EmailFrom);
    CopyField(d.EmailSubject, s.EmailSubject);
    CopyField(d.EmailTo, s.EmailTo);
    CopyField(d.EmailMessage, s.EmailMessage);
    CopyField(d.EmailSubjectCancel, s.EmailSubjectCancel);
    CopyField(d.EmailMessageCancel, s.EmailMessageCancel);
}

// The flag bits and the booleans that hold them unpacked, in bit order.
struct FlagField {
    bool TShutSrvSettings::*Field;
    uint8_t Bit;
};
constexpr FlagField kFlagFields[] = {
    {&TShutSrvSettings::ShutdownOS, SHUT_FLAG_SHUTDOWN_OS},
    {&TShutSrvSettings::ReservedOption, SHUT_FLAG_RESERVED},
    {&TShutSrvSettings::Popup, SHUT_FLAG_POPUP},
    {&TShutSrvSettings::Email, SHUT_FLAG_EMAIL},
    {&TShutSrvSettings::RunCommand, SHUT_FLAG_RUN_COMMAND},
    {&TShutSrvSettings::Hibernate, SHUT_FLAG_HIBERNATE},
};

} // namespace

TShutSrvSettings UnpackShutSrv(const TShutSrvConfig& rec) {
    TShutSrvSettings s;
    CopySharedFields(s, rec);
    for (const FlagField& f : kFlagFields)
        s.*f.Field = (rec.Flags & f.Bit) != 0;
    return s;
}

TShutSrvConfig PackShutSrv(const TShutSrvSettings& s) {
    TShutSrvConfig rec;
    memset(&rec, 0, sizeof rec);
    CopySharedFields(rec, s);
    for (const FlagField& f : kFlagFields)
        if (s.*f.Field) rec.Flags = uint8_t(rec.Flags | f.Bit);
    return rec;
}
