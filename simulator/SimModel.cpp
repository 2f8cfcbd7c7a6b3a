/*
 * Reads a model description's variables into a map keyed by name. Read first checks [UPSCFG] for a
 * VERSION of at least 2.0, then fills the map from [VAR] and lays the sub-model's [VARn] over it.
 * For each section, ReadSection turns every key's value into a SimVar through ParseVar.
 */
#include "simulator/SimModel.h"

#include "support/config/CfgClass.h"
#include "support/text/Convert.h"
#include "support/text/StrUtils.h"

#include <vector>

namespace {

SimVar ParseVar(const std::string& value) {
    std::vector<std::string> f;
    Split(f, value.c_str(), ';', 6);
    // Padding to six fields turns missing fields into empty text, so they take their defaults.
    f.resize(6);
    SimVar v;
    v.address = HexToInt(f[0], 0);
    v.size = StrToInt(f[1], 0);
    if (v.size < 0) v.size = 0;
    v.offset = static_cast<float>(StrToFloat(f[2], 0.0));
    v.factor = static_cast<float>(StrToFloat(f[3], 1.0));
    v.offset2 = static_cast<float>(StrToFloat(f[4], 0.0));
    v.factor2 = static_cast<float>(StrToFloat(f[5], 1.0));
    return v;
}

} // namespace

bool SimModel::Read(CfgClass& cfg, int subModel) {
    vars_.clear();
    cfg.SelectSection("UPSCFG");
    // A KeyCount of 0 means [UPSCFG] is empty or absent.
    if (cfg.KeyCount() == 0 || cfg.ReadFloat("VERSION", 1.0) < 2.0) return false;
    cfg.SelectSection("VAR");
    ReadSection(cfg);
    const std::string sub = "VAR" + std::to_string(subModel);
    // A negative sub-model skips the overlay.
    if (subModel >= 0 && cfg.KeyCount(sub) > 0) {
        cfg.SelectSection(sub);
        ReadSection(cfg);
    }
    return true;
}

void SimModel::ReadSection(CfgClass& cfg) {
    for (unsigned i = 0, n = cfg.KeyCount(); i < n; ++i)
        vars_[cfg.KeyName(i)] = ParseVar(cfg.ReadString(i, ""));
}

const SimVar* SimModel::Find(const std::string& name) const {
    auto it = vars_.find(name);
    return it == vars_.end() ? nullptr : &it->second;
}
