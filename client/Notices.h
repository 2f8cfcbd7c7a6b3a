// Notices: the pop-up and e-mail notices of one moment of the shutdown
//
// Joins the settings (the user's texts, sender, recipients, SMTP server),
// the client's own texts in the notice language (reason names, the text for
// an unknown time, the pop-up caption) and the values of the moment into
// the finished pop-up text and e-mail message.
#pragma once

#include "client/Mailer.h"
#include "client/NoticeText.h"
#include "records/SettingsRecords.h"

#include <functional>
#include <string>

/// The client's own texts; a language file may replace each one (ids in
/// ClientTextId). Built-in: English.
struct ClientTexts {
    std::string Caption = "Corvantix - Shutdown";
    std::string ReasonAutonomy = "battery autonomy exhausted";
    std::string ReasonLowBattery = "low battery";
    std::string ReasonScheduled = "scheduled UPS power-off";
    std::string ReasonLocal = "the monitoring server is shutting down";
    std::string ReasonCommand = "requested by the administrator";
    std::string Unknown = "unknown";
    std::string SystemMessage = "Power failure (%m): Corvantix is shutting this computer down.";
    std::string ReasonServerLost = "the monitoring server is lost during a power failure";
    std::string ReasonOnBattery = "power failure, the UPS runs on battery";
};

/// Language string numbers of the client's texts.
enum ClientTextId {
    TEXT_CAPTION = 1400,
    TEXT_REASON_AUTONOMY = 1401,
    TEXT_REASON_LOWBATTERY = 1402,
    TEXT_REASON_SCHEDULED = 1403,
    TEXT_REASON_LOCAL = 1404,
    TEXT_REASON_COMMAND = 1405,
    TEXT_UNKNOWN = 1406,
    TEXT_SYSTEM_MESSAGE = 1407,
    TEXT_REASON_SERVER_LOST = 1408,
    TEXT_REASON_ON_BATTERY = 1409
};

/// Each text whose lookup gives a non-empty string is replaced.
ClientTexts LoadClientTexts(const std::function<std::string(int)>& lookup);

/// The reason word of an event in the notice language; an unknown word
/// stays as it came.
std::string ReasonText(const ClientTexts& texts, const std::string& reason);

/// Values of the placeholders at one moment.
NoticeValues MakeNoticeValues(const ClientTexts& texts, const std::string& computer,
                              const std::string& ip, int timeLeft, const std::string& reason);

std::string PopupText(const TShutSrvConfig& settings, bool cancel, const NoticeValues& values);

/// date: RFC 5322 date of the moment.
MailMessage MailNotice(const TShutSrvConfig& settings, bool cancel, const NoticeValues& values,
                       const std::string& date);

MailServer MailServerOf(const TShutSrvConfig& settings, const std::string& computer);

/// A text field of a record up to its NUL (or its whole size).
template <size_t N> std::string FieldText(const char (&field)[N]) {
    size_t n = 0;
    while (n < N && field[n])
        ++n;
    return std::string(field, n);
}
