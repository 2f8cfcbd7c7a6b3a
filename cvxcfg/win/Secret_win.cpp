// Secret_win: data protection of stored secrets
#include "cvxcfg/win/Secret.h"

#include "cvxcfg/core/ValueText.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <wincrypt.h>

namespace cvxcfg {

namespace {
const char Prefix[] = "DPAPI:";
}

bool DpapiSecrets::Protect(const std::string& plain, std::string& stored) {
    DATA_BLOB in, out;
    in.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()));
    in.cbData = DWORD(plain.size());
    if (!CryptProtectData(&in, L"cvxcfg", nullptr, nullptr, nullptr,
                          CRYPTPROTECT_LOCAL_MACHINE | CRYPTPROTECT_UI_FORBIDDEN, &out))
        return false;
    stored = Prefix + BytesToHex(out.pbData, out.cbData);
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return true;
}

bool DpapiSecrets::Unprotect(const std::string& stored, std::string& plain) {
    const size_t n = sizeof Prefix - 1;
    if (stored.compare(0, n, Prefix) != 0 || (stored.size() - n) % 2 != 0) return false;
    std::string blob((stored.size() - n) / 2, '\0');
    if (blob.empty() || !HexToBytes(stored.substr(n), &blob[0], blob.size())) return false;
    DATA_BLOB in, out;
    in.pbData = reinterpret_cast<BYTE*>(&blob[0]);
    in.cbData = DWORD(blob.size());
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out))
        return false;
    plain.assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return true;
}

// Full access for the system account (SY) and the administrators (BA),
// nobody else, nothing inherited.
const char* const SecretsFileAcl = "D:P(A;;FA;;;SY)(A;;FA;;;BA)";

bool DpapiSecrets::RestrictFile(const std::string& path) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(SecretsFileAcl, SDDL_REVISION_1, &sd,
                                                              nullptr))
        return false;
    // A new file is born with the list; one that exists gets it now.
    SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool ok = h != INVALID_HANDLE_VALUE;
    if (ok) CloseHandle(h);
    if (!ok && GetLastError() == ERROR_FILE_EXISTS) {
        BOOL present = FALSE, defaulted = FALSE;
        PACL dacl = nullptr;
        ok = GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted) && present &&
             SetNamedSecurityInfoA(const_cast<char*>(path.c_str()), SE_FILE_OBJECT,
                                   DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                   nullptr, nullptr, dacl, nullptr) == ERROR_SUCCESS;
    }
    if (ok) {
        // The owner may always change the list: it must not be somebody else.
        // Taking the ownership needs an administrator's rights, which whoever
        // may write this file has.
        BYTE admins[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof admins;
        if (CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &size))
            SetNamedSecurityInfoA(const_cast<char*>(path.c_str()), SE_FILE_OBJECT,
                                  OWNER_SECURITY_INFORMATION, admins, nullptr, nullptr, nullptr);
    }
    LocalFree(sd);
    return ok;
}

} // namespace cvxcfg
