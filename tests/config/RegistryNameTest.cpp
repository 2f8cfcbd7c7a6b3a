/*
 * Checks ParseRegistryName against a table of names. Each long or short root prefix maps to its
 * RegistryRoot, and the rest becomes the base key ending in exactly one backslash. A prefix is
 * recognised only in upper case and only when a backslash follows it. Any other name, including a
 * lowercase prefix, a bare prefix or an empty string, yields RegistryRoot::None and an empty base
 * key.
 */
#include "support/config/RegistryName.h"

#include <gtest/gtest.h>

namespace {

TEST(RegistryNameTest, RootPrefixesAreCaseSensitive) {
    struct Case {
        const char* name;
        RegistryRoot root;
        const char* baseKey;
    } cases[] = {
        {"HLM\\Software\\Quorvel", RegistryRoot::LocalMachine, "Software\\Quorvel\\"},
        {"HKLM\\Software\\Quorvel\\", RegistryRoot::LocalMachine, "Software\\Quorvel\\"},
        {"HKEY_LOCAL_MACHINE\\A", RegistryRoot::LocalMachine, "A\\"},
        {"HCR\\A", RegistryRoot::ClassesRoot, "A\\"},
        {"HKCR\\A", RegistryRoot::ClassesRoot, "A\\"},
        {"HKEY_CLASSES_ROOT\\A", RegistryRoot::ClassesRoot, "A\\"},
        {"HCU\\A", RegistryRoot::CurrentUser, "A\\"},
        {"HKCU\\A", RegistryRoot::CurrentUser, "A\\"},
        {"HKEY_CURRENT_USER\\A\\B", RegistryRoot::CurrentUser, "A\\B\\"},
        {"HU\\A", RegistryRoot::Users, "A\\"},
        {"HKU\\A", RegistryRoot::Users, "A\\"},
        {"HKEY_USERS\\A", RegistryRoot::Users, "A\\"},
        {"HLM\\", RegistryRoot::LocalMachine, "\\"},
        {"hklm\\Software", RegistryRoot::None, ""},
        {"HLM", RegistryRoot::None, ""},
        {"HKLMX\\A", RegistryRoot::None, ""},
        {"C:\\HLM\\A", RegistryRoot::None, ""},
        {"", RegistryRoot::None, ""},
    };
    // Streaming c.name into each check labels the failing row, since one loop covers every case.
    for (const Case& c : cases) {
        RegistryName n = ParseRegistryName(c.name);
        EXPECT_EQ(n.root, c.root) << c.name;
        EXPECT_EQ(n.baseKey, c.baseKey) << c.name;
    }
}

} // namespace
