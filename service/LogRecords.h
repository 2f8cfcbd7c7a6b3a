// LogRecords: the payloads of the service's record logs, and their text
//
// The event log (logevt.qvl) and the history logs (loghora.qvl, logdia.qvl,
// logmes.qvl) are record logs of the support library (LogClass): a 32-bit
// local timestamp and a fixed payload per record. The payload layouts are
// shared with every program that reads the logs, so they are fixed here
// and checked at compile time. HistoryAverager turns the readings into the
// averages of one hour, day or month; the text functions are what upslog
// prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace upssrv {

#pragma pack(push, 1)
/// Event payload, 64 bytes.
struct EventRecord {
    int32_t Code;
    int32_t Value;
    char Text[56]; ///< NUL-terminated
};
/// History payload, 24 bytes.
struct HistoryRecord {
    float InputVoltage;
    float OutputVoltage;
    float Load;        ///< percent
    float Charge;      ///< percent
    float Temperature; ///< Celsius
    int32_t Samples;   ///< readings averaged
};
#pragma pack(pop)
static_assert(sizeof(EventRecord) == 64, "event payload");
static_assert(sizeof(HistoryRecord) == 24, "history payload");
static_assert(offsetof(HistoryRecord, Samples) == 20, "history payload");

/// File names (in the UPS directory) and record limits.
extern const char* const EventLogName;
enum class Period { Hour, Day, Month };
const char* HistoryLogName(Period p);
int HistoryMaxRecords(Period p);
constexpr int EventLogMaxRecords = 2048;

/// A record with text cut to fit, always NUL-terminated, zero-padded.
EventRecord MakeEventRecord(int code, int value, const std::string& text);

/// The start (local calendar seconds) of the period holding t.
int32_t PeriodStart(Period p, int32_t t);

/// "dd/mm/yyyy hh:nn:ss  <what>  <details>".
std::string EventLine(int32_t timestamp, const EventRecord& r);
std::string HistoryLine(int32_t timestamp, const HistoryRecord& r);

/// Averages the readings of one period at a time.
class HistoryAverager {
public:
    explicit HistoryAverager(Period p) : Per(p) {}
    /// Adds a reading taken at local time t. When t lies in a later period
    /// than the readings held, the finished average comes out first (true,
    /// with its period's start in stamp) and t starts the next one.
    bool Add(int32_t t, float vin, float vout, float load, float charge, float temp, int32_t& stamp,
             HistoryRecord& done);
    /// The average of the readings held so far (false when there are none),
    /// which are then dropped.
    bool Flush(int32_t& stamp, HistoryRecord& done);

private:
    Period Per;
    int32_t Start = -1;
    double Sum[5] = {};
    int32_t Count = 0;
};

} // namespace upssrv
