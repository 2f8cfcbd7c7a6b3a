// Fuzz target: the simulated UPS's scenario files.
//
// Input: the scenario file's text up to the first NUL byte, then, when
// there is more, a model description's text (a scenario's MODELDIR can name
// any description). The run reads the scenario as the port library does;
// when it is accepted, the simulated UPS starts with it on that description
// (or the family's shipped one, data/models) and lives through its events
// (up to ten simulated minutes), polled over the line every two seconds as
// a driver would. Properties: an accepted scenario names a
// family from 1 to 15 but 6 and 10, a sub-model from 0 to 127, amounts that
// are not negative, and only events whose actions parse; the UPS's battery
// charge stays within 0 to 100 %; a reply is never longer than a status
// byte and the 255 data bytes a request can ask for.
#include "fuzz/FuzzSupport.h"
#include "simulator/SimModel.h"
#include "simulator/SimScenario.h"
#include "simulator/UpsSimulator.h"
#include "upslib/protocol/Frame.h"
#include "upslib/protocol/ModelDescription.h"
#include "support/config/CfgClass.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace {

// A description as both sides of the line read it: the driver's view gives
// the ranges to request, the simulated UPS's own reader the registers.
struct Described {
    ModelDescription driver;
    SimModel ups;
};

bool ReadDescribed(const std::string& path, int subModel, Described& d) {
    CfgClass cfg;
    return cfg.OpenReadOnly(path) && d.driver.LoadBaseFrom(cfg) &&
           d.driver.MergeSubModelFrom(cfg, subModel) && d.ups.Read(cfg, subModel);
}

// The shipped descriptions, each loaded once per family and sub-model.
const Described* Description(int family, int subModel) {
    static std::map<std::pair<int, int>, std::unique_ptr<Described>> cache;
    auto& slot = cache[{family, subModel}];
    if (!slot) {
        slot.reset(new Described());
        char name[64];
        std::snprintf(name, sizeof name, "/upscfg%02d.cfg", family);
        if (!ReadDescribed(std::string(CVX_MODEL_DIR) + name, subModel, *slot))
            slot->driver.Clear();
    }
    return slot->driver.variables.empty() ? nullptr : slot.get();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text, model;
    fuzz::SplitAtNul(data, size, text, model);
    const std::string path = fuzz::ScratchFile("scenario.cfg");
    FUZZ_CHECK(fuzz::WriteFile(path, text.data(), text.size()));
    SimScenario scenario;
    std::string error;
    const bool ok = LoadScenario(path, scenario, error);
    FUZZ_CHECK(ok == error.empty());
    if (!ok) return 0;

    const SimSetup& s = scenario.setup;
    FUZZ_CHECK(s.family >= 1 && s.family <= 15 && s.family != 6 && s.family != 10);
    FUZZ_CHECK(s.subModel >= 0 && s.subModel <= 127);
    for (double amount :
         {s.mainsNominal, s.batteryNominal, s.ratedPower, s.firmware, s.autonomy, s.recharge,
          s.testSeconds, s.inputVoltage, s.frequency, s.loadPercent, s.charge})
        FUZZ_CHECK(amount >= 0.0);
    double end = 0.0;
    for (const SimEvent& e : s.events) {
        SimAction a;
        FUZZ_CHECK(UpsSimulator::ParseAction(e.action, a));
        FUZZ_CHECK(e.at >= 0.0);
        end = std::max(end, e.at);
    }

    const Described* d = nullptr;
    Described own;
    if (!model.empty()) {
        const std::string modelPath = fuzz::ScratchFile("upscfg.cfg");
        FUZZ_CHECK(fuzz::WriteFile(modelPath, model.data(), model.size()));
        if (!ReadDescribed(modelPath, s.subModel, own)) return 0;
        d = &own;
    } else {
        d = Description(s.family, s.subModel);
    }
    if (!d) return 0;
    UpsSimulator ups(s, d->ups, 0);
    const uint8_t tag = FrameTag(UpsSimulator::kReplyTag, s.family);
    const uint64_t endMs = static_cast<uint64_t>(std::min(end, 600.0) * 1000.0) + 5000;
    for (uint64_t now = 0; now <= endMs; now += 2000) {
        for (const RangeEntry& r : d->driver.ranges) {
            const uint8_t code = r.type == 0 ? UpsSimulator::kRead : UpsSimulator::kReadSampled;
            RequestFrame f = BuildRequest(tag, code, r.address, static_cast<uint8_t>(r.length));
            std::vector<uint8_t> reply = ups.Receive(f.data(), f.size(), now);
            FUZZ_CHECK(reply.size() <= 256);
        }
        FUZZ_CHECK(ups.Charge() >= 0.0 && ups.Charge() <= 100.0);
    }
    return 0;
}
