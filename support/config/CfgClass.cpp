#include "support/config/CfgClass.h"

#include "support/config/AtomicFile.h"
#include "support/text/Convert.h"
#include "support/text/DateTime.h"
#include "support/text/StrUtils.h"

namespace {

const char* const kLineEnd = "\r\n";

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

const char* Str(const char* s) {
    return s ? s : "";
}

bool HasLineBreak(const char* s) {
    for (; *s; ++s)
        if (*s == '\r' || *s == '\n') return true;
    return false;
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

// ---------------------------------------------------------------------------
// Files

CfgClass::~CfgClass() {
    Close();
}

bool CfgClass::Open(const char* file) {
    if (!file || !*file) {
        lastError = CfgMissingArgument;
        return false;
    }
    std::string name = file; // file may point into this object's own strings
    Close();
    fileName = name;
    bool ok = Load(false);
    if (ok || lastError == CfgIoError || lastError == CfgMalformed) {
        readOnly = false;
        modified = false;
        return true;
    }
    fileName.clear();
    return false;
}

bool CfgClass::Open(const std::string& file) {
    return Open(file.c_str());
}

bool CfgClass::OpenReadOnly(const char* file) {
    if (!file || !*file) {
        lastError = CfgMissingArgument;
        return false;
    }
    std::string name = file;
    Close();
    fileName = name;
    bool ok = Load(true);
    if (ok || lastError == CfgMalformed) {
        readOnly = true;
        modified = false;
        return true;
    }
    ClearSections();
    fileName.clear();
    return false;
}

bool CfgClass::OpenReadOnly(const std::string& file) {
    return OpenReadOnly(file.c_str());
}

bool CfgClass::Close() {
    bool result = Flush();
    ClearSections();
    ClearLines();
    fileName.clear();
    currentSection.clear();
    readOnly = false;
    modified = false;
    errorLine = 0;
    loadBroken = false;
    return result;
}

bool CfgClass::SaveAs(const char* file) {
    if (!file || !*file) {
        lastError = CfgMissingArgument;
        return false;
    }
    if (AnsiUpperCase(file) == AnsiUpperCase(fileName)) {
        lastError = CfgSameFile;
        return false;
    }
    std::string text;
    for (const auto& s : sections) {
        if (!s.first.empty()) text += "[" + s.first + "]" + kLineEnd;
        for (const auto& k : s.second.keys)
            text += k.first + " = " + k.second.value + kLineEnd;
        text += kLineEnd;
    }
    if (!WriteFileAtomic(file, text)) {
        lastError = CfgIoError;
        return false;
    }
    lastError = CfgOk;
    return true;
}

bool CfgClass::SaveAs(const std::string& file) {
    return SaveAs(file.c_str());
}

std::string CfgClass::FileName() {
    lastError = CfgOk;
    return fileName;
}

bool CfgClass::SaveAsAndOpen(const char* file) {
    if (!SaveAs(file)) return false;
    return Open(file);
}

bool CfgClass::Open(const char* file, bool readOnlyOpen) {
    return readOnlyOpen ? OpenReadOnly(file) : Open(file);
}

bool CfgClass::Update() {
    return FlushNow();
}

bool CfgClass::Flush() {
    if (fileName.empty()) {
        lastError = CfgNotOpen;
        return true;
    }
    if (readOnly) {
        lastError = CfgReadOnly;
        return true;
    }
    if (!modified) {
        lastError = CfgOk;
        return true;
    }
    if (!WriteFileAtomic(fileName, JoinedLines())) {
        lastError = CfgIoError;
        return false;
    }
    modified = false;
    lastError = CfgOk;
    return true;
}

std::string CfgClass::JoinedLines() const {
    std::string text;
    for (CfgLines::const_iterator it = lines.begin(); it != lines.end(); ++it) {
        if (it != lines.begin()) text += kLineEnd;
        text += *it;
    }
    return text;
}

bool CfgClass::CanChange() {
    if (fileName.empty()) {
        lastError = CfgNotOpen;
        return false;
    }
    if (readOnly) {
        lastError = CfgReadOnly;
        return false;
    }
    if (loadBroken) {
        lastError = CfgIoError;
        return false;
    }
    return true;
}

bool CfgClass::Changed() {
    modified = true;
    if (deferredWrite) {
        lastError = CfgOk;
        return true;
    }
    return Flush();
}

// ---------------------------------------------------------------------------
// Sections and keys

void CfgClass::SelectSection(const char* name) {
    if (fileName.empty()) {
        lastError = CfgNotOpen;
        return;
    }
    if (!name) {
        lastError = CfgMissingArgument;
        return;
    }
    currentSection = name;
    lastError = CfgOk;
}

void CfgClass::SelectSection(const std::string& name) {
    SelectSection(name.c_str());
}

std::string CfgClass::CurrentSection() {
    lastError = CfgOk;
    return currentSection;
}

bool CfgClass::SectionExists(const char* section) {
    if (!section) {
        lastError = CfgMissingArgument;
        return false;
    }
    if (fileName.empty()) {
        lastError = CfgNotOpen;
        return false;
    }
    return FindSection(section, nullptr);
}

bool CfgClass::SectionExists(const std::string& section) {
    return SectionExists(section.c_str());
}

bool CfgClass::SectionExists() {
    return SectionExists(currentSection.c_str());
}

bool CfgClass::DeleteSection(const char* section) {
    if (!section) {
        lastError = CfgMissingArgument;
        return false;
    }
    if (!CanChange()) return false;
    CfgSectionPos found;
    if (!FindSection(section, &found)) return true;
    CfgSection& sec = (*found)->second;
    for (auto& k : sec.keys)
        if (k.second.line) lines.erase(*k.second.line);
    if (sec.headerLine) lines.erase(*sec.headerLine);
    if (sectionCursor == found) {
        sectionCursor.reset();
        keyCursor.reset();
    }
    sections.erase(*found);
    return Changed();
}

bool CfgClass::DeleteSection(const std::string& section) {
    return DeleteSection(section.c_str());
}

bool CfgClass::DeleteSection() {
    return DeleteSection(currentSection.c_str());
}

unsigned CfgClass::SectionCount() {
    lastError = CfgOk;
    return static_cast<unsigned>(sections.size());
}

std::string CfgClass::SectionName(unsigned index) {
    lastError = CfgOk;
    if (index >= sections.size()) return std::string();
    return std::next(sections.begin(), index)->first;
}

bool CfgClass::KeyExists(const char* section, const char* key) {
    if (!section || !key || !*key) {
        lastError = CfgMissingArgument;
        return false;
    }
    if (fileName.empty()) {
        lastError = CfgNotOpen;
        return false;
    }
    CfgSectionPos found;
    if (!FindSection(section, &found)) return false;
    return FindKey(&found, key, nullptr);
}

bool CfgClass::KeyExists(const std::string& section, const std::string& key) {
    return KeyExists(section.c_str(), key.c_str());
}

bool CfgClass::KeyExists(const char* key) {
    return KeyExists(currentSection.c_str(), key);
}

bool CfgClass::KeyExists(const std::string& key) {
    return KeyExists(currentSection.c_str(), key.c_str());
}

bool CfgClass::DeleteKey(const char* section, const char* key) {
    if (!section || !key || !*key) {
        lastError = CfgMissingArgument;
        return false;
    }
    if (!CanChange()) return false;
    CfgSectionPos sec;
    CfgKeyPos found;
    if (!FindSection(section, &sec) || !FindKey(&sec, key, &found)) return true;
    CfgSection& s = (*sec)->second;
    CfgEntry& e = (*found)->second;
    if (e.line) lines.erase(*e.line);
    if (s.lastKey == found) s.lastKey = e.prev;
    if (e.prev) (*e.prev)->second.next = e.next;
    if (e.next) (*e.next)->second.prev = e.prev;
    if (keyCursor == found) keyCursor.reset();
    s.keys.erase(*found);
    return Changed();
}

bool CfgClass::DeleteKey(const std::string& section, const std::string& key) {
    return DeleteKey(section.c_str(), key.c_str());
}

bool CfgClass::DeleteKey(const char* key) {
    return DeleteKey(currentSection.c_str(), key);
}

bool CfgClass::DeleteKey(const std::string& key) {
    return DeleteKey(currentSection.c_str(), key.c_str());
}

bool CfgClass::DeleteKey(unsigned index) {
    std::string key = KeyName(index);
    return DeleteKey(currentSection.c_str(), key.c_str());
}

unsigned CfgClass::KeyCount(const char* section) {
    if (!section) {
        lastError = CfgMissingArgument;
        return 0;
    }
    CfgSectionPos found;
    if (!FindSection(section, &found)) return 0;
    return static_cast<unsigned>((*found)->second.keys.size());
}

unsigned CfgClass::KeyCount(const std::string& section) {
    return KeyCount(section.c_str());
}

unsigned CfgClass::KeyCount() {
    return KeyCount(currentSection.c_str());
}

std::string CfgClass::KeyName(const char* section, unsigned index) {
    if (!section) {
        lastError = CfgMissingArgument;
        return std::string();
    }
    CfgSectionPos found;
    if (!FindSection(section, &found) || index >= (*found)->second.keys.size())
        return std::string();
    return std::next((*found)->second.keys.begin(), index)->first;
}

std::string CfgClass::KeyName(const std::string& section, unsigned index) {
    return KeyName(section.c_str(), index);
}

std::string CfgClass::KeyName(unsigned index) {
    return KeyName(currentSection.c_str(), index);
}

// ---------------------------------------------------------------------------
// ReadString and the typed readers built on it

std::string CfgClass::ReadString(const char* section, const char* key, const char* def) {
    std::string result = Str(def);
    if (!section || !key || !*key) {
        lastError = CfgMissingArgument;
        return result;
    }
    if (fileName.empty()) {
        lastError = CfgNotOpen;
        return result;
    }
    CfgSectionPos sec;
    CfgKeyPos found;
    if (FindSection(section, &sec) && FindKey(&sec, key, &found)) result = (*found)->second.value;
    lastError = CfgOk;
    return result;
}

std::string CfgClass::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) {
    return ReadString(section.c_str(), key.c_str(), def.c_str());
}

std::string CfgClass::ReadString(const char* key, const char* def) {
    return ReadString(currentSection.c_str(), key, def);
}

std::string CfgClass::ReadString(const std::string& key, const std::string& def) {
    return ReadString(currentSection.c_str(), key.c_str(), def.c_str());
}

std::string CfgClass::ReadString(const char* section, unsigned index, const char* def) {
    std::string key = KeyName(section, index);
    return ReadString(section, key.c_str(), def);
}

std::string CfgClass::ReadString(const std::string& section, unsigned index,
                                 const std::string& def) {
    return ReadString(section.c_str(), index, def.c_str());
}

std::string CfgClass::ReadString(unsigned index, const char* def) {
    return ReadString(currentSection.c_str(), index, def);
}

std::string CfgClass::ReadString(unsigned index, const std::string& def) {
    return ReadString(currentSection.c_str(), index, def.c_str());
}

int CfgClass::ReadInteger(const char* section, const char* key, int def) {
    return StrToInt(ReadString(section, key, ""), def);
}

int CfgClass::ReadInteger(const std::string& section, const std::string& key, int def) {
    return ReadInteger(section.c_str(), key.c_str(), def);
}

int CfgClass::ReadInteger(const char* key, int def) {
    return ReadInteger(currentSection.c_str(), key, def);
}

int CfgClass::ReadInteger(const std::string& key, int def) {
    return ReadInteger(currentSection.c_str(), key.c_str(), def);
}

int CfgClass::ReadInteger(const char* section, unsigned index, int def) {
    std::string key = KeyName(section, index);
    return ReadInteger(section, key.c_str(), def);
}

int CfgClass::ReadInteger(const std::string& section, unsigned index, int def) {
    return ReadInteger(section.c_str(), index, def);
}

int CfgClass::ReadInteger(unsigned index, int def) {
    return ReadInteger(currentSection.c_str(), index, def);
}

bool CfgClass::ReadBool(const char* section, const char* key, bool def) {
    return StrToInt(ReadString(section, key, ""), def ? 1 : 0) != 0;
}

bool CfgClass::ReadBool(const std::string& section, const std::string& key, bool def) {
    return ReadBool(section.c_str(), key.c_str(), def);
}

bool CfgClass::ReadBool(const char* key, bool def) {
    return ReadBool(currentSection.c_str(), key, def);
}

bool CfgClass::ReadBool(const std::string& key, bool def) {
    return ReadBool(currentSection.c_str(), key.c_str(), def);
}

bool CfgClass::ReadBool(const char* section, unsigned index, bool def) {
    std::string key = KeyName(section, index);
    return ReadBool(section, key.c_str(), def);
}

bool CfgClass::ReadBool(const std::string& section, unsigned index, bool def) {
    return ReadBool(section.c_str(), index, def);
}

bool CfgClass::ReadBool(unsigned index, bool def) {
    return ReadBool(currentSection.c_str(), index, def);
}

int CfgClass::ReadDateTime(const char* section, const char* key, const char* pattern, int def) {
    return StrToDateTime(ReadString(section, key, "").c_str(), Str(pattern), def);
}

int CfgClass::ReadDateTime(const std::string& section, const std::string& key,
                           const std::string& pattern, int def) {
    return ReadDateTime(section.c_str(), key.c_str(), pattern.c_str(), def);
}

int CfgClass::ReadDateTime(const char* key, const char* pattern, int def) {
    return ReadDateTime(currentSection.c_str(), key, pattern, def);
}

int CfgClass::ReadDateTime(const std::string& key, const std::string& pattern, int def) {
    return ReadDateTime(currentSection.c_str(), key.c_str(), pattern.c_str(), def);
}

int CfgClass::ReadDateTime(const char* section, unsigned index, const char* pattern, int def) {
    std::string key = KeyName(section, index);
    return ReadDateTime(section, key.c_str(), pattern, def);
}

int CfgClass::ReadDateTime(const std::string& section, unsigned index, const std::string& pattern,
                           int def) {
    return ReadDateTime(section.c_str(), index, pattern.c_str(), def);
}

int CfgClass::ReadDateTime(unsigned index, const char* pattern, int def) {
    return ReadDateTime(currentSection.c_str(), index, pattern, def);
}

int CfgClass::ReadDateTime(unsigned index, const std::string& pattern, int def) {
    return ReadDateTime(currentSection.c_str(), index, pattern.c_str(), def);
}

double CfgClass::ReadFloat(const char* section, const char* key, double def) {
    return StrToFloat(ReadString(section, key, ""), def);
}

double CfgClass::ReadFloat(const std::string& section, const std::string& key, double def) {
    return ReadFloat(section.c_str(), key.c_str(), def);
}

double CfgClass::ReadFloat(const char* key, double def) {
    return ReadFloat(currentSection.c_str(), key, def);
}

double CfgClass::ReadFloat(const std::string& key, double def) {
    return ReadFloat(currentSection.c_str(), key.c_str(), def);
}

double CfgClass::ReadFloat(const char* section, unsigned index, double def) {
    std::string key = KeyName(section, index);
    return ReadFloat(section, key.c_str(), def);
}

double CfgClass::ReadFloat(const std::string& section, unsigned index, double def) {
    return ReadFloat(section.c_str(), index, def);
}

double CfgClass::ReadFloat(unsigned index, double def) {
    return ReadFloat(currentSection.c_str(), index, def);
}

// ---------------------------------------------------------------------------
// WriteString and the typed writers built on it

bool CfgClass::WriteString(const char* section, const char* key, const char* value) {
    if (!section || !key || !value || !*key) {
        lastError = CfgMissingArgument;
        return false;
    }
    // A line break would split the line and could forge other sections and
    // keys on the next load: such a text cannot be stored in this format.
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) {
        lastError = CfgMissingArgument;
        return false;
    }
    if (!CanChange()) return false;
    CfgSectionPos sec;
    if (!FindSection(section, &sec)) {
        // The unnamed section has no header: its keys go to the start of the
        // file, where the next load finds them again.
        CfgLinePos none;
        bool unnamed = AnsiUpperCase(section).empty();
        if (!AddSection(section, &none, !unnamed)) return false;
        sec = sectionCursor;
    }
    CfgKeyPos found;
    if (FindKey(&sec, key, &found)) {
        CfgEntry& e = (*found)->second;
        e.value = value;
        e.raw = false;
        if (e.line) {
            std::string t = Trim(**e.line);
            std::string k = Trim(t.substr(0, t.find('=')));
            **e.line = k + " = " + value;
        }
    } else {
        CfgKeyPos prev = (*sec)->second.lastKey;
        if (!AddKey(key, value, &sec, &prev, nullptr, true)) return false;
    }
    return Changed();
}

bool CfgClass::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
    return WriteString(section.c_str(), key.c_str(), value.c_str());
}

bool CfgClass::WriteString(const char* key, const char* value) {
    return WriteString(currentSection.c_str(), key, value);
}

bool CfgClass::WriteString(const std::string& key, const std::string& value) {
    return WriteString(currentSection.c_str(), key.c_str(), value.c_str());
}

bool CfgClass::WriteString(const char* section, unsigned index, const char* value) {
    std::string key = KeyName(section, index);
    return WriteString(section, key.c_str(), value);
}

bool CfgClass::WriteString(const std::string& section, unsigned index, const std::string& value) {
    return WriteString(section.c_str(), index, value.c_str());
}

bool CfgClass::WriteString(unsigned index, const char* value) {
    return WriteString(currentSection.c_str(), index, value);
}

bool CfgClass::WriteString(unsigned index, const std::string& value) {
    return WriteString(currentSection.c_str(), index, value.c_str());
}

bool CfgClass::WriteInteger(const char* section, const char* key, int value) {
    return WriteString(section, key, IntToStr(value, 0, '0').c_str());
}

bool CfgClass::WriteInteger(const std::string& section, const std::string& key, int value) {
    return WriteInteger(section.c_str(), key.c_str(), value);
}

bool CfgClass::WriteInteger(const char* key, int value) {
    return WriteInteger(currentSection.c_str(), key, value);
}

bool CfgClass::WriteInteger(const std::string& key, int value) {
    return WriteInteger(currentSection.c_str(), key.c_str(), value);
}

bool CfgClass::WriteInteger(const char* section, unsigned index, int value) {
    std::string key = KeyName(section, index);
    return WriteInteger(section, key.c_str(), value);
}

bool CfgClass::WriteInteger(const std::string& section, unsigned index, int value) {
    return WriteInteger(section.c_str(), index, value);
}

bool CfgClass::WriteInteger(unsigned index, int value) {
    return WriteInteger(currentSection.c_str(), index, value);
}

bool CfgClass::WriteUnsigned(const char* section, const char* key, unsigned value) {
    return WriteString(section, key, UIntToStr(value, 0, '0').c_str());
}

bool CfgClass::WriteUnsigned(const std::string& section, const std::string& key, unsigned value) {
    return WriteUnsigned(section.c_str(), key.c_str(), value);
}

bool CfgClass::WriteUnsigned(const char* key, unsigned value) {
    return WriteUnsigned(currentSection.c_str(), key, value);
}

bool CfgClass::WriteUnsigned(const std::string& key, unsigned value) {
    return WriteUnsigned(currentSection.c_str(), key.c_str(), value);
}

bool CfgClass::WriteUnsigned(const char* section, unsigned index, unsigned value) {
    std::string key = KeyName(section, index);
    return WriteUnsigned(section, key.c_str(), value);
}

bool CfgClass::WriteUnsigned(const std::string& section, unsigned index, unsigned value) {
    return WriteUnsigned(section.c_str(), index, value);
}

bool CfgClass::WriteUnsigned(unsigned index, unsigned value) {
    return WriteUnsigned(currentSection.c_str(), index, value);
}

bool CfgClass::WriteBool(const char* section, const char* key, bool value) {
    return WriteString(section, key, value ? "1" : "0");
}

bool CfgClass::WriteBool(const std::string& section, const std::string& key, bool value) {
    return WriteBool(section.c_str(), key.c_str(), value);
}

bool CfgClass::WriteBool(const char* key, bool value) {
    return WriteBool(currentSection.c_str(), key, value);
}

bool CfgClass::WriteBool(const std::string& key, bool value) {
    return WriteBool(currentSection.c_str(), key.c_str(), value);
}

bool CfgClass::WriteBool(const char* section, unsigned index, bool value) {
    std::string key = KeyName(section, index);
    return WriteBool(section, key.c_str(), value);
}

bool CfgClass::WriteBool(const std::string& section, unsigned index, bool value) {
    return WriteBool(section.c_str(), index, value);
}

bool CfgClass::WriteBool(unsigned index, bool value) {
    return WriteBool(currentSection.c_str(), index, value);
}

bool CfgClass::WriteDateTime(const char* section, const char* key, const char* pattern,
                             int timestamp) {
    return WriteString(section, key, FormatDateTime(Str(pattern), timestamp).c_str());
}

bool CfgClass::WriteDateTime(const std::string& section, const std::string& key,
                             const std::string& pattern, int timestamp) {
    return WriteDateTime(section.c_str(), key.c_str(), pattern.c_str(), timestamp);
}

bool CfgClass::WriteDateTime(const char* key, const char* pattern, int timestamp) {
    return WriteDateTime(currentSection.c_str(), key, pattern, timestamp);
}

bool CfgClass::WriteDateTime(const std::string& key, const std::string& pattern, int timestamp) {
    return WriteDateTime(currentSection.c_str(), key.c_str(), pattern.c_str(), timestamp);
}

bool CfgClass::WriteDateTime(const char* section, unsigned index, const char* pattern,
                             int timestamp) {
    std::string key = KeyName(section, index);
    return WriteDateTime(section, key.c_str(), pattern, timestamp);
}

bool CfgClass::WriteDateTime(const std::string& section, unsigned index, const std::string& pattern,
                             int timestamp) {
    return WriteDateTime(section.c_str(), index, pattern.c_str(), timestamp);
}

bool CfgClass::WriteDateTime(unsigned index, const char* pattern, int timestamp) {
    return WriteDateTime(currentSection.c_str(), index, pattern, timestamp);
}

bool CfgClass::WriteDateTime(unsigned index, const std::string& pattern, int timestamp) {
    return WriteDateTime(currentSection.c_str(), index, pattern.c_str(), timestamp);
}

bool CfgClass::WriteFloat(const char* section, const char* key, double value, int width,
                          int precision) {
    return WriteString(section, key, FloatToStr(value, width, precision, ' ').c_str());
}

bool CfgClass::WriteFloat(const std::string& section, const std::string& key, double value,
                          int width, int precision) {
    return WriteFloat(section.c_str(), key.c_str(), value, width, precision);
}

bool CfgClass::WriteFloat(const char* key, double value, int width, int precision) {
    return WriteFloat(currentSection.c_str(), key, value, width, precision);
}

bool CfgClass::WriteFloat(const std::string& key, double value, int width, int precision) {
    return WriteFloat(currentSection.c_str(), key.c_str(), value, width, precision);
}

bool CfgClass::WriteFloat(const char* section, unsigned index, double value, int width,
                          int precision) {
    std::string key = KeyName(section, index);
    return WriteFloat(section, key.c_str(), value, width, precision);
}

bool CfgClass::WriteFloat(const std::string& section, unsigned index, double value, int width,
                          int precision) {
    return WriteFloat(section.c_str(), index, value, width, precision);
}

bool CfgClass::WriteFloat(unsigned index, double value, int, int) {
    return WriteFloat(currentSection.c_str(), index, value, 0, 3);
}

// ---------------------------------------------------------------------------
// Deferred writes and results

void CfgClass::SetDeferredWrite(bool on) {
    lastError = CfgOk;
    if (on == deferredWrite) return;
    deferredWrite = on;
    if (!on) FlushNow();
}

bool CfgClass::FlushNow() {
    return Flush();
}

bool CfgClass::HasError() {
    return lastError != CfgOk;
}

int CfgClass::LastError() {
    return lastError;
}

int CfgClass::ErrorLine() {
    return errorLine;
}
