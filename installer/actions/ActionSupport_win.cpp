// What the package's custom actions share.
#include "ActionSupport.h"

#include <algorithm>
#include <cctype>
#include <fstream>

namespace cvxsetup {

std::vector<std::string> ActionFields(MSIHANDLE install) {
    std::vector<std::string> fields(1);
    DWORD n = 0;
    char probe[1] = "";
    // A zero-size probe yields ERROR_MORE_DATA and the length only when the property holds text;
    // any other result, an empty property included, leaves the single empty field.
    if (MsiGetPropertyA(install, "CustomActionData", probe, &n) != ERROR_MORE_DATA) return fields;
    std::string data(n + 1, '\0');
    // The buffer counts the terminating NUL, and on success n comes back without it, so the resize
    // below drops only the NUL.
    ++n;
    if (MsiGetPropertyA(install, "CustomActionData", &data[0], &n) != ERROR_SUCCESS) return fields;
    data.resize(n);
    // Each "|" opens a new field, so "a||b" gives "a", "", "b", and a trailing "|" gives an empty
    // last field.
    for (char c : data)
        if (c == '|')
            fields.emplace_back();
        else
            fields.back() += c;
    return fields;
}

void LogLine(MSIHANDLE install, const std::string& text) {
    PMSIHANDLE record = MsiCreateRecord(0);
    const std::string line = "cvxsetup: " + text;
    MsiRecordSetStringA(record, 0, line.c_str());
    MsiProcessMessage(install, INSTALLMESSAGE_INFO, record);
}

std::string Lower(std::string s) {
    // The cast to unsigned char keeps bytes above 0x7F out of tolower's negative, undefined range.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

namespace {

std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return std::string();
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

} // namespace

std::string SettingsValue(const std::string& file, const std::string& section,
                          const std::string& key) {
    std::ifstream in(file, std::ios::binary);
    const std::string wantSection = "[" + Lower(section) + "]", wantKey = Lower(key);
    bool inSection = false;
    std::string line;
    // An unreadable file ends the loop at once. Lines before any header are skipped, and the first
    // matching key wins.
    while (std::getline(in, line)) {
        line = Trim(line);
        if (!line.empty() && line[0] == '[') {
            inSection = Lower(line) == wantSection;
            continue;
        }
        const size_t eq = line.find('=');
        if (inSection && eq != std::string::npos && Lower(Trim(line.substr(0, eq))) == wantKey)
            return Trim(line.substr(eq + 1));
    }
    return std::string();
}

} // namespace cvxsetup
