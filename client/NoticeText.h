// NoticeText: the texts of the shutdown notices
//
// Pop-up and e-mail texts are patterns the user writes in the configurator,
// with four placeholders: %c the computer's name, %i its IP address, %r the
// time left before this computer shuts down, %m the reason. "%%" gives one
// "%"; any other "%" stays as written. Values are inserted as they are and
// never scanned again, so a computer name holding "%m" stays "%m".
// Header texts (an e-mail subject) lose their line breaks after filling: a
// value can never add a header line.
#pragma once

#include <string>

struct NoticeValues {
    std::string Computer;
    std::string Ip;
    std::string TimeLeft;
    std::string Reason;
};

std::string FillNotice(const std::string& pattern, const NoticeValues& values);

/// A filled text for a one-line field: CR, LF and other control characters
/// become spaces.
std::string OneLine(const std::string& text);

/// The time left as "m:ss" ("h:mm:ss" from one hour on); a negative number
/// of seconds (unknown) gives `unknown`.
std::string FormatTimeLeft(int seconds, const std::string& unknown);
