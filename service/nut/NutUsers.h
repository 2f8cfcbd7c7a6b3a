// NutUsers: the NUT listener's users as the setting NUTUSERS holds them.
//
// "name:role:password,name:role:password"; role is admin or monitor (any
// case). The password is everything after the second colon up to the next
// comma, so it may hold colons but no comma. The setting is kept in the
// secrets file like the shared key, so the passwords are never stored in
// clear; the service logs the names only.
#pragma once

#include "service/nut/NutHost.h"

#include <string>
#include <vector>

namespace nut {

// The entries of the setting, empty ones dropped.
std::vector<std::string> SplitUsers(const std::string& setting);
// One entry; false for a missing name, role or password, or an unknown role.
bool ParseUser(const std::string& entry, NutUser& user);

} // namespace nut
