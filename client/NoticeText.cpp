// NoticeText: the texts of the shutdown notices
#include "client/NoticeText.h"

#include <cstdio>

std::string FillNotice(const std::string& pattern, const NoticeValues& values) {
    std::string out;
    out.reserve(pattern.size() + 32);
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        // A "%" that is the last character has nothing after it and is copied as it stands.
        if (c != '%' || i + 1 >= pattern.size()) {
            out += c;
            continue;
        }
        switch (pattern[i + 1]) {
        case 'c':
            out += values.Computer;
            break;
        case 'i':
            out += values.Ip;
            break;
        case 'r':
            out += values.TimeLeft;
            break;
        case 'm':
            out += values.Reason;
            break;
        case '%':
            out += '%';
            break;
        // Only the "%" is written and i is not advanced, so "%x" stays "%x" by copying "x" on the
        // next pass.
        default:
            out += c;
            continue; // the next character is copied on its own
        }
        // Skips the placeholder letter; the inserted value is never scanned again.
        ++i;
    }
    return out;
}

std::string OneLine(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return out;
}

std::string FormatTimeLeft(int seconds, const std::string& unknown) {
    if (seconds < 0) return unknown;
    char b[32];
    // e.g. 3725 seconds give "1:02:05" and 125 give "2:05"; minutes are not zero-padded below one
    // hour.
    if (seconds >= 3600)
        snprintf(b, sizeof b, "%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    else
        snprintf(b, sizeof b, "%d:%02d", seconds / 60, seconds % 60);
    return b;
}
