// ModelDescription: UPS family description
//
// What the driver knows about one UPS family: the named variables with their
// register addresses and scaling, the address ranges read in each polling
// pass, the register writes made when a connection starts (and the end list,
// kept for completeness), the constants those writes and the decoder use, and
// the sub-model names. It is loaded from the family's model description file
// "upscfgNN.cfg", a text configuration file read through CfgClass:
//
//   [UPSCFG]   VERSION = 2.0 (required, at least 2.0)
//   [MODELO]   <sub-model number> = <name>
//   [RANGE]    <any key> = <address hex>;<length>;<type>
//   [INIT]     <variable> = <CONSTANT>;<mode>    (also [END])
//   [VAR]      <name> = <address hex>;<size>;<offset>;<factor>;<offset2>;
//                       <factor2>;<reverse>;<interleave>;<halfCopy>
//   [CONST]    <name> = <real>
//   [VARn], [CONSTn]  the same, overriding or adding entries for sub-model n
//
// Keys are visited in ascending order of their upper-cased names, not file
// order. Malformed fields take their defaults; only a missing file, an empty
// UPSCFG section or a VERSION below 2.0 fails a load. A real number beyond the
// range of a float (offsets, factors, constants; for instance 1e39) saturates
// at the largest float of its sign, so no entry is ever infinite or NaN; the
// decoder in turn keeps every measurement finite. The loader never writes
// the file. The simulated UPS reads the same files with a reader of its own
// (simulator/SimModel.h), so an end-to-end run checks this parser.
#pragma once

#include <string>
#include <vector>

class CfgClass;

// One UPS variable: where its bytes lie and how they are scaled. `value`
// holds the bytes of the last reply that covered the variable (empty until
// one did).
struct VarEntry {
    std::string name;
    int address = 0;
    int size = 0;
    float offset = 0.0f;
    float factor = 1.0f;
    float offset2 = 0.0f;
    float factor2 = 1.0f;
    int reverse = 0;
    int interleave = 0;
    int halfCopy = 0;
    std::string value;
};

struct ConstEntry {
    std::string name;
    float value = 0.0f;
};

// An address range read with one request per pass. Ranges from the file are
// permanent (1); ranges added at run time for waveform samples are not (0).
struct RangeEntry {
    int address = 0;
    int length = 0;
    int type = 0;
    int permanent = 1;
};

// A register write made when a connection starts (start-up list) or kept in
// the end list: the variable's register receives the constant's value, with
// mode 1 clearing bits, mode 2 setting bits and any other mode storing it.
struct InitEntry {
    std::string variable;
    std::string constant;
    int mode = 0;
};

struct ModelNameEntry {
    int number = -1;
    std::string name;
};

class ModelDescription {
public:
    ModelDescription();
    virtual ~ModelDescription();

    // Clears the description, loads the base sections of the family's file
    // and, when subModel >= 0, merges that sub-model's sections. True when
    // everything asked for succeeded. An empty dir means the suite's install
    // directory.
    bool LoadModel(int family, int subModel, const std::string& dir);
    bool LoadBase(int family, const std::string& dir);
    bool MergeSubModel(int family, int subModel, const std::string& dir);

    // The same steps on a file already opened by the caller (the file's
    // UPSCFG section and VERSION are checked here too); the file is neither
    // closed nor written.
    bool LoadBaseFrom(CfgClass& cfg);
    bool MergeSubModelFrom(CfgClass& cfg, int subModel);

    // The description file of a family: dir (a backslash appended when
    // missing; the install directory when empty) + "upscfg" + the number with
    // at least two digits + ".cfg". Empty when the name would exceed 1023
    // characters.
    static std::string FileName(int family, const std::string& dir);
    // Where the files lie when no directory is given: the suite's install
    // directory (ModelDir_win.cpp); the current directory elsewhere.
    static std::string DefaultDir();

    void Clear();

    // First variable of that exact (case-sensitive) name, or null.
    VarEntry* FindVar(const std::string& name);
    const VarEntry* FindVar(const std::string& name) const;
    // The n-th variable (from 0, in list order) at that address, or null.
    VarEntry* FindVarAt(int address, int n);
    const VarEntry* FindVarAt(int address, int n) const;
    // First constant of that exact name, or null.
    const ConstEntry* FindConst(const std::string& name) const;
    // Name of the first sub-model entry with that number, or null.
    const std::string* ModelName(int number) const;

    // Item access; an index past the end yields null.
    size_t RangeCount() const { return ranges.size(); }
    const RangeEntry* Range(size_t index) const;
    size_t StartupCount() const { return startupList.size(); }
    const InitEntry* Startup(size_t index) const;
    size_t EndCount() const { return endList.size(); }
    const InitEntry* End(size_t index) const;

    // The six lists, in file-section order. Public because the driver edits
    // the range list (waveform ranges) and fills variable values in place.
    std::vector<VarEntry> variables;
    std::vector<ConstEntry> constants;
    std::vector<RangeEntry> ranges;
    std::vector<InitEntry> startupList;
    std::vector<InitEntry> endList;
    std::vector<ModelNameEntry> modelNames;
};
