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
    : Set(settings), StartMs(nowMs), MainsSinceMs(nowMs - DischargeStableMs), LastLocal(localNow) {}

void Policy::Apply(const PolicySettings& settings) {
    Set = settings;
}

void Policy::Resume(int64_t onBatteryForMs, int64_t mainsForMs, int64_t nowMs) {
    if (onBatteryForMs >= 0 && onBatteryForMs < ResumeMaxMs) {
        ResumeForMs = onBatteryForMs;
        Resuming = true;
    } else if (onBatteryForMs >= 0) {
        Resuming = true; // too old to be this outage; cleared at the first reading
        ResumeForMs = -1;
    }
    if (mainsForMs >= 0) MainsSinceMs = nowMs - std::min(mainsForMs, DischargeStableMs);
    if (onBatteryForMs >= 0) MainsSinceMs = nowMs; // it ended at an unknown time: now
}

bool Policy::UpsGoesOff(Reason why) const {
    // The calendar exists to switch the UPS off; the other reasons follow
    // the setting.
    return why == Reason::Scheduled || Set.ShutdownUps;
}

int Policy::AllowedSeconds() const {
    // The clients always get some time: 0 would cut the UPS in the same
    // moment as it tells them.
    return std::max(MinShutdownTime, Set.ShutdownTime);
}

bool Policy::PendingShutdown(int64_t nowMs, Reason& why, int& left) const {
    if (Ph != Phase::ShuttingDown) return false;
    why = Why;
    left = UpsOffAtMs < 0 ? -1 : CeilSeconds(UpsOffAtMs - nowMs);
    return true;
}

void Policy::HostsGone(int64_t nowMs) {
    if (Ph == Phase::ShuttingDown && !UpsCommanded && UpsOffAtMs > nowMs) UpsOffAtMs = nowMs;
}

void Policy::StartShutdown(Reason why, int64_t nowMs, int32_t, Actions& out) {
    Ph = Phase::ShuttingDown;
    Why = why;
    const int allowed = AllowedSeconds();
    UpsOffAtMs = UpsGoesOff(why) ? nowMs + allowed * 1000LL : -1;
    UpsCommanded = false;
    out.push_back(
        Event(netproto::KindShutdown, {{"reason", ReasonName(why)},
                                       {"left", std::to_string(UpsOffAtMs < 0 ? -1 : allowed)}}));
    out.push_back(
        Log(LogShutdownStarted, int(why),
            why == Reason::LowBattery && !LinkUp ? "UPS silent on battery" : ReasonName(why)));
    Action local = Simple(ActionKind::LocalShutdown);
    local.Why = why;
    local.Seconds = allowed;
    out.push_back(local);
}

void Policy::SwitchUpsOff(int seconds, int32_t localNow, Actions& out) {
    // The UPS takes its countdown modulo 256 (and 255 as 254): a longer
    // time would come out short, 256 s even as none at all. The longest
    // countdown it holds is the sound choice.
    seconds = std::min(seconds, MaxUpsCountdown);
    Action off = Simple(ActionKind::UpsShutdown);
    off.Seconds = seconds;
    off.Option = Set.StandBy ? 1 : 0;
    off.Why = Why;
    out.push_back(off);
    int64_t on = -1;
    if (Why == Reason::Autonomy || Why == Reason::LowBattery) {
        // Switched off for the power: back on by itself once the mains are
        // usable, also when they returned during the countdown (option 0:
        // never on battery).
        on = seconds + PowerOnAfter;
    } else {
        // The calendar or a request: off until the calendar's next power-on
        // time; without one, a UPS switched off on battery still comes back
        // when the mains return, one switched off on mains stays off.
        int32_t next = -1;
        for (int32_t t : Set.PowerOn)
            if (t > localNow + seconds && (next < 0 || t < next)) next = t;
        // The UPS's timer counts 24 bits of seconds (194 days).
        if (next > 0 && int64_t(next) - localNow < MaxUpsTimer) on = next - localNow;
    }
    if (on > 0) {
        Action a = Simple(ActionKind::UpsPowerOn);
        a.Seconds = int(on);
        a.Option = 0;
        out.push_back(a);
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

void Policy::Cancel(const char* why, Actions& out) {
    out.push_back(Event(netproto::KindCancel, {{"reason", ReasonName(Why)}}));
    out.push_back(Log(LogShutdownCancelled, int(Why), why));
    out.push_back(Simple(ActionKind::LocalAbort));
    Ph = Battery ? Phase::OnBattery : Phase::Normal;
    Why = Reason::None;
    UpsOffAtMs = -1;
}

void Policy::Mains(const Reading& r, int64_t nowMs, Actions& out) {
    // On battery by either the UPS's own state (a brownout: input present
    // but unusable) or the mains-absent bit; a battery test puts the UPS on
    // battery on purpose.
    const bool onBattery = r.OnBattery || (r.UpsOnBattery && !r.TestRunning);
    if (onBattery && !Battery) {
        Battery = true;
        int64_t before = 0;
        if (Resuming && ResumeForMs >= 0) {
            before = ResumeForMs; // the same outage, begun before a restart
        } else if (MainsBackMs >= 0 && nowMs - MainsBackMs < FlapMs) {
            before = BatteryForMs; // a flapping mains: the outage goes on
        } else {
            Low = LowSaid = false;
            LowSinceMs = -1;
        }
        Resuming = false;
        BatterySinceMs = nowMs - before;
        MainsSinceMs = NoSteadyMains;
        const int64_t left = std::max<int64_t>(0, int64_t(Set.AutonomyMs) - before);
        out.push_back(
            Event(netproto::KindOnBattery, {{"autonomy", std::to_string(CeilSeconds(left))}}));
        out.push_back(
            Log(LogMainsLost, 0, r.OnBattery ? "on battery" : "on battery (input out of range)"));
        Action store = Simple(ActionKind::StoreOutage);
        store.Value = 1;
        store.Seconds = int(before / 1000);
        out.push_back(store);
        if (Ph == Phase::Normal) Ph = Phase::OnBattery;
    } else if (!onBattery && Battery) {
        Battery = false;
        BatteryForMs = nowMs - BatterySinceMs;
        MainsBackMs = MainsSinceMs = nowMs;
        out.push_back(Event(netproto::KindMainsBack));
        out.push_back(Log(LogMainsBack, 0, "mains back"));
        Action store = Simple(ActionKind::StoreOutage);
        store.Value = 0;
        out.push_back(store);
        if (Ph == Phase::OnBattery) Ph = Phase::Normal;
    } else if (!onBattery && Resuming) {
        // The stored outage ended while the service was away.
        Resuming = false;
        MainsSinceMs = nowMs;
        Action store = Simple(ActionKind::StoreOutage);
        store.Value = 0;
        out.push_back(store);
    }
    // Low battery, while on battery: the charge at or below the level or the
    // UPS's own indication; it ends only well above the level.
    if (Battery) {
        const float level = float(std::max<uint32_t>(Set.LowBatteryLevel, MinLowBatteryLevel));
        if (r.BatteryLow || r.Charge <= level) {
            if (!Low) {
                Low = true;
                if (LowSinceMs < 0) LowSinceMs = nowMs;
            }
            if (!LowSaid) {
                LowSaid = true;
                out.push_back(Event(netproto::KindLowBattery, {{"charge", Whole(r.Charge)}}));
                out.push_back(Log(LogLowBattery, int(r.Charge + 0.5f),
                                  r.BatteryLow ? "low battery (UPS)" : "low battery"));
            }
        } else if (r.Charge >= level + LowHysteresis) {
            Low = false;
            LowSinceMs = -1;
        }
    }
}

void Policy::Discharge(const Reading& r, int64_t nowMs, int32_t localNow, Actions& out) {
    if (!Set.DischargeEnabled || Set.DischargeInterval == 0 || Set.NextDischarge <= 0 ||
        localNow < Set.NextDischarge || Ph != Phase::Normal || !r.Link || !r.Valid || Battery ||
        Test != TestPhase::Idle)
        return;
    // Only with a battery near full and the mains steady for hours: a
    // discharge right after an outage would leave nothing for the next one.
    std::string why;
    if (r.Charge < float(DischargeMinCharge))
        why = "charge " + Whole(r.Charge) + " %";
    else if (MainsSinceMs == NoSteadyMains || nowMs - MainsSinceMs < DischargeStableMs)
        why = "mains back too recently";
    if (!why.empty()) {
        if (PostponedFor != Set.NextDischarge) {
            PostponedFor = Set.NextDischarge;
            out.push_back(Log(LogPlanSkipped, 0, "full discharge postponed: " + why));
        }
        return;
    }
    const int64_t step = int64_t(Set.DischargeInterval) * 86400;
    int64_t n = Set.NextDischarge;
    while (n <= localNow)
        n += step;
    const int32_t next = n > INT32_MAX ? 0 : int32_t(n);
    Set.NextDischarge = next;
    Action store = Simple(ActionKind::StoreNextDischarge);
    store.Time = next;
    out.push_back(store);
    Actions t = RequestBatteryTest(nowMs);
    out.insert(out.end(), t.begin(), t.end());
}

Actions Policy::Tick(const Reading& r, int64_t nowMs, int32_t localNow) {
    Actions out;

    // The link.
    if (r.Link && !LinkUp) {
        if (LinkLostSaid || LinkKnown) out.push_back(Event(netproto::KindLinkBack));
        out.push_back(Log(LogLinkBack, 0, LinkKnown || LinkLostSaid ? "UPS back" : "UPS answered"));
        LinkUp = LinkKnown = true;
        LinkLostSaid = false;
        LinkLostMs = -1;
    } else if (!r.Link && LinkUp) {
        LinkUp = false;
        LinkLostSaid = true;
        LinkLostMs = nowMs;
        out.push_back(Event(netproto::KindLinkLost));
        out.push_back(Log(LogLinkLost, 0, "UPS lost"));
    } else if (!r.Link && !LinkKnown && !LinkLostSaid && nowMs - StartMs >= LinkGraceMs) {
        LinkLostSaid = true;
        LinkLostMs = nowMs;
        out.push_back(Event(netproto::KindLinkLost));
        out.push_back(Log(LogLinkLost, 0, "UPS does not answer"));
    }

    // Mains. Without a link (or while the UPS stands by) the last known
    // state stands and its clocks run on.
    if (r.Link && r.Valid) Mains(r, nowMs, out);

    // Mains back during a power shutdown whose UPS command was not sent:
    // cancelled once they have stayed for a moment (a flapping mains does
    // not send SHUTDOWN, CANCEL, SHUTDOWN...). Shutdowns for the calendar
    // or on request are not cancelled by the mains.
    const bool power = Why == Reason::Autonomy || Why == Reason::LowBattery;
    const bool settling = Ph == Phase::ShuttingDown && power && !UpsCommanded && !Battery &&
                          LinkUp && MainsBackMs >= 0;
    if (settling && nowMs - MainsBackMs >= CancelSettleMs) Cancel("mains back", out);

    // Shutdown conditions while on battery, never for a flicker.
    if (Ph == Phase::OnBattery && nowMs - BatterySinceMs >= DebounceMs) {
        if (nowMs - BatterySinceMs >= int64_t(Set.AutonomyMs))
            StartShutdown(Reason::Autonomy, nowMs, localNow, out);
        else if (LowSinceMs >= 0 && nowMs - LowSinceMs >= int64_t(Set.LowBatteryTimeMs))
            StartShutdown(Reason::LowBattery, nowMs, localNow, out);
        else if (!LinkUp && LinkLostMs >= 0 && nowMs - LinkLostMs >= LinkDeadMs)
            // Silent on battery: the charge can no longer be watched.
            StartShutdown(Reason::LowBattery, nowMs, localNow, out);
    }

    // The calendar: a power-off time passed since the last tick. A clock
    // set forward (more than a few minutes at once) skips the times it
    // jumped over; a clock set back acts on no time twice.
    bool due = false;
    const bool jumped = localNow - LastLocal > 300;
    for (int32_t t : Set.PowerOff)
        due = due || (t > LastLocal && t <= localNow && t > LastActedOff);
    if (due && jumped) {
        out.push_back(Log(LogPlanSkipped, 0, "clock set forward: power-off time skipped"));
        due = false;
    }
    if (due) LastActedOff = localNow;
    if (due && (Ph == Phase::Normal || Ph == Phase::OnBattery))
        StartShutdown(Reason::Scheduled, nowMs, localNow, out);

    // The UPS command at the end of the time allowed; held while the mains
    // that may cancel it settle.
    const bool hold = Ph == Phase::ShuttingDown && power && !UpsCommanded && !Battery && LinkUp &&
                      MainsBackMs >= 0;
    // Without a link the command would only wait for the driver; it goes
    // out when the UPS answers again.
    if (Ph == Phase::ShuttingDown && !UpsCommanded && UpsOffAtMs >= 0 && nowMs >= UpsOffAtMs &&
        !hold && LinkUp) {
        SwitchUpsOff(0, localNow, out);
        Ph = Phase::UpsOff;
        CommandedAtMs = nowMs;
    } else if (Ph == Phase::ShuttingDown && UpsCommanded) {
        Ph = Phase::UpsOff;
        CommandedAtMs = nowMs;
    }

    // Back from the UPS switched off: on again, whatever powers it (a UPS
    // restarted by hand on battery is protected again).
    if (Ph == Phase::UpsOff && r.Link) {
        if (r.OutputOff) SawOutputOff = true;
        const bool back = SawOutputOff && r.Valid && !r.OutputOff;
        const bool neverWent =
            !SawOutputOff && nowMs - CommandedAtMs >= UpsOffWaitMs + AllowedSeconds() * 1000LL;
        if (back || neverWent) {
            Ph = Battery ? Phase::OnBattery : Phase::Normal;
            // A new outage as far as the clocks go.
            if (Battery) {
                BatterySinceMs = nowMs;
                Low = LowSaid = false;
                LowSinceMs = -1;
                out.push_back(Event(netproto::KindOnBattery,
                                    {{"autonomy", std::to_string(CeilSeconds(Set.AutonomyMs))}}));
            }
            Why = Reason::None;
            UpsOffAtMs = -1;
            UpsCommanded = false;
        }
    }

    Discharge(r, nowMs, localNow, out);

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
    if (why == Reason::Local) {
        // This computer goes down. Windows does not tell a service whether
        // it restarts or powers off, so outside a sequence nothing happens:
        // no client is told and the UPS stays on. In the middle of a
        // sequence the UPS's own countdown gets the time still allowed (the
        // service will not be there to send it later).
        if (Ph == Phase::ShuttingDown && !UpsCommanded && UpsOffAtMs >= 0 && LinkUp)
            SwitchUpsOff(CeilSeconds(UpsOffAtMs - nowMs), localNow, out);
        return out;
    }
    if (Ph == Phase::ShuttingDown || Ph == Phase::UpsOff) return out;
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
