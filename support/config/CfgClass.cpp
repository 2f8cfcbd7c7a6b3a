/*
 * Keeps a configuration file as two views that must agree. lines holds the file's text line by
 * line, and Flush joins it and writes it atomically. sections holds the parsed sections and keys,
 * whose entries keep positions into lines. Every change passes CanChange, edits both views, then
 * calls Changed, which writes at once unless deferred writing is on. Several calls return true
 * with nothing done (no file, read-only, unchanged), so callers tell these apart through
 * LastError. Overloads without a section use currentSection; those with an index look up the key
 * name by position first.
 */
#include "support/config/CfgClass.h"

#include "support/config/AtomicFile.h"
#include "support/text/StrUtils.h"

namespace {

// Flush joins lines with CRLF and SaveAs ends each line with it, whatever the host platform.
const char* const kLineEnd = "\r\n";

// A null text reads as empty, so a null default gives an empty result.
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
// Files

CfgClass::~CfgClass() {
    // Close flushes, so changes still pending under deferred writing are written when the object
    // is destroyed.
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
    // An unreadable or malformed file still counts as opened, with fileName kept; whether changes
    // are then allowed rests on loadBroken, which CanChange checks. Any other load failure leaves
    // nothing open.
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
    // Read-only opening accepts a malformed file but not an I/O error; on failure the sections
    // Load filled are dropped as well.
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
    // Flush runs before anything is cleared, so the result reports the last pending write;
    // deferredWrite is not reset and carries over to the next Open.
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
    // The open file's own name is refused after AnsiUpperCase on both sides, so "A.CFG" and
    // "a.cfg" count as the same file.
    if (AnsiUpperCase(file) == AnsiUpperCase(fileName)) {
        lastError = CfgSameFile;
        return false;
    }
    // Unlike Flush, the text is rebuilt from sections rather than lines. Each key becomes "key =
    // value", the unnamed section gets no header, and every section ends with a blank line.
    // Anything held only in lines is not written. The open file stays open and unchanged.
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
    // The copy becomes the open file only once written; Open then closes, and so flushes, the
    // current one first.
    if (!SaveAs(file)) return false;
    return Open(file);
}

bool CfgClass::Open(const char* file, bool readOnlyOpen) {
    return readOnlyOpen ? OpenReadOnly(file) : Open(file);
}

bool CfgClass::Update() {
    return FlushNow();
}

// A failed write is the only false result; it leaves modified set, so a later Flush tries again.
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
        // Separator only between lines: lines "a" and "b" give "a\r\nb", with no line end after
        // the last.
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
    // A load marked broken blocks every change, reported as an I/O error.
    if (loadBroken) {
        lastError = CfgIoError;
        return false;
    }
    return true;
}

bool CfgClass::Changed() {
    // modified is set before any write, so a deferred or failed write leaves the change pending
    // for the next Flush.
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
    // Not checked against existing sections: a missing section is accepted here and created by the
    // next write to it.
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
    // A missing section counts as deleted: true, with nothing written.
    if (!FindSection(section, &found)) return true;
    CfgSection& sec = (*found)->second;
    // The key lines and the header line are erased from lines before the section entry goes, since
    // their stored positions point into lines.
    for (auto& k : sec.keys)
        if (k.second.line) lines.erase(*k.second.line);
    if (sec.headerLine) lines.erase(*sec.headerLine);
    // A cursor on the erased section would dangle, so both cursors are cleared.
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
    // A missing section or key counts as deleted: true, with nothing written.
    if (!FindSection(section, &sec) || !FindKey(&sec, key, &found)) return true;
    CfgSection& s = (*sec)->second;
    CfgEntry& e = (*found)->second;
    if (e.line) lines.erase(*e.line);
    // Keys are also chained through prev and next; unlinking keeps lastKey on the final key, which
    // WriteString hands to AddKey as the key to follow.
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
    // An index past the end gives an empty key name, which DeleteKey rejects as a missing
    // argument.
    std::string key = KeyName(index);
    return DeleteKey(currentSection.c_str(), key.c_str());
}

unsigned CfgClass::KeyCount(const char* section) {
    if (!section) {
        lastError = CfgMissingArgument;
        return 0;
    }
    CfgSectionPos found;
    // A missing section gives 0.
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
    // An index walks the keys from their start, so each lookup takes index steps.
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
// ReadString (the typed readers in CfgClassTyped.cpp)

std::string CfgClass::ReadString(const char* section, const char* key, const char* def) {
    // def is the result for a bad argument, no open file, or a missing section or key; a missing
    // key still sets CfgOk.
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

// ---------------------------------------------------------------------------
// WriteString (the typed writers in CfgClassTyped.cpp)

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
        // AddSection leaves the new section in sectionCursor, which is taken as its position.
        sec = sectionCursor;
    }
    CfgKeyPos found;
    if (FindKey(&sec, key, &found)) {
        CfgEntry& e = (*found)->second;
        e.value = value;
        e.raw = false;
        // Only the value part of the existing line is rewritten. "Port=1" written with "2" becomes
        // "Port = 2": the key keeps its spelling but not its spacing.
        if (e.line) {
            std::string t = Trim(**e.line);
            std::string k = Trim(t.substr(0, t.find('=')));
            **e.line = k + " = " + value;
        }
    } else {
        // A new key goes after the section's last key.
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

// ---------------------------------------------------------------------------
// Deferred writes and results

void CfgClass::SetDeferredWrite(bool on) {
    lastError = CfgOk;
    // Turning deferral off writes anything pending; turning it on writes nothing.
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
