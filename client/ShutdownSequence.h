// ShutdownSequence: what happens, and when, after the server asks for a
// shutdown
//
// The client's whole reaction to SHUTDOWN and CANCEL, as a clock-driven
// machine without system calls: the program feeds it the events and the
// current time (milliseconds of a steady clock) and carries out the actions
// it hands back, in their order. At the start: the pop-up, the e-mail, the
// program to run; the final shutdown (or hibernation) when the program's
// delay has passed. While the shutdown is pending, pop-ups and e-mails are
// repeated every N seconds when their interval is not 0. A repeated
// SHUTDOWN (a server that restarted, a new connection) does not start the
// sequence over. CANCEL stops everything pending, asks to abort a final
// shutdown already started, and sends the cancel notices.
//
// Time belongs to the operating system first: when the UPS switches off in
// L seconds, the program's delay is cut so that the shutdown starts at the
// latest OsSeconds + CountdownSeconds before the UPS switches off, and the
// countdown is shortened so that the system keeps OsSeconds (ShutdownGrace).
// The shutdown e-mail has MailWaitSeconds to be tried before the computer
// goes down, taken only from time the system does not need. A hibernation
// cannot be taken back, so it waits the same countdown as a shutdown, in
// which a CANCEL still stops it (a short mains flicker).
//
// Pop-ups and e-mails set to repeat ("periodically, every N s") start
// when the UPS goes on battery, before any SHUTDOWN (Warn): the users hear
// of the power failure at once and every N seconds; a SHUTDOWN then runs
// the sequence as above, and mains back before it ends the warnings with
// the cancel notices. Notices sent only at the moment of the shutdown wait
// for the SHUTDOWN.
//
// Without "shut the operating system down" the client only warns: the
// shutdown stays pending until the UPS switches itself off (the time the
// event gave) or until CANCEL; with no such time, until CANCEL.
#pragma once

#include "records/SettingsRecords.h"

#include <cstdint>
#include <string>
#include <vector>

/// The settings one sequence uses, taken when it starts.
struct ShutdownPlan {
    bool ShutdownOs = false;
    bool Hibernate = false; ///< the caller clears it where the system cannot hibernate
    bool Popup = false;
    bool Email = false;
    bool RunProgram = false; ///< only together with ShutdownOs
    int PopupInterval = 0;   ///< seconds, 0 = once
    int EmailInterval = 0;   ///< seconds, 0 = once
    int Delay = 0;           ///< seconds after starting the program
};

/// The plan of a settings record (negative numbers count as 0).
ShutdownPlan PlanFromSettings(const TShutSrvConfig& settings);

enum class ShutdownActionKind {
    Popup,         ///< shutdown pop-up
    Email,         ///< shutdown e-mail
    RunProgram,    ///< start the configured program
    FinalShutdown, ///< shut down (or hibernate, see Hibernate)
    AbortShutdown, ///< abort the system shutdown started before
    CancelPopup,
    CancelEmail,
    Expired ///< the pending time ran out without a shutdown of this computer
};

struct ShutdownAction {
    ShutdownActionKind Kind;
    /// Seconds left before this computer shuts down, -1 unknown.
    int TimeLeft = -1;
    /// For FinalShutdown: the UPS's seconds left at that moment, -1 never.
    int UpsLeft = -1;
    /// For FinalShutdown: the system shutdown's countdown in seconds (a
    /// hibernation has waited it already: 0).
    int Countdown = 0;
};

class ShutdownSequence {
public:
    /// The time the system keeps for its own shutdown before the UPS
    /// switches off.
    static constexpr int OsSeconds = 60;
    /// The countdown in which a cancel can still stop the final step.
    static constexpr int CountdownSeconds = 10;
    /// How long the final step waits for the first try of the shutdown
    /// e-mail at most, counted from the start.
    static constexpr int MailWaitSeconds = 5;

    /// A SHUTDOWN event: starts the sequence unless one is pending already
    /// (then false and nothing happens). upsLeft: seconds until the UPS
    /// switches off, -1 when it does not (or is not known).
    bool Start(const ShutdownPlan& plan, const std::string& reason, int upsLeft, int64_t nowMs,
               std::vector<ShutdownAction>& out);
    /// The UPS runs on battery: the periodic notices of the plan start
    /// (those with an interval), unless a sequence or warnings run already
    /// or none is periodic (then false). shutdownIn: the estimated seconds
    /// until this computer shuts down, -1 unknown.
    bool Warn(const ShutdownPlan& plan, const std::string& reason, int shutdownIn, int64_t nowMs,
              std::vector<ShutdownAction>& out);
    /// A CANCEL event (or the mains back during warnings): false (nothing
    /// done) when no shutdown is pending or under way and no warning runs.
    bool Cancel(int64_t nowMs, std::vector<ShutdownAction>& out);
    /// Forgets the sequence without any action: after a hibernation the
    /// computer runs again, and the next SHUTDOWN must start a new one.
    void Reset() { *this = ShutdownSequence(); }
    /// The shutdown e-mail had its first try (sent or failed): the final
    /// step need not wait for it any more.
    void MailTried() { mailHeld_ = false; }
    /// The actions that came due by nowMs.
    void Poll(int64_t nowMs, std::vector<ShutdownAction>& out);
    /// When the next action is due; INT64_MAX when nothing is planned.
    int64_t NextDue() const;

    /// A shutdown is pending: the final step not handed out yet.
    bool Pending() const { return state_ == State::Pending || state_ == State::Countdown; }
    /// Periodic warnings run, no shutdown yet.
    bool Warning() const { return state_ == State::Warning; }
    /// The final shutdown was handed out.
    bool Finished() const { return state_ == State::Final; }
    /// The final step waits for the shutdown e-mail's first try.
    bool WaitsForMail() const { return state_ == State::Pending && mailHeld_; }
    const std::string& Reason() const { return reason_; }
    /// The program's delay this sequence grants, in seconds (cut to the
    /// time left).
    int Delay() const {
        return plan_.ShutdownOs && Pending() ? static_cast<int>((final_ - start_) / 1000) : 0;
    }
    /// Seconds left before this computer shuts down, -1 unknown.
    int TimeLeft(int64_t nowMs) const;

private:
    enum class State { Idle, Warning, Pending, Countdown, Final };
    int64_t End() const;
    /// The repeated notices due by nowMs and before `before`.
    void Repeat(int64_t nowMs, int64_t before, std::vector<ShutdownAction>& out);
    int UpsLeftAt(int64_t ms) const;

    State state_ = State::Idle;
    ShutdownPlan plan_;
    std::string reason_;
    int upsLeft_ = -1;
    int64_t start_ = 0;
    int64_t final_ = 0;        ///< the final step by the program's delay
    int64_t mailUntil_ = 0;    ///< the latest the final step waits for the e-mail
    int64_t countdownEnd_ = 0; ///< a hibernation's countdown
    int64_t nextPopup_ = 0, nextEmail_ = 0;
    bool mailHeld_ = false;
};

/// The countdown given to the system's shutdown: CountdownSeconds in which
/// a cancel can still abort it, shortened so that the system has OsSeconds
/// before the UPS switches off; upsLeft -1 (the UPS stays on) gives the
/// whole countdown.
int ShutdownGrace(int upsLeft);
