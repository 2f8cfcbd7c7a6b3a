/*
 * Turns the service's log event codes into Windows event entries handed to a sink, one entry for
 * each recognised code. Link loss is held back: code 1 only records the time, Tick reports it once
 * at least linkLostDelay has passed, and code 2 reports recovery only if the loss was reported. A
 * drop shorter than the delay therefore leaves no entry at all.
 */
#include "service/web/EventReporter.h"

#include "service/web/StatusJson.h"
#include "support/text/DateTime.h"

namespace {

std::string WithDetail(const std::string& text, const std::string& detail) {
    return detail.empty() ? text : text + " (" + detail + ")";
}

} // namespace

EventReporter::EventReporter(Sink sink, int linkLostDelay)
    : sink(std::move(sink)), linkLostDelay(linkLostDelay) {}

void EventReporter::Emit(WindowsEvent::Type type, int id, const std::string& text) {
    WindowsEvent e;
    e.type = type;
    e.id = id;
    e.text = text;
    // With no sink set, the entry is built and then dropped.
    if (sink) sink(e);
}

void EventReporter::OnLogEvent(int code, int value, const std::string& text, int32_t t) {
    switch (code) {
    case 1: // link lost
        // A repeated code 1 while a loss is pending keeps the first time, so the delay counts from
        // the first loss.
        if (linkLostAt < 0) {
            linkLostAt = t;
            linkLossReported = false;
        }
        break;
    case 2: // link back
        if (linkLossReported)
            Emit(WindowsEvent::Information, EventId::linkBack,
                 WithDetail("The UPS answers again.", text));
        // Recovery clears the pending loss whether or not it was reported, so a later loss starts
        // a fresh delay.
        linkLostAt = -1;
        linkLossReported = false;
        break;
    case 3:
        Emit(WindowsEvent::Warning, EventId::mainsLost,
             WithDetail("Mains power lost: the UPS runs on battery.", text));
        break;
    case 4:
        Emit(WindowsEvent::Information, EventId::mainsBack,
             WithDetail("Mains power is back.", text));
        break;
    case 6:
        Emit(WindowsEvent::Warning, EventId::shutdownStarted,
             WithDetail(std::string("Shutdown started, reason: ") + ShutdownReasonName(value) + ".",
                        text));
        break;
    case 7:
        Emit(WindowsEvent::Information, EventId::shutdownCancelled,
             WithDetail("The pending shutdown was cancelled.", text));
        break;
    case 11:
        // Only value 1 counts as passed; any other value is reported as a failed test.
        if (value == 1)
            Emit(WindowsEvent::Information, EventId::batteryTestPassed,
                 WithDetail("Battery test passed.", text));
        else
            Emit(WindowsEvent::Warning, EventId::batteryTestFailed,
                 WithDetail("Battery test failed.", text));
        break;
    // Codes not listed, such as 5, produce no entry.
    default:
        break;
    }
}

void EventReporter::Tick(int32_t t) {
    // With linkLostDelay 30, a loss at t=100 is reported by the first Tick at t >= 130, and not
    // again until code 2 clears it.
    if (linkLostAt < 0 || linkLossReported || t - linkLostAt < linkLostDelay) return;
    linkLossReported = true;
    Emit(WindowsEvent::Error, EventId::linkLost,
         "No answer from the UPS since " + DateTimeToStr(linkLostAt) + ".");
}
