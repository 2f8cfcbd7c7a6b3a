// RefusalTally: refused connections, counted per source and reported rarely
#include "service/RefusalTally.h"

#include <algorithm>

namespace upssrv {

std::string SourceAddress(const std::string& peer) {
    const size_t colon = peer.rfind(':');
    return colon == std::string::npos ? peer : peer.substr(0, colon);
}

void RefusalTally::Note(const std::string& source, const std::string& why, int64_t) {
    const std::string address = SourceAddress(source);
    auto it = Sources.find(address);
    if (it == Sources.end()) {
        if (Sources.size() >= MaxSources) {
            // Forget the sources with nothing to report before giving up.
            for (auto s = Sources.begin(); s != Sources.end();)
                s = s->second.Count == 0 ? Sources.erase(s) : std::next(s);
        }
        if (Sources.size() >= MaxSources) {
            ++Others.Count;
            Others.Why = why;
            return;
        }
        it = Sources.emplace(address, Tally()).first;
    }
    if (it->second.Count < UINT32_MAX) ++it->second.Count;
    it->second.Why = why;
}

std::vector<RefusalReport> RefusalTally::Take(int64_t nowMs, bool final) {
    if (final) {
        std::vector<RefusalReport> out;
        for (auto& it : Sources) {
            if (it.second.Count == 0) continue;
            if (out.size() < size_t(BurstReports)) {
                out.push_back({it.first, it.second.Count, it.second.Why});
            } else {
                Others.Count += it.second.Count;
                Others.Why = it.second.Why;
            }
        }
        if (Others.Count > 0) out.push_back({"others", Others.Count, Others.Why});
        Sources.clear();
        Others = Tally();
        return out;
    }
    if (LastRefillMs == INT64_MIN) LastRefillMs = nowMs;
    if (nowMs > LastRefillMs) {
        Tokens = std::min<double>(BurstReports,
                                  Tokens + double(nowMs - LastRefillMs) / double(RefillMs));
        LastRefillMs = nowMs;
    }
    std::vector<RefusalReport> out;
    // The sources heard of longest ago first, so none waits for ever.
    std::vector<std::map<std::string, Tally>::iterator> due;
    for (auto it = Sources.begin(); it != Sources.end(); ++it)
        if (it->second.Count > 0 && (it->second.LastReportMs == INT64_MIN ||
                                     nowMs - it->second.LastReportMs >= ReportIntervalMs))
            due.push_back(it);
    std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) {
        return a->second.LastReportMs < b->second.LastReportMs;
    });
    for (auto it : due) {
        if (Tokens < 1) break;
        Tokens -= 1;
        out.push_back({it->first, it->second.Count, it->second.Why});
        it->second.Count = 0;
        it->second.LastReportMs = nowMs;
    }
    if (Others.Count > 0 && Tokens >= 1 &&
        (Others.LastReportMs == INT64_MIN || nowMs - Others.LastReportMs >= ReportIntervalMs)) {
        Tokens -= 1;
        out.push_back({"others", Others.Count, Others.Why});
        Others.Count = 0;
        Others.LastReportMs = nowMs;
    }
    // Sources quiet for a while are forgotten.
    for (auto it = Sources.begin(); it != Sources.end();)
        it = it->second.Count == 0 && nowMs - it->second.LastReportMs >= ReportIntervalMs
                 ? Sources.erase(it)
                 : std::next(it);
    return out;
}

uint64_t RefusalTally::Unreported() const {
    uint64_t n = Others.Count;
    for (const auto& s : Sources)
        n += s.second.Count;
    return n;
}

void LogShare::Written(bool refusal) {
    Last.push_back(refusal);
    Refusals += refusal ? 1 : 0;
    while (Last.size() > Size) {
        Refusals -= Last.front() ? 1 : 0;
        Last.pop_front();
    }
}

} // namespace upssrv
