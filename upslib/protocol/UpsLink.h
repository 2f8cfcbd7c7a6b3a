// UpsLink: the byte pipe the protocol talks through.
//
// The driver implements it over the port-access library; tests implement it
// with a scripted UPS. Keeping the exchange logic behind this small interface
// lets it build and run without Windows.
#pragma once

#include <cstdint>

class UpsLink {
public:
    virtual ~UpsLink() = default;
    virtual bool Purge() = 0;
    virtual bool Write(const uint8_t* bytes, int count) = 0;
    virtual bool Flush() = 0;
    // Reads up to count bytes, waiting at most the line's read time-out;
    // returns the number of bytes read.
    virtual int Read(uint8_t* buffer, int count) = 0;
    // Pauses the calling thread (the fixed delay before a reply is read).
    virtual void Pause(int ms) = 0;
    // True when the owner is shutting down: no further request is sent, so
    // a silent UPS cannot hold the owner for a whole series of retries.
    virtual bool Cancelled() { return false; }
};
