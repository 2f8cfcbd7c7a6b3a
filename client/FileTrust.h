// FileTrust: whether a settings file may tell the client what to run
//
// The shutdown client runs as the system account and starts the program its
// settings name, so that setting counts only when nobody but the system
// account, the administrators, the installer's account (TrustedInstaller)
// or the client's own account could have written it: the file's owner is
// one of them (an owner may always change the access list), and its access
// list grants no other account a right to change the file (write, append,
// delete, change the list or the owner). A missing list grants everybody
// everything. Entries that only pass on to new files (inherit-only) do not
// count. The decision is platform-free; FileTrust_win.cpp reads the file's
// owner and list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AccessEntry {
    std::string Sid; ///< "S-1-5-32-545"
    uint32_t Mask = 0;
    bool Allow = true;
    bool InheritOnly = false;
};

/// true when only trusted accounts (see above; self: the client's own
/// account) may change a file with this owner and access list (hasList
/// false: no list at all); else false with why naming the account.
bool OnlyTrustedMayWrite(const std::string& owner, bool hasList,
                         const std::vector<AccessEntry>& entries, const std::string& self,
                         std::string& why);

/// The same for a file on disk; false with why when its security cannot be
/// read.
bool FileOnlyTrustedMayWrite(const std::string& path, std::string& why);
