// Fuzz target: a model description followed by polling passes whose replies
// come from the input.
//
// Input: the description file's text up to the first NUL byte; the bytes
// after it are the UPS's side of the line. Before each reply one control
// byte says what the UPS does (high two bits):
//   0  a complete reply: the status byte the request calls for (for an
//      identification, family = the control byte's low nibble), then the
//      data bytes asked for, taken from the input
//   1  a refusal: 0xC0 OR the low nibble
//   2  a reply cut short: (control & 0x3F) bytes of the input, at most the
//      length asked for
//   3  a raw reply: status and data bytes, all from the input
// The run does what the driver's run loop does: identify, load the base
// description, read the ranges for the sub-model, load again with the
// sub-model merged, switch the three waveform ranges on, send the start-up
// list, then up to eight passes of reading every range and decoding into
// the state record, each followed by a command. Properties: every
// measurement of the record is finite, every sample count lies within its
// array, the timers are -1 or a 24-bit count, the countdown -1 or more; the
// status and fault words hold only their defined bits.
#include "fuzz/FuzzSupport.h"
#include "upslib/protocol/NBState.h"
#include "upslib/protocol/CommandPlan.h"
#include "upslib/protocol/ModelDescription.h"
#include "upslib/protocol/Numeric.h"
#include "upslib/protocol/StateDecoder.h"
#include "upslib/protocol/UpsExchange.h"
#include "upslib/protocol/UpsLink.h"
#include "support/config/CfgClass.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

class FuzzLink : public UpsLink {
public:
    FuzzLink(const std::string& line, const ProtocolSettings& s) : line_(line), s_(s) {}

    bool Purge() override { return true; }
    bool Write(const uint8_t* bytes, int count) override {
        FUZZ_CHECK(count == 6);
        FUZZ_CHECK(FrameSum(bytes) == bytes[5]);
        pending_.clear();
        if (Done()) return true;
        const uint8_t control = Next();
        const bool read = bytes[1] == s_.readCode || bytes[1] == s_.readCode2;
        const int asked = read ? bytes[4] : 0;
        switch (control >> 6) {
        case 0:
            if (bytes[1] == s_.identifyCode)
                pending_.push_back(static_cast<uint8_t>(s_.replyTag | (control & 0x0F)));
            else
                pending_.push_back(bytes[0]); // the tag names the family asked
            for (int i = 0; i < asked; ++i)
                pending_.push_back(Next());
            break;
        case 1:
            pending_.push_back(static_cast<uint8_t>(s_.refusalTag | (control & 0x0F)));
            break;
        case 2: {
            const int n = std::min<int>(control & 0x3F, asked);
            for (int i = 0; i < n; ++i)
                pending_.push_back(Next());
            break;
        }
        default:
            for (int i = 0; i <= asked; ++i)
                pending_.push_back(Next());
            break;
        }
        return true;
    }
    bool Flush() override { return true; }
    int Read(uint8_t* buffer, int count) override {
        int n = std::min<int>(count, static_cast<int>(pending_.size()));
        if (n > 0) std::memcpy(buffer, pending_.data(), n);
        pending_.clear();
        return n;
    }
    void Pause(int) override {}
    bool Done() const { return at_ >= line_.size(); }
    uint8_t Next() { return at_ < line_.size() ? static_cast<uint8_t>(line_[at_++]) : 0; }

private:
    static uint8_t FrameSum(const uint8_t* b) {
        unsigned sum = 0;
        for (int i = 0; i < 5; ++i)
            sum += b[i];
        return static_cast<uint8_t>(sum);
    }

    const std::string& line_;
    size_t at_ = 0;
    const ProtocolSettings& s_;
    std::vector<uint8_t> pending_;
};

void CheckRecord(const NBState& s) {
    const float measurements[] = {s.inputVoltage,          s.outputVoltage,       s.outputCurrent,
                                  s.outputPower,           s.outputFrequency,     s.batteryVoltage,
                                  s.temperature,           s.batteryCharge,       s.firmwareVersion,
                                  s.batteryNominalVoltage, s.mainsNominalVoltage, s.ratedPower,
                                  s.ratedVoltage};
    for (float m : measurements)
        FUZZ_CHECK(std::isfinite(m));
    for (int32_t count :
         {s.inputSampleCount, s.outputVoltageSampleCount, s.outputCurrentSampleCount})
        FUZZ_CHECK(count >= 0 && count <= 256);
    for (int32_t timer : {s.powerOnTimer, s.powerOffTimer})
        FUZZ_CHECK(timer >= -1 && timer <= 0xFFFFFF);
    FUZZ_CHECK(s.shutdownCountdown >= -1);
}

bool Load(ModelDescription& d, CfgClass& cfg, int subModel) {
    d.Clear();
    if (!d.LoadBaseFrom(cfg)) return false;
    return subModel < 0 || d.MergeSubModelFrom(cfg, subModel);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text, line;
    fuzz::SplitAtNul(data, size, text, line);
    const std::string path = fuzz::ScratchFile("upscfg01.cfg");
    FUZZ_CHECK(fuzz::WriteFile(path, text.data(), text.size()));
    CfgClass cfg;
    if (!cfg.OpenReadOnly(path)) return 0;

    const ProtocolSettings settings;
    FuzzLink link(line, settings);
    UpsExchange x(link, settings);
    NBState state;
    std::memset(&state, 0, sizeof state);
    state.model = state.subModel = -1;
    state.powerOnTimer = state.powerOffTimer = state.shutdownCountdown = -1;
    uint32_t status = StatusBit::noData;
    uint16_t faults = 0;
    uint32_t wakeupMark = 0;
    bool wakeupArmed = false;

    const int model = x.Identify(-1);
    FUZZ_CHECK(model >= -1 && model <= 15 && model != 6 && model != 10);
    if (model < 0) return 0;
    state.model = static_cast<int16_t>(model);

    ModelDescription d;
    if (!Load(d, cfg, -1)) return 0;
    int subModel = -2;
    if (x.ReadRanges(d, model, d.ranges)) {
        const VarEntry* m = d.FindVar("MODELO");
        if (m && !m->value.empty()) {
            const int8_t raw = static_cast<int8_t>(static_cast<uint8_t>(m->value[0]));
            subModel = TruncToInt((raw + static_cast<double>(m->offset)) * m->factor);
        }
    }
    Load(d, cfg, subModel);
    for (const char* name : {"SAMPVENT", "SAMPVSAI", "SAMPISAI"})
        if (const VarEntry* v = d.FindVar(name)) d.ranges.push_back({v->address, v->size, 1, 0});
    for (size_t i = 0; i < d.StartupCount(); ++i)
        x.ApplyInitEntry(d, model, *d.Startup(i));

    DecodeTarget target{state, status, faults, wakeupMark, wakeupArmed, 4};
    for (int pass = 0; pass < 8 && !link.Done(); ++pass) {
        if (!x.ReadRanges(d, model, d.ranges)) break;
        DecodeVariables(d, target);
        CheckRecord(state);
        // Only the words' defined bits: status 0-19, faults from FALHAS 0-7.
        FUZZ_CHECK((status & ~0xFFFFFu) == 0);
        FUZZ_CHECK((faults & ~0xFFu) == 0);
        FUZZ_CHECK(state.model == model);
        // A command after the pass, chosen and timed by the input.
        const uint8_t c = link.Next();
        const int32_t seconds = static_cast<int32_t>(link.Next() * 0x01010101u) >> (c & 7);
        std::vector<RegisterWrite> writes;
        switch (c >> 6) {
        case 0:
            writes = ShutdownWrites(seconds);
            break;
        case 1:
            writes = PowerOffWrites(seconds, InModelGroupA(model), 5);
            break;
        case 2:
            writes = PowerOnWrites(seconds, c & 1, InModelGroupA(model));
            break;
        default:
            writes = DischargeWrites();
            break;
        }
        for (const RegisterWrite& w : writes) {
            const uint8_t code = w.kind == WriteKind::Value       ? settings.writeCode
                                 : w.kind == WriteKind::ClearBits ? settings.clearBitsCode
                                                                  : settings.setBitsCode;
            FUZZ_CHECK(x.WriteVariable(d, model, w.variable, code, w.value) >= -1);
        }
    }
    return 0;
}
