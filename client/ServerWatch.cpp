// ServerWatch: what the client knows of the power while it cannot hear
// the server
#include "client/ServerWatch.h"

#include <algorithm>
#include <climits>

void ServerWatch::Authenticated(int64_t nowMs) {
    (void)nowMs;
    connected_ = true;
    // Each new connection opens a fresh window for the check whether a SHUTDOWN precedes the first
    // STATE.
    stateSeen_ = shutdownSeen_ = false;
}

void ServerWatch::Lost(int64_t nowMs) {
    if (!connected_) return; // failed attempts after the loss change nothing
    connected_ = false;
    lostAt_ = nowMs;
}

void ServerWatch::Event(const std::string& kind, int autonomy, int64_t nowMs) {
    if (kind == "ONBATTERY") {
        // batterySince_ keeps the start of the outage. A repeated ONBATTERY updates the autonomy
        // but not the start time.
        if (!onBattery_) batterySince_ = nowMs;
        onBattery_ = true;
        autonomy_ = autonomy;
    } else if (kind == "MAINSBACK") {
        onBattery_ = false;
    } else if (kind == "SHUTDOWN" && !stateSeen_) {
        shutdownSeen_ = true;
    }
}

bool ServerWatch::State(const std::string& onBattery, int64_t nowMs) {
    if (onBattery == "1") {
        if (!onBattery_) {
            batterySince_ = nowMs;
            // STATE carries no autonomy, so an outage first learnt from STATE waits only on the
            // fixed deadline.
            autonomy_ = -1;
        }
        onBattery_ = true;
    } else if (onBattery == "0") {
        onBattery_ = false;
    }
    // Only the connection's first STATE can return true.
    if (stateSeen_) return false;
    stateSeen_ = true;
    return !shutdownSeen_;
}

int64_t ServerWatch::AloneAt() const {
    if (connected_ || !onBattery_) return INT64_MAX;
    int64_t wait = LostWaitSeconds * 1000LL;
    // Example: on battery since 0 s with autonomy 40 s and lost at 20 s. The autonomy left is 20
    // s, the 15 s floor keeps 20 s, and the 30 s cap keeps 20 s, so AloneAt is 40 s. If the
    // autonomy had already run out, the floor would give lostAt + 15 s.
    if (autonomy_ >= 0) {
        int64_t autonomyEnd = batterySince_ + autonomy_ * 1000LL;
        wait =
            std::min(wait, std::max<int64_t>(MinLostWaitSeconds * 1000LL, autonomyEnd - lostAt_));
    }
    return lostAt_ + wait;
}
