// The package's actions on the user's settings.
//
// InstallFactorySettings writes the factory settings of UPS 1 (built into
// this library, from installer/factory/upssrv.cfg) into UPS 1's directory
// where it holds no upssrv.cfg: an installation, repair, upgrade or added
// feature never writes over the user's file. The file belongs to no
// component, so no removal takes it by itself (an upgrade's removal of the
// older version, a removal with KEEPSETTINGS=1) and nothing stays
// registered after a plain removal, which deletes it with the user's other
// files. Data: UPS 1's directory.
//
// KeepInstallPath runs in a removal with KEEPSETTINGS=1, after the
// registry values were removed: it writes the install directory back as
// HKLM "Software\Quorvel\Corvantix" "PATH", so that a later installation
// goes where the kept settings are (its own install directory comes from
// that value) and finds them. Data: the install directory.
#include "ActionSupport.h"

#include <string>

using namespace cvxsetup;

namespace {

const int kFactoryResource = 101; // RCDATA of factory.rc

HMODULE ThisModule() {
    HMODULE m = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<const char*>(&ThisModule), &m);
    return m;
}

} // namespace

extern "C" __declspec(dllexport) UINT __stdcall InstallFactorySettings(MSIHANDLE install) {
    std::string dir = ActionFields(install)[0];
    if (dir.empty()) return ERROR_SUCCESS;
    if (dir.back() != '\\') dir += '\\';
    CreateDirectoryA(dir.c_str(), nullptr);
    const std::string path = dir + "upssrv.cfg";
    HMODULE self = ThisModule();
    HRSRC res = FindResourceA(self, MAKEINTRESOURCEA(kFactoryResource), MAKEINTRESOURCEA(10));
    HGLOBAL data = res ? LoadResource(self, res) : nullptr;
    const DWORD size = res ? SizeofResource(self, res) : 0;
    if (!data || size == 0) {
        LogLine(install, "the factory settings are missing from cvxsetup.dll");
        return ERROR_INSTALL_FAILURE;
    }
    // Written under a scratch name and moved into place only where no file
    // is: a power failure leaves no half-written settings.
    const std::string scratch = path + ".tmp";
    HANDLE f = CreateFileA(scratch.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    bool ok = f != INVALID_HANDLE_VALUE &&
              WriteFile(f, LockResource(data), size, &written, nullptr) && written == size &&
              FlushFileBuffers(f);
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
    if (ok && MoveFileExA(scratch.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) {
        LogLine(install, "factory settings written to " + path);
        return ERROR_SUCCESS;
    }
    const DWORD err = GetLastError();
    DeleteFileA(scratch.c_str());
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
        LogLine(install, "settings of UPS 1 kept: " + path);
        return ERROR_SUCCESS;
    }
    LogLine(install, "cannot write " + path + " (error " + std::to_string(err) + ")");
    return ERROR_INSTALL_FAILURE;
}

extern "C" __declspec(dllexport) UINT __stdcall KeepInstallPath(MSIHANDLE install) {
    const std::string dir = ActionFields(install)[0];
    if (dir.empty()) return ERROR_SUCCESS;
    HKEY key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quorvel\\Corvantix", 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        LogLine(install, "cannot keep PATH");
        return ERROR_SUCCESS;
    }
    RegSetValueExA(key, "PATH", 0, REG_SZ, reinterpret_cast<const BYTE*>(dir.c_str()),
                   static_cast<DWORD>(dir.size() + 1));
    RegCloseKey(key);
    LogLine(install, "PATH kept for the kept settings: " + dir);
    return ERROR_SUCCESS;
}
