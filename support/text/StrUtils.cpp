/*
 * Reshapes 8-bit text into new strings: trimming, casing, quoting, padding, filtering and
 * splitting. Most functions copy their input through FromC, so a null C string counts as empty,
 * and every std::string overload only forwards its c_str(), which ends the text at the first NUL
 * byte. Split and SplitTrim both run SplitImpl and differ only in whether it trims the text and
 * each remaining rest.
 */
#include "support/text/StrUtils.h"

#include <cctype>
#include <cstring>

namespace {

// Only space, newline, tab and carriage return count as whitespace; the trims keep a vertical tab
// or form feed.
const char kWhitespace[] = " \n\t\r";

std::string FromC(const char* text) {
    return text ? std::string(text) : std::string();
}

// Shared by Split and SplitTrim.
void SplitImpl(std::vector<std::string>& out, const char* text,
               const std::vector<std::string>& delimiters, unsigned maxParts, bool trim) {
    out.clear();
    // A null text returns before the padding loop, so it yields no pieces even when maxParts asks
    // for some.
    if (!text) return;
    std::string rest = trim ? Trim(text) : std::string(text);
    while (!rest.empty()) {
        const std::string* used = nullptr;
        size_t at = std::string::npos;
        // Delimiters are tried in list order and the first one present anywhere wins, not the one
        // at the earliest position: with {",", ";"}, "a;b,c" gives "a;b" and "c".
        for (const std::string& d : delimiters) {
            // Empty delimiters are skipped; if all are empty, the whole rest becomes one piece.
            if (d.empty()) continue;
            at = rest.find(d);
            if (at != std::string::npos) {
                used = &d;
                break;
            }
        }
        if (!used) {
            // Trace Split("a,b,c", ',', 2): "a" and "b" are cut off, then "c" is not stored
            // because out already holds two pieces.
            if (maxParts == 0 || out.size() < maxParts) out.push_back(rest);
            break;
        }
        // Reaching the limit while a delimiter is still present drops the remaining text.
        if (maxParts != 0 && out.size() >= maxParts) break;
        // A piece keeps any whitespace just before its delimiter: SplitTrim("a , b", ',') gives "a
        // " and "b".
        out.push_back(rest.substr(0, at));
        // Removes the piece and its delimiter; a delimiter at the very start gives an empty first
        // piece.
        rest.erase(0, at + used->size());
        if (trim) rest = Trim(rest);
    }
    // Short results are padded: an empty, non-null text with maxParts 3 gives three empty strings.
    while (maxParts != 0 && out.size() < maxParts)
        out.emplace_back();
}

} // namespace

std::string TrimLeft(const char* text) {
    std::string s = FromC(text);
    size_t first = s.find_first_not_of(kWhitespace);
    // An empty or all-whitespace text gives an empty string.
    return first == std::string::npos ? std::string() : s.substr(first);
}

std::string TrimRight(const char* text) {
    std::string s = FromC(text);
    size_t last = s.find_last_not_of(kWhitespace);
    return last == std::string::npos ? std::string() : s.substr(0, last + 1);
}

std::string Trim(const char* text) {
    return TrimRight(TrimLeft(text));
}
std::string Trim(const std::string& text) {
    return Trim(text.c_str());
}
std::string TrimLeft(const std::string& text) {
    return TrimLeft(text.c_str());
}
std::string TrimRight(const std::string& text) {
    return TrimRight(text.c_str());
}

std::string UpperCase(const char* text) {
    std::string s = FromC(text);
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string LowerCase(const char* text) {
    std::string s = FromC(text);
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string UpperCase(const std::string& text) {
    return UpperCase(text.c_str());
}
std::string LowerCase(const std::string& text) {
    return LowerCase(text.c_str());
}

std::string AnsiUpperCase(const char* text) {
    return AnsiCase(text, true);
}
std::string AnsiUpperCase(const std::string& text) {
    return AnsiCase(text.c_str(), true);
}
std::string AnsiLowerCase(const char* text) {
    return AnsiCase(text, false);
}
std::string AnsiLowerCase(const std::string& text) {
    return AnsiCase(text.c_str(), false);
}
std::string AnsiCase(const std::string& text, bool upper) {
    return AnsiCase(text.c_str(), upper);
}

std::string Quote(const char* text) {
    std::string s = FromC(text);
    // An empty text stays empty, without quotes.
    if (s.empty()) return s;
    if (s[0] != '"') s.insert(s.begin(), '"');
    // Inner quotes are not escaped: a"b becomes "a"b" because the last '"' is not at the end after
    // the opening one is added.
    if (s.rfind('"') != s.size() - 1) s.push_back('"');
    // A lone '"' passes both checks unchanged, counting as both opening and closing quote, and
    // this line turns it into three quotes.
    if (s == "\"") s = "\"\"\"";
    return s;
}

std::string Quote(const std::string& text) {
    return Quote(text.c_str());
}

std::string Unquote(const char* text) {
    std::string s = FromC(text);
    // Each end is checked on its own: "'x" loses its leading apostrophe though none ends it, and
    // "'x'" wrapped in double quotes becomes x, as double quotes go first.
    for (char q : {'"', '\''}) {
        if (!s.empty() && s.front() == q) s.erase(0, 1);
        if (!s.empty() && s.back() == q) s.pop_back();
    }
    return s;
}

std::string Unquote(const std::string& text) {
    return Unquote(text.c_str());
}

std::string PadLeft(const char* text, unsigned length, char ch) {
    std::string s = FromC(text);
    // A text already length or longer is returned whole, never cut.
    if (s.size() < length) s.insert(0, length - s.size(), ch);
    return s;
}

std::string PadRight(const char* text, unsigned length, char ch) {
    std::string s = FromC(text);
    if (s.size() < length) s.append(length - s.size(), ch);
    return s;
}

std::string PadLeft(const std::string& text, unsigned length, char ch) {
    return PadLeft(text.c_str(), length, ch);
}

std::string PadRight(const std::string& text, unsigned length, char ch) {
    return PadRight(text.c_str(), length, ch);
}

std::string FilterChars(const char* text, const char* chars, int keepOnly) {
    std::string s = FromC(text);
    if (!chars || !*chars) return s;
    std::string out;
    for (char c : s) {
        bool listed = std::strchr(chars, c) != nullptr;
        // Only keepOnly exactly 1 keeps the listed characters; 0, 2 or -1 all remove them.
        if (listed == (keepOnly == 1)) out.push_back(c);
    }
    return out;
}

std::string FilterChars(const std::string& text, const std::string& chars, int keepOnly) {
    return FilterChars(text.c_str(), chars.c_str(), keepOnly);
}

void Split(std::vector<std::string>& out, const char* text,
           const std::vector<std::string>& delimiters, unsigned maxParts) {
    SplitImpl(out, text, delimiters, maxParts, false);
}

void Split(std::vector<std::string>& out, const char* text, const char* delimiter,
           unsigned maxParts) {
    // A null delimiter clears out and gives no pieces, whatever maxParts is.
    if (!delimiter) {
        out.clear();
        return;
    }
    SplitImpl(out, text, {delimiter}, maxParts, false);
}

void Split(std::vector<std::string>& out, const char* text, char delimiter, unsigned maxParts) {
    SplitImpl(out, text, {std::string(1, delimiter)}, maxParts, false);
}

void SplitTrim(std::vector<std::string>& out, const char* text,
               const std::vector<std::string>& delimiters, unsigned maxParts) {
    SplitImpl(out, text, delimiters, maxParts, true);
}

void SplitTrim(std::vector<std::string>& out, const char* text, const char* delimiter,
               unsigned maxParts) {
    if (!delimiter) {
        out.clear();
        return;
    }
    SplitImpl(out, text, {delimiter}, maxParts, true);
}

void SplitTrim(std::vector<std::string>& out, const char* text, char delimiter, unsigned maxParts) {
    SplitImpl(out, text, {std::string(1, delimiter)}, maxParts, true);
}
