/*
 * Simulates a UPS on a serial line. Receive gathers bytes into 6-byte request frames, Serve
 * answers each by reading or writing the 64 KiB register array, and Deliver applies any queued
 * line faults to the reply. Time moves only through AdvanceTo, which interleaves scheduled
 * scenario actions with once-per-second Tick calls; these drain or recharge the battery, end
 * tests, run the shutdown countdown and step the 24-bit timer counter. The world lives in setup_
 * and a few flags, and each entry point ends in Refresh so that the UPS-owned registers match it
 * before anyone reads them. Named registers are found through model_; any variable the description
 * lacks is skipped without error.
 */
#include "simulator/UpsSimulator.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Keeps the timer counter to 24 bits, so 0xFFFFFF + 1 wraps to 0, which is the moment programmed
// power actions fire.
constexpr uint32_t kCounterMask = 0xFFFFFF;

// Bits of the registers the UPS keeps itself (the rest belong to whoever
// writes them: the driver or a scenario).
namespace eventos {
constexpr uint8_t kMainsOutOfRange = 0x01, kOverload = 0x02, kBatteryLow = 0x04,
                  kOverTemperature = 0x08, kMainsAbsent = 0x20, kBatteryExhausted = 0x40;
// The OR of the six event bits above (0x01|0x02|0x04|0x08|0x20|0x40). Refresh replaces just these,
// so 0x10 and 0x80 keep whatever was written.
constexpr uint8_t kOwned = 0x6F;
} // namespace eventos
namespace estados {
constexpr uint8_t kOnBattery = 0x08, kOutputOff = 0x10, kCharging = 0x20, kStandby = 0x40,
                  kTest = 0x80;
// The OR of the five state bits above; the low three bits of ESTADOS are left to writers.
constexpr uint8_t kOwned = 0xF8;
} // namespace estados
namespace gerais {
constexpr uint8_t kBattery48 = 0x08, kCountdown = 0x10;
}
namespace gerais1 {
constexpr uint8_t kMains220 = 0x10, kTest = 0x20; // 220 V: family 9 only
}
namespace gerais2 {
constexpr uint8_t kMains220 = 0x20; // every family but 9
}

// Charge strictly below this raises the battery-low event bit.
constexpr double kBatteryLowPercent = 25.0;
// A running battery test stops once charge falls to this or lower.
constexpr double kTestEndPercent = 25.0;
constexpr double kOverTemperature = 50.0;

// Goes through unsigned char because toupper on a negative char value is undefined.
std::string Upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Decimal, or hexadecimal with a 0x prefix. False for anything else.
bool ParseNumber(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    // A bare "0x" (size 2) falls through to strtod and fails there.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'X' || text[1] == 'x')) {
        // "0x1F" parses the digits after the prefix, giving 31; any trailing junk leaves end short
        // of the terminator and the text is rejected.
        long v = std::strtol(text.c_str() + 2, &end, 16);
        if (*end != '\0') return false;
        out = static_cast<double>(v);
        return true;
    }
    out = std::strtod(text.c_str(), &end);
    // Infinities and NaN are rejected even though strtod accepts them.
    return *end == '\0' && std::isfinite(out);
}

uint8_t ClampByte(double v) {
    // NaN and anything at or below zero give 0, values from 255 up saturate, and the rest round
    // half away from zero, so 127.5 becomes 128.
    if (!(v > 0.0)) return 0;
    if (v >= 255.0) return 255;
    return static_cast<uint8_t>(std::lround(v));
}

} // namespace

UpsSimulator::UpsSimulator(const SimSetup& setup, const SimModel& model, uint64_t startMs)
    : setup_(setup), model_(model), regs_(0x10000, 0), startMs_(startMs), nowMs_(startMs) {
    // Unset nominals come from family and sub-model: family 3, sub-model 1 is odd, so 220 V;
    // family 2, sub-model 2 gets a 48 V battery.
    if (setup_.mainsNominal <= 0.0)
        setup_.mainsNominal = (setup_.family == 7 || setup_.subModel % 2 != 0) ? 220.0 : 110.0;
    if (setup_.batteryNominal <= 0.0)
        setup_.batteryNominal =
            ((setup_.family == 2 || setup_.family == 7) && setup_.subModel >= 2) ? 48.0 : 24.0;
    if (setup_.inputVoltage <= 0.0) setup_.inputVoltage = setup_.mainsNominal;
    setup_.charge = std::max(0.0, std::min(100.0, setup_.charge));
    // A stable sort keeps the file order of actions sharing the same time.
    std::stable_sort(setup_.events.begin(), setup_.events.end(),
                     [](const SimEvent& a, const SimEvent& b) { return a.at < b.at; });
    // The first Refresh fills the registers before actions due at 0 s run, so a SET starts from
    // computed values; the last makes the registers reflect those actions.
    Refresh();
    RunEvents();
    Refresh();
}

UpsSimulator::~UpsSimulator() = default;

// --- Line -----------------------------------------------------------------

std::vector<uint8_t> UpsSimulator::Receive(const uint8_t* data, size_t count, uint64_t nowMs) {
    AdvanceTo(nowMs);
    std::vector<uint8_t> out;
    // A partial frame whose last byte came more than kFrameGapMs ago is discarded and counted once
    // as ignored, before any new bytes join it.
    if (!pending_.empty() && nowMs_ - lastByteMs_ > static_cast<uint64_t>(kFrameGapMs)) {
        // The rest of a frame never came: start afresh.
        pending_.clear();
        ++framesIgnored_;
    }
    // An empty call still advances time and can discard a stale partial frame.
    if (count == 0 || data == nullptr) return out;
    lastByteMs_ = nowMs_;
    pending_.insert(pending_.end(), data, data + count);

    bool resyncing = false;
    while (pending_.size() >= 6) {
        const uint8_t* f = pending_.data();
        uint8_t sum = 0;
        for (int i = 0; i < 5; ++i)
            sum = static_cast<uint8_t>(sum + f[i]);
        uint8_t own = static_cast<uint8_t>(kReplyTag | setup_.family);
        // The checksum is the sum of the first five bytes modulo 256. The address byte must be
        // 0xFF or kReplyTag | family, for example 0xA1 for family 1.
        if (sum != f[5] || (f[0] != 0xFF && f[0] != own)) {
            // Not a frame for us: slide one byte on and look again.
            if (!resyncing) ++framesIgnored_;
            resyncing = true;
            pending_.erase(pending_.begin());
            continue;
        }
        resyncing = false;
        // Serve reads through f, which points into pending_, so the frame is erased only after it
        // is served.
        std::vector<uint8_t> reply = Deliver(Serve(f));
        pending_.erase(pending_.begin(), pending_.begin() + 6);
        out.insert(out.end(), reply.begin(), reply.end());
    }
    return out;
}

std::vector<uint8_t> UpsSimulator::Serve(const uint8_t* f) {
    uint8_t code = f[1];
    // The address is big-endian in bytes 2 and 3; for reads the value byte is the number of bytes
    // to return.
    int address = (f[2] << 8) | f[3];
    uint8_t value = f[4];
    uint8_t status = static_cast<uint8_t>(kReplyTag | (setup_.family & 0x0F));
    uint8_t refusal = static_cast<uint8_t>(kRefusalTag | (setup_.family & 0x0F));
    ++requestsServed_;

    switch (code) {
    case kIdentify:
        return {status};
    case kRead:
    case kReadSampled: {
        // Only the sampled read refreshes first, so waveform registers match the moment of the
        // request.
        if (code == kReadSampled) Refresh(); // a fresh waveform capture
        std::vector<uint8_t> reply;
        reply.reserve(value + 1u);
        reply.push_back(status);
        // The address wraps past 0xFFFF to 0; a count of 0 returns just the status byte.
        for (int i = 0; i < value; ++i)
            reply.push_back(regs_[(address + i) & 0xFFFF]);
        return reply;
    }
    case kWrite:
    case kClearBits:
    case kSetBits:
        // Each refused write uses up one pending refusal and leaves the registers untouched.
        if (refuseWrites_ > 0) {
            --refuseWrites_;
            return {refusal};
        }
        Write(address, code, value);
        return {status};
    default:
        return {refusal};
    }
}

std::vector<uint8_t> UpsSimulator::Deliver(std::vector<uint8_t> reply) {
    // Silence swallows the reply without using up a queued fault; each fault otherwise affects
    // exactly one reply, in queue order.
    if (Silent()) return {};
    if (replyFaults_.empty()) return reply;
    ReplyFault fault = replyFaults_.front();
    replyFaults_.erase(replyFaults_.begin());
    switch (fault) {
    case ReplyFault::Drop:
        return {};
    case ReplyFault::Truncate:
        // Serve never returns an empty reply, so a one-byte status reply becomes empty here.
        reply.pop_back();
        return reply;
    case ReplyFault::Garble:
        // Garbling 0xA1 gives 0xF4.
        for (uint8_t& b : reply)
            b ^= 0x55;
        return reply;
    }
    return reply;
}

bool UpsSimulator::Silent() const {
    if (silentForever_) return true;
    // silentUntil_ counts seconds since start; its -1 default never exceeds an elapsed time, so no
    // silence.
    double now = static_cast<double>(nowMs_ - startMs_) / 1000.0;
    return now < silentUntil_;
}

// --- Registers --------------------------------------------------------------

void UpsSimulator::Write(int address, uint8_t code, uint8_t value) {
    uint8_t& r = regs_[address & 0xFFFF];
    // Clear-bits ANDs with the value, which therefore holds the bits to keep: 0x3C with 0x0F
    // becomes 0x0C.
    if (code == kWrite)
        r = value;
    else if (code == kClearBits)
        r &= value;
    else
        r |= value;

    // The UPS reacts to its control bits at once.
    if (Bit("GERAIS", gerais::kCountdown) && !countdownRunning_)
        countdownRunning_ = true;
    else if (!Bit("GERAIS", gerais::kCountdown))
        countdownRunning_ = false;
    // A test starts only with usable mains and the output on. Otherwise testRunning_ stays false,
    // and the following Refresh clears the requested bit again.
    if (Bit("GERAIS1", gerais1::kTest) && !testRunning_ && MainsUsable() && outputOn_) {
        testRunning_ = true;
        testEndsAt_ = static_cast<double>(seconds_) + setup_.testSeconds;
    }
    // A write may lower ENVOLTREDE and make mains usable, so a restart waiting for mains is
    // checked here.
    RestartIfMainsBack();
    Refresh();
}

bool UpsSimulator::VarByte(const std::string& name, uint8_t& out) const {
    const SimVar* v = model_.Find(name);
    if (!v) return false;
    // Only the first byte at the variable's address is read, whatever the variable's size.
    out = Reg(v->address);
    return true;
}

bool UpsSimulator::SetVarByte(const std::string& name, uint8_t value) {
    const SimVar* v = model_.Find(name);
    if (!v) return false;
    SetReg(v->address, value);
    return true;
}

bool UpsSimulator::Bit(const char* var, uint8_t mask) const {
    uint8_t b = 0;
    return VarByte(var, b) && (b & mask) != 0;
}

void UpsSimulator::SetBits(const char* var, uint8_t mask, bool on) {
    uint8_t b = 0;
    if (!VarByte(var, b)) return;
    SetVarByte(var, on ? static_cast<uint8_t>(b | mask) : static_cast<uint8_t>(b & ~mask));
}

void UpsSimulator::StoreValue(const char* var, double value) {
    const SimVar* v = model_.Find(var);
    // A zero factor is skipped to avoid dividing by it. With factor 2 and offset 0, 220 V is
    // stored as 110.
    if (!v || v->factor == 0.0f) return;
    SetReg(v->address, ClampByte(value / v->factor - v->offset));
}

uint32_t UpsSimulator::Counter() const {
    uint8_t lo = 0, mid = 0, hi = 0;
    // If any of the three bytes is missing this is 0 on every tick, so Tick's counter stays at 1
    // and never wraps.
    if (!VarByte("WAKEUPLOW", lo) || !VarByte("WAKEUPMID", mid) || !VarByte("WAKEUPHI", hi))
        return 0;
    return (static_cast<uint32_t>(hi) << 16) | (static_cast<uint32_t>(mid) << 8) | lo;
}

void UpsSimulator::SetCounter(uint32_t value) {
    SetVarByte("WAKEUPLOW", static_cast<uint8_t>(value & 0xFF));
    SetVarByte("WAKEUPMID", static_cast<uint8_t>((value >> 8) & 0xFF));
    SetVarByte("WAKEUPHI", static_cast<uint8_t>((value >> 16) & 0xFF));
}

bool UpsSimulator::GroupA() const {
    int f = setup_.family;
    // Families 4, 5, 9 and 15 keep timer actions in GERAIS with bits 0x80 on, 0x01 off and 0x20
    // option; the others use USUARIO with 0x01, 0x10 and 0x02.
    return f == 4 || f == 5 || f == 9 || f == 15;
}
const char* UpsSimulator::TimerRegister() const {
    return GroupA() ? "GERAIS" : "USUARIO";
}
uint8_t UpsSimulator::PowerOnBit() const {
    return GroupA() ? 0x80 : 0x01;
}
uint8_t UpsSimulator::PowerOffBit() const {
    return GroupA() ? 0x01 : 0x10;
}
uint8_t UpsSimulator::PowerOnOptionBit() const {
    return GroupA() ? 0x20 : 0x02;
}

// --- Time -------------------------------------------------------------------

void UpsSimulator::AdvanceTo(uint64_t nowMs) {
    // Equal or earlier times are ignored.
    if (nowMs <= nowMs_) return;
    const uint64_t target = nowMs - startMs_;
    for (;;) {
        // Actions due up to the next second (or the target, when nearer)
        // come first, each seeing its own time.
        const uint64_t tickMs = (seconds_ + 1) * 1000;
        // Example: seconds_ 0, target 2500 ms, an action at 1.0 s. It applies at 1000 ms before
        // the tick of second 1, then ticks 1 and 2 follow, actions up to 2.5 s apply, and the loop
        // stops because 3000 > 2500.
        const uint64_t limit = std::min(tickMs, target);
        while (nextEvent_ < setup_.events.size() &&
               setup_.events[nextEvent_].at * 1000.0 <= static_cast<double>(limit)) {
            uint64_t at =
                static_cast<uint64_t>(std::llround(setup_.events[nextEvent_].at * 1000.0));
            // The max keeps time from running backwards for an action whose time has already
            // passed.
            nowMs_ = std::max(nowMs_, startMs_ + std::min(at, limit));
            Apply(setup_.events[nextEvent_++].action);
        }
        if (tickMs > target) break;
        nowMs_ = startMs_ + tickMs;
        ++seconds_;
        Tick();
    }
    // nowMs_ ends at the caller's time even between seconds; seconds_ counts only whole ticks.
    nowMs_ = nowMs;
    Refresh();
}

void UpsSimulator::RunEvents() {
    double elapsed = static_cast<double>(nowMs_ - startMs_);
    // Applies the actions due at the current time without ticking; the constructor uses it for
    // actions at or before 0 s.
    while (nextEvent_ < setup_.events.size() && setup_.events[nextEvent_].at * 1000.0 <= elapsed)
        Apply(setup_.events[nextEvent_++].action);
}

void UpsSimulator::SetOutput(bool on, bool standby) {
    outputOn_ = on;
    // Standby only holds while the output is off. Any change cancels a pending wake, and switching
    // off ends a running test.
    standby_ = !on && standby;
    wakeAt_ = -1;
    if (on)
        restartOnMains_ = false;
    else
        testRunning_ = false;
}

// Restarting takes the inverter a few seconds, during which the UPS still
// reports the state it is leaving.
void UpsSimulator::Wake() {
    // A pending wake is not rescheduled; the output comes on at the tick of second seconds_ +
    // kStartSeconds.
    if (!outputOn_ && wakeAt_ < 0) wakeAt_ = static_cast<int64_t>(seconds_) + kStartSeconds;
}

// One second of the UPS's life.
void UpsSimulator::Tick() {
    // The wake is handled first, so a restarted output draws from the battery in the same second.
    if (wakeAt_ >= 0 && static_cast<int64_t>(seconds_) >= wakeAt_) SetOutput(true, false);

    // Battery.
    if (OnBattery()) {
        // With autonomy 600, each second removes about 0.167 %, so a full battery lasts 600 ticks;
        // the max turns zero or negative autonomy into at most 100 % per second.
        setup_.charge -= 100.0 / std::max(1.0, setup_.autonomy);
        if (setup_.charge <= 0.0) {
            setup_.charge = 0.0;
            SetOutput(false, false);
            restartOnMains_ = true;
            SetBits("EVENTOS", eventos::kBatteryExhausted, true);
        }
    } else if (MainsUsable() && setup_.charge < 100.0) {
        // Recharge works the same way: 3600 gives about 0.0278 % per second, with the result
        // capped at 100.
        setup_.charge = std::min(100.0, setup_.charge + 100.0 / std::max(1.0, setup_.recharge));
    }

    // Battery test.
    if (testRunning_ && (static_cast<double>(seconds_) >= testEndsAt_ ||
                         setup_.charge <= kTestEndPercent || !MainsUsable())) {
        testRunning_ = false;
        SetBits("GERAIS1", gerais1::kTest, false);
        SetVarByte("ISUPERVREDE", 1);
    }

    // Shutdown countdown: CONTREGRES seconds after it started, the output goes off.
    if (countdownRunning_) {
        uint8_t left = 0;
        // If CONTREGRES is already 0 or missing, left stays 0 and the output goes off on the next
        // tick. With 3, ticks leave 2, 1 and 0, and the third tick switches off.
        if (VarByte("CONTREGRES", left) && left > 0) SetVarByte("CONTREGRES", --left);
        if (left == 0) {
            countdownRunning_ = false;
            SetBits("GERAIS", gerais::kCountdown, false);
            bool onBattery = !MainsUsable();
            SetOutput(false, true);
            // Switched off on battery, the output returns when mains come back; otherwise it stays
            // off in standby.
            restartOnMains_ = onBattery;
        }
    }

    // The timer counter runs freely; a programmed action happens when it
    // wraps to zero.
    uint32_t counter = (Counter() + 1) & kCounterMask;
    SetCounter(counter);
    // Both actions may be programmed at once: the output goes off, and then a wake is scheduled
    // kStartSeconds later.
    if (counter == 0) {
        const char* reg = TimerRegister();
        if (Bit(reg, PowerOffBit())) {
            SetBits(reg, PowerOffBit(), false);
            if (outputOn_) {
                SetOutput(false, true);
                restartOnMains_ = false;
            }
        }
        if (Bit(reg, PowerOnBit())) {
            bool anyway = Bit(reg, PowerOnOptionBit());
            SetBits(reg, static_cast<uint8_t>(PowerOnBit() | PowerOnOptionBit()), false);
            if (!outputOn_) {
                if (MainsUsable() || anyway)
                    Wake();
                else
                    restartOnMains_ = true;
            }
        }
    }
}

// The input voltage lies between the transfer threshold (the ENVOLTREDE
// register, in volts; 80 % of nominal while it holds 0) and 125 % of nominal.
bool UpsSimulator::InputInRange() const {
    const double nominal = setup_.mainsNominal;
    uint8_t threshold = 0;
    // ENVOLTREDE holds volts directly. With 220 V nominal and a zero threshold, the range is 176
    // to 275 V.
    double low = VarByte("ENVOLTREDE", threshold) && threshold > 0 ? threshold : 0.8 * nominal;
    return setup_.inputVoltage >= low && setup_.inputVoltage <= 1.25 * nominal;
}

bool UpsSimulator::MainsUsable() const {
    return setup_.mainsPresent && InputInRange();
}

void UpsSimulator::RestartIfMainsBack() {
    if (!outputOn_ && restartOnMains_ && MainsUsable()) Wake();
}

bool UpsSimulator::OnBattery() const {
    // A running test counts as being on battery, so the battery drains even with mains present.
    return outputOn_ && (!MainsUsable() || testRunning_);
}

void UpsSimulator::FillSamples(const char* var, double amplitude) {
    const SimVar* v = model_.Find(var);
    if (!v || v->size < 2) return;
    // At most 255 bytes, holding two sine cycles. The first half uses factor and offset, the
    // second factor2 and offset2, and negative samples clamp to 0 unless the offset lifts them.
    int n = std::min(v->size, 255);
    int h = n / 2;
    double a = std::max(0.0, std::min(120.0, amplitude));
    for (int k = 0; k < n; ++k) {
        double s = a * std::sin(2.0 * kPi * 2.0 * k / n); // two cycles per capture
        float offset = k < h ? v->offset : v->offset2;
        float factor = k < h ? v->factor : v->factor2;
        double raw = factor != 0.0f ? s / factor - offset : 0.0;
        SetReg(v->address + k, ClampByte(raw));
    }
}

// Recomputes every register the UPS keeps from the state of the world.
void UpsSimulator::Refresh() {
    const double nominal = setup_.mainsNominal;
    const double vin = setup_.mainsPresent ? setup_.inputVoltage : 0.0;
    const double vout = outputOn_ ? nominal : 0.0;
    const double power = outputOn_ ? setup_.ratedPower * setup_.loadPercent / 100.0 : 0.0;
    // Example: 1500 W at 40 % is 600 W, which at 220 V out gives about 2.73 A.
    const double current = vout > 0.0 ? power / vout : 0.0;
    const double bn = setup_.batteryNominal;
    double vbat;
    if (OnBattery())
        vbat = bn * (0.875 + 0.25 * setup_.charge / 100.0);
    else if (MainsUsable())
        vbat = bn * (1.05 + 0.083 * setup_.charge / 100.0);
    else
        vbat = bn * (0.95 + 0.1 * setup_.charge / 100.0);

    SetVarByte("MODELO", static_cast<uint8_t>(setup_.subModel));
    StoreValue("VENTRADA", vin);
    StoreValue("VSAIDA", vout);
    StoreValue("ISAIDA", current);
    StoreValue("PSAIDA", power);
    StoreValue("FSAIDA", outputOn_ ? setup_.frequency : 0.0);
    StoreValue("VBATERIA", vbat);
    StoreValue("TEMPER", setup_.temperature);
    StoreValue("CARGABAT", setup_.charge);
    StoreValue("VERSAO", setup_.firmware);

    uint8_t ev = 0;
    // The event bits are recomputed from the world each time, so the exhaustion bit set in Tick
    // holds only while the output is off at zero charge.
    if (setup_.mainsPresent && !InputInRange()) ev |= eventos::kMainsOutOfRange;
    if (outputOn_ && setup_.loadPercent > 100.0) ev |= eventos::kOverload;
    if (setup_.charge < kBatteryLowPercent) ev |= eventos::kBatteryLow;
    if (setup_.temperature >= kOverTemperature) ev |= eventos::kOverTemperature;
    if (!setup_.mainsPresent) ev |= eventos::kMainsAbsent;
    if (!outputOn_ && setup_.charge <= 0.0) ev |= eventos::kBatteryExhausted;
    uint8_t b = 0;
    if (VarByte("EVENTOS", b))
        SetVarByte("EVENTOS", static_cast<uint8_t>((b & ~eventos::kOwned) | ev));

    uint8_t st = 0;
    if (OnBattery()) st |= estados::kOnBattery;
    if (!outputOn_) st |= estados::kOutputOff;
    if (MainsUsable() && setup_.charge < 100.0) st |= estados::kCharging;
    if (standby_) st |= estados::kStandby;
    if (testRunning_) st |= estados::kTest;
    if (VarByte("ESTADOS", b))
        SetVarByte("ESTADOS", static_cast<uint8_t>((b & ~estados::kOwned) | st));

    // These bits follow the state, so a direct write to them lasts only until the next Refresh.
    SetBits("GERAIS", gerais::kBattery48, bn >= 48.0);
    SetBits("GERAIS", gerais::kCountdown, countdownRunning_);
    bool mains220 = nominal >= 200.0;
    SetBits("GERAIS1", gerais1::kMains220, setup_.family == 9 && mains220);
    SetBits("GERAIS1", gerais1::kTest, testRunning_);
    SetBits("GERAIS2", gerais2::kMains220, setup_.family != 9 && mains220);

    // Amplitudes are percent of nominal: 220 V in at 220 V nominal gives 100.
    FillSamples("SAMPVENT", 100.0 * vin / nominal);
    FillSamples("SAMPVSAI", 100.0 * vout / nominal);
    FillSamples("SAMPISAI", outputOn_ ? setup_.loadPercent : 0.0);
}

// --- Control ----------------------------------------------------------------

bool UpsSimulator::ParseAction(const std::string& text, SimAction& out) {
    // The whole text is uppercased, so variable names and words compare in upper case; a fourth
    // token rejects the action.
    std::istringstream in(Upper(text));
    std::string verb, a1, a2, extra;
    in >> verb >> a1 >> a2 >> extra;
    if (!extra.empty()) return false;
    SimAction a;
    a.verb = verb;
    a.word = a1;
    double n = 0.0;
    // The first argument is tried as a number for every verb; verbs that need a number check the
    // flag.
    bool number = ParseNumber(a1, n);
    a.number = n;
    a.count = 1;
    auto onOff = [&] { return a2.empty() && (a1 == "ON" || a1 == "OFF"); };
    if (verb == "MAINS" || verb == "OUTPUT") {
        if (!onOff()) return false;
    } else if (verb == "VIN" || verb == "LOAD" || verb == "CHARGE" || verb == "TEMPERATURE" ||
               verb == "FREQUENCY") {
        if (!number || !a2.empty()) return false;
    } else if (verb == "SET" || verb == "REG") {
        // SET and REG take an integer byte from 0 to 255, written in decimal or 0x hex.
        if (a1.empty() || !ParseNumber(a2, a.number) || a.number < 0 || a.number > 255 ||
            a.number != std::floor(a.number))
            return false;
        if (verb == "REG") {
            char* end = nullptr;
            // The REG address is always hex, with or without a 0x prefix, so "REG 1F 7" writes to
            // 0x1F.
            long address = std::strtol(a1.c_str(), &end, 16);
            if (*end != '\0' || address < 0 || address > 0xFFFF) return false;
            a.address = static_cast<int>(address);
        }
    } else if (verb == "SILENT") {
        if (!a2.empty() || !(a1.empty() || a1 == "ON" || a1 == "OFF" || (number && n >= 0)))
            return false;
    } else if (verb == "DROP" || verb == "TRUNCATE" || verb == "GARBLE" || verb == "REFUSE") {
        if (!a2.empty() || !(a1.empty() || (number && n >= 0))) return false;
        // Fractions are cut and the count is capped at a million: "DROP 2.7" queues two faults,
        // "DROP 0" none, and a bare "DROP" one.
        if (number) a.count = static_cast<int>(std::min(n, 1e6));
    } else if (verb == "CLEAR") {
        if (!a1.empty()) return false;
    } else {
        return false;
    }
    out = a;
    return true;
}

bool UpsSimulator::Apply(const std::string& text) {
    SimAction a;
    // A parse failure returns false without a Refresh; a SET naming a missing variable returns
    // false but still refreshes.
    if (!ParseAction(text, a)) return false;
    bool ok = true;
    const std::string& v = a.verb;
    if (v == "MAINS") {
        setup_.mainsPresent = a.word == "ON";
        RestartIfMainsBack();
    } else if (v == "OUTPUT") {
        SetOutput(a.word == "ON", false);
    } else if (v == "VIN") {
        setup_.inputVoltage = a.number;
        RestartIfMainsBack();
    } else if (v == "LOAD") {
        setup_.loadPercent = a.number;
    } else if (v == "CHARGE") {
        setup_.charge = std::max(0.0, std::min(100.0, a.number));
    } else if (v == "TEMPERATURE") {
        setup_.temperature = a.number;
    } else if (v == "FREQUENCY") {
        setup_.frequency = a.number;
    } else if (v == "SET") {
        ok = SetVarByte(a.word, static_cast<uint8_t>(a.number));
    } else if (v == "REG") {
        SetReg(a.address, static_cast<uint8_t>(a.number));
    } else if (v == "SILENT") {
        double now = static_cast<double>(nowMs_ - startMs_) / 1000.0;
        if (a.word.empty() || a.word == "ON") {
            silentForever_ = true;
        } else if (a.word == "OFF") {
            silentForever_ = false;
            silentUntil_ = -1.0;
        } else {
            // The silence counts from the current simulated time: at 10 s, "SILENT 5" silences
            // until 15 s.
            silentUntil_ = now + a.number;
        }
    } else if (v == "DROP" || v == "TRUNCATE" || v == "GARBLE") {
        ReplyFault f = v == "DROP"       ? ReplyFault::Drop
                       : v == "TRUNCATE" ? ReplyFault::Truncate
                                         : ReplyFault::Garble;
        replyFaults_.insert(replyFaults_.end(), static_cast<size_t>(a.count), f);
    } else if (v == "REFUSE") {
        refuseWrites_ += a.count;
    } else if (v == "CLEAR") {
        // CLEAR resets only the line faults and leaves the world as it is.
        replyFaults_.clear();
        refuseWrites_ = 0;
        silentForever_ = false;
        silentUntil_ = -1.0;
    }
    Refresh();
    return ok;
}
