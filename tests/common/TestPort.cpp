/*
 * Implements the port-access functions over one in-memory UPS per port number, held in g_ups and
 * created on first use by a Tp* function, OpenPort or LogFrame. WritePort logs each 6-byte frame
 * with a steady-clock time and lets Answer queue reply bytes in pending, which ReadPort then hands
 * out and removes. The Tp* functions read and steer the same map under g_mutex, so a test that
 * loads this library sees what the driver sent. After TpForward succeeds, the port functions call
 * the bound library instead, and WritePort still logs under the port recorded at OpenPort.
 */
#include "tests/common/TestPort.h"
#include "tests/common/SharedLibrary.h"

#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {

struct Ups {
    int family = 1;
    int mode = kTpNormal;
    bool open = false;
    // Sized 65536 + 256 so that a read from any 16-bit address stays inside: Answer adds up to 254
    // to the unmasked address, and 0xFFFF + 254 is 65789, below 65792.
    std::vector<uint8_t> registers = std::vector<uint8_t>(65536 + 256, 0);
    // Each logged frame in arrival order; frameTimesUs holds the matching time at the same index.
    std::vector<std::vector<uint8_t>> frames;
    std::vector<long long> frameTimesUs;
    std::vector<uint8_t> pending;
};

// Guards g_ups and g_forwardPorts; forwarded calls into the other library run outside it.
std::mutex g_mutex;

// When set, every port function goes to this library instead, and the
// frames are still logged: a timing probe in front of another port library.
struct Forward {
    test_support::SharedLibrary library;
    bool on = false;
    OpenPortProc openPort;
    ConfigPortProc configPort;
    WritePortProc writePort;
    ReadPortProc readPort;
    ClosePortProc closePort;
    FlushPortProc flushPort;
    PurgePortProc purgePort;
    SetPortDTRProc setDtr;
    SetPortRTSProc setRts;
} g_forward;
std::map<int, int> g_forwardPorts; // forwarded handle -> port number

// Resolves one export into p; a missing one yields false and stops the && chain in TpForward.
template <typename P> bool Bind(P& p, const char* name) {
    return g_forward.library.Get(name, p);
}

void LogFrame(int port, const void* bytes, int count);
std::map<int, Ups> g_ups; // by port number; a handle is the port number + 1000

// Handle 1003 finds port 3, but only while that port is open; unlike operator[], find adds no UPS
// for an unknown handle.
Ups* ByHandle(int handle) {
    auto it = g_ups.find(handle - 1000);
    return it != g_ups.end() && it->second.open ? &it->second : nullptr;
}

// Replies only when byte 5 is the low byte of the sum of bytes 0 to 4 (A1 04 00 10 02 needs B7);
// otherwise pending keeps what it held. Byte 0 is never compared with the family.
void Answer(Ups& u, const uint8_t* f) {
    uint8_t sum = 0;
    for (int i = 0; i < 5; ++i)
        sum = static_cast<uint8_t>(sum + f[i]);
    if (sum != f[5] || u.mode == kTpSilent) return;
    // Family 2 gives a status byte of 0xA2, and a refused write answers 0xC2.
    const uint8_t status = static_cast<uint8_t>(0xA0 | u.family);
    const int address = f[2] * 256 + f[3];
    const uint8_t value = f[4];
    switch (f[1]) {
    case 0xFE:
        u.pending = {status};
        break;
    // Both codes reply with the status byte followed by value registers from address on; a value
    // of 0 gives the status byte alone.
    case 4:
    case 5:
        u.pending = {status};
        for (int i = 0; i < value; ++i)
            u.pending.push_back(u.registers[address + i]);
        break;
    // Codes 1, 2 and 3 store, AND and OR the value into one register; kTpRefuseWrites rejects them
    // before any register changes.
    case 1:
    case 2:
    case 3:
        if (u.mode == kTpRefuseWrites) {
            u.pending = {static_cast<uint8_t>(0xC0 | u.family)};
            break;
        }
        if (f[1] == 1)
            u.registers[address] = value;
        else if (f[1] == 2)
            u.registers[address] &= value;
        else
            u.registers[address] |= value;
        u.pending = {status};
        break;
    default:
        break;
    }
}

} // namespace

namespace {
void LogFrame(int port, const void* bytes, int count) {
    // Takes no lock itself; every caller already holds g_mutex.
    if (count != 6) return;
    Ups& u = g_ups[port];
    const uint8_t* f = static_cast<const uint8_t*>(bytes);
    u.frames.emplace_back(f, f + 6);
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    u.frameTimesUs.push_back(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}
} // namespace

extern "C" {

// Binds all nine exports; forwarding turns on only when every one resolves, and a failed call
// turns it off again. The port functions test g_forward.on without taking the lock.
int PORTACCESS_CALL TpForward(const char* path) {
    std::lock_guard<std::mutex> l(g_mutex);
    g_forward.on =
        g_forward.library.Load(path) && Bind(g_forward.openPort, "OpenPort") &&
        Bind(g_forward.configPort, "ConfigPort") && Bind(g_forward.writePort, "WritePort") &&
        Bind(g_forward.readPort, "ReadPort") && Bind(g_forward.closePort, "ClosePort") &&
        Bind(g_forward.flushPort, "FlushPort") && Bind(g_forward.purgePort, "PurgePort") &&
        Bind(g_forward.setDtr, "SetPortDTR") && Bind(g_forward.setRts, "SetPortRTS");
    return g_forward.on;
}

void PORTACCESS_CALL TpReset() {
    std::lock_guard<std::mutex> l(g_mutex);
    // Drops every UPS with its registers, mode, frames and open state; g_forwardPorts is kept.
    g_ups.clear();
}

void PORTACCESS_CALL TpConfigure(int port, int family) {
    std::lock_guard<std::mutex> l(g_mutex);
    g_ups[port].family = family;
}

void PORTACCESS_CALL TpSetRegister(int port, int address, int value) {
    std::lock_guard<std::mutex> l(g_mutex);
    g_ups[port].registers[address & 0xFFFF] = static_cast<uint8_t>(value);
}

int PORTACCESS_CALL TpGetRegister(int port, int address) {
    std::lock_guard<std::mutex> l(g_mutex);
    return g_ups[port].registers[address & 0xFFFF];
}

void PORTACCESS_CALL TpSetMode(int port, int mode) {
    std::lock_guard<std::mutex> l(g_mutex);
    g_ups[port].mode = mode;
}

int PORTACCESS_CALL TpFrameCount(int port) {
    std::lock_guard<std::mutex> l(g_mutex);
    return static_cast<int>(g_ups[port].frames.size());
}

int PORTACCESS_CALL TpFrame(int port, int index, uint8_t* out6) {
    std::lock_guard<std::mutex> l(g_mutex);
    Ups& u = g_ups[port];
    // An out-of-range index returns 0 and leaves out6 untouched.
    if (index < 0 || index >= static_cast<int>(u.frames.size())) return 0;
    std::memcpy(out6, u.frames[index].data(), 6);
    return 1;
}

long long PORTACCESS_CALL TpFrameTimeUs(int port, int index) {
    std::lock_guard<std::mutex> l(g_mutex);
    Ups& u = g_ups[port];
    return index >= 0 && index < static_cast<int>(u.frameTimesUs.size()) ? u.frameTimesUs[index]
                                                                         : -1;
}

int PORTACCESS_CALL TpIsOpen(int port) {
    std::lock_guard<std::mutex> l(g_mutex);
    return g_ups[port].open ? 1 : 0;
}

// A forwarded open records the returned handle with its port so that WritePort can log under that
// port. Otherwise the handle is port + 1000 (port 3 gives 1003), and any reply left from an
// earlier session is dropped.
int PORTACCESS_CALL OpenPort(int* handle, int port) {
    if (g_forward.on) {
        int r = g_forward.openPort(handle, port);
        std::lock_guard<std::mutex> l(g_mutex);
        if (r) g_forwardPorts[*handle] = port;
        return r;
    }
    std::lock_guard<std::mutex> l(g_mutex);
    Ups& u = g_ups[port];
    if (u.mode == kTpOpenFails) {
        *handle = -1;
        return 0;
    }
    u.open = true;
    u.pending.clear();
    *handle = port + 1000;
    return 1;
}

// Never forwarded; it always fails with handle -1.
int PORTACCESS_CALL OpenPortByName(int* handle, const char*) {
    *handle = -1;
    return 0;
}

int PORTACCESS_CALL ConfigPort(int handle, int baud, int bits, int option, signed char parity,
                               int timeout) {
    if (g_forward.on) return g_forward.configPort(handle, baud, bits, option, parity, timeout);
    std::lock_guard<std::mutex> l(g_mutex);
    // Succeeds for any open handle; the line settings are ignored.
    return ByHandle(handle) ? 1 : 0;
}

int PORTACCESS_CALL WritePort(int handle, const void* bytes, int count) {
    if (g_forward.on) {
        {
            std::lock_guard<std::mutex> l(g_mutex);
            // Logged before the forwarded write, so the time is taken when the call arrives.
            LogFrame(g_forwardPorts[handle], bytes, count);
        }
        return g_forward.writePort(handle, bytes, count);
    }
    std::lock_guard<std::mutex> l(g_mutex);
    Ups* u = ByHandle(handle);
    // Negative counts fail; lengths other than 6 succeed without being logged or answered.
    if (!u || count < 0) return 0;
    if (count == 6) {
        const uint8_t* f = static_cast<const uint8_t*>(bytes);
        LogFrame(handle - 1000, bytes, count);
        Answer(*u, f);
    }
    return 1;
}

int PORTACCESS_CALL ReadPort(int handle, void* buffer, int count, int timeout) {
    if (g_forward.on) return g_forward.readPort(handle, buffer, count, timeout);
    std::lock_guard<std::mutex> l(g_mutex);
    Ups* u = ByHandle(handle);
    if (!u || count <= 0) return 0;
    // Returns at once and ignores timeout: with 5 bytes pending and a count of 3 it copies 3 and
    // leaves 2, and with none pending it returns 0.
    int n =
        count < static_cast<int>(u->pending.size()) ? count : static_cast<int>(u->pending.size());
    if (n > 0) std::memcpy(buffer, u->pending.data(), n);
    u->pending.erase(u->pending.begin(), u->pending.begin() + n);
    return n;
}

int PORTACCESS_CALL ClosePort(int* handle) {
    if (g_forward.on) return g_forward.closePort(handle);
    std::lock_guard<std::mutex> l(g_mutex);
    // A null handle pointer fails the same way a closed port does.
    Ups* u = handle ? ByHandle(*handle) : nullptr;
    if (!u) return 0;
    // Registers, frames and mode survive the close, and a later OpenPort of the same port finds
    // them again.
    u->open = false;
    *handle = -1;
    return 1;
}

int PORTACCESS_CALL FlushPort(int handle) {
    if (g_forward.on) return g_forward.flushPort(handle);
    std::lock_guard<std::mutex> l(g_mutex);
    return ByHandle(handle) ? 1 : 0;
}

int PORTACCESS_CALL PurgePort(int handle) {
    if (g_forward.on) return g_forward.purgePort(handle);
    std::lock_guard<std::mutex> l(g_mutex);
    Ups* u = ByHandle(handle);
    if (!u) return 0;
    // A purge before a request drops stale bytes; the reply to the request
    // just written is produced by WritePort afterwards.
    u->pending.clear();
    return 1;
}

// The modem-status lines read 0 for any handle, and these calls are not forwarded.
int PORTACCESS_CALL GetPortCTS(int) {
    return 0;
}
int PORTACCESS_CALL GetPortDSR(int) {
    return 0;
}
int PORTACCESS_CALL GetPortRI(int) {
    return 0;
}
int PORTACCESS_CALL GetPortRLSD(int) {
    return 0;
}
int PORTACCESS_CALL SetPortDTR(int handle, int state) {
    if (g_forward.on) return g_forward.setDtr(handle, state);
    std::lock_guard<std::mutex> l(g_mutex);
    return ByHandle(handle) ? 1 : 0;
}
int PORTACCESS_CALL SetPortRTS(int handle, int state) {
    if (g_forward.on) return g_forward.setRts(handle, state);
    std::lock_guard<std::mutex> l(g_mutex);
    return ByHandle(handle) ? 1 : 0;
}

} // extern "C"
