// Deployment of a shutdown client from the command line of the package:
//   msiexec /i Corvantix-<v>-x86.msi /qn ADDLOCAL=ShutdownClient
//           SERVER=host[:port] KEYFILE=\\server\share\ups.key
// DeployClient runs after the files are in place and before the client's
// service starts: "upsshut --server SERVER" stores the monitoring server,
// and the first line of KEYFILE goes to "upsshut --set-key" through its
// standard input, so the key shows in no command line, property or log.
// A server the client rejects or a key file that cannot be read fails the
// installation (a management tool then reports it) rather than leaving a
// client that cannot reach its server. The key file is read by the
// installer's service account (on a share: the computer's account).
// Data: upsshut.exe's path | SERVER | KEYFILE.
#include "ActionSupport.h"

#include <fstream>
#include <string>

using namespace cvxsetup;

namespace {

// Runs upsshut.exe with the arguments, writing input (if any) to its
// standard input; its exit code, or -1 when it cannot be run.
int RunClient(MSIHANDLE install, const std::string& exe, const std::string& args,
              const std::string& input) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return -1;
    SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = readEnd;
    si.hStdOutput = si.hStdError = GetStdHandle(STD_OUTPUT_HANDLE);
    PROCESS_INFORMATION pi{};
    std::string cmd = "\"" + exe + "\" " + args;
    const BOOL started = CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
    CloseHandle(readEnd);
    if (!started) {
        LogLine(install, "cannot run " + exe + " (error " + std::to_string(GetLastError()) + ")");
        CloseHandle(writeEnd);
        return -1;
    }
    DWORD n = 0;
    if (!input.empty()) WriteFile(writeEnd, input.data(), DWORD(input.size()), &n, nullptr);
    CloseHandle(writeEnd);
    DWORD code = DWORD(-1);
    if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    else
        TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return int(code);
}

// The key: the file's first line without its line end; false when the file
// cannot be read or the line is empty.
bool ReadKey(const std::string& file, std::string& key) {
    std::ifstream in(file, std::ios::binary);
    if (!in || !std::getline(in, key)) return false;
    while (!key.empty() && (key.back() == '\r' || key.back() == '\n'))
        key.pop_back();
    return !key.empty();
}

} // namespace

extern "C" __declspec(dllexport) UINT __stdcall DeployClient(MSIHANDLE install) {
    const std::vector<std::string> f = ActionFields(install);
    const std::string exe = f[0];
    const std::string server = f.size() > 1 ? f[1] : "";
    const std::string keyFile = f.size() > 2 ? f[2] : "";
    if (exe.empty()) return ERROR_SUCCESS;
    if (!server.empty()) {
        if (server.find_first_of("\" ") != std::string::npos ||
            RunClient(install, exe, "--server " + server, "") != 0) {
            LogLine(install, "SERVER=" + server +
                                 " rejected (host name of up to 20 "
                                 "characters or IPv4 address, then :port)");
            return ERROR_INSTALL_FAILURE;
        }
        LogLine(install, "monitoring server set: " + server);
    }
    if (!keyFile.empty()) {
        std::string key;
        if (!ReadKey(keyFile, key)) {
            LogLine(install, "KEYFILE " + keyFile + " cannot be read or holds no key");
            return ERROR_INSTALL_FAILURE;
        }
        key += "\r\n";
        const int rc = RunClient(install, exe, "--set-key", key);
        SecureZeroMemory(&key[0], key.size());
        if (rc != 0) {
            LogLine(install, "the key of " + keyFile + " could not be stored");
            return ERROR_INSTALL_FAILURE;
        }
        LogLine(install, "shared key stored from " + keyFile);
    }
    return ERROR_SUCCESS;
}
