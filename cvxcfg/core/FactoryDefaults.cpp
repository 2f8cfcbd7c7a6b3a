// FactoryDefaults: factory settings
#include "cvxcfg/core/FactoryDefaults.h"

#include <cstring>

namespace cvxcfg {

namespace {

// Zeroes the whole field, then copies at most N - 1 characters. The last byte therefore stays zero
// and a longer text is cut.
template <size_t N> void SetText(char (&field)[N], const char* text) {
    memset(field, 0, N);
    strncpy(field, text, N - 1);
}

} // namespace

TUpsSrvConfig DefaultUpsSrv() {
    TUpsSrvConfig r;
    // Every field not set below, such as the model name and the uninterpreted bytes, keeps this
    // zero.
    memset(&r, 0, sizeof r);
    r.ShutdownUps = 1;
    r.StandBy = 0;
    r.ShutdownTime = 120;
    r.NextDischarge = 0;
    r.DischargeInterval = 120;
    // In milliseconds: 5 * 60000 = 300000 (5 min) and 20 * 1000 = 20000 (20 s).
    r.Autonomy = 5 * 60000;
    r.LowBatteryTime = 20 * 1000;
    r.LowBatteryLevel = 10;
    r.PortKind = 0;
    r.PortNumber = 1;
    r.ChargeCurrent = 0;
    r.MainsSensitivity = 2;
    return r;
}

TShutSrvConfig DefaultShutSrv() {
    TShutSrvConfig r;
    memset(&r, 0, sizeof r);
    r.Language = 0;
    SetText(r.IPServer, "127.0.0.1");
    SetText(r.HostServer, "localhost");
    r.TCPPortServer = DefaultServerPort;
    // No e-mail flag is set, so EmailInterval and SmtpPort apply only once e-mail notices are
    // switched on.
    r.Flags = SHUT_FLAG_SHUTDOWN_OS | SHUT_FLAG_HIBERNATE | SHUT_FLAG_POPUP;
    r.PopupInterval = 120;
    SetText(r.PopupMessage, "%c: falta de energia (%m). Shutdown em %r.");
    SetText(r.PopupCancelMessage, "%c: shutdown cancelado, energia restabelecida.");
    r.RunCommandDelay = 5;
    SetText(r.RunCommandLine, "notepad");
    r.EmailInterval = 120;
    r.SmtpPort = 25;
    SetText(r.EmailSubject, "Corvantix: shutdown de %c");
    SetText(r.EmailMessage, "O computador %c (%i) ser\xe1 desligado em %r. Motivo: %m.");
    SetText(r.EmailSubjectCancel, "Corvantix: shutdown de %c cancelado");
    SetText(r.EmailMessageCancel, "O shutdown do computador %c (%i) foi cancelado.");
    return r;
}

TClientConfig DefaultClient() {
    TClientConfig r;
    memset(&r, 0, sizeof r);
    SetText(r.IPServer, "127.0.0.1");
    SetText(r.HostServer, "localhost");
    r.TCPPortServer = DefaultServerPort;
    r.Language = 0;
    return r;
}

} // namespace cvxcfg
