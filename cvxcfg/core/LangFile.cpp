// LangFile: language files
#include "cvxcfg/core/LangFile.h"

#include "cvxcfg/core/ValueText.h"

#include <algorithm>
#include <cctype>

namespace cvxcfg {

// Parses into a local copy, so out is changed only on success.
bool ParseLangFile(const std::string& text, LangFile& out) {
    LangFile result;
    bool haveDescription = false;
    size_t pos = 0;
    // <= makes the loop read a last line that has no line feed. Text ending in a line feed yields
    // a final empty line, which is skipped.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        size_t eq = line.find('=');
        // Lines without "=" and lines starting with "=" are ignored.
        if (eq == std::string::npos || eq == 0) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        int32_t id;
        if (key == "DESCRIPTION") {
            // Only the first DESCRIPTION is kept.
            if (!haveDescription) result.Description = value;
            haveDescription = true;
        } else if (key[0] != '-' && key[0] != '+' && ParseInt32(key, id)) {
            result.Strings.emplace(id, value);
        }
    }
    if (!haveDescription) return false;
    out = std::move(result);
    return true;
}

void SortLangFileNames(std::vector<std::string>& names) {
    auto upper = [](std::string s) {
        for (char& c : s)
            c = char(toupper(static_cast<unsigned char>(c)));
        return s;
    };
    // Upper-case copies are compared, so the order ignores case. stable_sort keeps names that
    // differ only in case in their given order.
    std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        return upper(a) < upper(b);
    });
}

} // namespace cvxcfg
