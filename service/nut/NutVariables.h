// NutVariables: the UPS state under the standard variable names of the NUT
// protocol, and the instant commands the server takes.
//
// The state record's measurements, the status word and the service's own
// view (on battery, forced shutdown, the low-battery level) become the names
// clients know (ups.status, battery.charge, input.voltage...); docs/interop.md
// has the table. Every variable is read-only. A variable the UPS does not
// report (the load without a rated power, a timer that is not running) is
// left out rather than given as 0.
#pragma once

#include "service/nut/NutHost.h"

#include <string>
#include <utility>
#include <vector>

namespace nut {

using VarList = std::vector<std::pair<std::string, std::string>>;

// The variables of a snapshot, in a fixed order.
VarList Variables(const NutSnapshot& s, const NutConfig& config);

// The words of ups.status ("OL", "OB LB"...).
std::string StatusWords(const NutSnapshot& s);

// The description of a variable the server may report; null for others.
const char* VariableDescription(const std::string& name);
// "NUMBER", or "STRING:<n>" for text.
std::string VariableType(const std::string& name);

struct CommandInfo {
    const char* name;
    const char* description;
    NutCommand command;
};
// The instant commands, in LIST CMD order; null-named end.
const CommandInfo* Commands();
const CommandInfo* FindCommand(const std::string& name);

} // namespace nut
