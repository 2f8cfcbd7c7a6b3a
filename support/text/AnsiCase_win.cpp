// ANSI casing through the system, for the current ANSI code page.
#include "support/text/StrUtils.h"

#include <windows.h>

std::string AnsiCase(const char* text, bool upper) {
    std::string s = text ? std::string(text) : std::string();
    if (s.empty()) return s;
    DWORD n = static_cast<DWORD>(s.size());
    if (upper)
        CharUpperBuffA(&s[0], n);
    else
        CharLowerBuffA(&s[0], n);
    return s;
}
