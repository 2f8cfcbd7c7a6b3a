// PortLibName: which port-access library names the service will load
#include "service/PortLibName.h"

#include <cctype>

namespace upssrv {

namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        c = char(tolower(static_cast<unsigned char>(c)));
    return s;
}

// Names Windows maps to devices whatever the extension.
bool IsDeviceName(const std::string& stem) {
    static const char* const Devices[] = {"con", "prn", "aux", "nul", "conin$", "conout$"};
    for (const char* d : Devices)
        if (stem == d) return true;
    return stem.size() == 4 && (stem.compare(0, 3, "com") == 0 || stem.compare(0, 3, "lpt") == 0) &&
           isdigit(static_cast<unsigned char>(stem[3]));
}

} // namespace

bool IsPortLibraryName(const std::string& name) {
    const std::string n = Lower(name);
    const size_t ext = n.size() - 4;
    if (n.size() <= 4 || n.size() > 64 || n.compare(ext, 4, ".dll") != 0) return false;
    const std::string stem = n.substr(0, ext);
    for (char c : stem)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
    return !IsDeviceName(stem);
}

} // namespace upssrv
