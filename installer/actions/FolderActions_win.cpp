// Rights of the suite's folders.
//
// Settings, schedule lists and the shared key live in the install
// directory (the shutdown client's upsshut.cfg) and in the UPS directories
// ("001" and the ones the configurator makes there). Only administrators
// and the services may change them, so SecureFolders gives the install
// directory and UPS 1's directory one protected access list, inherited by
// what is below: SYSTEM and Administrators full control, Users read and
// execute. A file that carries an access list of its own (a key file
// readable only by SYSTEM and Administrators) keeps it. A failure is
// logged and fails the installation: a suite whose settings anyone may
// change is not installed. Data: the directories, separated by "|".
#include "ActionSupport.h"

#include <aclapi.h>
#include <sddl.h>

#include <string>

using namespace cvxsetup;

namespace {

// Protected (not inherited from above); container and object inherit.
const char kFolderSddl[] = "D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

} // namespace

extern "C" __declspec(dllexport) UINT __stdcall SecureFolders(MSIHANDLE install) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(kFolderSddl, SDDL_REVISION_1, &sd,
                                                              nullptr)) {
        LogLine(install, "cannot build the folders' access list");
        return ERROR_INSTALL_FAILURE;
    }
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted);
    UINT rc = ERROR_SUCCESS;
    for (const std::string& dir : ActionFields(install)) {
        if (dir.empty()) continue;
        CreateDirectoryA(dir.c_str(), nullptr);
        std::string path = dir;
        const DWORD err =
            SetNamedSecurityInfoA(&path[0], SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, dacl, nullptr);
        if (err == ERROR_SUCCESS) {
            LogLine(install, "access list set: " + dir);
        } else {
            LogLine(install, "cannot set the access list of " + dir + " (error " +
                                 std::to_string(err) + ")");
            rc = ERROR_INSTALL_FAILURE;
        }
    }
    LocalFree(sd);
    return rc;
}
