// MonitorCommand: one command line of the monitor ("poweroff 60",
// "samples on 1", "quit"), parsed into the export it calls and its
// arguments.
#pragma once

#include <string>

struct MonitorCommand {
    enum Kind {
        Invalid,
        Quit,
        Status,
        Help,
        Shutdown,
        PowerOff,
        PowerOn,
        Discharge,
        Samples,
        Autonomy,
        LookTimer
    };
    Kind kind = Invalid;
    int a = 0;
    int b = 0;
    std::string error; // why a line is Invalid
};

MonitorCommand ParseMonitorCommand(const std::string& line);

// "SECONDS:COMMAND" of the --at option; false when malformed.
bool ParseTimedCommand(const std::string& text, double& seconds, std::string& command);

extern const char* const kMonitorCommandHelp;
