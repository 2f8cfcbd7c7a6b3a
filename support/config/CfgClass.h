// CfgClass: a sectioned 8-bit text configuration file with typed accessors.
//
// The file is read into memory; queries go by section and key (or by index in
// upper-case name order), changes are applied in memory and written back so
// that every line not changed keeps its exact text and place: comments, blank
// lines, malformed lines and ignored duplicates included. A file keeps or lacks
// its final line end. Writes replace the file in one step, so a failure or a
// power cut never leaves it truncated.
//
// File syntax, line by line after trimming blanks:
//   empty, or starting with ';', '#' or '\''   comment or blank line
//   [name]                                     section header ("[ ]": unnamed)
//   name = value                               key line (no '[' or ']' in it)
//   anything else                              malformed, kept but ignored
// Names are case-insensitive and handed back upper-cased; values keep case.
//
// Every operation reports through its result and through LastError():
//   0 success (also a lookup that found nothing)   4 SaveAs onto the open file
//   1 missing argument                             5 no file open
//   2 opening, reading or writing failed           6 the file is open read-only
//   3 the section or key exists already            7 a line is malformed
// All operations are virtual, in a fixed order that derived classes rely on.
//
// Sources: CfgClassParse.cpp the parser and line model, CfgClass.cpp files,
// sections, keys and the text accessors, CfgClassTyped.cpp the typed ones.
#pragma once

#include <list>
#include <map>
#include <optional>
#include <string>

struct CfgEntry;
struct CfgSection;

using CfgLines = std::list<std::string>;
using CfgKeyMap = std::map<std::string, CfgEntry>;
using CfgSectionMap = std::map<std::string, CfgSection>;

// Positions in the model; an empty optional is "none". List and map positions
// stay valid while other elements are inserted and removed.
using CfgLinePos = std::optional<CfgLines::iterator>;
using CfgKeyPos = std::optional<CfgKeyMap::iterator>;
using CfgSectionPos = std::optional<CfgSectionMap::iterator>;

struct CfgEntry {
    std::string value;
    CfgLinePos line;  // the key's line; none in a read-only object
    CfgKeyPos prev;   // key line before this one in file order, same section
    CfgKeyPos next;   // key line after it
    bool raw = false; // loaded from a value without text form; kept as stored
};

struct CfgSection {
    CfgKeyMap keys;
    CfgLinePos headerLine; // none for the unnamed section and when read-only
    CfgKeyPos lastKey;     // the key whose line is the section's last key line
};

enum CfgResult {
    CfgOk = 0,
    CfgMissingArgument = 1,
    CfgIoError = 2,
    CfgExists = 3,
    CfgSameFile = 4,
    CfgNotOpen = 5,
    CfgReadOnly = 6,
    CfgMalformed = 7,
};

class CfgClass {
public:
    CfgClass() = default;
    CfgClass(const CfgClass&) = delete;
    CfgClass& operator=(const CfgClass&) = delete;

    // true: names the object writes into new lines are upper-cased.
    virtual bool UppercaseNames();
    virtual bool Load(bool readOnly);
    virtual bool Flush();
    virtual void ClearSections();
    virtual void ClearLines();
    virtual bool ParseLine(const std::string& line, bool readOnly);
    virtual bool AddSection(const std::string& name, CfgLinePos* header, bool withLine);
    virtual bool AddKey(const std::string& name, const std::string& value, CfgSectionPos* section,
                        CfgKeyPos* prev, CfgLinePos* line, bool withLine);
    virtual bool FindSection(const std::string& name, CfgSectionPos* out);
    virtual bool FindKey(CfgSectionPos* section, const std::string& name, CfgKeyPos* out);

    virtual ~CfgClass();

    // Read-write open. A missing file gives true with code 2 (the first change
    // creates it), malformed lines true with code 7.
    virtual bool Open(const char* file);
    virtual bool Open(const std::string& file);
    virtual bool OpenReadOnly(const char* file);
    virtual bool OpenReadOnly(const std::string& file);
    // Writes pending changes and empties the object.
    virtual bool Close();
    // Writes a normalised copy (sorted, upper-case names, no comments).
    virtual bool SaveAs(const char* file);
    virtual bool SaveAs(const std::string& file);
    virtual std::string FileName();
    virtual bool SaveAsAndOpen(const char* file);
    virtual bool Open(const char* file, bool readOnly);
    virtual bool Update();

    virtual void SelectSection(const char* name);
    virtual void SelectSection(const std::string& name);
    virtual std::string CurrentSection();
    virtual bool SectionExists(const char* section);
    virtual bool SectionExists(const std::string& section);
    virtual bool SectionExists();
    virtual bool DeleteSection(const char* section);
    virtual bool DeleteSection(const std::string& section);
    virtual bool DeleteSection();
    virtual unsigned SectionCount();
    virtual std::string SectionName(unsigned index);
    virtual bool KeyExists(const char* section, const char* key);
    virtual bool KeyExists(const std::string& section, const std::string& key);
    virtual bool KeyExists(const char* key);
    virtual bool KeyExists(const std::string& key);
    virtual bool DeleteKey(const char* section, const char* key);
    virtual bool DeleteKey(const std::string& section, const std::string& key);
    virtual bool DeleteKey(const char* key);
    virtual bool DeleteKey(const std::string& key);
    virtual bool DeleteKey(unsigned index);
    virtual unsigned KeyCount(const char* section);
    virtual unsigned KeyCount(const std::string& section);
    virtual unsigned KeyCount();
    virtual std::string KeyName(const char* section, unsigned index);
    virtual std::string KeyName(const std::string& section, unsigned index);
    virtual std::string KeyName(unsigned index);

    // Accessor families. Each has a principal member (section, key, ...);
    // the others fill in the current section or the key at an index of the
    // upper-case name order.
    virtual std::string ReadString(const char* section, const char* key, const char* def);
    virtual std::string ReadString(const std::string& section, const std::string& key,
                                   const std::string& def);
    virtual std::string ReadString(const char* key, const char* def);
    virtual std::string ReadString(const std::string& key, const std::string& def);
    virtual std::string ReadString(const char* section, unsigned index, const char* def);
    virtual std::string ReadString(const std::string& section, unsigned index,
                                   const std::string& def);
    virtual std::string ReadString(unsigned index, const char* def);
    virtual std::string ReadString(unsigned index, const std::string& def);

    virtual int ReadInteger(const char* section, const char* key, int def);
    virtual int ReadInteger(const std::string& section, const std::string& key, int def);
    virtual int ReadInteger(const char* key, int def);
    virtual int ReadInteger(const std::string& key, int def);
    virtual int ReadInteger(const char* section, unsigned index, int def);
    virtual int ReadInteger(const std::string& section, unsigned index, int def);
    virtual int ReadInteger(unsigned index, int def);

    virtual bool ReadBool(const char* section, const char* key, bool def);
    virtual bool ReadBool(const std::string& section, const std::string& key, bool def);
    virtual bool ReadBool(const char* key, bool def);
    virtual bool ReadBool(const std::string& key, bool def);
    virtual bool ReadBool(const char* section, unsigned index, bool def);
    virtual bool ReadBool(const std::string& section, unsigned index, bool def);
    virtual bool ReadBool(unsigned index, bool def);

    virtual int ReadDateTime(const char* section, const char* key, const char* pattern, int def);
    virtual int ReadDateTime(const std::string& section, const std::string& key,
                             const std::string& pattern, int def);
    virtual int ReadDateTime(const char* key, const char* pattern, int def);
    virtual int ReadDateTime(const std::string& key, const std::string& pattern, int def);
    virtual int ReadDateTime(const char* section, unsigned index, const char* pattern, int def);
    virtual int ReadDateTime(const std::string& section, unsigned index, const std::string& pattern,
                             int def);
    virtual int ReadDateTime(unsigned index, const char* pattern, int def);
    virtual int ReadDateTime(unsigned index, const std::string& pattern, int def);

    virtual double ReadFloat(const char* section, const char* key, double def);
    virtual double ReadFloat(const std::string& section, const std::string& key, double def);
    virtual double ReadFloat(const char* key, double def);
    virtual double ReadFloat(const std::string& key, double def);
    virtual double ReadFloat(const char* section, unsigned index, double def);
    virtual double ReadFloat(const std::string& section, unsigned index, double def);
    virtual double ReadFloat(unsigned index, double def);

    virtual bool WriteString(const char* section, const char* key, const char* value);
    virtual bool WriteString(const std::string& section, const std::string& key,
                             const std::string& value);
    virtual bool WriteString(const char* key, const char* value);
    virtual bool WriteString(const std::string& key, const std::string& value);
    virtual bool WriteString(const char* section, unsigned index, const char* value);
    virtual bool WriteString(const std::string& section, unsigned index, const std::string& value);
    virtual bool WriteString(unsigned index, const char* value);
    virtual bool WriteString(unsigned index, const std::string& value);

    virtual bool WriteInteger(const char* section, const char* key, int value);
    virtual bool WriteInteger(const std::string& section, const std::string& key, int value);
    virtual bool WriteInteger(const char* key, int value);
    virtual bool WriteInteger(const std::string& key, int value);
    virtual bool WriteInteger(const char* section, unsigned index, int value);
    virtual bool WriteInteger(const std::string& section, unsigned index, int value);
    virtual bool WriteInteger(unsigned index, int value);

    virtual bool WriteUnsigned(const char* section, const char* key, unsigned value);
    virtual bool WriteUnsigned(const std::string& section, const std::string& key, unsigned value);
    virtual bool WriteUnsigned(const char* key, unsigned value);
    virtual bool WriteUnsigned(const std::string& key, unsigned value);
    virtual bool WriteUnsigned(const char* section, unsigned index, unsigned value);
    virtual bool WriteUnsigned(const std::string& section, unsigned index, unsigned value);
    virtual bool WriteUnsigned(unsigned index, unsigned value);

    virtual bool WriteBool(const char* section, const char* key, bool value);
    virtual bool WriteBool(const std::string& section, const std::string& key, bool value);
    virtual bool WriteBool(const char* key, bool value);
    virtual bool WriteBool(const std::string& key, bool value);
    virtual bool WriteBool(const char* section, unsigned index, bool value);
    virtual bool WriteBool(const std::string& section, unsigned index, bool value);
    virtual bool WriteBool(unsigned index, bool value);

    virtual bool WriteDateTime(const char* section, const char* key, const char* pattern,
                               int timestamp);
    virtual bool WriteDateTime(const std::string& section, const std::string& key,
                               const std::string& pattern, int timestamp);
    virtual bool WriteDateTime(const char* key, const char* pattern, int timestamp);
    virtual bool WriteDateTime(const std::string& key, const std::string& pattern, int timestamp);
    virtual bool WriteDateTime(const char* section, unsigned index, const char* pattern,
                               int timestamp);
    virtual bool WriteDateTime(const std::string& section, unsigned index,
                               const std::string& pattern, int timestamp);
    virtual bool WriteDateTime(unsigned index, const char* pattern, int timestamp);
    virtual bool WriteDateTime(unsigned index, const std::string& pattern, int timestamp);

    virtual bool WriteFloat(const char* section, const char* key, double value, int width,
                            int precision);
    virtual bool WriteFloat(const std::string& section, const std::string& key, double value,
                            int width, int precision);
    virtual bool WriteFloat(const char* key, double value, int width, int precision);
    virtual bool WriteFloat(const std::string& key, double value, int width, int precision);
    virtual bool WriteFloat(const char* section, unsigned index, double value, int width,
                            int precision);
    virtual bool WriteFloat(const std::string& section, unsigned index, double value, int width,
                            int precision);
    // Always writes with width 0 and precision 3, whatever it is given.
    virtual bool WriteFloat(unsigned index, double value, int width, int precision);

    // While set, changes stay in memory until SetDeferredWrite(false),
    // Update(), FlushNow(), Close() or destruction.
    virtual void SetDeferredWrite(bool on);
    virtual bool FlushNow();
    virtual bool HasError();
    virtual int LastError();
    // Line number (from 1) of the first line that failed in the last load.
    virtual int ErrorLine();

protected:
    // The file's text: the lines joined by CR LF, no line end after the last.
    std::string JoinedLines() const;
    // Common guards of the changing operations; false with the code set.
    bool CanChange();
    // Changes are written at once unless deferred.
    bool Changed();

    CfgLines lines;
    CfgSectionMap sections;
    std::string fileName;
    bool readOnly = false;
    bool modified = false;
    CfgSectionPos sectionCursor;
    CfgKeyPos keyCursor;
    std::string currentSection;
    int lastError = 0;
    int errorLine = 0;
    bool deferredWrite = false;
    // The last load of the open file broke off with a read error: its model
    // is incomplete, so writing it back would destroy the file. Changes are
    // refused (code 2) until the file is opened again.
    bool loadBroken = false;
};
