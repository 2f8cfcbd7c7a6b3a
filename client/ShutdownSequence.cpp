// ShutdownSequence: what happens, and when, after a shutdown request
#include "client/ShutdownSequence.h"

#include <algorithm>
#include <climits>

namespace {

// Sentinel deadline that no steady-clock time reaches. TimeLeft reports it as -1, and a repeat
// timer set to it never fires.
constexpr int64_t kNever = INT64_MAX;

// Converts seconds to the millisecond scale of nowMs. The widening happens before the multiply, so
// large settings cannot overflow int.
int64_t Seconds(int s) {
    return static_cast<int64_t>(s) * 1000;
}

} // namespace

// Hibernate and RunProgram are kept only together with ShutdownOs, and Delay only when the program
// runs. Negative intervals and delays become 0.
ShutdownPlan PlanFromSettings(const TShutSrvConfig& s) {
    ShutdownPlan p;
    p.ShutdownOs = (s.Flags & SHUT_FLAG_SHUTDOWN_OS) != 0;
    p.Hibernate = p.ShutdownOs && (s.Flags & SHUT_FLAG_HIBERNATE) != 0;
    p.Popup = (s.Flags & SHUT_FLAG_POPUP) != 0;
    p.Email = (s.Flags & SHUT_FLAG_EMAIL) != 0;
    p.RunProgram = p.ShutdownOs && (s.Flags & SHUT_FLAG_RUN_COMMAND) != 0;
    p.PopupInterval = std::max(0, s.PopupInterval);
    p.EmailInterval = std::max(0, s.EmailInterval);
    p.Delay = p.RunProgram ? std::max(0, s.RunCommandDelay) : 0;
    return p;
}

// Keeps in plan_ only the notices that repeat. For example, EmailInterval 30 at nowMs 1000 hands
// out one Email now and sets nextEmail_ to 31000.
bool ShutdownSequence::Warn(const ShutdownPlan& plan, const std::string& reason, int shutdownIn,
                            int64_t nowMs, std::vector<ShutdownAction>& out) {
    const bool popups = plan.Popup && plan.PopupInterval > 0;
    const bool mails = plan.Email && plan.EmailInterval > 0;
    // Refuses while warnings or a sequence already run, so a repeated battery event does not
    // double the notices.
    if (state_ != State::Idle || (!popups && !mails)) return false;
    state_ = State::Warning;
    plan_ = plan;
    plan_.Popup = popups;
    plan_.Email = mails;
    reason_ = reason;
    start_ = nowMs;
    final_ = shutdownIn >= 0 ? nowMs + Seconds(shutdownIn) : kNever;
    if (popups) out.push_back({ShutdownActionKind::Popup, TimeLeft(nowMs)});
    if (mails) out.push_back({ShutdownActionKind::Email, TimeLeft(nowMs)});
    nextPopup_ = popups ? nowMs + Seconds(plan_.PopupInterval) : kNever;
    nextEmail_ = mails ? nowMs + Seconds(plan_.EmailInterval) : kNever;
    return true;
}

bool ShutdownSequence::Start(const ShutdownPlan& plan, const std::string& reason, int upsLeft,
                             int64_t nowMs, std::vector<ShutdownAction>& out) {
    // Accepted during Warning too: the full plan replaces the warning plan, and both repeat timers
    // restart from nowMs.
    if (state_ != State::Idle && state_ != State::Warning) return false;
    state_ = State::Pending;
    plan_ = plan;
    // Normalises a plan built by hand the same way PlanFromSettings does, so End, TimeLeft and
    // Poll can test each flag alone.
    if (!plan_.ShutdownOs) plan_.RunProgram = plan_.Hibernate = false;
    if (!plan_.RunProgram) plan_.Delay = 0;
    reason_ = reason;
    upsLeft_ = upsLeft;
    start_ = nowMs;
    mailHeld_ = false;
    if (plan_.ShutdownOs) {
        // Example: Delay 120 with upsLeft 100 gives min(120, 100-60-10) = 30. The final step comes
        // at 30 s, leaving 10 s of countdown and 60 s for the system.
        int delay = std::max(0, plan_.Delay);
        // The program never takes the system's time.
        if (upsLeft >= 0)
            delay = std::min(delay, std::max(0, upsLeft - OsSeconds - CountdownSeconds));
        final_ = nowMs + Seconds(delay);
        mailHeld_ = plan_.Email;
        // The e-mail wait is capped so it never eats into OsSeconds. With upsLeft 63 it becomes
        // min(5, 63-60) = 3 s.
        mailUntil_ = nowMs + Seconds(MailWaitSeconds);
        if (upsLeft >= 0)
            mailUntil_ = std::min(mailUntil_, nowMs + Seconds(std::max(0, upsLeft - OsSeconds)));
    } else {
        // Without an OS shutdown, the end is the UPS switching off. When that time is unknown,
        // only Cancel ends the sequence.
        final_ = upsLeft >= 0 ? nowMs + Seconds(upsLeft) : kNever;
    }
    if (plan_.Popup) out.push_back({ShutdownActionKind::Popup, TimeLeft(nowMs)});
    if (plan_.Email) out.push_back({ShutdownActionKind::Email, TimeLeft(nowMs)});
    if (plan_.RunProgram) out.push_back({ShutdownActionKind::RunProgram, TimeLeft(nowMs)});
    nextPopup_ =
        plan_.Popup && plan_.PopupInterval > 0 ? nowMs + Seconds(plan_.PopupInterval) : kNever;
    nextEmail_ =
        plan_.Email && plan_.EmailInterval > 0 ? nowMs + Seconds(plan_.EmailInterval) : kNever;
    // Polls at once so a zero delay hands out the final step in this same call, after the start
    // notices.
    Poll(nowMs, out);
    return true;
}

int64_t ShutdownSequence::End() const {
    // While the e-mail's first try is awaited, the final step moves to the later of the program's
    // delay and the mail deadline.
    if (plan_.ShutdownOs && mailHeld_) return std::max(final_, mailUntil_);
    return final_;
}

int ShutdownSequence::UpsLeftAt(int64_t ms) const {
    if (upsLeft_ < 0) return -1;
    // Counts down by whole elapsed seconds, floored at 0. For example, upsLeft_ 100 after 30500 ms
    // gives 70.
    return static_cast<int>(std::max<int64_t>(0, upsLeft_ - (ms - start_) / 1000));
}

// Notices come out in due order, and one due at the same moment for both kinds yields Popup then
// Email. Each notice's TimeLeft is taken at its own due time, not at nowMs.
void ShutdownSequence::Repeat(int64_t nowMs, int64_t before, std::vector<ShutdownAction>& out) {
    while (true) {
        int64_t next = std::min(nextPopup_, nextEmail_);
        // A timer is below kNever only when its interval is positive, so each pass advances it and
        // the loop ends.
        if (next > nowMs || next >= before) break;
        if (nextPopup_ == next) {
            out.push_back({ShutdownActionKind::Popup, TimeLeft(next)});
            nextPopup_ += Seconds(plan_.PopupInterval);
        }
        if (nextEmail_ == next) {
            out.push_back({ShutdownActionKind::Email, TimeLeft(next)});
            nextEmail_ += Seconds(plan_.EmailInterval);
        }
    }
}

void ShutdownSequence::Poll(int64_t nowMs, std::vector<ShutdownAction>& out) {
    if (state_ == State::Warning) {
        Repeat(nowMs, kNever, out);
        return;
    }
    if (state_ == State::Pending) {
        const int64_t end = End();
        // Repeated notices strictly before the end: the last word at the
        // end is the shutdown itself.
        Repeat(nowMs, end, out);
        if (end > nowMs) return;
        if (!plan_.ShutdownOs) {
            state_ = State::Final;
            out.push_back({ShutdownActionKind::Expired, 0});
            return;
        }
        // The grace uses the UPS time projected at the end. A plain shutdown hands the countdown
        // to the system, while a hibernation waits it here first.
        const int grace = ShutdownGrace(UpsLeftAt(end));
        if (plan_.Hibernate && grace > 0) {
            state_ = State::Countdown;
            countdownEnd_ = end + Seconds(grace);
        } else {
            state_ = State::Final;
            out.push_back({ShutdownActionKind::FinalShutdown, 0, UpsLeftAt(end), grace});
            return;
        }
    }
    // Reached in the same call straight after Pending when a late poll finds the countdown already
    // over.
    if (state_ == State::Countdown && countdownEnd_ <= nowMs) {
        state_ = State::Final;
        out.push_back({ShutdownActionKind::FinalShutdown, 0, UpsLeftAt(countdownEnd_), 0});
    }
}

bool ShutdownSequence::Cancel(int64_t nowMs, std::vector<ShutdownAction>& out) {
    if (state_ == State::Idle) return false;
    (void)nowMs;
    // An abort is asked only once the final shutdown was handed out. During a hibernation's
    // countdown, leaving the state is enough.
    if (state_ == State::Final && plan_.ShutdownOs)
        out.push_back({ShutdownActionKind::AbortShutdown, -1});
    if (plan_.Popup) out.push_back({ShutdownActionKind::CancelPopup, -1});
    if (plan_.Email) out.push_back({ShutdownActionKind::CancelEmail, -1});
    state_ = State::Idle;
    nextPopup_ = nextEmail_ = final_ = kNever;
    mailHeld_ = false;
    return true;
}

int64_t ShutdownSequence::NextDue() const {
    if (state_ == State::Countdown) return countdownEnd_;
    if (state_ == State::Warning) return std::min(nextPopup_, nextEmail_);
    if (state_ != State::Pending) return kNever;
    // Includes End so the caller wakes for the final step even when no notice repeats.
    return std::min({nextPopup_, nextEmail_, End()});
}

int ShutdownSequence::TimeLeft(int64_t nowMs) const {
    int64_t end;
    // Pending counts a hibernation's countdown, with the grace taken from the UPS time at final_.
    if (state_ == State::Warning) {
        end = final_;
    } else if (state_ == State::Pending) {
        // The planned time: a wait for the e-mail is short and not counted.
        end = final_;
        // A hibernation comes after its countdown.
        if (plan_.Hibernate && end != kNever) end += Seconds(ShutdownGrace(UpsLeftAt(end)));
    } else if (state_ == State::Countdown)
        end = countdownEnd_;
    else if (state_ == State::Final)
        return 0;
    else
        return -1;
    if (end == kNever) return -1;
    int64_t left = end - nowMs;
    if (left <= 0) return 0;
    // Rounds up, so 1500 ms left reports 2 and any positive remainder reports at least 1.
    return static_cast<int>((left + 999) / 1000);
}

int ShutdownGrace(int upsLeft) {
    const int full = ShutdownSequence::CountdownSeconds;
    if (upsLeft < 0) return full;
    // For example, upsLeft 65 gives min(10, 5) = 5, and upsLeft 50 gives 0, which means a
    // hibernation goes at once with no countdown.
    return std::max(0, std::min(full, upsLeft - ShutdownSequence::OsSeconds));
}
