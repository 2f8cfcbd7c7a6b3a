// SettingsFallbacks: the settings values the service runs on without
// having read them
#include "service/SettingsFallbacks.h"

#include <windows.h>

#include <cstring>

namespace upssrv {

std::vector<std::string> SettingsFallbackLines(const std::string& upsDir) {
    typedef int32_t(WINAPI * GetFallbacks)(int32_t, const char*, char*, int32_t);
    std::vector<std::string> lines;
    HMODULE lib = GetModuleHandleA("cvxcfg.dll");
    auto get = lib ? reinterpret_cast<GetFallbacks>(
                         reinterpret_cast<void*>(GetProcAddress(lib, "GetSettingsFallbacks")))
                   : nullptr;
    char buffer[4096];
    if (!get || !get(0, upsDir.c_str(), buffer, sizeof buffer)) return lines;
    const std::string text(buffer, strnlen(buffer, sizeof buffer));
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back("settings: upssrv.cfg " + text.substr(start, end - start) +
                        "; the factory value is used");
    return lines;
}

} // namespace upssrv
