/*
 * Builds each command's write list as plain data: variable names, write kinds and byte values,
 * with no port access. TavrinNB::SendWrites maps each kind to its protocol code and sends the
 * writes in list order.
 */
#include "upslib/protocol/CommandPlan.h"

// For example, 60 s gives 16777216 - 60 = 0xFFFFC4, sent low to high as 0xC4, 0xFF, 0xFF. Bits
// above 24 are dropped, so 0 s gives 0, 0, 0.
TimerBytes EncodeTimer(int32_t seconds) {
    uint32_t v = 16777216u - static_cast<uint32_t>(seconds);
    return TimerBytes{static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>((v >> 8) & 0xFF),
                      static_cast<uint8_t>((v >> 16) & 0xFF)};
}

// Keeps the low byte, lowers 255 to 254 and rounds odd values up: 300 gives 44, 7 gives 8, 253
// gives 254, and -1 gives 255 and then 254.
uint8_t ShutdownDelay(int32_t seconds) {
    unsigned d = static_cast<uint32_t>(seconds) & 0xFF;
    if (d == 255) d = 254;
    if (d & 1) d += 1;
    return static_cast<uint8_t>(d);
}

std::vector<RegisterWrite> ShutdownWrites(int32_t seconds) {
    return {{"CONTREGRES", WriteKind::Value, ShutdownDelay(seconds)},
            {"GERAIS", WriteKind::SetBits, 0x10}};
}

namespace {
void AddTimer(std::vector<RegisterWrite>& w, TimerBytes t) {
    w.push_back({"WAKEUPLOW", WriteKind::Value, t.low});
    w.push_back({"WAKEUPMID", WriteKind::Value, t.mid});
    w.push_back({"WAKEUPHI", WriteKind::Value, t.high});
}
} // namespace

// The timer bytes go first, then a mask clear that drops 0x80 in GERAIS or 0x01 in USUARIO. The
// last write then clears or sets 0x01 in GERAIS or 0x10 in USUARIO. A cancel (-1) sends
// timerCancelValue as the low byte with zero middle and high bytes.
std::vector<RegisterWrite> PowerOffWrites(int32_t seconds, bool groupA, int timerCancelValue) {
    std::vector<RegisterWrite> w;
    const bool cancel = seconds == -1;
    AddTimer(w, cancel ? TimerBytes{static_cast<uint8_t>(timerCancelValue), 0, 0}
                       : EncodeTimer(seconds));
    if (groupA) {
        w.push_back({"GERAIS", WriteKind::ClearBits, 0x7F});
        w.push_back(cancel ? RegisterWrite{"GERAIS", WriteKind::ClearBits, 0xFE}
                           : RegisterWrite{"GERAIS", WriteKind::SetBits, 0x01});
    } else {
        w.push_back({"USUARIO", WriteKind::ClearBits, 0xFE});
        w.push_back(cancel ? RegisterWrite{"USUARIO", WriteKind::ClearBits, 0xEF}
                           : RegisterWrite{"USUARIO", WriteKind::SetBits, 0x10});
    }
    return w;
}

// For a programmed time (not -1), the 0x80 or 0x01 bit is cleared before the timer is written and
// set again only at the end, after the other bits. Only option's low byte counts, so 256 adds no
// set.
std::vector<RegisterWrite> PowerOnWrites(int32_t seconds, int32_t option, bool groupA) {
    std::vector<RegisterWrite> w;
    const char* reg = groupA ? "GERAIS" : "USUARIO";
    const bool programmed = seconds != -1;
    if (programmed) {
        w.push_back({reg, WriteKind::ClearBits, static_cast<uint8_t>(groupA ? 0x7F : 0xFE)});
        AddTimer(w, EncodeTimer(seconds));
    }
    w.push_back({reg, WriteKind::ClearBits, static_cast<uint8_t>(groupA ? 0xFE : 0xEF)});
    if ((option & 0xFF) != 0)
        w.push_back({reg, WriteKind::SetBits, static_cast<uint8_t>(groupA ? 0x20 : 0x02)});
    if (programmed)
        w.push_back({reg, WriteKind::SetBits, static_cast<uint8_t>(groupA ? 0x80 : 0x01)});
    return w;
}

std::vector<RegisterWrite> DischargeWrites() {
    return {{"ESTADOS", WriteKind::SetBits, 0x80},
            {"ISUPERVREDE", WriteKind::Value, 0},
            {"GERAIS1", WriteKind::SetBits, 0x20}};
}
