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
    bool Hibernate = false;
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
};

class ShutdownSequence {
public:
    /// A SHUTDOWN event: starts the sequence unless one is pending already
    /// (then false and nothing happens). upsLeft: seconds until the UPS
    /// switches off, -1 when it does not.
    bool Start(const ShutdownPlan& plan, const std::string& reason, int upsLeft, int64_t nowMs,
               std::vector<ShutdownAction>& out);
    /// A CANCEL event: false (nothing done) when no shutdown is pending or
    /// under way.
    bool Cancel(int64_t nowMs, std::vector<ShutdownAction>& out);
    /// Forgets the sequence without any action: after a hibernation the
    /// computer runs again, and the next SHUTDOWN must start a new one.
    void Reset() { *this = ShutdownSequence(); }
    /// The actions that came due by nowMs.
    void Poll(int64_t nowMs, std::vector<ShutdownAction>& out);
    /// When the next action is due; INT64_MAX when nothing is planned.
    int64_t NextDue() const;

    bool Pending() const { return state_ == State::Pending; }
    /// The final shutdown was handed out.
    bool Finished() const { return state_ == State::Final; }
    const std::string& Reason() const { return reason_; }
    /// Seconds left before this computer shuts down, -1 unknown.
    int TimeLeft(int64_t nowMs) const;

private:
    enum class State { Idle, Pending, Final };
    State state_ = State::Idle;
    ShutdownPlan plan_;
    std::string reason_;
    int upsLeft_ = -1;
    int64_t start_ = 0;
    int64_t end_ = 0; ///< final shutdown or expiry; INT64_MAX when none
    int64_t nextPopup_ = 0, nextEmail_ = 0;
};

/// The countdown given to the system's shutdown: 10 seconds in which a
/// cancel can still abort it, shortened so that the system has 60 seconds
/// before the UPS switches off; upsLeft -1 (the UPS stays on) gives 10.
int ShutdownGrace(int upsLeft);
