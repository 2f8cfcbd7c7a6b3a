// NutWatch: what the status of a NUT server's UPS means for this computer
#include "client/NutWatch.h"

#include "client/ShutdownSequence.h"

const int NutWatch::SwitchOffSeconds =
    ShutdownSequence::OsSeconds + ShutdownSequence::CountdownSeconds;

NutPower ParseNutStatus(const std::string& status) {
    NutPower p;
    size_t start = 0;
    // Words are split on single spaces. "OB LB" sets OnBattery and LowBattery; a double space
    // gives an empty word, which matches nothing, and other words such as BYPASS are ignored.
    while (start < status.size()) {
        size_t end = status.find(' ', start);
        if (end == std::string::npos) end = status.size();
        const std::string w = status.substr(start, end - start);
        if (w == "OL")
            p.OnLine = true;
        else if (w == "OB")
            p.OnBattery = true;
        else if (w == "LB")
            p.LowBattery = true;
        else if (w == "FSD")
            p.ForcedShutdown = true;
        start = end + 1;
    }
    return p;
}

namespace {

netproto::Event MakeEvent(const char* kind, const char* reason) {
    netproto::Event e;
    e.Kind = kind;
    if (reason) e.Values.push_back({"reason", reason});
    return e;
}

} // namespace

void NutWatch::Status(const std::string& status, bool first, bool underWay,
                      std::vector<netproto::Event>& out) {
    const NutPower p = ParseNutStatus(status);
    // ONBATTERY is emitted only on the change. Repeated OB statuses add nothing until an OL status
    // clears onBattery_.
    if (p.OnBattery && !onBattery_) {
        onBattery_ = true;
        out.push_back(MakeEvent("ONBATTERY", nullptr));
    }
    // FSD alone is enough, but LB counts only together with OB, so "OL LB" falls through. The
    // return means that even "OL FSD" yields no MAINSBACK or CANCEL.
    if (p.ForcedShutdown || (p.OnBattery && p.LowBattery)) {
        if (!underWay) {
            out.push_back(
                MakeEvent(netproto::KindShutdown, p.ForcedShutdown ? "fsd" : "lowbattery"));
            out.back().Values.push_back({"left", std::to_string(SwitchOffSeconds)});
        }
        return;
    }
    // Plain OB on a connection's first status cancels a sequence under way. LB and FSD have
    // already returned above.
    if (p.OnBattery && first && underWay)
        out.push_back(MakeEvent(netproto::KindCancel, "serverback"));
    // Only a status with OL and without OB goes further. OFF, BYPASS alone, an empty status and
    // "OL OB" stop here.
    if (!p.OnLine || p.OnBattery) return;
    if (onBattery_) {
        onBattery_ = false;
        out.push_back(MakeEvent("MAINSBACK", nullptr));
    }
    // Every OL status cancels while a sequence is under way, not only the first one after OB.
    if (underWay) out.push_back(MakeEvent(netproto::KindCancel, "mainsback"));
}
