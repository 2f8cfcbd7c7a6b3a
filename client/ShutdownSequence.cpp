// ShutdownSequence: what happens, and when, after a shutdown request
#include "client/ShutdownSequence.h"

#include <algorithm>
#include <climits>

namespace {

constexpr int64_t kNever = INT64_MAX;

int64_t Seconds(int s) {
    return static_cast<int64_t>(s) * 1000;
}

} // namespace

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

bool ShutdownSequence::Start(const ShutdownPlan& plan, const std::string& reason, int upsLeft,
                             int64_t nowMs, std::vector<ShutdownAction>& out) {
    if (state_ != State::Idle) return false;
    state_ = State::Pending;
    plan_ = plan;
    if (!plan_.ShutdownOs) plan_.RunProgram = plan_.Hibernate = false;
    if (!plan_.RunProgram) plan_.Delay = 0;
    reason_ = reason;
    upsLeft_ = upsLeft;
    start_ = nowMs;
    if (plan_.ShutdownOs)
        end_ = nowMs + Seconds(plan_.Delay);
    else
        end_ = upsLeft >= 0 ? nowMs + Seconds(upsLeft) : kNever;
    nextPopup_ = plan_.Popup ? nowMs : kNever;
    nextEmail_ = plan_.Email ? nowMs : kNever;
    if (plan_.Popup) out.push_back({ShutdownActionKind::Popup, TimeLeft(nowMs)});
    if (plan_.Email) out.push_back({ShutdownActionKind::Email, TimeLeft(nowMs)});
    if (plan_.RunProgram) out.push_back({ShutdownActionKind::RunProgram, TimeLeft(nowMs)});
    nextPopup_ =
        plan_.Popup && plan_.PopupInterval > 0 ? nowMs + Seconds(plan_.PopupInterval) : kNever;
    nextEmail_ =
        plan_.Email && plan_.EmailInterval > 0 ? nowMs + Seconds(plan_.EmailInterval) : kNever;
    Poll(nowMs, out);
    return true;
}

void ShutdownSequence::Poll(int64_t nowMs, std::vector<ShutdownAction>& out) {
    if (state_ != State::Pending) return;
    // Repeated notices strictly before the end: the last word at the end is
    // the shutdown itself.
    while (true) {
        int64_t next = std::min(nextPopup_, nextEmail_);
        if (next > nowMs || next >= end_) break;
        if (nextPopup_ == next) {
            out.push_back({ShutdownActionKind::Popup, TimeLeft(next)});
            nextPopup_ += Seconds(plan_.PopupInterval);
        }
        if (nextEmail_ == next) {
            out.push_back({ShutdownActionKind::Email, TimeLeft(next)});
            nextEmail_ += Seconds(plan_.EmailInterval);
        }
    }
    if (end_ <= nowMs) {
        state_ = State::Final;
        if (plan_.ShutdownOs) {
            int ups = upsLeft_ < 0 ? -1 : std::max<int64_t>(0, upsLeft_ - (end_ - start_) / 1000);
            out.push_back({ShutdownActionKind::FinalShutdown, 0, static_cast<int>(ups)});
        } else {
            out.push_back({ShutdownActionKind::Expired, 0});
        }
    }
}

bool ShutdownSequence::Cancel(int64_t nowMs, std::vector<ShutdownAction>& out) {
    if (state_ == State::Idle) return false;
    (void)nowMs;
    if (state_ == State::Final && plan_.ShutdownOs)
        out.push_back({ShutdownActionKind::AbortShutdown, -1});
    if (plan_.Popup) out.push_back({ShutdownActionKind::CancelPopup, -1});
    if (plan_.Email) out.push_back({ShutdownActionKind::CancelEmail, -1});
    state_ = State::Idle;
    nextPopup_ = nextEmail_ = end_ = kNever;
    return true;
}

int64_t ShutdownSequence::NextDue() const {
    if (state_ != State::Pending) return kNever;
    return std::min({nextPopup_, nextEmail_, end_});
}

int ShutdownSequence::TimeLeft(int64_t nowMs) const {
    if (state_ == State::Idle) return -1;
    if (end_ == kNever) return -1;
    int64_t left = end_ - nowMs;
    if (left <= 0) return 0;
    return static_cast<int>((left + 999) / 1000);
}

int ShutdownGrace(int upsLeft) {
    if (upsLeft < 0) return 10;
    return std::max(0, std::min(10, upsLeft - 60));
}
