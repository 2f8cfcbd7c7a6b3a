// The simulated UPS's own reading of a model description file: the
// variables of [VAR] with the sub-model's [VARn] laid over them, fields
// defaulted as the file format says, and files that are no description.
#include "simulator/SimModel.h"
#include "support/config/CfgClass.h"
#include "tests/common/ScratchTest.h"

#include <gtest/gtest.h>

namespace {

// Every test that uses this fixture gets a fresh scratch directory, so the description file
// written by Read never carries over from another test.
class SimModelTest : public ScratchTest {
protected:
    // Reads `text` as a description file for one sub-model.
    bool Read(const std::string& text, int subModel, SimModel& model) {
        CfgClass cfg;
        // Each call overwrites the same scratch file, so one test can read one text for several
        // sub-models in turn. A file that cannot be opened counts as a failed read.
        if (!cfg.OpenReadOnly(Write("upscfg01.cfg", text).c_str())) return false;
        bool ok = model.Read(cfg, subModel);
        cfg.Close();
        return ok;
    }
};

TEST_F(SimModelTest, ReadsTheVariablesAndLaysTheSubModelOverThem) {
    // The [VAR] fields are address in hex, size, offset, factor, offset2 and factor2, in that
    // order. [VAR1] overrides VSAIDA and adds EXTRA for sub-model 1 only.
    const std::string file = "[UPSCFG]\nVERSION = 2.0\n"
                             "[VAR]\nVSAIDA = 0031;1;0;2\nSAMPVSAI = 0440;64;-128;1;-100;0.5\n"
                             "[VAR1]\nVSAIDA = 0032;1\nEXTRA = 00FF;2\n";
    SimModel base;
    // The text has no [VAR0] section, so sub-model 0 sees only the two [VAR] entries and never
    // EXTRA.
    ASSERT_TRUE(Read(file, 0, base));
    EXPECT_EQ(base.Count(), 2u);
    ASSERT_NE(base.Find("VSAIDA"), nullptr);
    EXPECT_EQ(base.Find("VSAIDA")->address, 0x31);
    EXPECT_FLOAT_EQ(base.Find("VSAIDA")->factor, 2.0f);
    // SAMPVSAI fills all six fields: 0440 becomes 0x440, with size 64, offset -128, factor 1,
    // offset2 -100 and factor2 0.5.
    const SimVar* s = base.Find("SAMPVSAI");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->address, 0x440);
    EXPECT_EQ(s->size, 64);
    EXPECT_FLOAT_EQ(s->offset, -128.0f);
    EXPECT_FLOAT_EQ(s->offset2, -100.0f);
    EXPECT_FLOAT_EQ(s->factor2, 0.5f);
    EXPECT_EQ(base.Find("EXTRA"), nullptr);
    EXPECT_EQ(base.Find("vsaida"), nullptr) << "names are exact";

    SimModel sub;
    ASSERT_TRUE(Read(file, 1, sub));
    // There are three variables: VSAIDA replaced, EXTRA added, and SAMPVSAI kept from [VAR]
    // unchanged.
    EXPECT_EQ(sub.Count(), 3u);
    EXPECT_EQ(sub.Find("VSAIDA")->address, 0x32);
    EXPECT_FLOAT_EQ(sub.Find("VSAIDA")->factor, 1.0f) << "an overriding entry replaces every field";
    EXPECT_EQ(sub.Find("EXTRA")->size, 2);
    EXPECT_EQ(sub.Find("SAMPVSAI")->address, 0x440);
}

TEST_F(SimModelTest, MalformedFieldsTakeTheirDefaults) {
    SimModel m;
    // A has unparsable text in every field and a negative size. B has no fields at all. Both still
    // count as variables.
    ASSERT_TRUE(Read("[UPSCFG]\nVERSION = 2.5\n[VAR]\nA = zz;-4;x;y\nB =\n", -1, m));
    for (const char* name : {"A", "B"}) {
        const SimVar* v = m.Find(name);
        ASSERT_NE(v, nullptr) << name;
        EXPECT_EQ(v->address, 0) << name;
        EXPECT_EQ(v->size, 0) << name;
        EXPECT_FLOAT_EQ(v->offset, 0.0f) << name;
        EXPECT_FLOAT_EQ(v->factor, 1.0f) << name;
        EXPECT_FLOAT_EQ(v->factor2, 1.0f) << name;
    }
}

TEST_F(SimModelTest, RefusesWhatIsNoDescription) {
    const struct {
        const char* what;
        const char* text;
    } cases[] = {
        {"no UPSCFG section", "[VAR]\nA = 0010;1\n"},
        {"version below 2.0", "[UPSCFG]\nVERSION = 1.9\n[VAR]\nA = 0010;1\n"},
        {"no version", "[UPSCFG]\nOTHER = 1\n[VAR]\nA = 0010;1\n"},
    };
    for (const auto& c : cases) {
        SimModel m;
        // OLD is put in before the read, to show that a refused file also empties the model.
        m.Set("OLD", SimVar{});
        EXPECT_FALSE(Read(c.text, 0, m)) << c.what;
        EXPECT_EQ(m.Find("OLD"), nullptr) << c.what << ": what was read before is gone";
    }
}

} // namespace
