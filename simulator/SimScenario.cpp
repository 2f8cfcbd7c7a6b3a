/*
 * Reads a test scenario from a configuration file into a SimScenario. Each setting starts from the
 * value already in out, and only keys that are present override it. Problems are added to error
 * one line each, and reading goes on past them, so a single run lists every mistake. Registers and
 * events are stored as text actions in setup.events after UpsSimulator::ParseAction accepts them.
 * LoadScenario opens the file read-only and adds to these any malformed line the reader reports.
 */
#include "simulator/SimScenario.h"

#include "support/config/CfgClass.h"
#include "support/text/Convert.h"
#include "support/text/StrUtils.h"

#include <climits>
#include <memory>

namespace {

// Reads a real number when the key is present; a present key that holds no
// number is an error.
bool ReadNumber(CfgClass& cfg, const char* section, const char* key, double& value,
                std::string& error) {
    // An absent key leaves value unchanged and is not an error.
    if (!cfg.KeyExists(section, key)) return true;
    std::string text = cfg.ReadString(section, key, "");
    if (!IsFloat(text)) {
        error += std::string("[") + section + "] " + key + ": not a number: " + text + "\n";
        return false;
    }
    value = StrToFloat(text, value);
    return true;
}

// As ReadNumber, for a quantity that cannot be negative.
bool ReadAmount(CfgClass& cfg, const char* section, const char* key, double& value,
                std::string& error) {
    // Working on a copy leaves value untouched when the number is negative.
    double v = value;
    if (!ReadNumber(cfg, section, key, v, error)) return false;
    if (v < 0.0) {
        error += std::string("[") + section + "] " + key + ": cannot be negative\n";
        return false;
    }
    value = v;
    return true;
}

// As ReadNumber, for a whole number; one beyond the range of an int is an
// error (it has no int to become).
bool ReadInt(CfgClass& cfg, const char* section, const char* key, int& value, std::string& error) {
    double v = value;
    if (!ReadNumber(cfg, section, key, v, error)) return false;
    // The bounds are compared as doubles. For example, 2147483648 is rejected, while 2147483647.5
    // passes and truncates to 2147483647; 3.9 becomes 3. The negated form also rejects NaN.
    if (!(v > INT_MIN - 1.0 && v < INT_MAX + 1.0)) {
        error += std::string("[") + section + "] " + key +
                 ": out of range: " + cfg.ReadString(section, key, "") + "\n";
        return false;
    }
    value = static_cast<int>(v);
    return true;
}

} // namespace

bool ReadScenario(CfgClass& cfg, SimScenario& out, std::string& error) {
    // ok &= records a failure but keeps reading, so later keys are checked too.
    bool ok = true;
    SimSetup& s = out.setup;

    ok &= ReadInt(cfg, "UPS", "FAMILY", s.family, error);
    // The family is checked even when the key is absent, so a default in out that is not a family
    // is reported as well. Allowed values are 1 to 15 except 6 and 10.
    if (s.family < 1 || s.family > 15 || s.family == 6 || s.family == 10) {
        error += "[UPS] FAMILY: no such family\n";
        ok = false;
    }
    ok &= ReadInt(cfg, "UPS", "SUBMODEL", s.subModel, error);
    if (s.subModel < 0 || s.subModel > 127) {
        error += "[UPS] SUBMODEL: from 0 to 127\n";
        ok = false;
    }
    if (cfg.KeyExists("UPS", "MODELDIR")) out.modelDir = cfg.ReadString("UPS", "MODELDIR", "");
    ok &= ReadAmount(cfg, "UPS", "MAINSNOMINAL", s.mainsNominal, error);
    ok &= ReadAmount(cfg, "UPS", "BATTERYNOMINAL", s.batteryNominal, error);
    ok &= ReadAmount(cfg, "UPS", "RATEDPOWER", s.ratedPower, error);
    ok &= ReadAmount(cfg, "UPS", "FIRMWARE", s.firmware, error);
    ok &= ReadAmount(cfg, "UPS", "AUTONOMY", s.autonomy, error);
    ok &= ReadAmount(cfg, "UPS", "RECHARGE", s.recharge, error);
    ok &= ReadAmount(cfg, "UPS", "TESTSECONDS", s.testSeconds, error);

    // MAINS is read as a number, and any nonzero value means mains present.
    double mains = s.mainsPresent ? 1.0 : 0.0;
    ok &= ReadNumber(cfg, "START", "MAINS", mains, error);
    s.mainsPresent = mains != 0.0;
    ok &= ReadAmount(cfg, "START", "VIN", s.inputVoltage, error);
    ok &= ReadAmount(cfg, "START", "FREQUENCY", s.frequency, error);
    ok &= ReadAmount(cfg, "START", "LOAD", s.loadPercent, error);
    ok &= ReadAmount(cfg, "START", "CHARGE", s.charge, error);
    ok &= ReadNumber(cfg, "START", "TEMPERATURE", s.temperature, error);

    // Registers: set by the first actions, right after start.
    unsigned count = cfg.KeyCount("REGISTERS");
    for (unsigned i = 0; i < count; ++i) {
        std::string key = cfg.KeyName("REGISTERS", i);
        std::string value = cfg.ReadString("REGISTERS", key.c_str(), "");
        // A key that is hex becomes a register action and any other key a named one; for example,
        // "1A=5" becomes "REG 1A 5".
        std::string action = (IsHex(key) ? "REG " : "SET ") + key + " " + value;
        SimAction parsed;
        if (!UpsSimulator::ParseAction(action, parsed)) {
            error += "[REGISTERS] " + key + ": not a byte: " + value + "\n";
            ok = false;
            continue;
        }
        // Register actions run at time 0 and come before every [EVENTS] action in the list.
        s.events.push_back(SimEvent{0.0, action});
    }

    count = cfg.KeyCount("EVENTS");
    for (unsigned i = 0; i < count; ++i) {
        std::string key = cfg.KeyName("EVENTS", i);
        double at = StrToFloat(key, -1.0);
        // Each key is a time in seconds, such as "12.5"; a negative or non-numeric key is rejected
        // together with all its actions.
        if (!IsFloat(key) || at < 0.0) {
            error += "[EVENTS] " + key + ": not a time in seconds\n";
            ok = false;
            continue;
        }
        std::vector<std::string> actions;
        // One key may hold several actions separated by ';'. Blank ones are skipped, and each of
        // the others becomes its own event at that time.
        Split(actions, cfg.ReadString("EVENTS", key.c_str(), "").c_str(), ';');
        for (const std::string& raw : actions) {
            std::string action = Trim(raw);
            if (action.empty()) continue;
            SimAction parsed;
            if (!UpsSimulator::ParseAction(action, parsed)) {
                error += "[EVENTS] " + key + ": unknown action: " + action + "\n";
                ok = false;
                continue;
            }
            s.events.push_back(SimEvent{at, action});
        }
    }
    return ok;
}

bool LoadScenario(const std::string& path, SimScenario& out, std::string& error) {
    std::unique_ptr<CfgClass> cfg(new CfgClass());
    if (!cfg->OpenReadOnly(path.c_str())) {
        error += path + ": cannot be read\n";
        return false;
    }
    bool ok = true;
    // When the reader reports the error code that this check tests for, the line it names is
    // reported as malformed, and the rest is still read so that its other errors are reported too.
    if (cfg->LastError() == 7) {
        error += path + ": line " + std::to_string(cfg->ErrorLine()) + " is malformed\n";
        ok = false;
    }
    ok &= ReadScenario(*cfg, out, error);
    cfg->Close();
    return ok;
}
