// LogRecords: the payloads of the service's record logs, and their text
#include "service/LogRecords.h"

#include "support/text/DateTime.h"

#include <cstdio>
#include <cstring>

namespace upssrv {

const char* const EventLogName = "logevt.qvl";

const char* HistoryLogName(Period p) {
    switch (p) {
    case Period::Hour:
        return "loghora.qvl";
    case Period::Day:
        return "logdia.qvl";
    case Period::Month:
        return "logmes.qvl";
    }
    // A value outside the three periods gives an empty name here and 0 records below.
    return "";
}

int HistoryMaxRecords(Period p) {
    switch (p) {
    case Period::Hour:
        return 744;
    case Period::Day:
        return 732;
    case Period::Month:
        return 120;
    }
    return 0;
}

EventRecord MakeEventRecord(int code, int value, const std::string& text) {
    EventRecord r;
    memset(&r, 0, sizeof r);
    r.Code = code;
    r.Value = value;
    // A text too long is cut to one byte less than Text holds, so the memset above leaves a
    // terminator after it.
    memcpy(r.Text, text.data(), text.size() < sizeof r.Text ? text.size() : sizeof r.Text - 1);
    return r;
}

// Negative times give -1. Hours and days are cut by remainder, e.g. t = 7265 gives 7200 for an
// hour and 0 for a day; a month goes through the calendar to its first day at 00:00:00, and gives
// -1 when the time cannot be decoded.
int32_t PeriodStart(Period p, int32_t t) {
    if (t < 0) return -1;
    switch (p) {
    case Period::Hour:
        return t - t % 3600;
    case Period::Day:
        return t - t % 86400;
    case Period::Month: {
        int y, m, d;
        if (!DecodeDateTime(t, &y, &m, &d)) return -1;
        return EncodeDateTime(y, m, 1, 0, 0, 0);
    }
    }
    return -1;
}

namespace {

const char* EventName(int code) {
    static const char* const names[] = {"?",
                                        "link lost",
                                        "link back",
                                        "mains lost",
                                        "mains back",
                                        "low battery",
                                        "shutdown started",
                                        "shutdown cancelled",
                                        "UPS command",
                                        "settings reloaded",
                                        "battery test started",
                                        "battery test result",
                                        "service started",
                                        "service stopped",
                                        "client refused",
                                        "plan skipped"};
    // Codes outside 1 to 15 show as "?".
    return code >= 1 && code <= 15 ? names[code] : names[0];
}

std::string Stamp(int32_t t) {
    return FormatDateTime("dd/mm/yyyy hh:nn:ss", t);
}

} // namespace

std::string EventLine(int32_t timestamp, const EventRecord& r) {
    // Text is copied into a buffer one byte longer and terminated, so a record whose Text has no
    // zero byte still prints only its own bytes.
    char text[sizeof r.Text + 1];
    memcpy(text, r.Text, sizeof r.Text);
    text[sizeof r.Text] = '\0';
    std::string line = Stamp(timestamp) + "  " + EventName(r.Code);
    static const char* const reasons[] = {"",          "autonomy", "low battery",
                                          "scheduled", "local",    "command"};
    static const char* const commands[] = {"", "switch off", "power-on time", "battery test"};
    // Value qualifies the event by code: shutdown started or cancelled with Value 3 appends "
    // (scheduled)", a UPS command names the command and a colon before the text, a test result
    // reads passed for any nonzero Value, and low battery shows Value as a percentage.
    if (r.Code == 6 || r.Code == 7) {
        if (r.Value >= 1 && r.Value <= 5) line += std::string(" (") + reasons[r.Value] + ")";
    } else if (r.Code == 8) {
        if (r.Value >= 1 && r.Value <= 3) line += std::string(" ") + commands[r.Value] + ":";
    } else if (r.Code == 11) {
        line += r.Value ? " passed" : " failed";
    } else if (r.Code == 5) {
        line += " " + std::to_string(r.Value) + " %";
    }
    if (text[0]) line += std::string("  ") + text;
    return line;
}

std::string HistoryLine(int32_t timestamp, const HistoryRecord& r) {
    char buf[160];
    snprintf(buf, sizeof buf, "  in %.1f V  out %.1f V  load %.1f %%  charge %.1f %%  %.1f C  (%d)",
             double(r.InputVoltage), double(r.OutputVoltage), double(r.Load), double(r.Charge),
             double(r.Temperature), int(r.Samples));
    return Stamp(timestamp) + buf;
}

// When a sample opens a new period and earlier samples are held, the previous period is flushed
// into stamp and done first and true is returned; e.g. hourly samples at 3599 and 3600 make the
// second call hand out the record stamped 0. The current period's samples come out only through
// Flush.
bool HistoryAverager::Add(int32_t t, float vin, float vout, float load, float charge, float temp,
                          int32_t& stamp, HistoryRecord& done) {
    const int32_t start = PeriodStart(Per, t);
    bool finished = false;
    if (Count > 0 && start != Start) finished = Flush(stamp, done);
    Start = start;
    const float v[5] = {vin, vout, load, charge, temp};
    for (int i = 0; i < 5; ++i)
        Sum[i] += v[i];
    ++Count;
    return finished;
}

bool HistoryAverager::Flush(int32_t& stamp, HistoryRecord& done) {
    // Nothing held gives false and leaves stamp and done untouched; otherwise the sums are
    // averaged, the sample count stored, and the averager reset for the next period.
    if (Count == 0) return false;
    stamp = Start;
    done.InputVoltage = float(Sum[0] / Count);
    done.OutputVoltage = float(Sum[1] / Count);
    done.Load = float(Sum[2] / Count);
    done.Charge = float(Sum[3] / Count);
    done.Temperature = float(Sum[4] / Count);
    done.Samples = Count;
    for (double& s : Sum)
        s = 0;
    Count = 0;
    return true;
}

} // namespace upssrv
