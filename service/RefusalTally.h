// RefusalTally: refused connections, counted per source and reported rarely
//
// A stranger can open connections and send wrong keys as fast as the
// network allows; each refusal must not cost the UPS loop a write to the
// event log. The network thread only counts them here, per source address
// (the address without its port), at no more cost than a map lookup. Take()
// hands out at most one summary per source per ReportIntervalMs ("address,
// count, the last reason"), and at most BurstReports of them at once with
// one more every RefillMs after that, so however many addresses take part
// the loop writes a few records a minute. Addresses beyond MaxSources are
// counted together under "others".
//
// LogShare keeps a flood from pushing the power events out of the event
// log: it remembers which of the log's last records were refusals, and a
// refusal record is written only while they are fewer than an eighth of
// the log. The rest are still counted and printed, just not stored.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace upssrv {

struct RefusalReport {
    std::string Source; ///< the address, or "others"
    uint32_t Count = 0; ///< refusals since the source's last report
    std::string Why;    ///< the last one's reason
};

class RefusalTally {
public:
    static constexpr int64_t ReportIntervalMs = 60000;
    static constexpr int BurstReports = 4;
    static constexpr int64_t RefillMs = 30000;
    static constexpr size_t MaxSources = 1024;

    /// One refusal of source ("a.b.c.d" or "a.b.c.d:port") at nowMs.
    void Note(const std::string& source, const std::string& why, int64_t nowMs);
    /// The summaries due at nowMs; final: everything still counted (at the
    /// end), at most BurstReports addresses and the rest as "others".
    std::vector<RefusalReport> Take(int64_t nowMs, bool final = false);
    /// Refusals counted and not yet reported.
    uint64_t Unreported() const;

private:
    struct Tally {
        uint32_t Count = 0;
        int64_t LastReportMs = INT64_MIN;
        std::string Why;
    };
    std::map<std::string, Tally> Sources;
    Tally Others;
    double Tokens = BurstReports;
    int64_t LastRefillMs = INT64_MIN;
};

/// The address part of "a.b.c.d:port".
std::string SourceAddress(const std::string& peer);

class LogShare {
public:
    /// records: the log's size; share: the part of it refusals may fill.
    explicit LogShare(size_t records, size_t share) : Size(records), Limit(share) {}
    /// A record was written (oldest first when priming from the log).
    void Written(bool refusal);
    bool RefusalAllowed() const { return Refusals < Limit; }

private:
    size_t Size, Limit, Refusals = 0;
    std::deque<bool> Last;
};

} // namespace upssrv
