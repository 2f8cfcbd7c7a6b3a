// SettingsLines: a settings file's key lines as the file syntax sees them
#include "cvxcfg/core/SettingsLines.h"

#include "support/text/StrUtils.h"

namespace cvxcfg {

namespace {

enum class Kind { Other, Header, Key, Unreadable };

// One trimmed line, classified as the parser does (CfgClass); name is the
// section of a header, the key of a key line or of an unreadable line that
// names one.
Kind Classify(const std::string& t, std::string& name, std::string& value) {
    if (t.empty() || t[0] == ';' || t[0] == '#' || t[0] == '\'') return Kind::Other;
    if (t.size() >= 3 && t[0] == '[' && t.find(']') == t.size() - 1) {
        name = AnsiUpperCase(Trim(t.substr(1, t.size() - 2)));
        return Kind::Header;
    }
    const std::string::size_type eq = t.find('=');
    if (eq == std::string::npos || eq == 0) return Kind::Other;
    name = AnsiUpperCase(Trim(t.substr(0, eq)));
    if (t.size() >= 2 && t.find_first_of("[]") == std::string::npos) {
        value = Trim(t.substr(eq + 1));
        return Kind::Key;
    }
    if (name.empty() || name.find_first_of("[]") != std::string::npos) return Kind::Other;
    return Kind::Unreadable;
}

// Calls each(line text, line number, kind, name, value) for every line.
template <class F> void EachLine(const std::string& text, const std::string& section, F each) {
    const std::string wanted = AnsiUpperCase(Trim(section));
    std::string current;
    std::string::size_type start = 0;
    for (int number = 1;; ++number) {
        const std::string::size_type lf = text.find('\n', start);
        const bool last = lf == std::string::npos;
        std::string line = text.substr(start, last ? std::string::npos : lf - start);
        if (!last && !line.empty() && line.back() == '\r') line.pop_back();
        std::string name, value;
        const Kind kind = Classify(Trim(line), name, value);
        if (kind == Kind::Header) current = name;
        each(start, line, number, current == wanted ? kind : Kind::Other, name, value);
        if (last) break;
        start = lf + 1;
    }
}

} // namespace

std::vector<KeyLine> SectionKeyLines(const std::string& text, const std::string& section) {
    std::vector<KeyLine> out;
    EachLine(text, section,
             [&](std::string::size_type, const std::string&, int number, Kind kind,
                 const std::string& name, const std::string& value) {
                 if (kind != Kind::Key && kind != Kind::Unreadable) return;
                 KeyLine k;
                 k.Key = name;
                 k.Line = number;
                 k.Readable = kind == Kind::Key;
                 if (k.Readable) k.Value = value;
                 out.push_back(k);
             });
    return out;
}

std::string CommentOutUnreadableKeys(const std::string& text, const std::string& section,
                                     const std::function<bool(const std::string&)>& isKey,
                                     int& count) {
    count = 0;
    std::string out = text;
    // Inserted from the end, so the earlier offsets stay valid.
    std::vector<std::string::size_type> at;
    EachLine(text, section,
             [&](std::string::size_type offset, const std::string&, int, Kind kind,
                 const std::string& name, const std::string&) {
                 if (kind == Kind::Unreadable && isKey(name)) at.push_back(offset);
             });
    for (auto it = at.rbegin(); it != at.rend(); ++it)
        out.insert(*it, "; ");
    count = static_cast<int>(at.size());
    return out;
}

} // namespace cvxcfg
