// ANSI casing without a system to ask: the fixed casing of code page 1252
// (Western European), the ANSI code page of the systems this suite runs on.
#include "support/text/StrUtils.h"

namespace {

unsigned char ToUpper1252(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 0x20);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) // à..þ except the division sign
        return static_cast<unsigned char>(c - 0x20);
    switch (c) {
    case 0x9A:
        return 0x8A; // š
    case 0x9C:
        return 0x8C; // œ
    case 0x9E:
        return 0x8E; // ž
    case 0xFF:
        return 0x9F; // ÿ
    default:
        return c;
    }
}

unsigned char ToLower1252(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 0x20);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) // À..Þ except the multiplication sign
        return static_cast<unsigned char>(c + 0x20);
    switch (c) {
    case 0x8A:
        return 0x9A;
    case 0x8C:
        return 0x9C;
    case 0x8E:
        return 0x9E;
    case 0x9F:
        return 0xFF;
    default:
        return c;
    }
}

} // namespace

std::string AnsiCase(const char* text, bool upper) {
    std::string s = text ? std::string(text) : std::string();
    for (char& c : s) {
        unsigned char b = static_cast<unsigned char>(c);
        c = static_cast<char>(upper ? ToUpper1252(b) : ToLower1252(b));
    }
    return s;
}
