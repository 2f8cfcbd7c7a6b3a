/*
 * Turns a UpsSnapshot into text for the monitor. DescribeFields builds name and text pairs in one
 * fixed order. DescribeAll packs those pairs into lines and adds one line for status bits and one
 * for fault bits. DescribeChanges compares the text of two field lists pair by pair, so a field
 * counts as changed only when its printed text differs. It then reports bit differences through
 * BitChanges. The pairing by index depends on DescribeFields returning the same names in the same
 * order for every snapshot.
 */
#include "upslib/client/StateText.h"

#include <cstdio>
#include <cstring>

namespace {

// Indexed by status bit number; StatusBitNames calls bits 20 to 31 "bitN" instead.
const char* const kStatusNames[20] = {
    "linkUp",          "stateBit3",    "outputOff", "stateBit5",   "standby",
    "eventBit0",       "eventBit1",    "eventBit2", "generalBit0", "eventBit3",
    "eventBit4",       "inputAbsent",  "eventBit6", "eventBit7",   "generalBit1",
    "countdownActive", "general2Bit3", "noData",    "stateBit7",   "eventBit1Alt",
};

// One decimal place, and the unit follows after a space; an empty unit drops the space, e.g.
// (229.96, "V") gives "230.0 V" and (1.25, "") gives "1.2" or "1.3" by float rounding.
std::string Num(float v, const char* unit) {
    char b[48];
    std::snprintf(b, sizeof b, *unit ? "%.1f %s" : "%.1f", static_cast<double>(v), unit);
    return b;
}

// A negative timer means none; ResetState sets the countdown and power-on timer to -1.
std::string Seconds(int32_t v) {
    return v < 0 ? std::string("none") : std::to_string(v) + " s";
}

// Stops at the first NUL or at the end of the array, so a name that fills the array without a
// terminator is still read within bounds.
std::string ModelName(const NBState& s) {
    size_t n = 0;
    while (n < sizeof s.modelName && s.modelName[n])
        ++n;
    return "\"" + std::string(s.modelName, n) + "\"";
}

std::string Join(const std::vector<std::string>& names) {
    std::string r;
    for (const std::string& n : names)
        r += (r.empty() ? "" : " ") + n;
    // An empty name list prints as "-", so the status and fault lines never end bare.
    return r.empty() ? "-" : r;
}

void BitChanges(std::vector<std::string>& out, const char* title, uint32_t before, uint32_t after,
                std::vector<std::string> (*names)(uint32_t)) {
    if (before == after) return;
    std::string line = title;
    // Bits that came on are set in after but not in before, e.g. before 0b0110 and after 0b0011
    // give +bit0 and -bit2.
    std::vector<std::string> on = names(after & ~before), off = names(before & ~after);
    for (const std::string& n : on)
        line += " +" + n;
    for (const std::string& n : off)
        line += " -" + n;
    out.push_back(line);
}

// Adapts FaultBitNames to the uint32_t signature BitChanges takes; the fault word is 16 bits wide,
// so the cast loses nothing.
std::vector<std::string> FaultNames32(uint32_t bits) {
    return FaultBitNames(static_cast<uint16_t>(bits));
}

} // namespace

std::vector<std::string> StatusBitNames(uint32_t statusBits) {
    std::vector<std::string> r;
    for (int b = 0; b < 32; ++b)
        if (statusBits & (1u << b))
            r.push_back(b < 20 ? kStatusNames[b] : "bit" + std::to_string(b));
    return r;
}

std::vector<std::string> FaultBitNames(uint16_t faultBits) {
    std::vector<std::string> r;
    for (int b = 0; b < 16; ++b)
        if (faultBits & (1u << b)) r.push_back("faultBit" + std::to_string(b));
    return r;
}

FieldList DescribeFields(const UpsSnapshot& snap) {
    const NBState& s = snap.state;
    char mask[16];
    std::snprintf(mask, sizeof mask, "0x%08X", static_cast<unsigned>(snap.modelMask));
    FieldList f = {
        {"model", std::to_string(s.model)},
        {"sub-model", std::to_string(s.subModel)},
        {"name", ModelName(s)},
        {"mask", mask},
        {"input", Num(s.inputVoltage, "V")},
        {"output", Num(s.outputVoltage, "V")},
        {"current", Num(s.outputCurrent, "A")},
        {"power", Num(s.outputPower, "W")},
        {"frequency", Num(s.outputFrequency, "Hz")},
        {"battery", Num(s.batteryVoltage, "V")},
        {"charge", Num(s.batteryCharge, "%")},
        {"temperature", Num(s.temperature, "C")},
        {"firmware", Num(s.firmwareVersion, "")},
        {"charger", s.chargeCurrentHigh ? "high" : "low"},
        {"battery nominal", Num(s.batteryNominalVoltage, "V")},
        {"mains nominal", Num(s.mainsNominalVoltage, "V")},
        {"rated", Num(s.ratedPower, "VA") + " / " + Num(s.ratedVoltage, "V")},
        {"countdown", Seconds(s.shutdownCountdown)},
        {"power-on timer", Seconds(s.powerOnTimer)},
        {"power-off timer", Seconds(s.powerOffTimer)},
        {"samples", std::to_string(s.inputSampleCount) + " in, " +
                        std::to_string(s.outputVoltageSampleCount) + " out, " +
                        std::to_string(s.outputCurrentSampleCount) + " current"},
    };
    return f;
}

std::vector<std::string> DescribeAll(const UpsSnapshot& s) {
    std::vector<std::string> out;
    std::string line;
    for (const auto& f : DescribeFields(s)) {
        line += (line.empty() ? "" : ", ") + f.first + " " + f.second;
        // A line is cut only after it passes 60 characters, so a line can run past 60 by its last
        // field.
        if (line.size() > 60) {
            out.push_back(line);
            line.clear();
        }
    }
    if (!line.empty()) out.push_back(line);
    out.push_back("status " + Join(StatusBitNames(s.statusBits)));
    out.push_back("faults " + Join(FaultBitNames(s.faultBits)));
    return out;
}

std::vector<std::string> DescribeChanges(const UpsSnapshot& before, const UpsSnapshot& after) {
    std::vector<std::string> out;
    const FieldList a = DescribeFields(before), b = DescribeFields(after);
    std::string line;
    // Only the new text is printed for a changed field.
    for (size_t i = 0; i < b.size(); ++i)
        if (a[i].second != b[i].second)
            line += (line.empty() ? "" : ", ") + b[i].first + " " + b[i].second;
    if (!line.empty()) out.push_back(line);
    BitChanges(out, "status", before.statusBits, after.statusBits, StatusBitNames);
    BitChanges(out, "faults", before.faultBits, after.faultBits, FaultNames32);
    return out;
}
