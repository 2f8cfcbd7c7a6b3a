// The Windows Firewall rule of the monitoring service.
//
// The service listens for its shutdown clients on LISTENPORT (default
// 5210) of LISTENADDR (default every address), options of UPS 1's
// upssrv.cfg. FirewallRule lets TCP in to upssrv.exe on that port, on that
// address only when one is set, through the firewall's COM interface
// (INetFwPolicy2); a rule of the same name is replaced, so a repair or
// upgrade follows changed options. With the property FIREWALL=0 the rule is
// left out (and one made before removed). RemoveFirewallRule takes it away
// with the service. A system without the firewall's interface gets no rule:
// the action logs it and the installation goes on.
// Data of FirewallRule: FIREWALL | upssrv.exe's path | UPS 1's directory.
#include "ActionSupport.h"

#include <initguid.h>
#include <netfw.h>
#include <oleauto.h>

#include <cstdio>
#include <string>

using namespace cvxsetup;

namespace {

const wchar_t kRuleName[] = L"Corvantix UPS monitoring service";
const int kDefaultPort = 5210;

std::wstring Wide(const std::string& s) {
    std::wstring w(s.size() + 1, L'\0');
    const int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, &w[0], int(w.size()));
    w.resize(n > 0 ? n - 1 : 0);
    return w;
}

std::string Hex(HRESULT hr) {
    char b[16];
    snprintf(b, sizeof b, "0x%08lx", static_cast<unsigned long>(hr));
    return b;
}

// A BSTR that frees itself.
struct Bstr {
    BSTR B;
    explicit Bstr(const std::wstring& s) : B(SysAllocString(s.c_str())) {}
    ~Bstr() { SysFreeString(B); }
};

// The firewall's rule list, or null with the reason logged.
INetFwRules* OpenRules(MSIHANDLE install) {
    INetFwPolicy2* policy = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_NetFwPolicy2, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_INetFwPolicy2, reinterpret_cast<void**>(&policy));
    if (FAILED(hr)) {
        LogLine(install, "no Windows Firewall interface (" + Hex(hr) + "); no firewall rule");
        return nullptr;
    }
    INetFwRules* rules = nullptr;
    hr = policy->get_Rules(&rules);
    policy->Release();
    if (FAILED(hr) || !rules) {
        LogLine(install, "the firewall's rules cannot be read; no firewall rule");
        return nullptr;
    }
    return rules;
}

// Removes the rule if the list has it; true when it is gone.
bool RemoveRule(INetFwRules* rules) {
    Bstr name(kRuleName);
    INetFwRule* old = nullptr;
    if (FAILED(rules->Item(name.B, &old)) || !old) return true;
    old->Release();
    return SUCCEEDED(rules->Remove(name.B));
}

// A port number of the settings, or the default.
int PortOf(const std::string& text) {
    char* end = nullptr;
    const long n = strtol(text.c_str(), &end, 10);
    return !text.empty() && !*end && n > 0 && n < 65536 ? int(n) : kDefaultPort;
}

bool AnyAddress(const std::string& a) {
    return a.empty() || a == "0.0.0.0" || a == "*";
}

UINT AddRule(MSIHANDLE install, const std::vector<std::string>& f) {
    const std::string exe = f.size() > 1 ? f[1] : "";
    std::string dir = f.size() > 2 ? f[2] : "";
    if (!dir.empty() && dir.back() != '\\') dir += '\\';
    const std::string cfg = dir + "upssrv.cfg";
    const int port = PortOf(SettingsValue(cfg, "OPTIONS", "LISTENPORT"));
    const std::string addr = SettingsValue(cfg, "OPTIONS", "LISTENADDR");
    INetFwRules* rules = OpenRules(install);
    if (!rules) return ERROR_SUCCESS;
    RemoveRule(rules);
    INetFwRule* rule = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_NetFwRule, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwRule,
                                  reinterpret_cast<void**>(&rule));
    if (SUCCEEDED(hr)) {
        Bstr name(kRuleName), desc(L"Shutdown clients reach the UPS monitoring service"),
            app(Wide(exe)), ports(std::to_wstring(port)), group(L"Corvantix"), local(Wide(addr));
        rule->put_Name(name.B);
        rule->put_Description(desc.B);
        rule->put_Grouping(group.B);
        rule->put_ApplicationName(app.B);
        rule->put_Protocol(NET_FW_IP_PROTOCOL_TCP);
        rule->put_LocalPorts(ports.B);
        if (!AnyAddress(addr)) rule->put_LocalAddresses(local.B);
        rule->put_Direction(NET_FW_RULE_DIR_IN);
        rule->put_Action(NET_FW_ACTION_ALLOW);
        rule->put_Profiles(NET_FW_PROFILE2_ALL);
        rule->put_Enabled(VARIANT_TRUE);
        hr = rules->Add(rule);
        rule->Release();
    }
    rules->Release();
    const std::string where =
        (AnyAddress(addr) ? std::string("every address") : addr) + " port " + std::to_string(port);
    if (SUCCEEDED(hr))
        LogLine(install, "firewall rule made: TCP in to " + exe + " on " + where);
    else
        LogLine(install, "firewall rule for " + where + " refused (" + Hex(hr) + ")");
    return ERROR_SUCCESS;
}

// COM for the length of one action.
struct Com {
    bool Ok;
    Com() : Ok(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~Com() {
        if (Ok) CoUninitialize();
    }
};

} // namespace

extern "C" __declspec(dllexport) UINT __stdcall FirewallRule(MSIHANDLE install) {
    const std::vector<std::string> f = ActionFields(install);
    Com com;
    if (f[0] != "0") return AddRule(install, f);
    INetFwRules* rules = OpenRules(install);
    if (!rules) return ERROR_SUCCESS;
    LogLine(install, RemoveRule(rules) ? "FIREWALL=0: no firewall rule"
                                       : "FIREWALL=0: the earlier rule cannot be removed");
    rules->Release();
    return ERROR_SUCCESS;
}

extern "C" __declspec(dllexport) UINT __stdcall RemoveFirewallRule(MSIHANDLE install) {
    Com com;
    INetFwRules* rules = OpenRules(install);
    if (!rules) return ERROR_SUCCESS;
    LogLine(install,
            RemoveRule(rules) ? "firewall rule removed" : "the firewall rule cannot be removed");
    rules->Release();
    return ERROR_SUCCESS;
}
