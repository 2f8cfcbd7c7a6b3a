// StatusJson: the JSON bodies of the status page's endpoints.
//
// Every endpoint answers one JSON object; docs/service.md lists the fields.
// Times are the suite's local timestamps (seconds since 1970 in local time,
// as the logs store them), so a client shows them as they stand, without a
// time-zone conversion. Measurements carry their unit; status and fault bits
// are given by name as well as as words.
#pragma once

#include "service/web/LogFiles.h"
#include "service/web/StatusSource.h"

#include <string>
#include <vector>

std::string StateJson(const StatusSnapshot& s);
std::string ScheduleJson(const ScheduleSnapshot& s);
// total: the number of records in the log.
std::string EventsJson(const std::vector<EventRecord>& events, int total);
// Columns for plotting: "t" and one array per quantity.
std::string HistoryJson(HistoryRange range, int32_t from, int32_t to,
                        const std::vector<HistoryRecord>& records);

// The name of an event code ("mainsLost"), of a shutdown reason ("autonomy");
// "unknown" outside the known codes.
const char* EventKindName(int code);
const char* ShutdownReasonName(int reason);
