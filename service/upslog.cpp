// upslog: prints the service's record logs as text
//
//   upslog FILE                 logevt.qvl, loghora.qvl, logdia.qvl or logmes.qvl
//   upslog DIR [events|hours|days|months]   a log of a UPS directory
//                                           (default: events)
// One line per record, oldest first. Exit codes: 0 printed (also an empty
// log), 2 bad command line.
#include "service/LogRecords.h"
#include "support/log/LogClass.h"

#include <cstdio>
#include <string>

using namespace upssrv;

namespace {

const char Usage[] = "usage: upslog FILE | upslog DIR [events|hours|days|months]\n";

std::string BaseName(const std::string& p) {
    const size_t s = p.find_last_of("\\/");
    return s == std::string::npos ? p : p.substr(s + 1);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "%s", Usage);
        return 2;
    }
    std::string path = argv[1];
    std::string kind = argc == 3 ? argv[2] : "";
    const struct {
        const char* Kind;
        const char* File;
    } kinds[] = {{"events", EventLogName},
                 {"hours", HistoryLogName(Period::Hour)},
                 {"days", HistoryLogName(Period::Day)},
                 {"months", HistoryLogName(Period::Month)}};
    std::string file;
    for (const auto& k : kinds)
        if (BaseName(path) == k.File) file = k.File;
    if (file.empty()) {
        if (kind.empty()) kind = "events";
        for (const auto& k : kinds)
            if (kind == k.Kind) file = k.File;
        if (file.empty()) {
            fprintf(stderr, "%s", Usage);
            return 2;
        }
        if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '/';
        path += file;
    }
    LogClass log;
    log.SetFileName(path);
    const bool events = file == EventLogName;
    const unsigned size = events ? sizeof(EventRecord) : sizeof(HistoryRecord);
    const int n = log.Load(size);
    for (int i = 0; i < n; ++i) {
        int stamp = 0;
        if (events) {
            EventRecord r;
            if (log.GetRecord(i, &stamp, &r, size)) printf("%s\n", EventLine(stamp, r).c_str());
        } else {
            HistoryRecord r;
            if (log.GetRecord(i, &stamp, &r, size)) printf("%s\n", HistoryLine(stamp, r).c_str());
        }
    }
    return 0;
}
