// What the package test reads back from the system, printed one fact a line:
//   installer_probe service NAME   the service manager's description,
//                                  preshutdown time-out and recovery actions
//   installer_probe acl PATH       the access list of a file or folder (SDDL)
//   installer_probe firewall NAME  the firewall rule of that name: program,
//                                  protocol, ports and addresses ("none";
//                                  "no firewall interface")
//   installer_probe key CVXCFG.DLL DIR  the shared key of DIR\upsshut.cfg as
//                                  the configuration library reads it
// Exit code 0 when it could tell, 1 otherwise.
#include <windows.h>

#include <initguid.h>

#include <aclapi.h>
#include <netfw.h>
#include <sddl.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Prints the description, the preshutdown time-out, the failure actions and the non-crash flag,
// each as key=value. One 8192-byte buffer is reused for every query. A query that fails prints
// nothing, except failure actions, which prints "unreadable" with the error code.
int Service(const char* name) {
    SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    // If the service manager cannot be opened, s stays null, so one message and exit code 1 cover
    // both failures.
    SC_HANDLE s = scm ? OpenServiceA(scm, name, SERVICE_QUERY_CONFIG) : nullptr;
    if (!s) {
        printf("no service %s (error %lu)\n", name, GetLastError());
        return 1;
    }
    std::vector<BYTE> buf(8192);
    DWORD n = 0;
    if (QueryServiceConfig2A(s, SERVICE_CONFIG_DESCRIPTION, buf.data(), DWORD(buf.size()), &n)) {
        auto* d = reinterpret_cast<SERVICE_DESCRIPTIONA*>(buf.data());
        printf("description=%s\n", d->lpDescription ? d->lpDescription : "");
    }
    if (QueryServiceConfig2A(s, SERVICE_CONFIG_PRESHUTDOWN_INFO, buf.data(), DWORD(buf.size()), &n))
        printf("preshutdown=%lu\n",
               reinterpret_cast<SERVICE_PRESHUTDOWN_INFO*>(buf.data())->dwPreshutdownTimeout);
    if (QueryServiceConfig2A(s, SERVICE_CONFIG_FAILURE_ACTIONS, buf.data(), DWORD(buf.size()),
                             &n)) {
        auto* f = reinterpret_cast<SERVICE_FAILURE_ACTIONSA*>(buf.data());
        printf("reset=%lu\nactions=", f->dwResetPeriod);
        // Actions are printed comma-separated as type/delay, for example "restart/60000". Any type
        // other than restart is printed as "other".
        for (DWORD i = 0; i < f->cActions; ++i)
            printf("%s%s/%lu", i ? "," : "",
                   f->lpsaActions[i].Type == SC_ACTION_RESTART ? "restart" : "other",
                   f->lpsaActions[i].Delay);
        printf("\n");
    } else {
        printf("actions=unreadable (error %lu)\n", GetLastError());
    }
    if (QueryServiceConfig2A(s, SERVICE_CONFIG_FAILURE_ACTIONS_FLAG, buf.data(), DWORD(buf.size()),
                             &n))
        printf("on-errors=%d\n", reinterpret_cast<SERVICE_FAILURE_ACTIONS_FLAG*>(buf.data())
                                     ->fFailureActionsOnNonCrashFailures);
    CloseServiceHandle(s);
    CloseServiceHandle(scm);
    return 0;
}

// Prints only the discretionary access list, as an SDDL string. On any failure it returns 1
// without printing anything.
int Acl(const char* path) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    // The path is copied because GetNamedSecurityInfoA takes a non-const char pointer.
    std::string p = path;
    if (GetNamedSecurityInfoA(&p[0], SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              nullptr, nullptr, &sd) != ERROR_SUCCESS)
        return 1;
    char* text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(
            sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr))
        return 1;
    printf("%s\n", text);
    LocalFree(text);
    LocalFree(sd);
    return 0;
}

// Each wide character is cast to a single char. A null BSTR gives an empty string.
std::string Narrow(BSTR b) {
    std::string s;
    for (const wchar_t* w = b; w && *w; ++w)
        s += char(*w);
    return s;
}

// When the firewall interface cannot be created or gives no rule collection, that is still an
// answer, so the exit code is 0.
int Firewall(const char* name) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    INetFwPolicy2* policy = nullptr;
    INetFwRules* rules = nullptr;
    if (FAILED(CoCreateInstance(CLSID_NetFwPolicy2, nullptr, CLSCTX_INPROC_SERVER,
                                IID_INetFwPolicy2, reinterpret_cast<void**>(&policy))) ||
        FAILED(policy->get_Rules(&rules)) || !rules) {
        printf("no firewall interface\n");
        return 0;
    }
    // The ASCII name is widened one character at a time to build the BSTR that Item looks up.
    std::wstring w(name, name + strlen(name));
    BSTR b = SysAllocString(w.c_str());
    INetFwRule* rule = nullptr;
    if (FAILED(rules->Item(b, &rule)) || !rule) {
        printf("none\n");
    } else {
        BSTR app = nullptr, ports = nullptr, addrs = nullptr;
        LONG proto = 0;
        // Any property that is not returned stays null and prints as empty through Narrow.
        rule->get_ApplicationName(&app);
        rule->get_Protocol(&proto);
        rule->get_LocalPorts(&ports);
        rule->get_LocalAddresses(&addrs);
        printf("program=%s\nprotocol=%ld\nports=%s\naddresses=%s\n", Narrow(app).c_str(), proto,
               Narrow(ports).c_str(), Narrow(addrs).c_str());
        rule->Release();
    }
    SysFreeString(b);
    rules->Release();
    policy->Release();
    return 0;
}

// Loads the given library and calls its GetSuiteOption export with 1, the folder and "SHAREDKEY".
// A zero result, or a missing library or export, means exit code 1.
int Key(const char* dll, const char* dir) {
    HMODULE lib = LoadLibraryA(dll);
    typedef int32_t(WINAPI * GetOpt)(int32_t, const char*, const char*, char*, int32_t);
    auto get = lib ? reinterpret_cast<GetOpt>(
                         reinterpret_cast<void*>(GetProcAddress(lib, "GetSuiteOption")))
                   : nullptr;
    char key[512] = "";
    if (!get || !get(1, dir, "SHAREDKEY", key, sizeof key)) return 1;
    printf("key=%s\n", key);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // The key command takes two arguments and is checked first. Every other command needs exactly
    // one argument, and anything else gets the usage line with exit code 2.
    if (argc == 4 && std::string(argv[1]) == "key") return Key(argv[2], argv[3]);
    const std::string what = argc == 3 ? argv[1] : "";
    if (what == "service") return Service(argv[2]);
    if (what == "acl") return Acl(argv[2]);
    if (what == "firewall") return Firewall(argv[2]);
    fprintf(stderr,
            "usage: installer_probe service NAME | acl PATH | firewall NAME | key DLL DIR\n");
    return 2;
}
