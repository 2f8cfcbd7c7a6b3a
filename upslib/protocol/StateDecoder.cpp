#include "upslib/protocol/StateDecoder.h"

#include "upslib/protocol/ModelDescription.h"
#include "upslib/protocol/Numeric.h"

namespace {

// First byte of a variable's value, or -1 when it is missing or empty.
int FirstByte(const ModelDescription& d, const char* name) {
    const VarEntry* v = d.FindVar(name);
    if (!v || v->value.empty()) return -1;
    return static_cast<uint8_t>(v->value[0]);
}

bool Bit(int byte, int bit) {
    return byte >= 0 && ((byte >> bit) & 1);
}

void Put16(uint16_t& word, int bit, bool on) {
    if (on)
        word = static_cast<uint16_t>(word | (1u << bit));
    else
        word = static_cast<uint16_t>(word & ~(1u << bit));
}

uint8_t TimerByte(const ModelDescription& d, const char* name) {
    return LowByteOf(VarNumber(d, name));
}

// The families a row of kStatusCopies applies to.
enum class Families { All, NotGroupA, GroupB, NotGroupB };

// A status bit copied from one bit of a register variable, when the variable
// has a value.
struct StatusCopy {
    const char* variable;
    int bit;
    uint32_t status;
    Families families;
};

// Steps 5 to 8 of a pass: events, states, general bits.
const StatusCopy kStatusCopies[] = {
    {"EVENTOS", 0, StatusBit::eventBit0, Families::All},
    {"EVENTOS", 1, StatusBit::eventBit1, Families::NotGroupB},
    {"EVENTOS", 1, StatusBit::eventBit1Alt, Families::GroupB},
    {"EVENTOS", 2, StatusBit::eventBit2, Families::All},
    {"EVENTOS", 3, StatusBit::eventBit3, Families::All},
    {"EVENTOS", 4, StatusBit::eventBit4, Families::All},
    {"EVENTOS", 5, StatusBit::inputAbsent, Families::All},
    {"EVENTOS", 6, StatusBit::eventBit6, Families::All},
    {"EVENTOS", 7, StatusBit::eventBit7, Families::All},
    {"ESTADOS", 3, StatusBit::stateBit3, Families::All},
    {"ESTADOS", 4, StatusBit::outputOff, Families::All},
    {"ESTADOS", 5, StatusBit::stateBit5, Families::All},
    {"ESTADOS", 6, StatusBit::standby, Families::All},
    {"ESTADOS", 7, StatusBit::stateBit7, Families::All},
    {"GERAIS", 0, StatusBit::generalBit0, Families::NotGroupA},
    {"GERAIS", 1, StatusBit::generalBit1, Families::All},
    {"GERAIS", 4, StatusBit::countdownActive, Families::All},
    {"GERAIS2", 3, StatusBit::general2Bit3, Families::All},
};

bool Applies(Families f, int model) {
    switch (f) {
    case Families::NotGroupA:
        return !InModelGroupA(model);
    case Families::GroupB:
        return InModelGroupB(model);
    case Families::NotGroupB:
        return !InModelGroupB(model);
    default:
        return true;
    }
}

} // namespace

bool InModelGroupA(int model) {
    return model == 4 || model == 5 || model == 9 || model == 15;
}

bool InModelGroupB(int model) {
    return model == 2 || InModelGroupA(model);
}

float VarNumber(const ModelDescription& description, const char* name) {
    int b = FirstByte(description, name);
    if (b < 0) return 0.0f;
    const VarEntry* v = description.FindVar(name);
    // Worked out in double and rounded to single precision once. Callers
    // compare these numbers: a product beyond the float range saturates, and
    // NaN (an infinite factor times zero) reads as 0 like a negative value.
    double r = (b + static_cast<double>(v->offset)) * v->factor;
    if (!(r > 0.0)) return 0.0f;
    return SaturatedFloat(r);
}

float ConstValue(const ModelDescription& description, const char* name) {
    const ConstEntry* c = description.FindConst(name);
    return c ? c->value : 0.0f;
}

int32_t DecodeTimer(uint8_t low, uint8_t mid, uint8_t high) {
    int32_t raw = high * 65536 + mid * 256 + low;
    return 16777216 - raw;
}

void RatedValues(int model, int subModel, float& power, float& voltage) {
    power = 0.0f;
    voltage = 0.0f;
    auto set = [&](float p, float v) {
        power = p;
        voltage = v;
    };
    const float v110 = 110.0f, v220 = 220.0f;
    const float odd = (subModel & 1) ? v220 : v110; // sub-models alternate 110/220
    switch (model) {
    case 1: {
        static const float p[] = {1400, 1400, 1400, 1400, 1600, 1600, 1000, 1000, 1600, 1600};
        if (subModel >= 0 && subModel <= 9) set(p[subModel], odd);
        break;
    }
    case 2:
    case 5: {
        static const float p[] = {2200, 2200, 3000, 3000, 5000, 5000};
        if (subModel >= 0 && subModel <= 5) set(p[subModel], odd);
        break;
    }
    case 4:
    case 15: {
        static const float p[] = {1400, 1400, 1600, 1600, 2200, 2200, 1200, 1200};
        if (subModel >= 0 && subModel <= 7) set(p[subModel], odd);
        break;
    }
    case 7: {
        static const float p[] = {2400, 2400, 3200, 3200, 5000, 5000};
        if (subModel >= 0 && subModel <= 5) set(p[subModel], v220);
        break;
    }
    case 8:
        if (subModel >= 0 && subModel <= 3) set(800, odd);
        break;
    case 9:
        if (subModel == 0 || subModel == 1)
            set(0, 0);
        else if (subModel >= 2 && subModel <= 7)
            set(0, odd);
        break;
    default:
        break;
    }
}

void ReadSamples(const ModelDescription& description, const char* name, uint8_t* array,
                 int32_t& count) {
    const VarEntry* v = description.FindVar(name);
    if (!v || v->value.size() < 2) return;
    // The record's arrays hold 256 bytes and a count of at most 255.
    int n = static_cast<int>(v->value.size());
    if (n > 255) n = 255;
    count = n;
    for (int i = 0; i < n; ++i)
        array[i] = static_cast<uint8_t>(v->reverse != 0 ? v->value[n - 1 - i] : v->value[i]);
    if (v->interleave == 1) {
        array[1] = array[0];
        for (int i = 0; i < n - 1; i += 2)
            array[i] = array[i + 1];
    } else if (v->interleave == 2) {
        array[0] = array[1];
        for (int i = 1; i < n; i += 2)
            array[i] = array[i - 1];
    }
    const int h = n / 2;
    if (v->halfCopy == 1) {
        for (int j = 1; j <= h - 2; ++j)
            array[j + h] = array[j];
    } else if (v->halfCopy == 2) {
        for (int j = 1; j <= h - 2; ++j)
            array[j] = array[j + h];
    }
    for (int k = 0; k < n; ++k) {
        float off = k < h ? v->offset : v->offset2;
        float fac = k < h ? v->factor : v->factor2;
        array[k] = LowByteOf((array[k] + static_cast<double>(off)) * fac + 127.0);
    }
}

void DecodeVariables(const ModelDescription& d, DecodeTarget& t) {
    NBState& s = t.state;
    uint32_t& st = t.statusBits;
    uint16_t& fb = t.faultBits;
    const int model = s.model;
    const bool groupA = InModelGroupA(model);

    // 1. Clear what every pass recomputes; link-up and no-data stay.
    fb = static_cast<uint16_t>(fb & ~0x07FFu);
    st &= ~(0x0001FFFEu | StatusBit::stateBit7 | StatusBit::eventBit1Alt);

    // 2. Nominal values.
    s.batteryNominalVoltage = 24.0f;
    s.mainsNominalVoltage = 110.0f;

    // 3. Sub-model.
    if (const VarEntry* m = d.FindVar("MODELO")) {
        if (!m->value.empty()) {
            int8_t raw = static_cast<int8_t>(static_cast<uint8_t>(m->value[0]));
            s.subModel = static_cast<int16_t>(
                TruncToInt((raw + static_cast<double>(m->offset)) * m->factor));
        }
    }

    // 4. Faults; group A swaps bits 2 and 4.
    int f = FirstByte(d, "FALHAS");
    if (f >= 0) {
        for (int b : {0, 1, 3, 5, 6, 7})
            Put16(fb, b, Bit(f, b));
        Put16(fb, 2, Bit(f, groupA ? 4 : 2));
        Put16(fb, 4, Bit(f, groupA ? 2 : 4));
    }

    // 5 to 8. Events, states and general bits, as the table says.
    for (const StatusCopy& c : kStatusCopies) {
        if (!Applies(c.families, model)) continue;
        const int byte = FirstByte(d, c.variable);
        if (byte >= 0) st = Bit(byte, c.bit) ? st | c.status : st & ~c.status;
    }

    // 8, 9. Nominal voltages from the general bits.
    if ((model == 2 || model == 7) && Bit(FirstByte(d, "GERAIS"), 3))
        s.batteryNominalVoltage = 48.0f;
    if (model != 9 && Bit(FirstByte(d, "GERAIS2"), 5)) s.mainsNominalVoltage = 220.0f;
    if (model == 9 && Bit(FirstByte(d, "GERAIS1"), 4)) s.mainsNominalVoltage = 220.0f;

    // 10. Standby hold, against the UPS's raw timer counter.
    const uint8_t low = TimerByte(d, "WAKEUPLOW"), mid = TimerByte(d, "WAKEUPMID"),
                  high = TimerByte(d, "WAKEUPHI");
    const uint32_t raw = static_cast<uint32_t>(high) * 65536u + mid * 256u + low;
    if (st & StatusBit::standby) {
        t.wakeupMark = raw;
        t.wakeupArmed = true;
    } else if (t.wakeupArmed) {
        // Held while the counter has not passed the mark by more than the
        // grace. Near the top of the 24-bit range the counter wraps to 0 (a
        // programmed power-on that ends a standby), which must not hold the
        // standby for good: there only a counter within the grace past the
        // mark, counted across the wrap, still holds it.
        const uint32_t limit = t.wakeupMark + t.standbyGrace;
        bool held = raw <= limit;
        if (limit > 0xFFFFFFu) held = raw >= t.wakeupMark || raw <= limit - 0x1000000u;
        st = held ? st | StatusBit::standby : st & ~StatusBit::standby;
    }
    const bool standby = (st & StatusBit::standby) != 0;
    if (!standby) {
        t.wakeupMark = 0;
        t.wakeupArmed = false;
    }

    // 11. Measurements.
    if (standby) {
        s.inputVoltage = s.outputVoltage = s.outputCurrent = s.outputPower = s.outputFrequency =
            0.0f;
        s.batteryVoltage = s.temperature = s.batteryCharge = s.firmwareVersion = 0.0f;
    } else {
        s.inputVoltage = VarNumber(d, "VENTRADA");
        s.outputVoltage = VarNumber(d, "VSAIDA");
        s.outputCurrent = VarNumber(d, "ISAIDA");
        s.outputPower = VarNumber(d, "PSAIDA");
        s.outputFrequency = VarNumber(d, "FSAIDA");
        s.batteryVoltage = VarNumber(d, "VBATERIA");
        s.temperature = VarNumber(d, "TEMPER");
        s.batteryCharge = VarNumber(d, "CARGABAT");
        s.firmwareVersion = VarNumber(d, "VERSAO");
    }

    // 12. Charger current setting.
    const float charge = VarNumber(d, "ICARGABAT");
    if (charge == ConstValue(d, "CARGABATLO"))
        s.chargeCurrentHigh = 0;
    else
        s.chargeCurrentHigh = charge == ConstValue(d, "CARGABATHI") ? 1 : 0;

    // 13. Rated values.
    RatedValues(model, s.subModel, s.ratedPower, s.ratedVoltage);

    // 14. Shutdown countdown.
    s.shutdownCountdown =
        (st & StatusBit::countdownActive) ? TruncToInt(VarNumber(d, "CONTREGRES")) : -1;

    // 15. Programmed timers.
    int r = FirstByte(d, groupA ? "GERAIS" : "USUARIO");
    if (r >= 0) {
        const int32_t timer = DecodeTimer(low, mid, high);
        const int32_t value = timer > 16777215 ? -1 : timer;
        s.powerOnTimer = Bit(r, groupA ? 7 : 0) ? value : -1;
        s.powerOffTimer = Bit(r, groupA ? 0 : 4) ? value : -1;
    }

    // 16. Waveform samples.
    if (s.inputSampleCount > 0) s.inputSampleCount = 0;
    ReadSamples(d, "SAMPVENT", s.inputSamples, s.inputSampleCount);
    if (s.outputVoltageSampleCount > 0) s.outputVoltageSampleCount = 0;
    ReadSamples(d, "SAMPVSAI", s.outputVoltageSamples, s.outputVoltageSampleCount);
    if (s.outputCurrentSampleCount > 0) s.outputCurrentSampleCount = 0;
    ReadSamples(d, "SAMPISAI", s.outputCurrentSamples, s.outputCurrentSampleCount);

    // 17. Absent output or input reads 0.
    if (st & StatusBit::outputOff) s.outputVoltage = 0.0f;
    if (st & StatusBit::inputAbsent) s.inputVoltage = 0.0f;

    // 18. Standby masks the rest.
    if (standby) {
        st |= StatusBit::stateBit3 | StatusBit::inputAbsent | StatusBit::noData;
        st &= ~(StatusBit::outputOff | StatusBit::stateBit5 | StatusBit::eventBit0 |
                StatusBit::eventBit1 | StatusBit::eventBit2 | StatusBit::generalBit0 |
                StatusBit::eventBit3 | StatusBit::eventBit4 | StatusBit::eventBit6 |
                StatusBit::eventBit7 | StatusBit::generalBit1 | StatusBit::countdownActive |
                StatusBit::general2Bit3);
    }
}
