// Serial lines over the Windows communications API: CreateFile on the device,
// DCB for the framing, COMMTIMEOUTS for every wait.
#include "ports/serial/SystemSerialLine.h"

#include <windows.h>

#include <cstring>

namespace cvx {
namespace ports {
namespace {

// Owns one Windows handle opened by OpenSystemSerialLine and closes it on destruction. Every wait
// is set through COMMTIMEOUTS just before the blocking call, because the handle is opened without
// overlapped I/O.
class Win32SerialLine : public SerialLine {
public:
    explicit Win32SerialLine(HANDLE h) : h_(h) {}
    ~Win32SerialLine() override { CloseHandle(h_); }

    bool Configure(const LineSettings& s) override {
        DCB dcb;
        ZeroMemory(&dcb, sizeof dcb);
        dcb.DCBlength = sizeof dcb;
        // Reading the current DCB first keeps every field this method does not set as the driver
        // had it.
        if (!GetCommState(h_, &dcb)) return false;
        dcb.BaudRate = static_cast<DWORD>(s.baudRate);
        dcb.ByteSize = static_cast<BYTE>(s.dataBits);
        switch (s.stopBits) {
        case StopBits::One:
            dcb.StopBits = ONESTOPBIT;
            break;
        case StopBits::OneAndHalf:
            dcb.StopBits = ONE5STOPBITS;
            break;
        case StopBits::Two:
            dcb.StopBits = TWOSTOPBITS;
            break;
        }
        switch (s.parity) {
        case Parity::None:
            dcb.Parity = NOPARITY;
            break;
        case Parity::Even:
            dcb.Parity = EVENPARITY;
            break;
        case Parity::Odd:
            dcb.Parity = ODDPARITY;
            break;
        case Parity::Mark:
            dcb.Parity = MARKPARITY;
            break;
        case Parity::Space:
            dcb.Parity = SPACEPARITY;
            break;
        }
        dcb.fBinary = TRUE;
        // Parity checking is on exactly when a mode other than None is chosen.
        dcb.fParity = s.parity == Parity::None ? FALSE : TRUE;
        // Hardware and software flow control stay off. DTR and RTS are held on instead of being
        // used for handshaking, so SetDTR and SetRTS can still change them.
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fErrorChar = FALSE;
        dcb.fNull = FALSE;
        // With abort-on-error off, a line error does not stop later reads and writes until it is
        // cleared.
        dcb.fAbortOnError = FALSE;
        if (!SetCommState(h_, &dcb)) return false;
        // Set only after SetCommState succeeds, so write time-outs follow the rate actually
        // applied. The next Write sees a changed multiplier and sends new time-outs.
        perByteMs_ = WritePerByteMs(s);
        return true;
    }

    bool Write(const void* bytes, int count, int timeoutMs) override {
        // The multiplier covers the bytes at the line rate; the constant the rest.
        long long margin = timeoutMs - static_cast<long long>(perByteMs_) * count;
        // The system allows multiplier × count + constant, so the total stays at timeoutMs. With
        // timeoutMs 500, perByteMs_ 2 and count 100, the constant is 300 and 2 × 100 + 300 = 500.
        // When the bytes alone take longer than timeoutMs, the constant floors at 1 ms.
        if (!SetTimeouts(-1, margin > 0 ? static_cast<int>(margin) : 1)) return false;
        DWORD written = 0;
        if (!WriteFile(h_, bytes, static_cast<DWORD>(count), &written, nullptr)) return false;
        // A time-out ends WriteFile with fewer bytes written, which counts as failure.
        return written == static_cast<DWORD>(count);
    }

    int Read(void* buffer, int count, int timeoutMs) override {
        // Passing -1 for the write side keeps the write time-outs of the last Write.
        if (!SetTimeouts(timeoutMs, -1)) return -1;
        DWORD got = 0;
        if (!ReadFile(h_, buffer, static_cast<DWORD>(count), &got, nullptr)) return -1;
        return static_cast<int>(got);
    }

    bool Flush() override { return FlushFileBuffers(h_) != 0; }

    bool Purge() override {
        return PurgeComm(h_, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR) != 0;
    }

    int GetModemLine(ModemLine line) override {
        DWORD status = 0;
        if (!GetCommModemStatus(h_, &status)) return -1;
        DWORD bit = 0;
        switch (line) {
        case ModemLine::CTS:
            bit = MS_CTS_ON;
            break;
        case ModemLine::DSR:
            bit = MS_DSR_ON;
            break;
        case ModemLine::RI:
            bit = MS_RING_ON;
            break;
        case ModemLine::RLSD:
            bit = MS_RLSD_ON;
            break;
        }
        // An unknown enum value leaves bit at 0 and reads as inactive.
        return (status & bit) ? 1 : 0;
    }

    bool SetDTR(bool on) override { return EscapeCommFunction(h_, on ? SETDTR : CLRDTR) != 0; }
    bool SetRTS(bool on) override { return EscapeCommFunction(h_, on ? SETRTS : CLRRTS) != 0; }

private:
    // Sets the read wait (readMs >= 0) or the write margin (writeMs >= 0),
    // keeping the other; calls the system only when something changes.
    bool SetTimeouts(int readMs, int writeMs) {
        COMMTIMEOUTS t = timeouts_;
        if (readMs == 0) {
            // Return at once with whatever has arrived.
            t.ReadIntervalTimeout = MAXDWORD;
            t.ReadTotalTimeoutMultiplier = 0;
            t.ReadTotalTimeoutConstant = 0;
        } else if (readMs > 0) {
            // Return when the count is there or readMs have passed.
            t.ReadIntervalTimeout = 0;
            t.ReadTotalTimeoutMultiplier = 0;
            t.ReadTotalTimeoutConstant = static_cast<DWORD>(readMs);
        }
        if (writeMs >= 0) {
            t.WriteTotalTimeoutMultiplier = static_cast<DWORD>(perByteMs_);
            t.WriteTotalTimeoutConstant = static_cast<DWORD>(writeMs);
        }
        // valid_ starts false and returns to false after a failure. So the first call, and the
        // first call after a failure, always reach the system even when the values match the
        // cache.
        if (valid_ && memcmp(&t, &timeouts_, sizeof t) == 0) return true;
        if (!SetCommTimeouts(h_, &t)) {
            valid_ = false;
            return false;
        }
        timeouts_ = t;
        valid_ = true;
        return true;
    }

    HANDLE h_;
    int perByteMs_ = WritePerByteMs(LineSettings());
    // This is only the base for the first SetTimeouts; nothing reaches the system before the first
    // Read or Write.
    COMMTIMEOUTS timeouts_ = {MAXDWORD, 0, 0, 0, WriteMarginMs};
    bool valid_ = false;
};

} // namespace

std::unique_ptr<SerialLine> OpenSystemSerialLine(const std::string& device) {
    // Share mode 0 opens the device exclusively, and flags 0 make reads and writes block until
    // their COMMTIMEOUTS expire.
    HANDLE h = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    // A handle that is not a communications device (a file named like a port)
    // is no line.
    DCB dcb;
    ZeroMemory(&dcb, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(h, &dcb)) {
        CloseHandle(h);
        return nullptr;
    }
    // Asks for 4096-byte receive and transmit queues; a refusal is ignored and the driver's sizes
    // stay.
    SetupComm(h, 4096, 4096);
    return std::unique_ptr<SerialLine>(new Win32SerialLine(h));
}

} // namespace ports
} // namespace cvx
