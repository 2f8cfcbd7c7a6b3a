// Notice texts and the shutdown sequence's timing: tables of cases.
#include "client/NoticeText.h"
#include "client/ShutdownSequence.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <sstream>

namespace {

TEST(NoticeText, FillsPlaceholders) {
    // The four values fill %c, %i, %r and %m, in that order.
    const NoticeValues v{"PC-01", "10.0.0.7", "2:05", "battery low"};
    struct Case {
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"%c: falta de energia (%m). Shutdown em %r.",
         "PC-01: falta de energia (battery low). Shutdown em 2:05."},
        {"%c (%i) %c", "PC-01 (10.0.0.7) PC-01"},
        {"100%% sure", "100% sure"},
        {"%x %C %", "%x %C %"}, // unknown, upper case and a trailing % stay
        {"%%c", "%c"},          // an escaped percent sign is not a placeholder
        {"%%%c", "%PC-01"},
        {"", ""},
        {"no placeholders", "no placeholders"},
        {"%r%r", "2:052:05"},
    };
    // The pattern is scanned left to right. "%%" gives one percent sign and ends that escape, so
    // "%%c" stays "%c" while "%%%c" gives "%" and then the value. Unknown letters, upper case and
    // a lone trailing % pass through unchanged.
    for (const Case& c : cases)
        EXPECT_EQ(FillNotice(c.pattern, v), c.expected) << c.pattern;
}

TEST(NoticeText, ValuesAreNotScannedAgain) {
    const NoticeValues v{"%m%i", "%c", "%r", "%%"};
    // Substituted values are copied as they are. A value holding "%m" or "%%" is not expanded or
    // unescaped a second time.
    EXPECT_EQ(FillNotice("%c|%i|%r|%m", v), "%m%i|%c|%r|%%");
}

TEST(NoticeText, OneLineRemovesLineBreaks) {
    // FillNotice keeps the CRLF from a value. OneLine then turns each CR and LF into a space, so
    // "A\r\nBcc" becomes "A  Bcc" on one header line.
    EXPECT_EQ(OneLine(FillNotice("Shutdown %c", {"A\r\nBcc: x@y", "", "", ""})),
              "Shutdown A  Bcc: x@y");
    // A tab and the DEL control character also become spaces.
    EXPECT_EQ(OneLine("tab\there\x7f"), "tab here ");
}

TEST(NoticeText, FormatsTimeLeft) {
    struct Case {
        int seconds;
        const char* text;
    } cases[] = {{0, "0:00"},     {5, "0:05"},      {59, "0:59"},      {60, "1:00"},
                 {125, "2:05"},   {3599, "59:59"},  {3600, "1:00:00"}, {3661, "1:01:01"},
                 {-1, "unknown"}, {-100, "unknown"}};
    // Under an hour the form is m:ss; from an hour on it is h:mm:ss. For example, 3661 is one
    // hour, one minute and one second, giving "1:01:01". Any negative count gives the fallback
    // text passed in.
    for (const Case& c : cases)
        EXPECT_EQ(FormatTimeLeft(c.seconds, "unknown"), c.text) << c.seconds;
}

// The sequence as a trace: "time:kind(left)" for every action.
std::string KindName(ShutdownActionKind k) {
    switch (k) {
    case ShutdownActionKind::Popup:
        return "popup";
    case ShutdownActionKind::Email:
        return "email";
    case ShutdownActionKind::RunProgram:
        return "run";
    case ShutdownActionKind::FinalShutdown:
        return "final";
    case ShutdownActionKind::AbortShutdown:
        return "abort";
    case ShutdownActionKind::CancelPopup:
        return "cpopup";
    case ShutdownActionKind::CancelEmail:
        return "cemail";
    case ShutdownActionKind::Expired:
        return "expired";
    }
    // Reached only for a value outside the listed enumerators.
    return "?";
}

struct Step {
    // Must fall on a 250 ms tick of Trace. A step between ticks is never applied and blocks every
    // step after it.
    int64_t at; // seconds
    // "shutdown:<upsLeft>", "cancel", "mailtried", "warn:<shutdown in>" (on
    // battery) or "" (poll only)
    const char* ev;
};

// Runs a plan through events, polling every 250 ms up to `until` seconds.
std::string Trace(const ShutdownPlan& plan, std::vector<Step> steps, int until) {
    // A new sequence for each call, so cases do not share state.
    ShutdownSequence s;
    std::ostringstream out;
    size_t next = 0;
    for (int64_t ms = 0; ms <= until * 1000; ms += 250) {
        std::vector<ShutdownAction> acts;
        // Steps must be in time order. Several steps at the same second are applied in list order,
        // before that tick's Poll.
        while (next < steps.size() && steps[next].at * 1000 == ms) {
            std::string ev = steps[next].ev;
            // The number after "shutdown:" is the UPS's seconds left, and after "warn:" the time
            // until shutdown. Negative values appear in the traces as an unknown time.
            if (ev.compare(0, 9, "shutdown:") == 0)
                s.Start(plan, "autonomy", atoi(ev.c_str() + 9), ms, acts);
            else if (ev == "cancel")
                s.Cancel(ms, acts);
            else if (ev == "mailtried")
                s.MailTried();
            else if (ev.compare(0, 5, "warn:") == 0)
                s.Warn(plan, "onbattery", atoi(ev.c_str() + 5), ms, acts);
            ++next;
        }
        // Poll runs on every tick, including right after events, so actions due at the moment of
        // an event show up at that same second.
        s.Poll(ms, acts);
        for (const ShutdownAction& a : acts) {
            // ms / 1000.0 in the default stream format prints whole seconds without a fraction, so
            // 10000 ms reads "10".
            out << ms / 1000.0 << ":" << KindName(a.Kind) << "(" << a.TimeLeft;
            // Only final actions carry the UPS's time left and the countdown.
            if (a.Kind == ShutdownActionKind::FinalShutdown)
                out << "," << a.UpsLeft << "," << a.Countdown;
            out << ") ";
        }
    }
    return out.str();
}

ShutdownPlan Plan(bool os, bool popup, int popupEvery, bool mail, int mailEvery, bool run,
                  int delay, bool hibernate = false) {
    // An interval of 0 means the notice is sent once, as the "notices once" case shows.
    ShutdownPlan p;
    p.ShutdownOs = os;
    p.Popup = popup;
    p.PopupInterval = popupEvery;
    p.Email = mail;
    p.EmailInterval = mailEvery;
    p.RunProgram = run;
    p.Delay = delay;
    p.Hibernate = hibernate;
    return p;
}

// Each line: what, and the actions with their second. final(time left, the
// UPS's seconds left, the system's countdown).
TEST(ShutdownSequence, Timelines) {
    struct Case {
        const char* what;
        ShutdownPlan plan;
        std::vector<Step> steps;
        int until;
        const char* trace;
    } cases[] = {
        {"no program, the e-mail tried at once: shut down at once",
         Plan(true, true, 0, true, 0, false, 30),
         {{1, "shutdown:300"}, {1, "mailtried"}},
         8,
         "1:popup(0) 1:email(0) 1:final(0,300,10) "},
        {"the e-mail not tried yet: the final step waits for it, 5 s at most",
         Plan(true, true, 0, true, 0, false, 0),
         {{0, "shutdown:300"}},
         8,
         "0:popup(0) 0:email(0) 5:final(0,295,10) "},
        {"the e-mail waits only in time the system does not need",
         Plan(true, false, 0, true, 0, false, 0),
         {{0, "shutdown:62"}},
         8,
         "0:email(0) 2:final(0,60,0) "},
        {"program then its delay; notices once",
         Plan(true, true, 0, true, 0, true, 10),
         {{0, "shutdown:300"}},
         20,
         "0:popup(10) 0:email(10) 0:run(10) 10:final(0,290,10) "},
        {"periodic pop-ups and e-mails until the final shutdown, none at it",
         Plan(true, true, 4, true, 6, true, 12),
         {{0, "shutdown:-1"}},
         20,
         "0:popup(12) 0:email(12) 0:run(12) 4:popup(8) 6:email(6) 8:popup(4) 12:final(0,-1,10) "},
        {"the program's delay never runs past the time left: 99 s with 30 s left",
         Plan(true, false, 0, false, 0, true, 99),
         {{0, "shutdown:30"}},
         5,
         "0:run(0) 0:final(0,30,0) "},
        {"99 s with the factory 120 s left: the system keeps its 60 s after the countdown",
         Plan(true, false, 0, false, 0, true, 99),
         {{0, "shutdown:120"}},
         60,
         "0:run(50) 50:final(0,70,10) "},
        {"a repeated SHUTDOWN does not start over",
         Plan(true, true, 0, false, 0, true, 6),
         {{0, "shutdown:100"}, {3, "shutdown:97"}},
         10,
         "0:popup(6) 0:run(6) 6:final(0,94,10) "},
        {"cancel while pending: nothing more, cancel notices",
         Plan(true, true, 2, true, 0, true, 10),
         {{0, "shutdown:100"}, {5, "cancel"}},
         15,
         "0:popup(10) 0:email(10) 0:run(10) 2:popup(8) 4:popup(6) 5:cpopup(-1) 5:cemail(-1) "},
        {"cancel after the final shutdown aborts it",
         Plan(true, false, 0, true, 0, false, 0),
         {{0, "shutdown:100"}, {0, "mailtried"}, {2, "cancel"}},
         4,
         "0:email(0) 0:final(0,100,10) 2:abort(-1) 2:cemail(-1) "},
        {"hibernation waits the countdown first",
         Plan(true, true, 0, false, 0, false, 0, true),
         {{0, "shutdown:120"}},
         15,
         "0:popup(10) 10:final(0,110,0) "},
        {"a flicker: SHUTDOWN then CANCEL a second later never hibernates",
         Plan(true, true, 0, false, 0, false, 0, true),
         {{0, "shutdown:120"}, {1, "cancel"}},
         15,
         "0:popup(10) 1:cpopup(-1) "},
        {"hibernation with no time to spare: at once",
         Plan(true, false, 0, false, 0, false, 0, true),
         {{0, "shutdown:55"}},
         3,
         "0:final(0,55,0) "},
        {"periodic pop-ups from the power failure on, then the shutdown's own",
         Plan(true, true, 4, true, 0, false, 0),
         {{0, "warn:20"}, {10, "shutdown:120"}, {10, "mailtried"}},
         14,
         "0:popup(20) 4:popup(16) 8:popup(12) 10:popup(0) 10:email(0) 10:final(0,120,10) "},
        {"mains back during the warnings: the cancel notices",
         Plan(true, true, 3, true, 5, false, 0),
         {{0, "warn:-1"}, {7, "cancel"}},
         12,
         "0:popup(-1) 0:email(-1) 3:popup(-1) 5:email(-1) 6:popup(-1) 7:cpopup(-1) 7:cemail(-1) "},
        {"notices only at the shutdown: nothing on battery",
         Plan(true, true, 0, true, 0, false, 0),
         {{0, "warn:20"}},
         5,
         ""},
        {"cancel without a shutdown does nothing",
         Plan(true, true, 0, true, 0, false, 0),
         {{1, "cancel"}},
         2,
         ""},
        {"a new shutdown after a cancel starts again",
         Plan(true, true, 0, false, 0, true, 4),
         {{0, "shutdown:100"}, {1, "cancel"}, {2, "shutdown:90"}},
         8,
         "0:popup(4) 0:run(4) 1:cpopup(-1) 2:popup(4) 2:run(4) 6:final(0,86,10) "},
        {"warn only: pending until the UPS switches off",
         Plan(false, true, 3, false, 0, true, 100),
         {{0, "shutdown:7"}},
         10,
         "0:popup(7) 3:popup(4) 6:popup(1) 7:expired(0) "},
        {"warn only, UPS stays on: pending until cancel",
         Plan(false, true, 0, true, 5, false, 0),
         {{0, "shutdown:-1"}, {12, "cancel"}},
         14,
         "0:popup(-1) 0:email(-1) 5:email(-1) 10:email(-1) 12:cpopup(-1) 12:cemail(-1) "},
        {"nothing but the shutdown, the UPS off in 10 s: no countdown",
         Plan(true, false, 5, false, 5, false, 0),
         {{0, "shutdown:10"}},
         2,
         "0:final(0,10,0) "},
    };
    // Worked example, "99 s with the factory 120 s left": the program runs at 0 and its delay is
    // cut to 50 s. That leaves 120 - 50 = 70 s, which is the system's 60 s plus a 10 s countdown,
    // hence final(0,70,10) at 50.
    for (const Case& c : cases)
        EXPECT_EQ(Trace(c.plan, c.steps, c.until), c.trace) << c.what;
}

TEST(ShutdownSequence, NextDueFollowsThePlan) {
    ShutdownSequence s;
    std::vector<ShutdownAction> acts;
    // With nothing started there is no deadline, so NextDue is INT64_MAX.
    EXPECT_EQ(s.NextDue(), INT64_MAX);
    s.Start(Plan(true, true, 3, false, 0, true, 10), "lowbattery", 600, 1000, acts);
    // Started at 1000 ms with a 3 s pop-up interval and a 10 s delay. The first thing due is the
    // pop-up at 4000, before the final step at 11000.
    EXPECT_EQ(s.NextDue(), 4000);
    EXPECT_EQ(s.TimeLeft(1000), 10);
    // 9.999 s left still reads as 10.
    EXPECT_EQ(s.TimeLeft(1001), 10); // rounded up: never "0:00" before the end
    s.Poll(10000, acts);
    // The pop-ups at 4000, 7000 and 10000 are done, and the next would fall after the final step,
    // so 11000 is next.
    EXPECT_EQ(s.NextDue(), 11000);
    s.Poll(11000, acts);
    // Once the final step is out, nothing more is due.
    EXPECT_TRUE(s.Finished());
    EXPECT_EQ(s.NextDue(), INT64_MAX);
}

TEST(ShutdownSequence, ResetAfterHibernationAllowsANewShutdown) {
    ShutdownSequence s;
    std::vector<ShutdownAction> acts;
    ShutdownPlan p = Plan(true, false, 0, false, 0, false, 0, true);
    // With 100 s left and hibernation, the grace is 10 s, so the sequence stays pending through
    // that countdown.
    ASSERT_TRUE(s.Start(p, "autonomy", 100, 0, acts));
    EXPECT_TRUE(s.Pending()); // the countdown first
    EXPECT_EQ(s.NextDue(), 10000);
    s.Poll(10000, acts);
    EXPECT_TRUE(s.Finished());
    // A finished sequence refuses another Start until Reset.
    EXPECT_FALSE(s.Start(p, "autonomy", 100, 15000, acts)); // still under way
    s.Reset();
    acts.clear();
    // 50 s left leaves no grace, so Start itself emits the final step.
    EXPECT_TRUE(s.Start(p, "lowbattery", 50, 19000, acts)); // no time for a countdown
    ASSERT_EQ(acts.size(), 1u);
    EXPECT_EQ(acts[0].Kind, ShutdownActionKind::FinalShutdown);
    // The reason is the one from the latest Start.
    EXPECT_EQ(s.Reason(), "lowbattery");
}

TEST(ShutdownSequence, PlanFromSettingsFlags) {
    TShutSrvConfig r;
    // Zeroed so that only the fields set below influence the plan.
    memset(&r, 0, sizeof r);
    // A negative pop-up interval comes out as 0. The e-mail interval passes through unchanged.
    r.PopupInterval = -5;
    r.EmailInterval = 30;
    r.RunCommandDelay = 7;
    struct Case {
        uint8_t flags;
        bool os, hib, popup, mail, run;
        int delay;
    } cases[] = {
        {0x00, false, false, false, false, false, 0}, {0x3F, true, true, true, true, true, 7},
        {0x30, false, false, false, false, false, 0}, // program and hibernation need bit 0
        {0x11, true, false, false, false, true, 7},   {0x0C, false, false, true, true, false, 0},
    };
    // Bit 0 shuts down the OS, bit 4 runs the program, and 0x0C turns on pop-ups and e-mail.
    // Program and hibernation (0x30) count only together with bit 0, and the delay is copied only
    // when the program runs.
    for (const Case& c : cases) {
        r.Flags = c.flags;
        ShutdownPlan p = PlanFromSettings(r);
        EXPECT_EQ(p.ShutdownOs, c.os) << int(c.flags);
        EXPECT_EQ(p.Hibernate, c.hib) << int(c.flags);
        EXPECT_EQ(p.Popup, c.popup) << int(c.flags);
        EXPECT_EQ(p.Email, c.mail) << int(c.flags);
        EXPECT_EQ(p.RunProgram, c.run) << int(c.flags);
        EXPECT_EQ(p.Delay, c.delay) << int(c.flags);
        EXPECT_EQ(p.PopupInterval, 0);
        EXPECT_EQ(p.EmailInterval, 30);
    }
}

TEST(ShutdownSequence, GraceLeavesTheSystemAMinute) {
    struct Case {
        int upsLeft, grace;
    } cases[] = {{-1, 10}, {0, 0}, {30, 0}, {60, 0}, {65, 5}, {70, 10}, {600, 10}};
    // The countdown is the time left beyond the system's 60 s, capped at 10: 65 gives 5, 70 and
    // above give 10, and 60 or less gives 0. An unknown time (-1) gets the full 10.
    for (const Case& c : cases)
        EXPECT_EQ(ShutdownGrace(c.upsLeft), c.grace) << c.upsLeft;
}

} // namespace
