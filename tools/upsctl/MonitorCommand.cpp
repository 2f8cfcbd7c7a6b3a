/*
 * Turns one typed line into a MonitorCommand. It splits the line on whitespace, picks the kind
 * from the first word and puts up to two integer arguments into `a` and `b`. Any error gives an
 * Invalid command whose `error` says why. ParseTimedCommand splits the "SECONDS:COMMAND" form and
 * checks the command part with the same parser.
 */
#include "tools/upsctl/MonitorCommand.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <vector>

const char* const kMonitorCommandHelp =
    "commands:\n"
    "  shutdown SECONDS        switch the output off after a delay (even, up to 254 s)\n"
    "  poweroff SECONDS        program a power-off (-1 cancels)\n"
    "  poweron SECONDS [OPT]   program a power-on (-1: none), option flag 0 or 1\n"
    "  test                    start a battery discharge test\n"
    "  samples on|off WHICH    waveform samples: 0 input, 1 output voltage, 2 output current\n"
    "  autonomy VALUE, looktimer VALUE\n"
    "  status                  print the whole state\n"
    "  quit\n";

namespace {

// Accepts only a whole base-10 number that fits an int. "12x", "" and values beyond the int range
// are rejected, while "-1" is accepted.
bool ToInt(const std::string& s, int& out) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (*end != 0 || errno != 0 || v < -2147483647L - 1 || v > 2147483647L) return false;
    out = static_cast<int>(v);
    return true;
}

MonitorCommand Bad(const std::string& why) {
    MonitorCommand c;
    c.error = why;
    return c;
}

} // namespace

MonitorCommand ParseMonitorCommand(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string t; in >> t;)
        w.push_back(t);
    MonitorCommand c;
    if (w.empty()) return Bad("empty command");
    const std::string& verb = w[0];
    // Counts the words after the verb, min and max inclusive. `w` is not empty here, so w.size() -
    // 1 cannot wrap.
    auto args = [&](size_t min, size_t max) { return w.size() - 1 >= min && w.size() - 1 <= max; };
    if (verb == "quit" || verb == "exit") {
        c.kind = MonitorCommand::Quit;
    } else if (verb == "status") {
        c.kind = MonitorCommand::Status;
    } else if (verb == "help") {
        c.kind = MonitorCommand::Help;
    } else if (verb == "test") {
        c.kind = MonitorCommand::Discharge;
    } else if (verb == "shutdown" || verb == "poweroff" || verb == "autonomy" ||
               verb == "looktimer") {
        if (!args(1, 1) || !ToInt(w[1], c.a)) return Bad(verb + " takes one number");
        c.kind = verb == "shutdown"   ? MonitorCommand::Shutdown
                 : verb == "poweroff" ? MonitorCommand::PowerOff
                 : verb == "autonomy" ? MonitorCommand::Autonomy
                                      : MonitorCommand::LookTimer;
    } else if (verb == "poweron") {
        // When the flag is left out, `b` keeps its default of 0: "poweron 30" gives a = 30, b = 0.
        if (!args(1, 2) || !ToInt(w[1], c.a) || (w.size() == 3 && !ToInt(w[2], c.b)))
            return Bad("poweron takes SECONDS and an optional option flag");
        c.kind = MonitorCommand::PowerOn;
    } else if (verb == "samples") {
        // "samples on 1" gives a = 1 (on) and b = 1 (output voltage); the third word must be 0, 1
        // or 2.
        if (!args(2, 2) || (w[1] != "on" && w[1] != "off") || !ToInt(w[2], c.b) || c.b < 0 ||
            c.b > 2)
            return Bad("samples takes on or off and 0, 1 or 2");
        c.a = w[1] == "on" ? 1 : 0;
        c.kind = MonitorCommand::Samples;
    } else {
        return Bad("unknown command '" + verb + "'");
    }
    return c;
}

bool ParseTimedCommand(const std::string& text, double& seconds, std::string& command) {
    // The split is at the first colon, so the command part may hold colons of its own.
    // "2.5:poweroff 60" gives 2.5 seconds and "poweroff 60".
    size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    char* end = nullptr;
    std::string num = text.substr(0, colon);
    seconds = std::strtod(num.c_str(), &end);
    // The whole part before the colon must be a number, and it must not be negative.
    if (*end != 0 || seconds < 0) return false;
    command = text.substr(colon + 1);
    // The command is returned as text and parsed again when it runs; here it is only checked for
    // being valid.
    return ParseMonitorCommand(command).kind != MonitorCommand::Invalid;
}
