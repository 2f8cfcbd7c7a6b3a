// FileTrust, Windows side: the owner and access list of a file.
#include "client/FileTrust.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

namespace {

// Returns empty for a null SID or a failed conversion. The converted text is freed with LocalFree
// once it has been copied into the std::string.
std::string SidText(PSID sid) {
    char* text = nullptr;
    if (!sid || !ConvertSidToStringSidA(sid, &text)) return std::string();
    std::string s = text;
    LocalFree(text);
    return s;
}

// The SID of the token's user, or empty when the token cannot be opened or its TOKEN_USER does not
// fit the 256-byte buffer. OnlyTrustedMayWrite then trusts no own account.
std::string OwnAccount() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::string();
    BYTE buffer[256];
    DWORD n = 0;
    std::string sid;
    if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &n))
        sid = SidText(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
    CloseHandle(token);
    return sid;
}

} // namespace

bool FileOnlyTrustedMayWrite(const std::string& path, std::string& why) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    // owner and dacl point into sd. That is why the entries are copied and OnlyTrustedMayWrite
    // runs before LocalFree(sd) at 181. A null dacl on success means the file has no list.
    const DWORD e = GetNamedSecurityInfoA(const_cast<char*>(path.c_str()), SE_FILE_OBJECT,
                                          OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                          &owner, nullptr, &dacl, nullptr, &sd);
    if (e != ERROR_SUCCESS) {
        why = "the access rights of " + path + " cannot be read (error " + std::to_string(e) + ")";
        return false;
    }
    std::vector<AccessEntry> entries;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        ACE_HEADER* h = nullptr;
        // An entry that cannot be read is left out rather than failing the whole check.
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&h))) continue;
        AccessEntry a;
        a.InheritOnly = (h->AceFlags & INHERIT_ONLY_ACE) != 0;
        if (h->AceType == ACCESS_ALLOWED_ACE_TYPE) {
            auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(h);
            a.Sid = SidText(&ace->SidStart);
            a.Mask = ace->Mask;
        } else if (h->AceType == ACCESS_DENIED_ACE_TYPE) {
            a.Allow = false;
        } else {
            // An entry of a kind not read here: assume it grants everything.
            a.Sid = "an entry of type " + std::to_string(h->AceType);
            a.Mask = GENERIC_ALL;
        }
        entries.push_back(a);
    }
    const bool ok =
        OnlyTrustedMayWrite(SidText(owner), dacl != nullptr, entries, OwnAccount(), why);
    LocalFree(sd);
    // The path is prefixed only on failure; the error at 157 already names it.
    if (!ok) why = path + ": " + why;
    return ok;
}
