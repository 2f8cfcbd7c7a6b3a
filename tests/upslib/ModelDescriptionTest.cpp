// The model description loader: file name, header check, field conversions
// and defaults, key order, sub-model merge, and the lookups.
#include "upslib/protocol/ModelDescription.h"
#include "upslib/protocol/StateDecoder.h"
#include "support/config/CfgClass.h"
#ifdef _WIN32
#include "support/config/BaseDir.h"
#endif
#include "tests/common/ScratchTest.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

class ModelDescriptionTest : public ScratchTest {
protected:
    // Loads `text` as a model file: the base sections, then sub-model `sub`
    // when it is not negative. Returns whether both steps succeeded.
    bool Load(const std::string& text, int sub = -1) {
        // The text goes to model.cfg in the scratch directory and is opened read-only. d_ is
        // cleared before loading, so nothing from an earlier case survives.
        std::string path = Write("model.cfg", text);
        CfgClass cfg;
        EXPECT_TRUE(cfg.OpenReadOnly(path.c_str()));
        d_.Clear();
        bool ok = d_.LoadBaseFrom(cfg);
        // The merge runs only after the base sections loaded, so a bad header fails before any
        // sub-model section is read.
        if (ok && sub >= 0) ok = d_.MergeSubModelFrom(cfg, sub);
        cfg.Close();
        return ok;
    }
    ModelDescription d_;
};

TEST_F(ModelDescriptionTest, BuildsTheFileNameFromDirectoryAndFamily) {
    // The family is written as two digits, and a backslash is added only when the directory does
    // not already end with one.
    EXPECT_EQ(ModelDescription::FileName(2, "C:\\ups"), "C:\\ups\\upscfg02.cfg");
    EXPECT_EQ(ModelDescription::FileName(2, "C:\\ups\\"), "C:\\ups\\upscfg02.cfg");
    EXPECT_EQ(ModelDescription::FileName(15, "D:\\"), "D:\\upscfg15.cfg");
#ifdef _WIN32
    // No directory: the suite's install directory.
    EXPECT_EQ(ModelDescription::FileName(2, ""), GetBaseDir() + "upscfg02.cfg");
#else
    EXPECT_EQ(ModelDescription::FileName(2, ""), "upscfg02.cfg");
#endif
    // Up to 1023 characters; a name that would be cut names no file at all.
    EXPECT_EQ(ModelDescription::FileName(1, std::string(1010, 'x')).size(), 1023u);
    EXPECT_EQ(ModelDescription::FileName(1, std::string(1011, 'x')), "");
}

TEST_F(ModelDescriptionTest, RequiresVersionTwoInTheHeader) {
    struct Case {
        const char* header;
        bool ok;
    };
    // Both a point and a comma are accepted as the decimal mark. A version below 2.0, a missing
    // VERSION key or a missing [UPSCFG] section fails the load.
    const Case cases[] = {
        {"[UPSCFG]\nVERSION = 2.0\n", true},
        {"[UPSCFG]\nVERSION = 2\n", true},
        {"[UPSCFG]\nVERSION = 2,5\n", true},
        {"[UPSCFG]\nVERSION = 1.9\n", false},
        {"[UPSCFG]\nNAME = x\n", false}, // VERSION defaults to 1.0
        {"[UPSCFG]\n", false},
        {"[VAR]\nA = 10;1\n", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Load(c.header), c.ok) << c.header;
    // The sub-model step checks the header too.
    EXPECT_FALSE(Load("[UPSCFG]\nVERSION = 1\n", 3));
}

TEST_F(ModelDescriptionTest, ConvertsFieldsWithTheirDefaults) {
    // VAR fields come in this order: hexadecimal address, size, offset, factor, offset2, factor2,
    // then the reverse, interleave and half-copy flags. Missing or unreadable fields take their
    // defaults.
    ASSERT_TRUE(Load("[UPSCFG]\nVERSION = 2.0\n"
                     "[VAR]\n"
                     "FULL = 00A0;64;-128;0,5;-100;2;1;2;1\n"
                     "SHORT = 0012;2\n"
                     "BAD = 0x10;x;y;z;;;a;b;c\n"
                     "NEG = 0030;-3\n"
                     "[RANGE]\n"
                     "R1 = 00A0;12;1\n"
                     "R2 = 0010\n"
                     "R3 = 0020;300;0\n"
                     "R4 = 0040;-2;0\n"
                     "[CONST]\n"
                     "C1 = 2,5\n"
                     "C2 = x\n"
                     "[MODELO]\n"
                     "3 = Three\n"
                     "X = Unnumbered\n"));
    const VarEntry* v = d_.FindVar("FULL");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->address, 0xA0);
    EXPECT_EQ(v->size, 64);
    EXPECT_FLOAT_EQ(v->offset, -128.0f);
    EXPECT_FLOAT_EQ(v->factor, 0.5f);
    EXPECT_FLOAT_EQ(v->offset2, -100.0f);
    EXPECT_FLOAT_EQ(v->factor2, 2.0f);
    EXPECT_EQ(v->reverse, 1);
    EXPECT_EQ(v->interleave, 2);
    EXPECT_EQ(v->halfCopy, 1);
    EXPECT_TRUE(v->value.empty());

    for (const char* name : {"SHORT", "BAD"}) {
        v = d_.FindVar(name);
        ASSERT_NE(v, nullptr) << name;
        EXPECT_FLOAT_EQ(v->offset, 0.0f) << name;
        EXPECT_FLOAT_EQ(v->factor, 1.0f) << name;
        EXPECT_FLOAT_EQ(v->offset2, 0.0f) << name;
        EXPECT_FLOAT_EQ(v->factor2, 1.0f) << name;
        EXPECT_EQ(v->reverse + v->interleave + v->halfCopy, 0) << name;
    }
    EXPECT_EQ(d_.FindVar("SHORT")->size, 2);
    EXPECT_EQ(d_.FindVar("BAD")->address, 0); // a prefixed hex number is not hex
    EXPECT_EQ(d_.FindVar("BAD")->size, 0);
    EXPECT_EQ(d_.FindVar("NEG")->size, 0) << "a negative size claims no bytes";

    ASSERT_EQ(d_.RangeCount(), 4u);
    // "00A0" is read as hexadecimal, giving address 160.
    EXPECT_EQ(d_.Range(0)->address, 160);
    EXPECT_EQ(d_.Range(0)->length, 12);
    EXPECT_EQ(d_.Range(0)->type, 1);
    EXPECT_EQ(d_.Range(0)->permanent, 1);
    // A range written with an address only gets length 0.
    EXPECT_EQ(d_.Range(1)->length, 0);
    // Lengths are kept as written; a request carries them modulo 256.
    EXPECT_EQ(d_.Range(2)->length, 300);
    EXPECT_EQ(d_.Range(3)->length, -2);
    // An index past the last entry gives null rather than failing.
    EXPECT_EQ(d_.Range(4), nullptr);

    EXPECT_FLOAT_EQ(d_.FindConst("C1")->value, 2.5f);
    // "x" is not a number, so the constant falls back to 0.
    EXPECT_FLOAT_EQ(d_.FindConst("C2")->value, 0.0f);
    ASSERT_NE(d_.ModelName(3), nullptr);
    EXPECT_EQ(*d_.ModelName(3), "Three");
    // A key that is not a number is filed under model -1.
    ASSERT_NE(d_.ModelName(-1), nullptr);
    EXPECT_EQ(*d_.ModelName(-1), "Unnumbered");
    EXPECT_EQ(d_.ModelName(4), nullptr);
}

// Real numbers beyond the float range saturate at the largest float of their
// sign; one beyond the double range is malformed and takes its default.
TEST_F(ModelDescriptionTest, NumbersBeyondTheFloatRangeSaturate) {
    // 1e39 lies beyond the float range but inside the double range, while 1e999 overflows even a
    // double.
    ASSERT_TRUE(Load("[UPSCFG]\nVERSION = 2.0\n"
                     "[VAR]\n"
                     "VENTRADA = 0010;1;0;1e39\n"
                     "VSAIDA = 0011;1;-1e39;1;1E+39;-1e39\n"
                     "HUGE = 0012;1;1e999;1e999\n"
                     "[CONST]\n"
                     "BIG = 1e39\n"
                     "SMALL = -3,5e38\n"
                     "EDGE = 3.4028234e38\n"));
    const VarEntry* in = d_.FindVar("VENTRADA");
    const VarEntry* out = d_.FindVar("VSAIDA");
    const VarEntry* huge = d_.FindVar("HUGE");
    ASSERT_TRUE(in && out && huge);
    EXPECT_EQ(in->factor, FLT_MAX);
    EXPECT_EQ(out->offset, -FLT_MAX);
    EXPECT_EQ(out->offset2, FLT_MAX);
    EXPECT_EQ(out->factor2, -FLT_MAX);
    // HUGE's unreadable fields fall back to offset 0 and factor 1.
    EXPECT_EQ(huge->offset, 0.0f);
    EXPECT_EQ(huge->factor, 1.0f);
    EXPECT_EQ(d_.FindConst("BIG")->value, FLT_MAX);
    EXPECT_EQ(d_.FindConst("SMALL")->value, -FLT_MAX);
    // A value at the very edge of the float range must not turn into infinity.
    EXPECT_TRUE(std::isfinite(d_.FindConst("EDGE")->value));

    // The sub-model merge reads the same way.
    ASSERT_TRUE(
        Load("[UPSCFG]\nVERSION = 2.0\n[VAR2]\nA = 0010;1;0;-2e39\n[CONST2]\nK = 5e40\n", 2));
    // Sub-model 2 read [VAR2] and [CONST2] with the same conversion.
    EXPECT_EQ(d_.FindVar("A")->factor, -FLT_MAX);
    EXPECT_EQ(d_.FindConst("K")->value, FLT_MAX);
}

// Whatever the description and the reply bytes, the state record receives
// finite measurements: callers compare them.
TEST_F(ModelDescriptionTest, NoScalingMakesAMeasurementInfiniteOrNaN) {
    ASSERT_TRUE(Load("[UPSCFG]\nVERSION = 2.0\n"
                     "[VAR]\n"
                     "VENTRADA = 0010;1;0;1e39\n"
                     "VSAIDA = 0011;1;1e39;1e39\n"
                     "VBATERIA = 0012;1;0;-1e39\n"
                     "TEMPER = 0013;1;-1e39;1e39\n"));
    // Bytes 0, 1 and 255 cover a zero product, the smallest non-zero one and the largest.
    // VENTRADA's factor of FLT_MAX gives 0 for byte 0 and saturates otherwise. VSAIDA's offset of
    // FLT_MAX saturates for every byte.
    for (uint8_t byte : {0, 1, 255}) {
        for (VarEntry& v : d_.variables)
            v.value.assign(1, static_cast<char>(byte));
        NBState state;
        std::memset(&state, 0, sizeof state);
        state.model = 1;
        uint32_t status = 0, mark = 0;
        uint16_t faults = 0;
        bool armed = false;
        DecodeTarget target{state, status, faults, mark, armed, 4};
        DecodeVariables(d_, target);
        for (float m :
             {state.inputVoltage, state.outputVoltage, state.batteryVoltage, state.temperature}) {
            EXPECT_TRUE(std::isfinite(m)) << "byte " << int(byte);
            // VBATERIA's negative factor and TEMPER's offset of -FLT_MAX would otherwise give
            // negative or out-of-range results.
            EXPECT_GE(m, 0.0f) << "byte " << int(byte);
        }
        EXPECT_EQ(state.inputVoltage, byte ? FLT_MAX : 0.0f) << "byte " << int(byte);
        EXPECT_EQ(state.outputVoltage, FLT_MAX) << "byte " << int(byte);
    }
}

TEST_F(ModelDescriptionTest, VisitsKeysInNameOrderAndKeepsConstantNamesAsWritten) {
    // Keys are visited in name order regardless of case, so b, A, C become A, B, C. Variable names
    // are stored upper-cased, while constant names are kept as written.
    ASSERT_TRUE(Load("[UPSCFG]\nVERSION = 2.0\n"
                     "[INIT]\n"
                     "b = LOW;1\n"
                     "A = low;2\n"
                     "C = HIGH\n"
                     "[END]\n"
                     "Z = HIGH;0\n"
                     "[VAR]\n"
                     "b = 0002;1\n"
                     "a = 0001;1\n"));
    ASSERT_EQ(d_.StartupCount(), 3u);
    EXPECT_EQ(d_.Startup(0)->variable, "A");
    EXPECT_EQ(d_.Startup(0)->constant, "low");
    EXPECT_EQ(d_.Startup(0)->mode, 2);
    EXPECT_EQ(d_.Startup(1)->variable, "B");
    EXPECT_EQ(d_.Startup(1)->mode, 1);
    EXPECT_EQ(d_.Startup(2)->constant, "HIGH");
    // A startup entry without a mode field gets mode 0.
    EXPECT_EQ(d_.Startup(2)->mode, 0);
    EXPECT_EQ(d_.Startup(3), nullptr);
    ASSERT_EQ(d_.EndCount(), 1u);
    EXPECT_EQ(d_.End(0)->variable, "Z");
    EXPECT_EQ(d_.End(1), nullptr);
    ASSERT_EQ(d_.variables.size(), 2u);
    EXPECT_EQ(d_.variables[0].name, "A");
    EXPECT_EQ(d_.FindVar("a"), nullptr) << "lookups are case-sensitive";
}

TEST_F(ModelDescriptionTest, MergesSubModelSections) {
    const std::string file = "[UPSCFG]\nVERSION = 2.0\n"
                             "[VAR]\n"
                             "A = 0010;1;0;1\n"
                             "B = 0011;1;0;1\n"
                             "[VAR3]\n"
                             "A = 0020;1;5;2\n"
                             "NEW = 0030;1\n"
                             "[CONST]\n"
                             "K = 1\n"
                             "L = 2\n"
                             "[CONST4]\n"
                             "K = 10\n"
                             "M = 3\n";
    // Sub-model 3 has [VAR3] but no [CONST3]. A takes VAR3's address, offset and factor, NEW is
    // added, B stays, and the constants keep their base values.
    ASSERT_TRUE(Load(file, 3));
    EXPECT_EQ(d_.FindVar("A")->address, 0x20);
    EXPECT_FLOAT_EQ(d_.FindVar("A")->offset, 5.0f);
    EXPECT_FLOAT_EQ(d_.FindVar("A")->factor, 2.0f);
    EXPECT_EQ(d_.FindVar("B")->address, 0x11);
    ASSERT_NE(d_.FindVar("NEW"), nullptr);
    EXPECT_EQ(d_.variables.size(), 3u);
    EXPECT_FLOAT_EQ(d_.FindConst("K")->value, 1.0f) << "no CONST3: constants as CONST gave them";
    EXPECT_EQ(d_.constants.size(), 2u);

    // Sub-model 4 has only [CONST4]: K is overwritten, L is kept and M is added, giving three
    // constants.
    ASSERT_TRUE(Load(file, 4));
    EXPECT_EQ(d_.FindVar("A")->address, 0x10) << "no VAR4: VAR merged into itself";
    EXPECT_EQ(d_.variables.size(), 2u);
    EXPECT_FLOAT_EQ(d_.FindConst("K")->value, 10.0f);
    EXPECT_FLOAT_EQ(d_.FindConst("L")->value, 2.0f);
    ASSERT_NE(d_.FindConst("M"), nullptr);
    EXPECT_EQ(d_.constants.size(), 3u);

    // A merge keeps the variable's value and name.
    ASSERT_TRUE(Load(file));
    d_.FindVar("A")->value = "xy";
    std::string path = Write("model.cfg", file);
    CfgClass cfg;
    ASSERT_TRUE(cfg.OpenReadOnly(path.c_str()));
    ASSERT_TRUE(d_.MergeSubModelFrom(cfg, 3));
    EXPECT_EQ(d_.FindVar("A")->value, "xy");
    EXPECT_EQ(d_.FindVar("A")->address, 0x20);
}

TEST_F(ModelDescriptionTest, FindsTheNthVariableAtAnAddress) {
    ASSERT_TRUE(Load("[UPSCFG]\nVERSION = 2.0\n"
                     "[VAR]\n"
                     "A = 0010;2\n"
                     "B = 0010;1\n"
                     "C = 0011;1\n"));
    // The second argument counts the variables at that address in list order, starting at 0. A
    // count past the matches, or below 0, gives null.
    EXPECT_EQ(d_.FindVarAt(0x10, 0)->name, "A");
    EXPECT_EQ(d_.FindVarAt(0x10, 1)->name, "B");
    EXPECT_EQ(d_.FindVarAt(0x10, 2), nullptr);
    EXPECT_EQ(d_.FindVarAt(0x12, 0), nullptr);
    EXPECT_EQ(d_.FindVarAt(0x10, -1), nullptr);
}

TEST_F(ModelDescriptionTest, LoadModelReadsTheFamilysFileAndStartsAfresh) {
    Write("upscfg07.cfg", "[UPSCFG]\nVERSION = 2.0\n[VAR]\nA = 0010;1\n[VAR1]\nA = 0011;1\n");
    Write("upscfg08.cfg", "[UPSCFG]\nVERSION = 1.0\n[VAR]\nA = 0010;1\n");
#ifdef _WIN32
    const std::string dir = Path();
#else
    // Paths use the backslash; on this system it is part of a file name, so
    // the files go beside the scratch directory under that name.
    const std::string dir = Path();
    // The destructor removes both copies however the test ends, including an early return from a
    // failed ASSERT.
    struct Beside {
        std::string a, b;
        ~Beside() {
            std::filesystem::remove(a);
            std::filesystem::remove(b);
        }
    } beside{dir + "\\upscfg07.cfg", dir + "\\upscfg08.cfg"};
    std::filesystem::copy_file(Path("upscfg07.cfg"), beside.a,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(Path("upscfg08.cfg"), beside.b,
                               std::filesystem::copy_options::overwrite_existing);
#endif
    ModelDescription d;
    // A constant added before loading must be gone afterwards, which shows that LoadModel clears
    // the description first.
    d.constants.push_back(ConstEntry{"OLD", 1.0f});
    ASSERT_TRUE(d.LoadModel(7, -1, dir));
    EXPECT_EQ(d.FindVar("A")->address, 0x10);
    EXPECT_EQ(d.FindConst("OLD"), nullptr);
    // Sub-model 1 merges [VAR1], moving A to 0x11 without adding a second A.
    ASSERT_TRUE(d.LoadModel(7, 1, dir));
    EXPECT_EQ(d.FindVar("A")->address, 0x11);
    EXPECT_EQ(d.variables.size(), 1u);
    EXPECT_FALSE(d.LoadModel(8, -1, dir)) << "version below 2.0";
    EXPECT_FALSE(d.LoadModel(9, -1, dir)) << "no such file";
    // A directory that does not exist fails the same way as a missing file.
    EXPECT_FALSE(d.LoadModel(7, 1, Path("missing")));
}

} // namespace
