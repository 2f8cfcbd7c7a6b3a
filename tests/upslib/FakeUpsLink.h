// A scripted serial line for the protocol tests: records every frame the
// driver writes and answers each request with the next scripted reply (or
// with a reply computed from the request).
#pragma once

#include "upslib/protocol/UpsLink.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

using Bytes = std::vector<uint8_t>;

class FakeUpsLink : public UpsLink {
public:
    bool Purge() override {
        ++purges;
        pending.clear();
        return purgeOk;
    }
    bool Write(const uint8_t* bytes, int count) override {
        Bytes frame(bytes, bytes + count);
        frames.push_back(frame);
        if (responder) {
            pending = responder(frame);
        } else if (!replies.empty()) {
            pending = replies.front();
            replies.pop_front();
        } else {
            pending.clear();
        }
        return writeOk;
    }
    bool Flush() override { return flushOk; }
    int Read(uint8_t* buffer, int count) override {
        int n = 0;
        for (; n < count && n < static_cast<int>(pending.size()); ++n)
            buffer[n] = pending[n];
        pending.clear();
        return n;
    }
    void Pause(int ms) override { pausedMs += ms; }
    bool Cancelled() override { return cancelled; }

    std::vector<Bytes> frames;
    std::deque<Bytes> replies;
    std::function<Bytes(const Bytes&)> responder;
    Bytes pending;
    int purges = 0;
    int pausedMs = 0;
    bool purgeOk = true, writeOk = true, flushOk = true, cancelled = false;
};
