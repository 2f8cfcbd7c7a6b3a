// CfgClass, the parser and the line model: how the file's lines become
// sections and keys (Load, ParseLine) and how sections and keys are added to
// and found in the model, with the lines they own.
#include "support/config/CfgClass.h"

#include "support/config/AtomicFile.h"
#include "support/text/StrUtils.h"

namespace {

enum class LineKind { Comment, Header, Key, Malformed };

// Classifies a trimmed line; for a header, name is the text between the
// brackets; for a key line, name and value are the two sides of the first '='.
LineKind Classify(const std::string& t, std::string& name, std::string& value) {
    if (t.empty() || t[0] == ';' || t[0] == '#' || t[0] == '\'') return LineKind::Comment;
    if (t.size() >= 3 && t[0] == '[' && t.find(']') == t.size() - 1) {
        name = t.substr(1, t.size() - 2);
        return LineKind::Header;
    }
    std::string::size_type eq = t.find('=');
    if (t.size() >= 2 && t.find_first_of("[]") == std::string::npos && eq != std::string::npos &&
        eq != 0) {
        name = t.substr(0, eq);
        value = t.substr(eq + 1);
        return LineKind::Key;
    }
    return LineKind::Malformed;
}

} // namespace

// ---------------------------------------------------------------------------
// Model building

bool CfgClass::UppercaseNames() {
    return true;
}

bool CfgClass::Load(bool readOnly) {
    ClearSections();
    ClearLines();
    errorLine = 0;
    loadBroken = false;
    std::string data;
    FileReadStatus status = ReadWholeFile(fileName, data);
    if (status == FileReadStatus::OpenFailed) {
        lastError = CfgIoError;
        return false;
    }
    sectionCursor.reset();
    keyCursor.reset();
    int counter = 0;
    bool ok = true;
    int failCode = CfgMalformed;
    // A line ends at a line feed; a carriage return in front of it is
    // dropped. The text after the last line feed is the last line, so a file
    // ending with a line end yields a final empty line.
    std::string::size_type start = 0;
    for (;;) {
        std::string::size_type lf = data.find('\n', start);
        bool last = lf == std::string::npos;
        ++counter;
        if (last && status == FileReadStatus::ReadFailed) {
            ClearSections();
            ClearLines();
            errorLine = counter;
            lastError = CfgIoError;
            loadBroken = true;
            return false;
        }
        std::string line = data.substr(start, last ? std::string::npos : lf - start);
        if (!last && !line.empty() && line.back() == '\r') line.pop_back();
        if (!ParseLine(line, readOnly)) {
            if (lastError != CfgMalformed) {
                failCode = lastError;
                ok = false;
                break;
            }
            ok = false;
            if (errorLine == 0) errorLine = counter;
        }
        if (last) break;
        start = lf + 1;
    }
    if (ok) {
        lastError = CfgOk;
        return true;
    }
    lastError = failCode;
    return false;
}

void CfgClass::ClearSections() {
    sections.clear();
    sectionCursor.reset();
    keyCursor.reset();
}

void CfgClass::ClearLines() {
    lines.clear();
}

bool CfgClass::ParseLine(const std::string& line, bool readOnly) {
    CfgLinePos pos;
    if (!readOnly) pos = lines.insert(lines.end(), line);
    std::string name, value;
    switch (Classify(Trim(line), name, value)) {
    case LineKind::Comment:
        return true;
    case LineKind::Header: {
        name = AnsiUpperCase(Trim(name));
        CfgSectionPos found;
        if (FindSection(name, &found)) {
            sectionCursor = found;
        } else if (!AddSection(name, &pos, false)) {
            ClearSections();
            ClearLines();
            return false;
        }
        keyCursor.reset();
        return true;
    }
    case LineKind::Key: {
        std::string key = AnsiUpperCase(Trim(name));
        value = Trim(value);
        if (!sectionCursor) {
            CfgLinePos none;
            if (!AddSection("", &none, false)) {
                ClearSections();
                ClearLines();
                return false;
            }
            keyCursor.reset();
        }
        if ((*sectionCursor)->second.keys.count(key))
            return true; // a later line of the same key is ignored
        CfgSectionPos section = sectionCursor;
        CfgKeyPos prev = keyCursor;
        if (!AddKey(key, value, &section, &prev, &pos, false)) {
            ClearSections();
            ClearLines();
            return false;
        }
        return true;
    }
    case LineKind::Malformed:
        break;
    }
    lastError = CfgMalformed;
    return false;
}

bool CfgClass::AddSection(const std::string& name, CfgLinePos* header, bool withLine) {
    if (!withLine && !header) {
        lastError = CfgMissingArgument;
        return false;
    }
    std::string n = UppercaseNames() ? AnsiUpperCase(name) : name;
    std::string mapName = AnsiUpperCase(n);
    if (sections.count(mapName)) {
        lastError = CfgExists;
        return false;
    }
    CfgLinePos headerLine;
    if (withLine) {
        // The header goes to the end of the file, but in front of the empty
        // line that a final line end leaves, so the file keeps its line end
        // and gains no blank line.
        CfgLines::iterator at = lines.end();
        if (!lines.empty() && lines.back().empty()) --at;
        headerLine = lines.insert(at, "[" + n + "]");
    } else {
        headerLine = *header;
    }
    CfgSection section;
    section.headerLine = headerLine;
    sectionCursor = sections.emplace(mapName, std::move(section)).first;
    lastError = CfgOk;
    return true;
}

bool CfgClass::AddKey(const std::string& name, const std::string& value, CfgSectionPos* section,
                      CfgKeyPos* prev, CfgLinePos* line, bool withLine) {
    if ((!withLine && !line) || !section || !*section || !prev) {
        lastError = CfgMissingArgument;
        return false;
    }
    CfgSection& sec = (**section)->second;
    std::string n = UppercaseNames() ? AnsiUpperCase(name) : name;
    std::string mapName = AnsiUpperCase(n);
    if (sec.keys.count(mapName)) {
        lastError = CfgExists;
        return false;
    }
    CfgLinePos keyLine;
    if (withLine) {
        CfgLines::iterator at;
        if (sec.lastKey && (*sec.lastKey)->second.line)
            at = std::next(*(*sec.lastKey)->second.line);
        else if (sec.headerLine)
            at = std::next(*sec.headerLine);
        else
            at = lines.begin();
        keyLine = lines.insert(at, n + " = " + value);
    } else {
        keyLine = *line;
    }
    CfgEntry entry;
    entry.value = value;
    entry.line = keyLine;
    entry.prev = *prev;
    CfgKeyMap::iterator it = sec.keys.emplace(mapName, std::move(entry)).first;
    if (*prev) (**prev)->second.next = it;
    sec.lastKey = it;
    keyCursor = it;
    lastError = CfgOk;
    return true;
}

bool CfgClass::FindSection(const std::string& name, CfgSectionPos* out) {
    CfgSectionMap::iterator it = sections.find(AnsiUpperCase(name));
    CfgSectionPos found;
    if (it != sections.end()) found = it;
    if (out) *out = found;
    lastError = CfgOk;
    return found.has_value();
}

bool CfgClass::FindKey(CfgSectionPos* section, const std::string& name, CfgKeyPos* out) {
    if (!section || !*section) {
        lastError = CfgMissingArgument;
        return false;
    }
    CfgKeyMap& keys = (**section)->second.keys;
    CfgKeyMap::iterator it = keys.find(AnsiUpperCase(name));
    CfgKeyPos found;
    if (it != keys.end()) found = it;
    if (out) *out = found;
    lastError = CfgOk;
    return found.has_value();
}
