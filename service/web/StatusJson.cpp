/*
 * Builds the status page's JSON bodies by string concatenation. Strings go through JsonString and
 * numbers through JsonNumber, which writes null when a value is not finite. Negative times and
 * second counts become null via Time and Seconds. StateJson nests model, measurement and timer
 * objects and adds the status and fault words with their name lists. EventsJson lists records as
 * objects, and HistoryJson lays records out as parallel column arrays.
 */
#include "service/web/StatusJson.h"

#include "service/web/JsonText.h"
#include "upslib/client/StateText.h"

#include <cmath>

namespace {

// Example: {"a","b"} gives ["a","b"], and an empty list gives [].
std::string NameList(const std::vector<std::string>& names) {
    std::string s = "[";
    for (size_t i = 0; i < names.size(); ++i)
        s += (i ? "," : "") + JsonString(names[i]);
    return s + "]";
}

// Uses one decimal, trimmed: Measure("inputVoltage", 230.04f, "V") gives
// "inputVoltage":{"value":230,"unit":"V"}.
std::string Measure(const char* name, float v, const char* unit) {
    return JsonString(std::string(name)) + ":{\"value\":" + JsonNumber(v, 1) +
           ",\"unit\":" + JsonString(std::string(unit)) + "}";
}

// Time and Seconds share the same rule: a negative value becomes null.
std::string Time(int32_t t) {
    return t < 0 ? "null" : std::to_string(t);
}

std::string Seconds(int32_t s) {
    return s < 0 ? "null" : std::to_string(s);
}

} // namespace

const char* EventKindName(int code) {
    static const char* const kNames[] = {
        "linkLost",         "linkBack",      "mainsLost",         "mainsBack",
        "lowBattery",       "shutdown",      "shutdownCancelled", "upsCommand",
        "settingsReloaded", "batteryTest",   "batteryTestResult", "serviceStarted",
        "serviceStopped",   "clientRefused",
    };
    // The array must hold exactly kEventKinds names in code order, or compilation fails; code 1
    // maps to "linkLost".
    static_assert(sizeof kNames / sizeof kNames[0] == kEventKinds, "one name per event code");
    return code >= 1 && code <= kEventKinds ? kNames[code - 1] : "unknown";
}

const char* ShutdownReasonName(int reason) {
    static const char* const kNames[] = {"autonomy", "lowBattery", "scheduled", "local", "command"};
    // Reasons 1 to 5 in order, the same range MetricsText walks when listing shutdown reasons.
    return reason >= 1 && reason <= 5 ? kNames[reason - 1] : "unknown";
}

std::string StateJson(const StatusSnapshot& s) {
    const NBState& st = s.state;
    std::string j = "{\"time\":" + std::to_string(s.time);
    j += ",\"haveUps\":" + std::string(s.haveUps ? "true" : "false");
    j += ",\"link\":" + std::string(s.link ? "true" : "false");
    j += ",\"onBattery\":" + std::string(s.onBattery ? "true" : "false");
    j += ",\"onBatterySince\":" + Time(s.onBatterySince);
    j += ",\"shutdown\":";
    // The shutdown object appears only for a positive reason; its "left" may still be null.
    if (s.shutdownReason > 0)
        j += "{\"reason\":" + JsonString(std::string(ShutdownReasonName(s.shutdownReason))) +
             ",\"left\":" + Seconds(s.shutdownLeft) + "}";
    else
        j += "null";
    // The name goes through the length-bounded overload, which stops at the first NUL or at the
    // field size.
    j += ",\"model\":{\"family\":" + std::to_string(st.model) +
         ",\"subModel\":" + std::to_string(st.subModel) +
         ",\"name\":" + JsonString(st.modelName, sizeof st.modelName) +
         ",\"firmware\":" + JsonNumber(st.firmwareVersion, 2) +
         ",\"ratedPower\":" + JsonNumber(st.ratedPower, 1) +
         ",\"ratedVoltage\":" + JsonNumber(st.ratedVoltage, 1) +
         ",\"mask\":" + std::to_string(s.modelMask) + "}";
    j += ",\"measurements\":{" + Measure("inputVoltage", st.inputVoltage, "V") + "," +
         Measure("outputVoltage", st.outputVoltage, "V") + "," +
         Measure("outputCurrent", st.outputCurrent, "A") + "," +
         Measure("outputPower", st.outputPower, "W") + "," +
         Measure("outputFrequency", st.outputFrequency, "Hz") + "," +
         Measure("batteryVoltage", st.batteryVoltage, "V") + "," +
         Measure("batteryCharge", st.batteryCharge, "%") + "," +
         Measure("load", st.ratedPower > 0 ? st.outputPower * 100.0f / st.ratedPower : NAN, "%") +
         "," + Measure("temperature", st.temperature, "C") + "," +
         Measure("batteryNominalVoltage", st.batteryNominalVoltage, "V") + "," +
         Measure("mainsNominalVoltage", st.mainsNominalVoltage, "V") + "}";
    j += ",\"timers\":{\"shutdownCountdown\":" + Seconds(st.shutdownCountdown) +
         ",\"powerOnTimer\":" + Seconds(st.powerOnTimer) +
         ",\"powerOffTimer\":" + Seconds(st.powerOffTimer) + "}";
    j += ",\"statusWord\":" + std::to_string(s.statusBits);
    j += ",\"status\":" + NameList(StatusBitNames(s.statusBits));
    j += ",\"faultWord\":" + std::to_string(s.faultBits);
    j += ",\"faults\":" + NameList(FaultBitNames(s.faultBits));
    return j + "}";
}

std::string ScheduleJson(const ScheduleSnapshot& s) {
    return "{\"nextPowerOff\":" + Time(s.nextPowerOff) + ",\"nextPowerOn\":" + Time(s.nextPowerOn) +
           ",\"nextDischarge\":" + Time(s.nextDischarge) + "}";
}

std::string EventsJson(const std::vector<EventRecord>& events, int total) {
    std::string j = "{\"total\":" + std::to_string(total) + ",\"events\":[";
    for (size_t i = 0; i < events.size(); ++i) {
        const EventPayload& p = events[i].payload;
        j += std::string(i ? "," : "") + "{\"t\":" + std::to_string(events[i].time) +
             ",\"code\":" + std::to_string(p.code) +
             ",\"kind\":" + JsonString(std::string(EventKindName(p.code))) +
             ",\"value\":" + std::to_string(p.value);
        // Codes 6 and 7 are "shutdown" and "shutdownCancelled" in the name table; their value is
        // then read as a shutdown reason.
        if (p.code == 6 || p.code == 7)
            j += ",\"reason\":" + JsonString(std::string(ShutdownReasonName(p.value)));
        j += ",\"text\":" + JsonString(p.text, sizeof p.text) + "}";
    }
    return j + "]}";
}

std::string HistoryJson(HistoryRange range, int32_t from, int32_t to,
                        const std::vector<HistoryRecord>& records) {
    // Indexed by the enum's value, so this order must match Hour, Day, Month.
    static const char* const kRange[] = {"hour", "day", "month"};
    std::string t, vin, vout, load, charge, temp, samples;
    // Builds all seven columns in one pass, so every array has records.size() entries aligned by
    // index.
    for (size_t i = 0; i < records.size(); ++i) {
        const HistoryPayload& p = records[i].payload;
        const char* sep = i ? "," : "";
        t += sep + std::to_string(records[i].time);
        vin += sep + JsonNumber(p.inputVoltage, 1);
        vout += sep + JsonNumber(p.outputVoltage, 1);
        load += sep + JsonNumber(p.load, 1);
        charge += sep + JsonNumber(p.charge, 1);
        temp += sep + JsonNumber(p.temperature, 1);
        samples += sep + std::to_string(p.samples);
    }
    return "{\"range\":\"" + std::string(kRange[static_cast<int>(range)]) +
           "\",\"from\":" + std::to_string(from) + ",\"to\":" + std::to_string(to) + ",\"t\":[" +
           t + "],\"inputVoltage\":[" + vin + "],\"outputVoltage\":[" + vout + "],\"load\":[" +
           load + "],\"charge\":[" + charge + "],\"temperature\":[" + temp + "],\"samples\":[" +
           samples + "]}";
}
