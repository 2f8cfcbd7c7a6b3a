/*
 * Builds fake snapshots from a "name=value" file, read again at every call. ReadValues turns the
 * file's lines into a map, and Values converts its entries to numbers and timestamps, falling back
 * to fixed defaults. No state is kept between calls, so the page's threads share only the file.
 */
#include "service/web/host/FakeStatusSource.h"

#include "support/text/DateTime.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>

namespace {

std::map<std::string, std::string> ReadValues(const std::string& file) {
    std::map<std::string, std::string> v;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        // Removing '\r' lets files with CRLF line ends work.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t eq = line.find('=');
        // Lines starting with ';' and lines without '=' are ignored, and a later line replaces an
        // earlier one with the same name. Names are not trimmed, so "link = 1" stores the name
        // "link ". A missing file gives an empty map, so every default applies.
        if (eq != std::string::npos && line[0] != ';') v[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return v;
}

struct Values {
    std::map<std::string, std::string> map;
    double Num(const char* name, double def) const {
        auto it = map.find(name);
        // A value that is present but not a number reads as 0, not as the default.
        return it == map.end() ? def : std::strtod(it->second.c_str(), nullptr);
    }
    long Int(const char* name, long def) const {
        auto it = map.find(name);
        // Base 0 accepts "0x800" as hex, and also reads a leading 0 as octal, so "010" gives 8.
        return it == map.end() ? def : std::strtol(it->second.c_str(), nullptr, 0);
    }
    int32_t Time(const char* name) const {
        auto it = map.find(name);
        if (it == map.end()) return -1;
        // "now+600" gives the current local time plus 600; a non-numeric offset counts as 0.
        if (it->second.compare(0, 4, "now+") == 0)
            return NowLocal() + std::atoi(it->second.c_str() + 4);
        return std::atoi(it->second.c_str());
    }
};

} // namespace

StatusSnapshot FakeStatusSource::State() {
    Values v{ReadValues(file)};
    StatusSnapshot s;
    s.time = NowLocal();
    s.haveUps = v.Int("haveUps", 1) != 0;
    s.link = v.Int("link", 1) != 0;
    s.onBattery = v.Int("onBattery", 0) != 0;
    s.onBatterySince = v.Time("onBatterySince");
    s.shutdownReason = static_cast<int>(v.Int("shutdownReason", 0));
    s.shutdownLeft = static_cast<int32_t>(v.Int("shutdownLeft", -1));
    s.modelMask = kModelMaskAll;
    NBState& st = s.state;
    st.model = static_cast<int16_t>(v.Int("model", 7));
    st.subModel = static_cast<int16_t>(v.Int("subModel", 2));
    auto name = v.map.count("name") ? v.map["name"] : std::string("SIM 1400");
    std::memcpy(st.modelName, name.c_str(), std::min(name.size(), sizeof st.modelName));
    st.firmwareVersion = static_cast<float>(v.Num("firmware", 3.1));
    // The default input voltage is 0 while on battery.
    st.inputVoltage = static_cast<float>(v.Num("vin", s.onBattery ? 0 : 219.5));
    st.outputVoltage = static_cast<float>(v.Num("vout", 220.1));
    st.outputCurrent = static_cast<float>(v.Num("current", 1.8));
    st.outputPower = static_cast<float>(v.Num("power", 396));
    st.outputFrequency = static_cast<float>(v.Num("frequency", 60));
    st.batteryVoltage = static_cast<float>(v.Num("vbat", 27.2));
    st.batteryCharge = static_cast<float>(v.Num("charge", 100));
    st.temperature = static_cast<float>(v.Num("temp", 31.5));
    st.batteryNominalVoltage = 24;
    st.mainsNominalVoltage = 220;
    st.ratedPower = 1400;
    st.ratedVoltage = 220;
    st.shutdownCountdown = static_cast<int32_t>(v.Int("countdown", -1));
    st.powerOnTimer = static_cast<int32_t>(v.Int("powerOn", -1));
    st.powerOffTimer = static_cast<int32_t>(v.Int("powerOff", -1));
    // The default status sets bit 0, plus bit 11 on battery; an explicit "status" replaces both.
    long def = 1 | (s.onBattery ? (1 << 11) : 0);
    s.statusBits = static_cast<uint32_t>(v.Int("status", def));
    s.faultBits = static_cast<uint16_t>(v.Int("faults", 0));
    return s;
}

ScheduleSnapshot FakeStatusSource::Schedule() {
    // The file is read again, so a schedule and a state fetched one after the other can come from
    // different versions of it.
    Values v{ReadValues(file)};
    ScheduleSnapshot s;
    s.nextPowerOff = v.Time("nextPowerOff");
    s.nextPowerOn = v.Time("nextPowerOn");
    s.nextDischarge = v.Time("nextDischarge");
    return s;
}
