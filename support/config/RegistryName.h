// Configuration names that address the registry instead of a text file.
//
// A name beginning with a root prefix (case-sensitive: "HCR\", "HKCR\",
// "HKEY_CLASSES_ROOT\", "HCU\", "HKCU\", "HKEY_CURRENT_USER\", "HLM\",
// "HKLM\", "HKEY_LOCAL_MACHINE\", "HU\", "HKU\", "HKEY_USERS\") names the key
// after the first backslash below that root. Any other name is a file name.
#pragma once

#include <string>

enum class RegistryRoot { None, ClassesRoot, CurrentUser, LocalMachine, Users };

struct RegistryName {
    RegistryRoot root = RegistryRoot::None;
    // The key below the root, always ending in a backslash.
    std::string baseKey;
};

RegistryName ParseRegistryName(const std::string& name);
