// SimModel: the registers a simulated UPS serves, from the family's model
// description file.
//
// The simulated UPS reads the description file with this reader of its own,
// not with the driver's: an end-to-end run then checks the driver's parser
// against an independent reading of the same file. It takes only what the
// UPS's side of the line needs: for each named variable of [VAR] (with the
// sub-model's [VARn] laid over it) where its bytes lie and how they are
// scaled:
//
//   <name> = <address hex>;<size>;<offset>;<factor>;<offset2>;<factor2>;...
//
// Missing or malformed fields take their defaults (0, and 1 for the
// factors); a negative size counts as 0. A file without an [UPSCFG] section
// or with a VERSION below 2.0 is not a description.
#pragma once

#include <map>
#include <string>

class CfgClass;

// One variable: its first register, its length in bytes and the scaling of
// its first and second half (raw = value / factor - offset).
struct SimVar {
    int address = 0;
    int size = 0;
    float offset = 0.0f;
    float factor = 1.0f;
    float offset2 = 0.0f;
    float factor2 = 1.0f;
};

class SimModel {
public:
    // Reads the variables of an open description file for one sub-model
    // ([VARn] when it has keys, else [VAR] alone), replacing what was read
    // before. False when the file is not a description.
    bool Read(CfgClass& cfg, int subModel);

    // Adds or replaces a variable (models built in code).
    void Set(const std::string& name, const SimVar& var) { vars_[name] = var; }
    // The variable of that exact name, or null.
    const SimVar* Find(const std::string& name) const;
    size_t Count() const { return vars_.size(); }

private:
    void ReadSection(CfgClass& cfg);

    std::map<std::string, SimVar> vars_;
};
