/*
 * Reads the event and history logs through LogClass into plain record vectors. LogPath joins the
 * UPS directory and the file name. LoadLog points a fresh LogClass at that path and loads records
 * of the payload's size. Each reader then walks indices with GetRecord over that one loaded copy.
 * ReadEvents walks backwards to get the newest first; ReadHistory filters by time, sorts, and
 * merges records that share a time.
 */
#include "service/web/LogFiles.h"

#include "support/log/LogClass.h"

#include <algorithm>

namespace {

// Returns Load's count; when it is negative, the readers' loops simply do not run.
template <typename Payload> int LoadLog(LogClass& log, const std::string& path) {
    log.SetFileName(path);
    return log.Load(sizeof(Payload));
}

} // namespace

bool ParseHistoryRange(const std::string& text, HistoryRange& range) {
    if (text == "hour")
        range = HistoryRange::Hour;
    else if (text == "day")
        range = HistoryRange::Day;
    else if (text == "month")
        range = HistoryRange::Month;
    else
        return false;
    return true;
}

const char* HistoryFileName(HistoryRange range) {
    switch (range) {
    case HistoryRange::Hour:
        return "loghora.qvl";
    case HistoryRange::Day:
        return "logdia.qvl";
    default:
        return "logmes.qvl";
    }
}

std::string LogPath(const std::string& upsDir, const char* name) {
    if (upsDir.empty()) return name;
    char last = upsDir.back();
    if (last == '\\' || last == '/') return upsDir + name;
    // Windows takes either separator; the host's tests need '/'.
    return upsDir + (upsDir.find('\\') == std::string::npos ? "/" : "\\") + name;
}

std::vector<EventRecord> ReadEvents(const std::string& upsDir, int limit, int* total) {
    LogClass log;
    int n = LoadLog<EventPayload>(log, LogPath(upsDir, "logevt.qvl"));
    // A negative load result is reported as 0.
    if (total) *total = n < 0 ? 0 : n;
    std::vector<EventRecord> out;
    // Walks from the last index down until limit records are taken, so a limit of 0 or less
    // returns none. A failing GetRecord ends the walk, keeping what was already read.
    for (int i = n - 1; i >= 0 && static_cast<int>(out.size()) < limit; --i) {
        EventRecord r;
        if (!log.GetRecord(i, &r.time, &r.payload, sizeof r.payload)) break;
        // Forces a terminator, so a text that fills all 56 bytes still reads as a C string.
        r.payload.text[sizeof r.payload.text - 1] = 0;
        out.push_back(r);
    }
    return out;
}

std::vector<HistoryRecord> ReadHistory(const std::string& upsDir, HistoryRange range, int32_t from,
                                       int32_t to) {
    LogClass log;
    int n = LoadLog<HistoryPayload>(log, LogPath(upsDir, HistoryFileName(range)));
    std::vector<HistoryRecord> out;
    for (int i = 0; i < n; ++i) {
        HistoryRecord r;
        if (!log.GetRecord(i, &r.time, &r.payload, sizeof r.payload)) break;
        // Both ends of the range are inclusive.
        if (r.time >= from && r.time <= to) out.push_back(r);
    }
    // The service appends in time order; a clock set back must not make the
    // plot draw lines backwards.
    std::stable_sort(out.begin(), out.end(), [](const HistoryRecord& a, const HistoryRecord& b) {
        return a.time < b.time;
    });
    // A service restarted within a period writes a second record for it:
    // one point per period, averaged by the readings each one holds.
    std::vector<HistoryRecord> merged;
    for (const HistoryRecord& r : out) {
        if (merged.empty() || merged.back().time != r.time) {
            merged.push_back(r);
            continue;
        }
        HistoryPayload& a = merged.back().payload;
        const HistoryPayload& b = r.payload;
        // Each side is weighted by its samples, or by 1 when that is not positive. Example: load
        // 40 with 3 samples and load 60 with 1 sample give (40*3+60*1)/4 = 45.
        double wa = a.samples > 0 ? a.samples : 1, wb = b.samples > 0 ? b.samples : 1;
        auto mix = [&](float x, float y) {
            return static_cast<float>((x * wa + y * wb) / (wa + wb));
        };
        a.inputVoltage = mix(a.inputVoltage, b.inputVoltage);
        a.outputVoltage = mix(a.outputVoltage, b.outputVoltage);
        a.load = mix(a.load, b.load);
        a.charge = mix(a.charge, b.charge);
        a.temperature = mix(a.temperature, b.temperature);
        // Only positive counts are added: 3 and 1 give 4, while 0 and -2 give 0.
        a.samples = (a.samples > 0 ? a.samples : 0) + (b.samples > 0 ? b.samples : 0);
    }
    return merged;
}
