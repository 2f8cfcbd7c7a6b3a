// The shipped model description files: each loads, names every variable and
// constant the driver looks up, reads its registers in its ranges, and the
// simulated UPS built from it serves values that decode to what it simulates.
#include "simulator/UpsSimulator.h"
#include "upslib/protocol/ModelDescription.h"
#include "support/config/CfgClass.h"
#include "tests/common/ScratchTest.h"
#include "tests/common/ModelFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

const int kFamilies[] = {1, 2, 3, 4, 5, 7, 8, 9, 15};

bool GroupA(int family) {
    return family == 4 || family == 5 || family == 9 || family == 15;
}

std::string FilePath(int family) {
    char name[32];
    std::snprintf(name, sizeof name, "upscfg%02d.cfg", family);
    return (std::filesystem::path(ModelFilesDir()) / name).string();
}

bool LoadFile(int family, int subModel, ModelDescription& d) {
    CfgClass cfg;
    if (!cfg.OpenReadOnly(FilePath(family).c_str()) || cfg.LastError() != 0) return false;
    d.Clear();
    bool ok = d.LoadBaseFrom(cfg) && (subModel < 0 || d.MergeSubModelFrom(cfg, subModel));
    cfg.Close();
    return ok;
}

// The scaled value of a variable as the driver computes it from a reply.
double Decode(const ModelDescription& d, const std::vector<uint8_t>& regs, const char* name) {
    const VarEntry* v = d.FindVar(name);
    if (!v) return -1.0;
    return (regs[v->address] + v->offset) * v->factor;
}

TEST(ModelFilesTest, EveryFamilyNamesWhatTheDriverLooksUp) {
    const char* everywhere[] = {"MODELO",     "FALHAS",      "EVENTOS",   "ESTADOS",   "GERAIS",
                                "GERAIS1",    "GERAIS2",     "WAKEUPLOW", "WAKEUPMID", "WAKEUPHI",
                                "VENTRADA",   "VSAIDA",      "ISAIDA",    "PSAIDA",    "FSAIDA",
                                "VBATERIA",   "TEMPER",      "CARGABAT",  "VERSAO",    "ICARGABAT",
                                "CONTREGRES", "ISUPERVREDE", "SAMPVENT",  "SAMPVSAI",  "SAMPISAI"};
    for (int family : kFamilies) {
        SCOPED_TRACE("family " + std::to_string(family));
        ModelDescription d;
        ASSERT_TRUE(LoadFile(family, -1, d));
#ifdef _WIN32
        // The driver's way in: by family number from a directory.
        ModelDescription byFamily;
        EXPECT_TRUE(byFamily.LoadModel(family, 0, ModelFilesDir()));
        EXPECT_EQ(byFamily.variables.size(), d.variables.size());
#endif
        for (const char* name : everywhere)
            EXPECT_NE(d.FindVar(name), nullptr) << name;
        // Group A keeps its timers in GERAIS; the others need USUARIO.
        EXPECT_EQ(d.FindVar("USUARIO") != nullptr, !GroupA(family));
        EXPECT_NE(d.FindConst("CARGABATLO"), nullptr);
        EXPECT_NE(d.FindConst("CARGABATHI"), nullptr);
        EXPECT_FALSE(d.modelNames.empty());
        for (const ModelNameEntry& n : d.modelNames) {
            EXPECT_GE(n.number, 0);
            EXPECT_LT(n.name.size(), 30u) << n.name;
        }

        // Start-up entries name existing variables and upper-case constants.
        EXPECT_GE(d.StartupCount(), 3u);
        for (const InitEntry& e : d.startupList) {
            EXPECT_NE(d.FindVar(e.variable), nullptr) << e.variable;
            EXPECT_NE(d.FindConst(e.constant), nullptr) << e.constant;
        }

        // Registers lie in the ranges read every pass; waveforms lie outside
        // them (they are read on request) and hold several bytes. No two
        // variables share a byte.
        std::set<int> read, used;
        for (const RangeEntry& r : d.ranges) {
            EXPECT_GT(r.length, 0);
            for (int a = r.address; a < r.address + r.length; ++a)
                read.insert(a);
        }
        // At 2400 baud every reply (status byte and data) must arrive within
        // the driver's reply window: its 50 ms pause and 50 ms time-out.
        auto fits = [](int bytes) { return (bytes + 1) * 10 * 1000 <= 100 * 2400; };
        for (const RangeEntry& r : d.ranges)
            EXPECT_TRUE(fits(r.length)) << "range at " << r.address;
        for (const VarEntry& v : d.variables) {
            bool sample = v.name.compare(0, 4, "SAMP") == 0;
            EXPECT_TRUE(fits(v.size)) << v.name;
            EXPECT_EQ(read.count(v.address) != 0, !sample) << v.name;
            EXPECT_EQ(v.size >= 2, sample) << v.name;
            for (int a = v.address; a < v.address + v.size; ++a)
                EXPECT_TRUE(used.insert(a).second) << v.name << " overlaps at " << a;
        }
    }
}

// A pass reads the ranges in list order and decodes at its end: the range
// with the status bytes comes last, so a change of state is decoded right
// after it was read, not a whole range later.
TEST(ModelFilesTest, TheStatusRangeIsReadLast) {
    for (int family : kFamilies) {
        SCOPED_TRACE("family " + std::to_string(family));
        ModelDescription d;
        ASSERT_TRUE(LoadFile(family, -1, d));
        ASSERT_GE(d.RangeCount(), 2u);
        const RangeEntry* last = d.Range(d.RangeCount() - 1);
        for (const char* name : {"FALHAS", "EVENTOS", "ESTADOS", "GERAIS"}) {
            const VarEntry* v = d.FindVar(name);
            ASSERT_NE(v, nullptr) << name;
            EXPECT_TRUE(v->address >= last->address && v->address < last->address + last->length)
                << name << " lies outside the last range";
        }
    }
}

TEST(ModelFilesTest, SubModelSectionsMerge) {
    ModelDescription base, sub;
    ASSERT_TRUE(LoadFile(1, -1, base));
    ASSERT_TRUE(LoadFile(1, 1, sub));
    EXPECT_FLOAT_EQ(base.FindVar("VENTRADA")->factor, 1.0f);
    EXPECT_FLOAT_EQ(sub.FindVar("VENTRADA")->factor, 2.0f);
    EXPECT_EQ(sub.variables.size(), base.variables.size());
    ASSERT_TRUE(LoadFile(1, 9, sub));
    EXPECT_FLOAT_EQ(sub.FindConst("CARGABATHI")->value, 8.0f);
    EXPECT_FLOAT_EQ(base.FindConst("CARGABATHI")->value, 6.0f);
}

// For every family and sub-model: the simulated UPS built from the file
// answers the range reads, and the values decode to the world it simulates.
TEST(ModelFilesTest, SimulatedUnitsDecodeToTheirWorld) {
    for (int family : kFamilies) {
        ModelDescription base;
        ASSERT_TRUE(LoadFile(family, -1, base));
        for (const ModelNameEntry& n : base.modelNames) {
            SCOPED_TRACE("family " + std::to_string(family) + " sub-model " +
                         std::to_string(n.number));
            ModelDescription d;
            ASSERT_TRUE(LoadFile(family, n.number, d));
            SimSetup setup;
            setup.family = family;
            setup.subModel = n.number;
            // The simulated UPS reads the file its own way; the values are
            // decoded with the driver's reading.
            CfgClass cfg;
            SimModel served;
            ASSERT_TRUE(cfg.OpenReadOnly(FilePath(family).c_str()));
            ASSERT_TRUE(served.Read(cfg, n.number));
            cfg.Close();
            UpsSimulator ups(setup, served);

            std::vector<uint8_t> regs(0x10000, 0);
            for (const RangeEntry& r : d.ranges) {
                uint8_t head = static_cast<uint8_t>(0xA0 | family);
                uint8_t code = r.type == 0 ? 4 : 5;
                std::vector<uint8_t> f = {head,
                                          code,
                                          static_cast<uint8_t>(r.address >> 8),
                                          static_cast<uint8_t>(r.address),
                                          static_cast<uint8_t>(r.length),
                                          0};
                f[5] = static_cast<uint8_t>(f[0] + f[1] + f[2] + f[3] + f[4]);
                std::vector<uint8_t> reply = ups.Receive(f.data(), f.size(), 0);
                ASSERT_EQ(reply.size(), static_cast<size_t>(r.length) + 1);
                EXPECT_EQ(reply[0], head);
                for (int i = 0; i < r.length; ++i)
                    regs[r.address + i] = reply[i + 1];
            }

            double mains = (family == 7 || n.number % 2 != 0) ? 220.0 : 110.0;
            double battery = ((family == 2 || family == 7) && n.number >= 2) ? 48.0 : 24.0;
            EXPECT_EQ(Decode(d, regs, "MODELO"), n.number);
            EXPECT_NEAR(Decode(d, regs, "VENTRADA"), mains, 2.0);
            EXPECT_NEAR(Decode(d, regs, "VSAIDA"), mains, 2.0);
            EXPECT_NEAR(Decode(d, regs, "FSAIDA"), 60.0, 0.5);
            EXPECT_NEAR(Decode(d, regs, "CARGABAT"), 100.0, 0.5);
            EXPECT_NEAR(Decode(d, regs, "VBATERIA"), battery * 1.133, battery * 0.02);
            EXPECT_NEAR(Decode(d, regs, "PSAIDA"), 600.0, 20.0);
            EXPECT_NEAR(Decode(d, regs, "ISAIDA"), 600.0 / mains, 0.1);
            EXPECT_NEAR(Decode(d, regs, "TEMPER"), 32.0, 0.5);
            EXPECT_NEAR(Decode(d, regs, "VERSAO"), 2.3, 0.01);
            // The nominal-voltage bits agree with the simulated mains.
            uint8_t g1 = regs[d.FindVar("GERAIS1")->address];
            uint8_t g2 = regs[d.FindVar("GERAIS2")->address];
            bool bit220 = family == 9 ? (g1 & 0x10) != 0 : (g2 & 0x20) != 0;
            EXPECT_EQ(bit220, mains == 220.0);
        }
    }
}

} // namespace
