// Secret_win: data protection of stored secrets
#include "cvxcfg/win/Secret.h"

#include "cvxcfg/core/ValueText.h"

#include <windows.h>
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

} // namespace cvxcfg
