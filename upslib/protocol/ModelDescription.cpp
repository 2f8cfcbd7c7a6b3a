/*
 * Loads a family's model description from its upscfgNN.cfg file and answers lookups over it by
 * name, by address and by index. LoadModel first clears everything and reads the base sections:
 * model names, ranges, the start-up and end lists, variables and constants. For a sub-model of 0
 * or more, it reopens the same file and overrides or adds variables and constants from that
 * sub-model's sections. Both passes require a UPSCFG section whose VERSION is at least 2.0.
 * Lookups scan in list order and return the first match, as pointers into the vectors that become
 * invalid after Clear or after a merge appends.
 */
#include "upslib/protocol/ModelDescription.h"

#include "support/config/CfgClass.h"
#include "support/system/FilePath.h"
#include "support/text/Convert.h"
#include "support/text/StrUtils.h"
#include "upslib/protocol/Numeric.h"

#include <cstdio>
#include <memory>

namespace {

// Resizing to exactly count entries lets callers index every field even when the value has fewer
// separators; the missing fields are empty strings.
std::vector<std::string> Fields(const std::string& value, unsigned count) {
    std::vector<std::string> fields;
    Split(fields, value.c_str(), ';', count);
    fields.resize(count);
    return fields;
}

// Fills the nine numeric fields of a VAR value.
void ParseVar(VarEntry& v, const std::string& value) {
    std::vector<std::string> f = Fields(value, 9);
    // Missing fields fall back to 0 for address, size, both offsets, reverse, interleave and
    // halfCopy, and to 1.0 for both factors.
    v.address = HexToInt(f[0], 0);
    v.size = StrToInt(f[1], 0);
    // A negative size would make no byte of a reply belong to the variable
    // while still claiming its address; treat it as empty.
    if (v.size < 0) v.size = 0;
    v.offset = SaturatedFloat(StrToFloat(f[2], 0.0));
    v.factor = SaturatedFloat(StrToFloat(f[3], 1.0));
    v.offset2 = SaturatedFloat(StrToFloat(f[4], 0.0));
    v.factor2 = SaturatedFloat(StrToFloat(f[5], 1.0));
    v.reverse = StrToInt(f[6], 0);
    v.interleave = StrToInt(f[7], 0);
    v.halfCopy = StrToInt(f[8], 0);
}

// Fails when the UPSCFG section has no keys. A missing VERSION reads as 1.0 and so also fails.
bool CheckHeader(CfgClass& cfg) {
    cfg.SelectSection("UPSCFG");
    if (cfg.KeyCount() == 0) return false;
    return cfg.ReadFloat("VERSION", 1.0) >= 2.0;
}

// Selects `name` followed by the sub-model number, or `name` itself when that
// section has no key.
void SelectSubModelSection(CfgClass& cfg, const char* name, int subModel) {
    // For example, VAR with sub-model 3 selects VAR3 and falls back to VAR; only VAR and CONST are
    // passed, so the 32-byte buffer is enough.
    char section[32];
    std::snprintf(section, sizeof section, "%s%d", name, subModel);
    cfg.SelectSection(section);
    if (cfg.KeyCount() == 0) cfg.SelectSection(name);
}

// Appends one entry per key, with the key naming the variable and the value split as
// constant;mode, mode being 0 when missing. The list is not cleared here; LoadModel's Clear does
// that.
void ReadInitList(CfgClass& cfg, const char* section, std::vector<InitEntry>& list) {
    cfg.SelectSection(section);
    unsigned count = cfg.KeyCount();
    for (unsigned i = 0; i < count; ++i) {
        std::vector<std::string> f = Fields(cfg.ReadString(i, ""), 2);
        InitEntry e;
        e.variable = cfg.KeyName(i);
        e.constant = f[0];
        e.mode = StrToInt(f[1], 0);
        list.push_back(e);
    }
}

} // namespace

ModelDescription::ModelDescription() = default;
ModelDescription::~ModelDescription() = default;

// Family 3 gives upscfg03.cfg and family 123 gives upscfg123.cfg, placed under the given directory
// with a trailing backslash, or under the default directory. An empty result means the name would
// not fit.
std::string ModelDescription::FileName(int family, const std::string& dir) {
    std::string base = dir.empty() ? DefaultDir() : IncludeTrailingBackslash(dir);
    char name[1024];
    int n = std::snprintf(name, sizeof name, "%supscfg%2.2d.cfg", base.c_str(), family);
    // A cut name could name another file: refuse it instead.
    if (n < 0 || n >= static_cast<int>(sizeof name)) return std::string();
    return name;
}

// A failed base load leaves the description empty. A failed merge returns false with the base
// already loaded. A negative sub-model loads the base only.
bool ModelDescription::LoadModel(int family, int subModel, const std::string& dir) {
    Clear();
    if (!LoadBase(family, dir)) return false;
    if (subModel >= 0) return MergeSubModel(family, subModel, dir);
    return true;
}

// Returns false when the file cannot be named or opened; the parser object is freed on every path.
bool ModelDescription::LoadBase(int family, const std::string& dir) {
    std::string name = FileName(family, dir);
    if (name.empty()) return false;
    std::unique_ptr<CfgClass> cfg(new CfgClass());
    if (!cfg->Open(name.c_str(), false)) return false;
    bool ok = LoadBaseFrom(*cfg);
    cfg->Close();
    return ok;
}

bool ModelDescription::MergeSubModel(int family, int subModel, const std::string& dir) {
    std::string name = FileName(family, dir);
    if (name.empty()) return false;
    std::unique_ptr<CfgClass> cfg(new CfgClass());
    if (!cfg->Open(name.c_str(), false)) return false;
    bool ok = MergeSubModelFrom(*cfg, subModel);
    cfg->Close();
    return ok;
}

bool ModelDescription::LoadBaseFrom(CfgClass& cfg) {
    if (!CheckHeader(cfg)) return false;

    // MODELO keys are model numbers, and a key that is not a number is stored as -1.
    cfg.SelectSection("MODELO");
    unsigned count = cfg.KeyCount();
    for (unsigned i = 0; i < count; ++i) {
        ModelNameEntry e;
        e.number = StrToInt(cfg.KeyName(i), -1);
        e.name = cfg.ReadString(i, "");
        modelNames.push_back(e);
    }

    cfg.SelectSection("RANGE");
    count = cfg.KeyCount();
    for (unsigned i = 0; i < count; ++i) {
        std::vector<std::string> f = Fields(cfg.ReadString(i, ""), 3);
        RangeEntry r;
        r.address = HexToInt(f[0], 0);
        r.length = StrToInt(f[1], 0);
        // Kept as written, whatever its size: a request carries the length
        // modulo 256, and the reply is read and distributed to that length.
        r.type = StrToInt(f[2], 0);
        // Every range read from the file is marked permanent.
        r.permanent = 1;
        ranges.push_back(r);
    }

    ReadInitList(cfg, "INIT", startupList);
    ReadInitList(cfg, "END", endList);

    cfg.SelectSection("VAR");
    count = cfg.KeyCount();
    for (unsigned i = 0; i < count; ++i) {
        VarEntry v;
        v.name = cfg.KeyName(i);
        ParseVar(v, cfg.ReadString(i, ""));
        variables.push_back(v);
    }

    cfg.SelectSection("CONST");
    count = cfg.KeyCount();
    for (unsigned i = 0; i < count; ++i) {
        ConstEntry c;
        c.name = cfg.KeyName(i);
        c.value = SaturatedFloat(cfg.ReadFloat(i, 0.0));
        constants.push_back(c);
    }
    return true;
}

bool ModelDescription::MergeSubModelFrom(CfgClass& cfg, int subModel) {
    if (!CheckHeader(cfg)) return false;

    // A known variable is reparsed in place, so all nine fields take the sub-model's values,
    // defaults included, not only the fields written there; an unknown variable is appended.
    SelectSubModelSection(cfg, "VAR", subModel);
    unsigned count = cfg.KeyCount();
    for (unsigned i = 0; i < count; ++i) {
        std::string name = cfg.KeyName(i);
        std::string value = cfg.ReadString(i, "");
        if (VarEntry* v = FindVar(name)) {
            ParseVar(*v, value);
        } else {
            VarEntry nv;
            nv.name = name;
            ParseVar(nv, value);
            variables.push_back(nv);
        }
    }

    SelectSubModelSection(cfg, "CONST", subModel);
    count = cfg.KeyCount();
    // The first constant with the same name is overwritten; otherwise a new one is appended.
    for (unsigned i = 0; i < count; ++i) {
        std::string name = cfg.KeyName(i);
        float value = SaturatedFloat(cfg.ReadFloat(i, 0.0));
        bool found = false;
        for (ConstEntry& c : constants) {
            if (c.name == name) {
                c.value = value;
                found = true;
                break;
            }
        }
        if (!found) constants.push_back(ConstEntry{name, value});
    }
    return true;
}

// Empties every list, model names and ranges included, so a load starts from nothing.
void ModelDescription::Clear() {
    variables.clear();
    constants.clear();
    ranges.clear();
    startupList.clear();
    endList.clear();
    modelNames.clear();
}

VarEntry* ModelDescription::FindVar(const std::string& name) {
    for (VarEntry& v : variables)
        if (v.name == name) return &v;
    return nullptr;
}

const VarEntry* ModelDescription::FindVar(const std::string& name) const {
    return const_cast<ModelDescription*>(this)->FindVar(name);
}

// Returns the n-th variable at that address, counting from 0 in list order: with two variables at
// 0x10, n=1 gives the second and n=2 gives null. n is counted down only on matches.
VarEntry* ModelDescription::FindVarAt(int address, int n) {
    if (n < 0) return nullptr;
    for (VarEntry& v : variables)
        if (v.address == address && n-- == 0) return &v;
    return nullptr;
}

const VarEntry* ModelDescription::FindVarAt(int address, int n) const {
    return const_cast<ModelDescription*>(this)->FindVarAt(address, n);
}

const ConstEntry* ModelDescription::FindConst(const std::string& name) const {
    for (const ConstEntry& c : constants)
        if (c.name == name) return &c;
    return nullptr;
}

// The first entry with that number wins, and null comes back when there is none.
const std::string* ModelDescription::ModelName(int number) const {
    for (const ModelNameEntry& e : modelNames)
        if (e.number == number) return &e.name;
    return nullptr;
}

// An index past the end gives null rather than an out-of-range access; Startup and End below check
// their lists the same way.
const RangeEntry* ModelDescription::Range(size_t index) const {
    return index < ranges.size() ? &ranges[index] : nullptr;
}

const InitEntry* ModelDescription::Startup(size_t index) const {
    return index < startupList.size() ? &startupList[index] : nullptr;
}

const InitEntry* ModelDescription::End(size_t index) const {
    return index < endList.size() ? &endList[index] : nullptr;
}
