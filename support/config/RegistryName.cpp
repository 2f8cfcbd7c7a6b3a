/*
 * Splits a configuration name into a registry root and the key below it, by matching a fixed list
 * of case-sensitive prefixes. A name matching none of them keeps root None and an empty baseKey.
 */
#include "support/config/RegistryName.h"

#include "support/system/FilePath.h"

RegistryName ParseRegistryName(const std::string& name) {
    static const struct {
        const char* prefix;
        RegistryRoot root;
    } prefixes[] = {
        {"HCR\\", RegistryRoot::ClassesRoot},
        {"HKCR\\", RegistryRoot::ClassesRoot},
        {"HKEY_CLASSES_ROOT\\", RegistryRoot::ClassesRoot},
        {"HCU\\", RegistryRoot::CurrentUser},
        {"HKCU\\", RegistryRoot::CurrentUser},
        {"HKEY_CURRENT_USER\\", RegistryRoot::CurrentUser},
        {"HLM\\", RegistryRoot::LocalMachine},
        {"HKLM\\", RegistryRoot::LocalMachine},
        {"HKEY_LOCAL_MACHINE\\", RegistryRoot::LocalMachine},
        {"HU\\", RegistryRoot::Users},
        {"HKU\\", RegistryRoot::Users},
        {"HKEY_USERS\\", RegistryRoot::Users},
    };
    RegistryName result;
    for (const auto& p : prefixes) {
        if (name.compare(0, std::string::traits_type::length(p.prefix), p.prefix) == 0) {
            result.root = p.root;
            // The first backslash is the one that ends the matched prefix, so
            // "HKCU\\Software\\App" gives baseKey "Software\\App\\".
            result.baseKey = IncludeTrailingBackslash(name.substr(name.find('\\') + 1));
            break;
        }
    }
    return result;
}
