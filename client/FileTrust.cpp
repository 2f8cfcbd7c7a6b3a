// FileTrust: whether a settings file may tell the client what to run
#include "client/FileTrust.h"

namespace {

// FILE_WRITE_DATA, FILE_APPEND_DATA, DELETE, WRITE_DAC, WRITE_OWNER,
// GENERIC_ALL, GENERIC_WRITE.
const uint32_t kChangeRights = 0x2 | 0x4 | 0x10000 | 0x40000 | 0x80000 | 0x10000000 | 0x40000000;

// Trusts the three fixed SIDs, and the client's own account when it is known; an empty self is
// never matched, so an unreadable own account adds no one.
bool Trusted(const std::string& sid, const std::string& self) {
    return sid == "S-1-5-18" || sid == "S-1-5-32-544" ||
           sid == "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464" ||
           (!self.empty() && sid == self);
}

} // namespace

bool OnlyTrustedMayWrite(const std::string& owner, bool hasList,
                         const std::vector<AccessEntry>& entries, const std::string& self,
                         std::string& why) {
    // An empty owner fails here, and the message then says "an unknown account".
    if (!Trusted(owner, self)) {
        why = "the file belongs to " + (owner.empty() ? std::string("an unknown account") : owner);
        return false;
    }
    // With no list at all, the file's entries are never looked at.
    if (!hasList) {
        why = "the file has no access list: everybody may change it";
        return false;
    }
    for (const AccessEntry& e : entries) {
        // Deny entries, inherit-only entries, entries with none of the change rights and entries
        // for trusted SIDs are passed over. The first other allow entry refuses the file. For
        // example, an entry for S-1-5-32-545 whose mask holds 0x2 refuses it.
        if (!e.Allow || e.InheritOnly || !(e.Mask & kChangeRights) || Trusted(e.Sid, self))
            continue;
        why = e.Sid + " may change the file";
        return false;
    }
    return true;
}
