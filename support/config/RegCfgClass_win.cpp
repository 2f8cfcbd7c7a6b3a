/*
 * Puts RegCfgClass on the Windows registry, handing any name that parses to no registry root over
 * to CfgClass. Loading first lists the base key's subkeys as sections, then opens each subkey
 * read-only to add its values as keys. Along the way it records the bytes of values without text
 * form in rawValues and the subkeys that failed to open in unreadSections. Writing, from Flush or
 * SaveAs, captures the target's existing subkeys, clears them and writes every section, using
 * those two records so that content the model cannot show survives. One RegClass member carries
 * the open key through all steps, and opening a key releases the previous one, so the steps open
 * keys one after another.
 */
#include "support/config/RegCfgClass.h"

#include "support/config/RegistryName.h"
#include "support/text/Convert.h"
#include "support/text/StrUtils.h"

#include <vector>
#include <windows.h>

namespace {

// RegistryRoot::None gives null; Load, Flush and SaveAs divert such names to CfgClass before this
// is reached.
HKEY RootKey(RegistryRoot root) {
    switch (root) {
    case RegistryRoot::ClassesRoot:
        return HKEY_CLASSES_ROOT;
    case RegistryRoot::CurrentUser:
        return HKEY_CURRENT_USER;
    case RegistryRoot::LocalMachine:
        return HKEY_LOCAL_MACHINE;
    case RegistryRoot::Users:
        return HKEY_USERS;
    case RegistryRoot::None:
        break;
    }
    return nullptr;
}

std::string ExpandEnvironment(const std::string& text) {
    // A call without a buffer returns the size needed, terminator included; zero is a failure, and
    // the text stays unexpanded.
    DWORD size = ExpandEnvironmentStringsA(text.c_str(), nullptr, 0);
    if (size == 0) return text;
    std::vector<char> buffer(size + 1);
    DWORD done = ExpandEnvironmentStringsA(text.c_str(), buffer.data(), size + 1);
    // A result larger than the buffer means the expansion did not fit, so the unexpanded text is
    // kept.
    if (done == 0 || done > size + 1) return text;
    return std::string(buffer.data());
}

// The name a section or key line gives: the header without its brackets, or
// the text before the first '='. Objects without lines use the map name.
std::string HeaderName(const CfgSection& section, const std::string& mapName) {
    if (!section.headerLine) return mapName;
    std::string t = Trim(**section.headerLine);
    // For example "[ Main ]" drops its first and last character and trims to "Main". A trimmed
    // line shorter than two characters gives the empty name that WriteSections rejects.
    return t.size() < 2 ? std::string() : Trim(t.substr(1, t.size() - 2));
}

std::string KeyLineName(const CfgEntry& entry, const std::string& mapName) {
    if (!entry.line) return mapName;
    std::string t = Trim(**entry.line);
    // Without '=' find gives npos, and substr takes the whole line: "Name = x" gives "Name",
    // "Flag" gives "Flag".
    return Trim(t.substr(0, t.find('=')));
}

} // namespace

RegCfgClass::~RegCfgClass() {
    Close(); // while this class's Flush still applies
}

bool RegCfgClass::UppercaseNames() {
    return false;
}

bool RegCfgClass::Load(bool readOnlyLoad) {
    // Everything from an earlier load is dropped, raw bytes and unread sections included, so a
    // reload cannot write back stale content.
    ClearSections();
    ClearLines();
    errorLine = 0;
    loadBroken = false;
    rawValues.clear();
    unreadSections.clear();
    if (ParseRegistryName(fileName).root == RegistryRoot::None) return CfgClass::Load(readOnlyLoad);
    return LoadRegistry(readOnlyLoad);
}

bool RegCfgClass::LoadRegistry(bool readOnlyLoad) {
    RegistryName reg = ParseRegistryName(fileName);
    registry.ChangeRootKey(RootKey(reg.root));
    // A read-only load never creates the base key; otherwise it is created if missing.
    bool opened = readOnlyLoad ? registry.OpenKeyReadOnly(reg.baseKey)
                               : registry.OpenKey(reg.baseKey, true, KEY_ALL_ACCESS);
    if (!opened) {
        lastError = CfgIoError;
        return false;
    }
    if (!LoadSections(readOnlyLoad)) return false;

    bool ok = true;
    int failCode = CfgOk;
    int counter = 0;
    // counter numbers sections and values in reading order, and errorLine takes its value at the
    // end of the first failing section. For example, if section A has values x and y and x fails,
    // then A=1, x=2, y=3 and errorLine is 3.
    for (CfgSectionMap::iterator it = sections.begin(); it != sections.end(); ++it) {
        ++counter;
        keyCursor.reset();
        // The map name is upper-cased; the registry's case-insensitive names still find the
        // subkey.
        if (!registry.OpenKeyReadOnly(reg.baseKey + it->first + "\\")) {
            // Recorded so that a write to this same tree neither clears nor empties this subkey.
            unreadSections.insert(it->first);
            failCode = CfgIoError;
            ok = false;
        } else {
            ok &= LoadValues(it, readOnlyLoad, counter, failCode);
            registry.CloseKey();
        }
        if (errorLine == 0 && !ok) errorLine = counter;
    }
    registry.CloseKey();
    if (ok) {
        lastError = CfgOk;
        return true;
    }
    lastError = failCode;
    return false;
}

bool RegCfgClass::LoadSections(bool readOnlyLoad) {
    unsigned count = registry.ReadSubKeyNames();
    for (unsigned i = 0; i < count; ++i) {
        CfgLinePos none;
        // On failure everything added so far is discarded, and errorLine gives the 1-based subkey
        // index: a failure on the third subkey gives 3.
        if (!AddSection(registry.SubKeyName(i), &none, !readOnlyLoad)) {
            registry.CloseKey();
            ClearLines();
            ClearSections();
            errorLine = static_cast<int>(i) + 1;
            return false;
        }
    }
    registry.CloseKey();
    return true;
}

bool RegCfgClass::LoadValues(CfgSectionMap::iterator section, bool readOnlyLoad, int& counter,
                             int& failCode) {
    bool ok = true;
    unsigned values = registry.ReadValueNames();
    std::vector<std::string> names;
    for (unsigned v = 0; v < values; ++v)
        names.push_back(registry.ValueName(v));
    for (const std::string& name : names) {
        ++counter;
        std::string text;
        bool raw = false;
        switch (registry.GetValueType(name)) {
        case rvString:
            text = registry.ReadString(name, "");
            break;
        case rvExpandString:
            text = ExpandEnvironment(registry.ReadString(name, ""));
            break;
        case rvInteger:
            // A DWORD becomes signed decimal text, so 0xFFFFFFFF reads as -1. WriteValue turns
            // that text back into the same DWORD.
            text = IntToStr(registry.ReadInteger(name, 0), 0, '0');
            break;
        // Other kinds still become a key with empty text so their bytes can be kept, but the load
        // reports CfgMalformed unless a later failure replaces it.
        default:
            raw = true;
            failCode = CfgMalformed;
            ok = false;
            break;
        }
        CfgSectionPos at = section;
        CfgKeyPos prev = keyCursor;
        CfgLinePos none;
        if (!AddKey(name, text, &at, &prev, &none, !readOnlyLoad)) {
            failCode = lastError;
            ok = false;
            continue;
        }
        // Has to follow AddKey, since KeepRawValue marks the entry that keyCursor points to.
        if (raw) KeepRawValue(section->first, name);
    }
    return ok;
}

void RegCfgClass::KeepRawValue(const std::string& section, const std::string& name) {
    // The stored bytes, so that a write puts them back.
    RawValue value;
    DWORD type = REG_NONE, size = 0;
    HKEY key = registry.CurrentKey();
    // The first query gets only the size. If either query fails, no raw record is made and a write
    // treats the key as ordinary text.
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return;
    std::vector<BYTE> data(size + 1);
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
        return;
    value.type = type;
    value.data.assign(reinterpret_cast<const char*>(data.data()), size);
    (*keyCursor)->second.raw = true;
    // Stored under the map names of section and key, the pair WriteValue looks up.
    rawValues[{section, (*keyCursor)->first}] = value;
}

bool RegCfgClass::Flush() {
    if (ParseRegistryName(fileName).root == RegistryRoot::None) return CfgClass::Flush();
    // Read-only reports CfgReadOnly yet returns true, and nothing is written.
    if (readOnly) {
        lastError = CfgReadOnly;
        return true;
    }
    if (!modified) {
        lastError = CfgOk;
        return true;
    }
    return WriteRegistry(ParseRegistryName(fileName), true);
}

bool RegCfgClass::WriteRegistry(const RegistryName& reg, bool ownTree) {
    registry.ChangeRootKey(RootKey(reg.root));
    if (!registry.OpenKey(reg.baseKey, true, KEY_ALL_ACCESS)) {
        lastError = CfgIoError;
        return false;
    }
    std::vector<std::string> subKeys;
    // The names are captured and the base key closed first, because ClearSubKeys opens each subkey
    // through the same object.
    unsigned count = registry.ReadSubKeyNames();
    for (unsigned i = 0; i < count; ++i)
        subKeys.push_back(registry.SubKeyName(i));
    registry.CloseKey();

    int failCode = CfgOk;
    // A clearing failure does not stop the sections from being written; it only shows in the
    // result and failCode, which WriteSections may overwrite.
    bool ok = ClearSubKeys(reg, subKeys, ownTree, failCode);
    ok &= WriteSections(reg, ownTree, failCode);
    registry.CloseKey();
    if (ok) {
        lastError = CfgOk;
        modified = false;
    } else {
        lastError = failCode;
    }
    return ok;
}

bool RegCfgClass::ClearSubKeys(const RegistryName& reg, const std::vector<std::string>& subKeys,
                               bool ownTree, int& failCode) {
    // Every subkey loses its values; one without subkeys of its own goes
    // entirely. Subkeys this object could not read are left alone. A value
    // that cannot be deleted fails the clearing but not that of the other
    // subkeys; a subkey that cannot be opened or deleted ends it.
    bool ok = true;
    for (const std::string& name : subKeys) {
        std::string upper = AnsiUpperCase(name);
        // Skipped only for this object's own tree and only while the section is still in the
        // model. With SaveAs (ownTree false), every subkey of the target is cleared.
        if (ownTree && unreadSections.count(upper) && sections.count(upper)) continue;
        std::string path = reg.baseKey + name + "\\";
        if (!registry.OpenKey(path, false, KEY_ALL_ACCESS)) {
            failCode = CfgIoError;
            return false;
        }
        // Deeper subkeys are outside the model, so such a subkey keeps them and loses only its
        // values; DeleteKey would remove the whole subtree.
        if (registry.HasSubKeys()) {
            unsigned values = registry.ReadValueNames();
            std::vector<std::string> names;
            for (unsigned v = 0; v < values; ++v)
                names.push_back(registry.ValueName(v));
            for (const std::string& value : names) {
                // Stops at the first value that cannot be deleted, but clearing moves on to the
                // next subkey.
                if (!registry.DeleteValue(value)) {
                    failCode = CfgIoError;
                    ok = false;
                    break;
                }
            }
            registry.CloseKey();
        } else {
            registry.CloseKey();
            if (!registry.DeleteKey(path)) {
                failCode = CfgIoError;
                return false;
            }
        }
    }
    return ok;
}

bool RegCfgClass::WriteSections(const RegistryName& reg, bool ownTree, int& failCode) {
    // The model, section by section, in the letter case of its lines.
    bool ok = true;
    for (CfgSectionMap::iterator it = sections.begin(); it != sections.end(); ++it) {
        // An unread subkey whose section gained keys is still opened, and those keys are written
        // over its existing values.
        if (ownTree && unreadSections.count(it->first) && it->second.keys.empty())
            continue; // nothing to add to a subkey that was left alone
        std::string name = HeaderName(it->second, it->first);
        if (name.empty()) {
            // Keys before the first header of a text file have no subkey.
            failCode = CfgMalformed;
            ok = false;
            continue;
        }
        // Created if missing. The name comes from the header line, so the subkey keeps the text's
        // letter case.
        if (!registry.OpenKey(reg.baseKey + name + "\\", true, KEY_ALL_ACCESS)) {
            failCode = CfgIoError;
            return false;
        }
        for (const auto& key : it->second.keys) {
            // The lookup uses map names, while the value is written under the name from the key's
            // line.
            if (!WriteValue(it->first, key.first, key.second)) {
                failCode = CfgIoError;
                ok = false;
                break;
            }
        }
        registry.CloseKey();
    }
    return ok;
}

bool RegCfgClass::WriteValue(const std::string& section, const std::string& key,
                             const CfgEntry& entry) {
    std::string keyName = KeyLineName(entry, key);
    const std::string& text = entry.value;
    auto raw = rawValues.end();
    // Only entries still marked raw get their stored type and bytes back.
    if (entry.raw) raw = rawValues.find({section, key});
    if (raw != rawValues.end())
        return RegSetValueExA(registry.CurrentKey(), keyName.c_str(), 0, raw->second.type,
                              reinterpret_cast<const BYTE*>(raw->second.data.data()),
                              static_cast<DWORD>(raw->second.data.size())) == ERROR_SUCCESS;
    // Expandable strings were loaded expanded and are written back as REG_SZ, or as a DWORD if
    // their text is an integer.
    if (IsInteger(text)) return registry.WriteInteger(keyName, StrToInt(text, 0));
    return registry.WriteString(keyName, text);
}

bool RegCfgClass::SaveAs(const char* file) {
    if (!file || !*file) return CfgClass::SaveAs(file);
    RegistryName target = ParseRegistryName(file);
    if (target.root == RegistryRoot::None) return CfgClass::SaveAs(file);
    if (fileName == file) {
        lastError = CfgSameFile;
        return false;
    }
    // The target name and a writable, modified state hold only during the write. Restoring them
    // keeps the object bound to its own source and undoes the modified reset that WriteRegistry
    // makes on success.
    std::string savedName = fileName;
    bool savedReadOnly = readOnly, savedModified = modified;
    fileName = file;
    readOnly = false;
    modified = true;
    bool ok = WriteRegistry(target, false);
    fileName = savedName;
    readOnly = savedReadOnly;
    modified = savedModified;
    if (ok) lastError = CfgOk;
    return ok;
}

bool RegCfgClass::SaveAs(const std::string& file) {
    return SaveAs(file.c_str());
}
