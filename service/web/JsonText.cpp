/*
 * Converts code page 1252 text to UTF-8 and builds JSON string and number literals from it.
 * Cp1252ToUtf8 maps each byte to a code point, looking up 0x80-0x9F in the table, and AppendUtf8
 * encodes that code point. JsonString converts first and then escapes byte by byte. Multi-byte
 * UTF-8 sequences pass through unchanged because all of their bytes are 0x80 or above. JsonNumber
 * prints fixed decimals and then trims them.
 */
#include "service/web/JsonText.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Code points of bytes 0x80-0x9F in code page 1252; 0 for the undefined ones
// (shown as U+FFFD).
const unsigned short kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Encodes in one to three bytes. Inputs here are a byte value, a table entry or 0xFFFD, so they
// stay below 0x10000. Example: 0xE9 gives 0xC3 0xA9.
void AppendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

std::string Cp1252ToUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        unsigned cp = c;
        // Only 0x80-0x9F differ from Latin-1, whose bytes equal their code points; a table zero
        // becomes U+FFFD.
        if (c >= 0x80 && c < 0xA0) cp = kHigh[c - 0x80] ? kHigh[c - 0x80] : 0xFFFD;
        AppendUtf8(out, cp);
    }
    return out;
}

std::string JsonString(const std::string& cp1252) {
    std::string s = Cp1252ToUtf8(cp1252), out = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char b[8];
                std::snprintf(b, sizeof b, "\\u%04x", c);
                out += b;
            } else if (c == '<') {
                out += "\\u003c"; // never "</script>" in a page that embeds it
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

std::string JsonString(const char* bytes, size_t n) {
    size_t len = 0;
    // Stops at the first NUL or at n, so a field filled to its end without a NUL still ends at n.
    while (len < n && bytes[len])
        ++len;
    return JsonString(std::string(bytes, len));
}

std::string JsonNumber(double v, int decimals) {
    if (!std::isfinite(v)) return "null";
    char b[64];
    // Example: 3.10 with 2 decimals prints "3.10" and is trimmed to "3.1"; 5.00 becomes "5".
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    std::string s = b;
    // Trims only when there is a point, so "100" printed with 0 decimals keeps its zeros.
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    // -0.001 with 2 decimals prints "-0.00", which trims to "-0".
    if (s == "-0") s = "0";
    return s;
}
