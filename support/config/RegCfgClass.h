// RegCfgClass: the CfgClass interface over a registry subtree.
//
// A file name with a root prefix (see RegistryName.h) names a base key: its
// direct subkeys are the sections and their values the keys, all handled as
// text. Strings are read as they are, expandable strings expanded, integers
// as their signed decimal text; a text that is a decimal integer is written
// back as a DWORD, any other as a string. Values of the base key itself and
// deeper subkeys are left alone. Any other name is a text file and the object
// behaves exactly as a CfgClass.
//
// Content the model cannot show as text survives a write: values of other
// kinds are written back with their own type and bytes unless changed or
// deleted, and subkeys that could not be read are not cleared.
#pragma once

#include "support/config/CfgClass.h"
#include "support/config/RegClass.h"
#include "support/config/RegistryName.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class RegCfgClass : public CfgClass {
public:
    RegCfgClass() = default;
    ~RegCfgClass() override;

    // false: new lines keep the registry's letter case.
    bool UppercaseNames() override;
    bool Load(bool readOnly) override;
    bool Flush() override;
    bool SaveAs(const char* file) override;
    bool SaveAs(const std::string& file) override;

protected:
    RegClass registry;

private:
    struct RawValue {
        unsigned long type;
        std::string data;
    };
    bool LoadRegistry(bool readOnly);
    // Steps of LoadRegistry: the sections from the subkeys of the open base
    // key; the values of the open subkey of one section (counter counts the
    // items read, failCode takes the code of a failure); the bytes of a
    // value without text form.
    bool LoadSections(bool readOnly);
    bool LoadValues(CfgSectionMap::iterator section, bool readOnly, int& counter, int& failCode);
    void KeepRawValue(const std::string& section, const std::string& name);
    // Writes the model under reg's base key. ownTree: the base key is the
    // one this object loaded from.
    bool WriteRegistry(const RegistryName& reg, bool ownTree);
    // Steps of WriteRegistry: empty the existing subkeys, write the sections,
    // write one key into the open subkey.
    bool ClearSubKeys(const RegistryName& reg, const std::vector<std::string>& subKeys,
                      bool ownTree, int& failCode);
    bool WriteSections(const RegistryName& reg, bool ownTree, int& failCode);
    bool WriteValue(const std::string& section, const std::string& key, const CfgEntry& entry);

    // Values without text form, by upper-cased section and key name.
    std::map<std::pair<std::string, std::string>, RawValue> rawValues;
    // Upper-cased names of sections whose subkey could not be read.
    std::set<std::string> unreadSections;
};
