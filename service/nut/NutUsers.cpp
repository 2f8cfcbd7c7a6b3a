/*
 * Splits the NUTUSERS setting at commas into entries, then parses each entry into a name, a
 * lowercased role and a password taken as is after the second colon.
 */
#include "service/nut/NutUsers.h"

#include <cctype>

namespace nut {

std::vector<std::string> SplitUsers(const std::string& setting) {
    std::vector<std::string> out;
    size_t start = 0;
    // The loop runs while start <= size so that the last piece is read: for "a," the final pass
    // has start == size, yields an empty piece and drops it.
    while (start <= setting.size()) {
        size_t end = setting.find(',', start);
        if (end == std::string::npos) end = setting.size();
        std::string e = setting.substr(start, end - start);
        // Only leading blanks are stripped, so trailing spaces stay in the entry and become part
        // of its password.
        while (!e.empty() && (e.front() == ' ' || e.front() == '\t'))
            e.erase(0, 1);
        if (!e.empty()) out.push_back(e);
        start = end + 1;
    }
    return out;
}

bool ParseUser(const std::string& entry, NutUser& user) {
    const size_t a = entry.find(':');
    if (a == std::string::npos || a == 0) return false;
    const size_t b = entry.find(':', a + 1);
    // b + 1 >= size also rejects an empty password, as in "ann:admin:".
    if (b == std::string::npos || b + 1 >= entry.size()) return false;
    std::string role = entry.substr(a + 1, b - a - 1);
    for (char& c : role)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (role == "admin")
        user.role = Role::Admin;
    else if (role == "monitor")
        user.role = Role::Monitor;
    else
        return false;
    user.name = entry.substr(0, a);
    user.password = entry.substr(b + 1);
    return true;
}

} // namespace nut
