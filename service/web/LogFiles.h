// LogFiles: the service's event and history logs as the status page reads
// them.
//
// Both are record logs of the support library (LogClass) in the UPS
// directory: the event log logevt.qvl (64-byte payload: code, value, text)
// and the history logs loghora.qvl, logdia.qvl and logmes.qvl (24-byte
// payload: averages of one hour, day or month). A log that is missing, or
// whose length does not fit its record size, reads as empty. The service
// writes them while the page reads: each read loads the file once and works
// on that copy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#pragma pack(push, 1)
struct EventPayload {
    int32_t code;
    int32_t value;
    char text[56]; // NUL-terminated
};
struct HistoryPayload {
    float inputVoltage;
    float outputVoltage;
    float load;        // %
    float charge;      // %
    float temperature; // C
    int32_t samples;
};
#pragma pack(pop)
static_assert(sizeof(EventPayload) == 64, "event payload");
static_assert(sizeof(HistoryPayload) == 24, "history payload");

struct EventRecord {
    int32_t time = 0;
    EventPayload payload{};
};

struct HistoryRecord {
    int32_t time = 0;
    HistoryPayload payload{};
};

enum class HistoryRange { Hour, Day, Month };

// "hour", "day" or "month"; false for anything else.
bool ParseHistoryRange(const std::string& text, HistoryRange& range);
const char* HistoryFileName(HistoryRange range);

// The newest `limit` events, newest first. `total` receives the number of
// records in the log.
std::vector<EventRecord> ReadEvents(const std::string& upsDir, int limit, int* total = nullptr);

// The records of a history log with from <= time <= to, oldest first, one
// per period: records with the same time are averaged, weighted by samples.
std::vector<HistoryRecord> ReadHistory(const std::string& upsDir, HistoryRange range, int32_t from,
                                       int32_t to);

// The file in the directory: joined with '\\' when the directory is written
// with backslashes, else with '/'.
std::string LogPath(const std::string& upsDir, const char* name);
