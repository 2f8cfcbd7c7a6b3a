// Notices: the pop-up and e-mail notices of one moment of the shutdown
#include "client/Notices.h"

ClientTexts LoadClientTexts(const std::function<std::string(int)>& lookup) {
    ClientTexts t;
    // An empty lookup result keeps the built-in English text, so a language file may leave out any
    // string.
    auto take = [&](int id, std::string& field) {
        std::string s = lookup(id);
        if (!s.empty()) field = s;
    };
    take(TEXT_CAPTION, t.Caption);
    take(TEXT_REASON_AUTONOMY, t.ReasonAutonomy);
    take(TEXT_REASON_LOWBATTERY, t.ReasonLowBattery);
    take(TEXT_REASON_SCHEDULED, t.ReasonScheduled);
    take(TEXT_REASON_LOCAL, t.ReasonLocal);
    take(TEXT_REASON_COMMAND, t.ReasonCommand);
    take(TEXT_UNKNOWN, t.Unknown);
    take(TEXT_SYSTEM_MESSAGE, t.SystemMessage);
    take(TEXT_REASON_SERVER_LOST, t.ReasonServerLost);
    take(TEXT_REASON_ON_BATTERY, t.ReasonOnBattery);
    return t;
}

std::string ReasonText(const ClientTexts& t, const std::string& reason) {
    if (reason == "autonomy") return t.ReasonAutonomy;
    if (reason == "lowbattery") return t.ReasonLowBattery;
    if (reason == "scheduled") return t.ReasonScheduled;
    if (reason == "local") return t.ReasonLocal;
    if (reason == "command") return t.ReasonCommand;
    if (reason == "serverlost") return t.ReasonServerLost; // the client's own decision
    if (reason == "onbattery") return t.ReasonOnBattery;   // the warnings before a shutdown
    // An unmatched word, the empty one included, is returned as it came and still appears in %m.
    return reason;
}

NoticeValues MakeNoticeValues(const ClientTexts& texts, const std::string& computer,
                              const std::string& ip, int timeLeft, const std::string& reason) {
    NoticeValues v;
    v.Computer = computer;
    v.Ip = ip;
    // A negative timeLeft becomes the Unknown text through FormatTimeLeft.
    v.TimeLeft = FormatTimeLeft(timeLeft, texts.Unknown);
    v.Reason = ReasonText(texts, reason);
    return v;
}

std::string PopupText(const TShutSrvConfig& s, bool cancel, const NoticeValues& values) {
    return FillNotice(FieldText(cancel ? s.PopupCancelMessage : s.PopupMessage), values);
}

MailMessage MailNotice(const TShutSrvConfig& s, bool cancel, const NoticeValues& values,
                       const std::string& date) {
    MailMessage m;
    m.From = FieldText(s.EmailFrom);
    // FieldText reads up to the NUL or the end of the array, so a field filled to its full size is
    // still read whole.
    m.To = SplitRecipients(FieldText(s.EmailTo));
    m.Subject =
        OneLine(FillNotice(FieldText(cancel ? s.EmailSubjectCancel : s.EmailSubject), values));
    m.Body = FillNotice(FieldText(cancel ? s.EmailMessageCancel : s.EmailMessage), values);
    m.Date = date;
    return m;
}

MailServer MailServerOf(const TShutSrvConfig& s, const std::string& computer) {
    MailServer m;
    m.Host = FieldText(s.SmtpServer);
    // A port outside 1 to 65535 falls back to 25.
    m.Port = s.SmtpPort > 0 && s.SmtpPort < 65536 ? s.SmtpPort : 25;
    // An empty computer name gives "localhost" as the HELO name.
    m.Account.HeloName = computer.empty() ? "localhost" : computer;
    m.Account.User = FieldText(s.SmtpUser);
    m.Account.Password = FieldText(s.SmtpPassword);
    // The Tls settings and the account's ImplicitTls keep their defaults here.
    return m;
}
