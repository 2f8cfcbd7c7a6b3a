// Policy: what the monitoring service decides, as a state machine
#include "service/Policy.h"

#include <algorithm>

namespace upssrv {

namespace {

Action Event(const char* kind, netproto::NamedValues values = {}) {
    Action a;
    a.Kind = ActionKind::Event;
    a.Name = kind;
    a.Values = std::move(values);
    return a;
}

Action Log(int code, int value, const std::string& text) {
    Action a;
    a.Kind = ActionKind::Log;
    a.Code = code;
    a.Value = value;
    a.Text = text;
    return a;
}

Action Simple(ActionKind kind) {
    Action a;
    a.Kind = kind;
    return a;
}

std::string Whole(float v) {
    return std::to_string(int(v + 0.5f));
}

int CeilSeconds(int64_t ms) {
    return ms <= 0 ? 0 : int((ms + 999) / 1000);
}

} // namespace

const char* ReasonName(Reason why) {
    switch (why) {
    case Reason::Autonomy:
        return netproto::ReasonAutonomy;
    case Reason::LowBattery:
        return netproto::ReasonLowBattery;
    case Reason::Scheduled:
        return netproto::ReasonScheduled;
    case Reason::Local:
        return netproto::ReasonLocal;
    case Reason::Command:
        return netproto::ReasonCommand;
    case Reason::None:
        break;
    }
    return "";
}

Policy::Policy(const PolicySettings& settings, int64_t nowMs, int32_t localNow)
    : Set(settings), StartMs(nowMs), LastLocal(localNow) {}

void Policy::Apply(const PolicySettings& settings) {
    Set = settings;
}

bool Policy::UpsGoesOff(Reason why) const {
    // The calendar exists to switch the UPS off; the other reasons follow
    // the setting.
    return why == Reason::Scheduled || Set.ShutdownUps;
}

bool Policy::PendingShutdown(int64_t nowMs, Reason& why, int& left) const {
    if (Ph != Phase::ShuttingDown) return false;
    why = Why;
    left = UpsOffAtMs < 0 ? -1 : CeilSeconds(UpsOffAtMs - nowMs);
    return true;
}

void Policy::StartShutdown(Reason why, int64_t nowMs, int32_t localNow, Actions& out) {
    Ph = Phase::ShuttingDown;
    Why = why;
    // Local: the UPS's own countdown carries the time, as far as it can.
    const int allowed = why == Reason::Local
                            ? std::min(std::max(0, Set.ShutdownTime), MaxUpsCountdown)
                            : std::max(0, Set.ShutdownTime);
    UpsOffAtMs = UpsGoesOff(why) ? nowMs + allowed * 1000LL : -1;
    UpsCommanded = false;
    out.push_back(
        Event(netproto::KindShutdown, {{"reason", ReasonName(why)},
                                       {"left", std::to_string(UpsOffAtMs < 0 ? -1 : allowed)}}));
    out.push_back(Log(LogShutdownStarted, int(why), ReasonName(why)));
    if (why == Reason::Local) {
        // This computer is already going down: the UPS gets its countdown
        // now, as the service will not be there to send it later.
        if (UpsOffAtMs >= 0) SwitchUpsOff(allowed, localNow, out);
        return;
    }
    Action local = Simple(ActionKind::LocalShutdown);
    local.Why = why;
    local.Seconds = allowed;
    out.push_back(local);
}

void Policy::SwitchUpsOff(int seconds, int32_t localNow, Actions& out) {
    // The UPS takes its countdown modulo 256 (and 255 as 254): a longer
    // time would come out short, 256 s even as none at all. The longest
    // countdown it holds is the sound choice.
    Action off = Simple(ActionKind::UpsShutdown);
    off.Seconds = std::min(seconds, MaxUpsCountdown);
    off.Option = Set.StandBy ? 1 : 0;
    off.Why = Why;
    out.push_back(off);
    // Where the calendar holds a later power-on time the UPS switches
    // itself back on then; without one it comes back when the mains return.
    int32_t next = -1;
    for (int32_t t : Set.PowerOn)
        if (t > localNow + seconds && (next < 0 || t < next)) next = t;
    // The UPS's timer counts 24 bits of seconds (194 days); a power-on
    // further away than that cannot be programmed, and the UPS then comes
    // back with the mains as without one.
    if (next > 0 && int64_t(next) - localNow < MaxUpsTimer) {
        Action on = Simple(ActionKind::UpsPowerOn);
        on.Seconds = next - localNow;
        on.Option = 0;
        out.push_back(on);
    }
    UpsCommanded = true;
    SawOutputOff = false;
}

void Policy::EndTest(bool passed, const std::string& why, Actions& out) {
    Test = TestPhase::Idle;
    out.push_back(Log(LogTestResult, passed ? 1 : 0, why));
    Action r = Simple(ActionKind::TestResult);
    r.Value = passed ? 1 : 0;
    r.Text = why;
    out.push_back(r);
}

Actions Policy::Tick(const Reading& r, int64_t nowMs, int32_t localNow) {
    Actions out;

    // The link.
    if (r.Link && !LinkUp) {
        if (LinkLostSaid || LinkKnown) out.push_back(Event(netproto::KindLinkBack));
        out.push_back(Log(LogLinkBack, 0, LinkKnown || LinkLostSaid ? "UPS back" : "UPS answered"));
        LinkUp = LinkKnown = true;
        LinkLostSaid = false;
    } else if (!r.Link && LinkUp) {
        LinkUp = false;
        LinkLostSaid = true;
        out.push_back(Event(netproto::KindLinkLost));
        out.push_back(Log(LogLinkLost, 0, "UPS lost"));
    } else if (!r.Link && !LinkKnown && !LinkLostSaid && nowMs - StartMs >= LinkGraceMs) {
        LinkLostSaid = true;
        out.push_back(Event(netproto::KindLinkLost));
        out.push_back(Log(LogLinkLost, 0, "UPS does not answer"));
    }

    // Mains. Without a link (or while the UPS stands by) the last known
    // state stands and its clocks run on: a UPS that went silent on battery
    // is still on battery.
    if (r.Link && r.Valid) {
        if (r.OnBattery && !Battery) {
            Battery = true;
            BatterySinceMs = nowMs;
            LowSinceMs = -1;
            LowSaid = false;
            out.push_back(Event(netproto::KindOnBattery,
                                {{"autonomy", std::to_string(CeilSeconds(Set.AutonomyMs))}}));
            out.push_back(Log(LogMainsLost, 0, "on battery"));
            if (Ph == Phase::Normal) Ph = Phase::OnBattery;
        } else if (!r.OnBattery && Battery) {
            Battery = false;
            out.push_back(Event(netproto::KindMainsBack));
            out.push_back(Log(LogMainsBack, 0, "mains back"));
            if (Ph == Phase::OnBattery) Ph = Phase::Normal;
            if (Ph == Phase::ShuttingDown && !UpsCommanded &&
                (Why == Reason::Autonomy || Why == Reason::LowBattery)) {
                out.push_back(Event(netproto::KindCancel, {{"reason", ReasonName(Why)}}));
                out.push_back(Log(LogShutdownCancelled, int(Why), "mains back"));
                out.push_back(Simple(ActionKind::LocalAbort));
                Ph = Phase::Normal;
                Why = Reason::None;
                UpsOffAtMs = -1;
            }
        }
        // Low battery, only while on battery.
        if (Battery) {
            if (r.Charge <= float(Set.LowBatteryLevel)) {
                if (LowSinceMs < 0) LowSinceMs = nowMs;
                if (!LowSaid) {
                    LowSaid = true;
                    out.push_back(Event(netproto::KindLowBattery, {{"charge", Whole(r.Charge)}}));
                    out.push_back(Log(LogLowBattery, int(r.Charge + 0.5f), "low battery"));
                }
            } else {
                LowSinceMs = -1;
            }
        }
    }

    // Shutdown conditions while on battery.
    if (Ph == Phase::OnBattery) {
        if (nowMs - BatterySinceMs >= int64_t(Set.AutonomyMs))
            StartShutdown(Reason::Autonomy, nowMs, localNow, out);
        else if (LowSinceMs >= 0 && nowMs - LowSinceMs >= int64_t(Set.LowBatteryTimeMs))
            StartShutdown(Reason::LowBattery, nowMs, localNow, out);
    }

    // The calendar: a power-off time passed since the last tick.
    bool due = false;
    for (int32_t t : Set.PowerOff)
        due = due || (t > LastLocal && t <= localNow);
    if (due && (Ph == Phase::Normal || Ph == Phase::OnBattery))
        StartShutdown(Reason::Scheduled, nowMs, localNow, out);

    // The UPS command at the end of the time allowed.
    if (Ph == Phase::ShuttingDown && !UpsCommanded && UpsOffAtMs >= 0 && nowMs >= UpsOffAtMs) {
        SwitchUpsOff(0, localNow, out);
        Ph = Phase::UpsOff;
        CommandedAtMs = nowMs;
    } else if (Ph == Phase::ShuttingDown && UpsCommanded) {
        Ph = Phase::UpsOff;
        CommandedAtMs = nowMs;
    }

    // Back from the UPS switched off.
    if (Ph == Phase::UpsOff && r.Link) {
        if (r.OutputOff) SawOutputOff = true;
        const bool back = SawOutputOff && r.Valid && !r.OutputOff && !r.OnBattery;
        const bool neverWent =
            !SawOutputOff &&
            nowMs - CommandedAtMs >= UpsOffWaitMs + std::max(0, Set.ShutdownTime) * 1000LL;
        if (back || neverWent) {
            Ph = r.OnBattery ? Phase::OnBattery : Phase::Normal;
            if (Ph == Phase::OnBattery) BatterySinceMs = nowMs;
            Why = Reason::None;
            UpsOffAtMs = -1;
            UpsCommanded = false;
        }
    }

    // Full battery discharge.
    if (Set.NextDischarge > 0 && localNow >= Set.NextDischarge && Ph == Phase::Normal && r.Link &&
        !r.OnBattery && Test == TestPhase::Idle) {
        int32_t next = 0;
        if (Set.DischargeInterval > 0) {
            const int64_t step = int64_t(Set.DischargeInterval) * 86400;
            int64_t n = Set.NextDischarge;
            while (n <= localNow)
                n += step;
            next = n > INT32_MAX ? 0 : int32_t(n);
        }
        Set.NextDischarge = next;
        Action store = Simple(ActionKind::StoreNextDischarge);
        store.Time = next;
        out.push_back(store);
        Actions t = RequestBatteryTest(nowMs);
        out.insert(out.end(), t.begin(), t.end());
    }

    // A battery test in progress.
    if (Test == TestPhase::Starting) {
        if (r.TestRunning) {
            Test = TestPhase::Running;
            TestSinceMs = nowMs;
            TestOutputDropped = false;
        } else if (nowMs - TestSinceMs >= TestStartMs) {
            EndTest(false, "the test did not start", out);
        }
    } else if (Test == TestPhase::Running) {
        if (!r.Link) {
            EndTest(false, "UPS lost during the test", out);
        } else if (r.OutputOff) {
            TestOutputDropped = true;
            EndTest(false, "the output dropped on battery", out);
        } else if (!r.TestRunning) {
            EndTest(true, "the battery carried the load", out);
        } else if (nowMs - TestSinceMs >= TestMaxMs) {
            EndTest(false, "the test did not end", out);
        }
    }

    LastLocal = localNow;
    return out;
}

Actions Policy::RequestShutdown(Reason why, int64_t nowMs, int32_t localNow) {
    Actions out;
    if (why == Reason::Local && Ph == Phase::ShuttingDown) {
        // Going down in the middle of a sequence: hand the rest of the time
        // to the UPS's own countdown.
        if (!UpsCommanded && UpsOffAtMs >= 0)
            SwitchUpsOff(CeilSeconds(UpsOffAtMs - nowMs), localNow, out);
        return out;
    }
    if (Ph == Phase::ShuttingDown || Ph == Phase::UpsOff) return out;
    if (why == Reason::Local && !Set.ShutdownUps) return out;
    StartShutdown(why, nowMs, localNow, out);
    return out;
}

Actions Policy::RequestBatteryTest(int64_t nowMs) {
    Actions out;
    std::string refusal;
    if (!LinkUp)
        refusal = "no UPS";
    else if (Battery || Ph != Phase::Normal)
        refusal = "not on mains";
    else if (Test != TestPhase::Idle)
        refusal = "a test is running";
    if (!refusal.empty()) {
        out.push_back(Log(LogTestResult, 0, refusal));
        Action r = Simple(ActionKind::TestResult);
        r.Text = refusal;
        out.push_back(r);
        return out;
    }
    Test = TestPhase::Starting;
    TestSinceMs = nowMs;
    out.push_back(Log(LogTestStarted, 0, "battery test"));
    out.push_back(Simple(ActionKind::UpsDischarge));
    return out;
}

Actions Policy::CommandFailed(Command command, int64_t) {
    Actions out;
    if (command == Command::Discharge && Test == TestPhase::Starting)
        EndTest(false, "the UPS refused the test", out);
    return out;
}

} // namespace upssrv
