// ShutSrvSettings: unpacked shutdown record
#include "configurator/library/ShutSrvSettings.h"

#include <cstring>

namespace {

// Copies a text field up to its NUL, never beyond N-1 characters, and pads
// the rest of the destination with zeros.
template <size_t N, size_t M> void CopyText(char (&dst)[N], const char (&src)[M]) {
    static_assert(N == M, "text fields of both layouts have the same size");
    size_t len = strnlen(src, N - 1);
    memset(dst, 0, N);
    memcpy(dst, src, len);
}

} // namespace

TShutSrvSettings UnpackShutSrv(const TShutSrvConfig& rec) {
    TShutSrvSettings s;
    s.Language = rec.Language;
    CopyText(s.IPServer, rec.IPServer);
    CopyText(s.HostServer, rec.HostServer);
    s.TCPPortServer = rec.TCPPortServer;
    s.ShutdownOS = (rec.Flags & SHUT_FLAG_SHUTDOWN_OS) != 0;
    s.ReservedOption = (rec.Flags & SHUT_FLAG_RESERVED) != 0;
    s.Popup = (rec.Flags & SHUT_FLAG_POPUP) != 0;
    s.Email = (rec.Flags & SHUT_FLAG_EMAIL) != 0;
    s.RunCommand = (rec.Flags & SHUT_FLAG_RUN_COMMAND) != 0;
    s.Hibernate = (rec.Flags & SHUT_FLAG_HIBERNATE) != 0;
    CopyText(s.ReservedText, rec.ReservedText);
    s.ReservedNumber = rec.ReservedNumber;
    s.PopupInterval = rec.PopupInterval;
    CopyText(s.PopupMessage, rec.PopupMessage);
    CopyText(s.PopupCancelMessage, rec.PopupCancelMessage);
    s.RunCommandDelay = rec.RunCommandDelay;
    CopyText(s.RunCommandLine, rec.RunCommandLine);
    s.EmailInterval = rec.EmailInterval;
    CopyText(s.SmtpServer, rec.SmtpServer);
    s.SmtpPort = rec.SmtpPort;
    CopyText(s.SmtpUser, rec.SmtpUser);
    CopyText(s.SmtpPassword, rec.SmtpPassword);
    CopyText(s.EmailFrom, rec.EmailFrom);
    CopyText(s.EmailSubject, rec.EmailSubject);
    CopyText(s.EmailTo, rec.EmailTo);
    CopyText(s.EmailMessage, rec.EmailMessage);
    CopyText(s.EmailSubjectCancel, rec.EmailSubjectCancel);
    CopyText(s.EmailMessageCancel, rec.EmailMessageCancel);
    return s;
}

TShutSrvConfig PackShutSrv(const TShutSrvSettings& s) {
    TShutSrvConfig rec;
    memset(&rec, 0, sizeof rec);
    rec.Language = s.Language;
    CopyText(rec.IPServer, s.IPServer);
    CopyText(rec.HostServer, s.HostServer);
    rec.TCPPortServer = s.TCPPortServer;
    rec.Flags = uint8_t(
        (s.ShutdownOS ? SHUT_FLAG_SHUTDOWN_OS : 0) | (s.ReservedOption ? SHUT_FLAG_RESERVED : 0) |
        (s.Popup ? SHUT_FLAG_POPUP : 0) | (s.Email ? SHUT_FLAG_EMAIL : 0) |
        (s.RunCommand ? SHUT_FLAG_RUN_COMMAND : 0) | (s.Hibernate ? SHUT_FLAG_HIBERNATE : 0));
    CopyText(rec.ReservedText, s.ReservedText);
    rec.ReservedNumber = s.ReservedNumber;
    rec.PopupInterval = s.PopupInterval;
    CopyText(rec.PopupMessage, s.PopupMessage);
    CopyText(rec.PopupCancelMessage, s.PopupCancelMessage);
    rec.RunCommandDelay = s.RunCommandDelay;
    CopyText(rec.RunCommandLine, s.RunCommandLine);
    rec.EmailInterval = s.EmailInterval;
    CopyText(rec.SmtpServer, s.SmtpServer);
    rec.SmtpPort = s.SmtpPort;
    CopyText(rec.SmtpUser, s.SmtpUser);
    CopyText(rec.SmtpPassword, s.SmtpPassword);
    CopyText(rec.EmailFrom, s.EmailFrom);
    CopyText(rec.EmailSubject, s.EmailSubject);
    CopyText(rec.EmailTo, s.EmailTo);
    CopyText(rec.EmailMessage, s.EmailMessage);
    CopyText(rec.EmailSubjectCancel, s.EmailSubjectCancel);
    CopyText(rec.EmailMessageCancel, s.EmailMessageCancel);
    return rec;
}
