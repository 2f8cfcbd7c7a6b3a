// CfgClass, the typed accessors: integers, unsigned numbers, booleans,
// dates and reals read and written as text through ReadString and
// WriteString, each by section and key, by key in the current section and by
// index.
#include "support/config/CfgClass.h"

#include "support/text/Convert.h"
#include "support/text/DateTime.h"

namespace {

// Turns a null pattern into an empty string, so StrToDateTime and FormatDateTime always receive a
// C string. The section and key pointers are passed on as they come and are not mapped this way.
const char* Str(const char* s) {
    return s ? s : "";
}

} // namespace

// ---------------------------------------------------------------------------
// Typed readers

int CfgClass::ReadInteger(const char* section, const char* key, int def) {
    // Reads with an empty default, so a missing key and a key stored with an empty value reach
    // StrToInt as the same empty text. Every other ReadInteger overload ends here and reaches
    // ReadString through virtual calls, so a derived class that overrides this overload or
    // ReadString changes them all.
    return StrToInt(ReadString(section, key, ""), def);
}

// The std::string forms only hand on their c_str(), so a name holding an embedded zero byte is cut
// at that byte.
int CfgClass::ReadInteger(const std::string& section, const std::string& key, int def) {
    return ReadInteger(section.c_str(), key.c_str(), def);
}

// Takes the name in currentSection at the moment of the call, so the read follows the latest
// section selection.
int CfgClass::ReadInteger(const char* key, int def) {
    return ReadInteger(currentSection.c_str(), key, def);
}

int CfgClass::ReadInteger(const std::string& key, int def) {
    return ReadInteger(currentSection.c_str(), key.c_str(), def);
}

// Resolves the index to a key name first and then looks the key up again by that name, so the
// section is searched twice. What an index past the last key yields is decided by KeyName and by
// what this overload does with the name it returns.
int CfgClass::ReadInteger(const char* section, unsigned index, int def) {
    std::string key = KeyName(section, index);
    return ReadInteger(section, key.c_str(), def);
}

int CfgClass::ReadInteger(const std::string& section, unsigned index, int def) {
    return ReadInteger(section.c_str(), index, def);
}

// Counts the index within the section named by currentSection, through the same two-step lookup as
// the overload above.
int CfgClass::ReadInteger(unsigned index, int def) {
    return ReadInteger(currentSection.c_str(), index, def);
}

bool CfgClass::ReadBool(const char* section, const char* key, bool def) {
    // The default goes in as 1 or 0 and the result is compared with zero, so any nonzero result of
    // StrToInt counts as true, not only 1. A true default comes back true when StrToInt falls back
    // to it.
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

// Same two-step lookup as the integer index readers. Only the conversion of the text differs.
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
    // The stored text goes through c_str() because StrToDateTime takes a C string. The result and
    // def are int timestamps, the same type that WriteDateTime formats from.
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
    // Same empty-default reading as ReadInteger, converted by StrToFloat instead, so an empty
    // value and a missing key are again indistinguishable here.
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
// Typed writers

bool CfgClass::WriteInteger(const char* section, const char* key, int value) {
    // Every writer ends in WriteString with a text form, so only that text is stored in memory and
    // on the key's line, not the number itself. The result and LastError are those of WriteString,
    // including its refusals.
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
    // Takes an unsigned, so values above the int range go in without passing through int. Reading
    // them back with ReadInteger depends on what StrToInt does with text beyond that range.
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
    // Writes the same 1 and 0 that ReadBool turns its default into.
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
    // The text comes from FormatDateTime with the same null-to-empty pattern mapping that
    // ReadDateTime applies before StrToDateTime.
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
    // Formats with a blank fill. Any blanks that the width adds at either end of the text are lost
    // when the file is next loaded, because ParseLine trims every value it reads.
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
    // Writes through the name KeyName returns, so the effect for an index past the last key is
    // whatever WriteFloat does with that name.
    return WriteFloat(section, key.c_str(), value, width, precision);
}

bool CfgClass::WriteFloat(const std::string& section, unsigned index, double value, int width,
                          int precision) {
    return WriteFloat(section.c_str(), index, value, width, precision);
}

// Width and precision are unnamed and dropped. For example, WriteFloat(0, x, 10, 6) stores x
// exactly as WriteFloat(0, x, 0, 3) would. Because it forwards to the section-and-index overload
// through a virtual call, an override of that overload still applies.
bool CfgClass::WriteFloat(unsigned index, double value, int, int) {
    return WriteFloat(currentSection.c_str(), index, value, 0, 3);
}
