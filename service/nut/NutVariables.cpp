/*
 * Maps a service snapshot onto NUT variable names and values, and builds the ups.status word list
 * from the status bits and the service's own flags. It answers lookups of descriptions, types and
 * instant commands from two static tables. Variables builds the list for each snapshot. kVars
 * gives the description and type of every name it may emit, and kCommands, ended by a null-named
 * row, backs Commands and FindCommand.
 */
#include "service/nut/NutVariables.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace nut {

namespace {

// One row per reportable name; textLength is what VariableType turns into "STRING:<n>".
struct VarInfo {
    const char* name;
    const char* description;
    int textLength; // 0 for numbers
};

// Every variable the server may report, in LIST VAR order.
const VarInfo kVars[] = {
    {"battery.charge", "Battery charge (percent)", 0},
    {"battery.charge.low", "Battery charge at which the battery counts as low (percent)", 0},
    {"battery.voltage", "Battery voltage (V)", 0},
    {"battery.voltage.nominal", "Nominal battery voltage (V)", 0},
    {"device.mfr", "Device manufacturer", 32},
    {"device.model", "Device model", 32},
    {"device.type", "Device type", 8},
    {"driver.name", "Driver name", 16},
    {"driver.version", "Driver version", 16},
    {"input.voltage", "Input voltage (V)", 0},
    {"input.voltage.nominal", "Nominal input voltage (V)", 0},
    {"output.current", "Output current (A)", 0},
    {"output.frequency", "Output frequency (Hz)", 0},
    {"output.voltage", "Output voltage (V)", 0},
    {"ups.firmware", "UPS firmware", 16},
    {"ups.load", "Load on the UPS (percent of the rated power)", 0},
    {"ups.mfr", "UPS manufacturer", 32},
    {"ups.model", "UPS model", 32},
    {"ups.realpower", "Power drawn at the output (W)", 0},
    {"ups.realpower.nominal", "Rated power of the UPS", 0},
    {"ups.status", "UPS status", 32},
    {"ups.temperature", "UPS temperature (degrees C)", 0},
    {"ups.timer.shutdown", "Time before the UPS switches its output off (seconds)", 0},
    {"ups.timer.start", "Time before the UPS switches its output on (seconds)", 0},
};

// The last row's null name marks the end of the table, and FindCommand stops there without reading
// that row's command value.
const CommandInfo kCommands[] = {
    {"load.off.delay", "Switch the output off after a delay (seconds, default 20)",
     NutCommand::LoadOffDelay},
    {"shutdown.return", "Switch the output off, on again when the mains returns",
     NutCommand::ShutdownReturn},
    {"shutdown.stayoff", "Switch the output off and keep it off", NutCommand::ShutdownStayOff},
    {"test.battery.start", "Start a battery test", NutCommand::BatteryTest},
    {nullptr, nullptr, NutCommand::BatteryTest},
};

// The precision comes from decimals through %.*f, so Number(12.345, 1) gives "12.3".
std::string Number(double v, int decimals) {
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}

std::string ModelName(const NBState& st) {
    // strnlen bounds the copy to the array, so a name that fills it with no terminating zero stays
    // within bounds; trailing spaces are then trimmed, so "ABC  " becomes "ABC".
    std::string m(st.modelName, strnlen(st.modelName, sizeof st.modelName));
    while (!m.empty() && m.back() == ' ')
        m.pop_back();
    return m;
}

} // namespace

std::string StatusWords(const NutSnapshot& s) {
    std::string w;
    auto add = [&w](const char* word) { w += (w.empty() ? "" : " ") + std::string(word); };
    const uint32_t bits = s.statusBits;
    // OL or OB always: a client reads "no OB" as "on mains".
    add(s.onBattery ? "OB" : "OL");
    // Either the output-off or the standby bit yields a single OFF word.
    if (bits & (StatusBit::outputOff | StatusBit::standby)) add("OFF");
    const float charge = s.state.batteryCharge;
    // LB needs the UPS to be on battery plus either eventBit2 or a finite charge at or below the
    // low level: with lowBatteryLevel 20 and charge 20 on battery the word list starts "OB LB",
    // while on mains LB never appears.
    if (s.onBattery && ((bits & StatusBit::eventBit2) ||
                        (std::isfinite(charge) && charge <= static_cast<float>(s.lowBatteryLevel))))
        add("LB");
    if (bits & StatusBit::stateBit5) add("CHRG");
    if (bits & StatusBit::stateBit7) add("CAL");
    if (s.forcedShutdown) add("FSD");
    return w;
}

VarList Variables(const NutSnapshot& s, const NutConfig& config) {
    const NBState& st = s.state;
    VarList v;
    // num skips NaN and infinite values; this is how a measurement the UPS does not report is left
    // out instead of sent as 0.
    auto num = [&v](const char* name, float value, int decimals) {
        if (std::isfinite(value)) v.emplace_back(name, Number(value, decimals));
    };
    num("battery.charge", st.batteryCharge, 0);
    // battery.charge.low is always present, taken from the service's level rather than from the
    // UPS.
    v.emplace_back("battery.charge.low", std::to_string(s.lowBatteryLevel));
    num("battery.voltage", st.batteryVoltage, 1);
    if (st.batteryNominalVoltage > 0) num("battery.voltage.nominal", st.batteryNominalVoltage, 0);
    v.emplace_back("device.mfr", config.manufacturer);
    v.emplace_back("device.model", ModelName(st));
    v.emplace_back("device.type", "ups");
    v.emplace_back("driver.name", "qvlups01");
    v.emplace_back("driver.version", config.serverVersion);
    num("input.voltage", st.inputVoltage, 1);
    if (st.mainsNominalVoltage > 0) num("input.voltage.nominal", st.mainsNominalVoltage, 0);
    num("output.current", st.outputCurrent, 1);
    num("output.frequency", st.outputFrequency, 1);
    num("output.voltage", st.outputVoltage, 1);
    if (std::isfinite(st.firmwareVersion))
        v.emplace_back("ups.firmware", Number(st.firmwareVersion, 2));
    // The load is output power as a percentage of the rated power: 450 W of 900 W gives "50". The
    // ratedPower > 0 guard keeps the division away from zero.
    if (st.ratedPower > 0) num("ups.load", st.outputPower * 100.0f / st.ratedPower, 0);
    v.emplace_back("ups.mfr", config.manufacturer);
    v.emplace_back("ups.model", ModelName(st));
    num("ups.realpower", st.outputPower, 0);
    if (st.ratedPower > 0) num("ups.realpower.nominal", st.ratedPower, 0);
    v.emplace_back("ups.status", StatusWords(s));
    num("ups.temperature", st.temperature, 1);
    // Any negative countdown is sent as -1, so -5 and -1 both read "-1".
    v.emplace_back("ups.timer.shutdown",
                   std::to_string(st.shutdownCountdown < 0 ? -1 : st.shutdownCountdown));
    v.emplace_back("ups.timer.start", std::to_string(st.powerOnTimer < 0 ? -1 : st.powerOnTimer));
    return v;
}

// Linear search over kVars; a name not in the table gives null here and an empty string from
// VariableType.
const char* VariableDescription(const std::string& name) {
    for (const VarInfo& i : kVars)
        if (name == i.name) return i.description;
    return nullptr;
}

// A nonzero textLength marks text: device.type gives "STRING:8", while battery.charge gives
// "NUMBER".
std::string VariableType(const std::string& name) {
    for (const VarInfo& i : kVars)
        if (name == i.name)
            return i.textLength ? "STRING:" + std::to_string(i.textLength) : "NUMBER";
    return "";
}

const CommandInfo* Commands() {
    return kCommands;
}

const CommandInfo* FindCommand(const std::string& name) {
    for (const CommandInfo* c = kCommands; c->name; ++c)
        if (name == c->name) return c;
    return nullptr;
}

} // namespace nut
