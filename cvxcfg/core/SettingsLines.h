// SettingsLines: a settings file's key lines as the file syntax sees them
//
// The configuration-file parser keeps a line it cannot read (a '[' or ']'
// in a value written by hand, say) but ignores it, so the key it names
// silently keeps its factory value, and a later write adds a second line for
// the same key beside the unreadable one. This scans the text the same way
// to say which key lines of a section exist, readable or not, and turns the
// unreadable ones into comments before a rewrite: a key is written once,
// and the user's text stays in the file, visible (the ".damaged" copy keeps
// the file as it was).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace cvxcfg {

struct KeyLine {
    std::string Key;   ///< upper-case, as the parser hands names back
    std::string Value; ///< trimmed; empty for an unreadable line
    int Line = 0;      ///< 1-based
    bool Readable = false;
};

/// The lines of section (case-insensitive) that are key lines, and the
/// unreadable ones that name a key ("NAME = ..." with a bracket), in file
/// order.
std::vector<KeyLine> SectionKeyLines(const std::string& text, const std::string& section);

/// text with every unreadable line of section that names a key for which
/// isKey holds turned into a comment ("; " in front); count receives how
/// many.
std::string CommentOutUnreadableKeys(const std::string& text, const std::string& section,
                                     const std::function<bool(const std::string&)>& isKey,
                                     int& count);

} // namespace cvxcfg
