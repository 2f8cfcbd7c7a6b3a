// PortAccess: port-access library interface
//
// The interface of a port-access library: the 14 functions through which the
// UPS library reaches its serial line. The UPS library loads such a library
// at run time from a path its caller gives and binds the functions by name,
// so any library exporting these names with these signatures can carry the
// line (a real serial port, a simulated UPS, a network bridge...).
//
// Binary contract
// - Every function uses the standard Windows calling convention (__stdcall)
//   and is exported under its plain name ("OpenPort"); a library may also
//   export the decorated i686 name ("_OpenPort@8", "OpenPort@8").
// - All integers are 32-bit `int`. Results: non-zero for success, 0 for
//   failure; `ReadPort` returns a byte count. No function throws, and none
//   waits longer than the time-outs documented below.
// - A port handle is a positive int chosen by the library. It is never a
//   pointer; 0 and -1 are never valid handles (callers use -1 for "none").
//   A handle stays valid until `ClosePort`; afterwards every function given
//   it fails with 0, as it does for any handle the library did not hand out.
// - Several ports may be open at once; different ports may be used from
//   different threads at the same time. One port is used by one thread at a
//   time.
//
// Line settings of `ConfigPort`
// - baudRate: bits per second, 110 to 921600 (the UPS protocol uses 2400).
// - dataBits: 5, 6, 7 or 8.
// - lineOption selects the stop bits:
//       0  one stop bit            (PORTACCESS_ONE_STOP_BIT)
//       1  one and a half stop bits (PORTACCESS_ONE5_STOP_BITS)
//       2  two stop bits            (PORTACCESS_TWO_STOP_BITS)
//   any other value fails. No flow control is ever used: neither RTS/CTS,
//   DTR/DSR nor XON/XOFF; the modem lines are left to the caller.
// - parity: the letter 'N' (none), 'E' (even), 'O' (odd), 'M' (mark) or
//   'S' (space), upper or lower case; any other value fails.
// - timeoutMs: the read time-out kept for the port, used by `ReadPort` when
//   its own time-out argument is negative; 0 or more (a negative value
//   fails).
//
// Time-outs
// - `ReadPort` returns as soon as `count` bytes have arrived or its time-out
//   has passed since the call, whichever comes first, with the bytes that
//   arrived (possibly none). A time-out of 0 takes only what has already
//   arrived.
// - `WritePort` waits at most the time the bytes need on the line at the
//   configured rate (ten bits per byte) plus 500 ms.
// - `FlushPort` waits until the written bytes have left, bounded like
//   `WritePort`.
#pragma once

#if defined(_WIN32)
#define PORTACCESS_CALL __stdcall
#else
#define PORTACCESS_CALL
#endif

// Values of ConfigPort's line option.
#define PORTACCESS_ONE_STOP_BIT 0
#define PORTACCESS_ONE5_STOP_BITS 1
#define PORTACCESS_TWO_STOP_BITS 2

#ifdef __cplusplus
extern "C" {
#endif

// Opens the serial port with the number `port` (1 to 255, "\\.\COMn").
// If *handle names a port of this library that is open, that port is closed
// first. On success stores the new handle in *handle and returns non-zero; on
// failure stores -1 there (when handle is not null) and returns 0. The port
// starts at 2400 baud, 8 data bits, no parity, one stop bit (as far as the
// device accepts them) and a read time-out of 0; call ConfigPort before use.
int PORTACCESS_CALL OpenPort(int* handle, int port);

// Like OpenPort, for a port given by its name: "COM12" or a full device path
// such as "\\.\COM12". A name without a backslash is taken as a device name.
int PORTACCESS_CALL OpenPortByName(int* handle, const char* name);

// Sets the line: rate, data bits, stop bits (lineOption), parity letter and
// the port's read time-out in milliseconds; see the header comment for the
// values. Non-zero on success; 0 leaves the previous settings in place.
int PORTACCESS_CALL ConfigPort(int handle, int baudRate, int dataBits, int lineOption,
                               signed char parity, int timeoutMs);

// Sends `count` bytes. Non-zero only when all of them were written in time.
// A count of 0 succeeds without sending; a negative count or a null buffer
// with a positive count fails.
int PORTACCESS_CALL WritePort(int handle, const void* bytes, int count);

// Reads up to `count` bytes into `buffer`, waiting at most `timeoutMs`
// milliseconds (negative: the port's read time-out of ConfigPort). Returns
// the number of bytes read, 0 when none arrived or on failure.
int PORTACCESS_CALL ReadPort(int handle, void* buffer, int count, int timeoutMs);

// Closes the port named by *handle and stores -1 there. Non-zero on success;
// 0 for a null pointer or a handle that names no open port.
int PORTACCESS_CALL ClosePort(int* handle);

// Waits until every written byte has left the port. Non-zero on success.
int PORTACCESS_CALL FlushPort(int handle);

// Discards every byte received but not yet read and every byte written but
// not yet sent. Non-zero on success.
int PORTACCESS_CALL PurgePort(int handle);

// The modem input lines: 1 when the line is active, 0 when it is inactive or
// the state cannot be read (bad handle, or a port without modem lines).
int PORTACCESS_CALL GetPortCTS(int handle);
int PORTACCESS_CALL GetPortDSR(int handle);
int PORTACCESS_CALL GetPortRI(int handle);
int PORTACCESS_CALL GetPortRLSD(int handle);

// Raises (state non-zero) or lowers (state 0) an output line. Non-zero on
// success; 0 on a bad handle or a port without modem lines.
int PORTACCESS_CALL SetPortDTR(int handle, int state);
int PORTACCESS_CALL SetPortRTS(int handle, int state);

#ifdef __cplusplus
}
#endif

// Function-pointer types for binding the functions by name
// (GetProcAddress(module, "OpenPort") and so on).
typedef int(PORTACCESS_CALL* OpenPortProc)(int* handle, int port);
typedef int(PORTACCESS_CALL* OpenPortByNameProc)(int* handle, const char* name);
typedef int(PORTACCESS_CALL* ConfigPortProc)(int handle, int baudRate, int dataBits, int lineOption,
                                             signed char parity, int timeoutMs);
typedef int(PORTACCESS_CALL* WritePortProc)(int handle, const void* bytes, int count);
typedef int(PORTACCESS_CALL* ReadPortProc)(int handle, void* buffer, int count, int timeoutMs);
typedef int(PORTACCESS_CALL* ClosePortProc)(int* handle);
typedef int(PORTACCESS_CALL* FlushPortProc)(int handle);
typedef int(PORTACCESS_CALL* PurgePortProc)(int handle);
typedef int(PORTACCESS_CALL* GetPortCTSProc)(int handle);
typedef int(PORTACCESS_CALL* GetPortDSRProc)(int handle);
typedef int(PORTACCESS_CALL* GetPortRIProc)(int handle);
typedef int(PORTACCESS_CALL* GetPortRLSDProc)(int handle);
typedef int(PORTACCESS_CALL* SetPortDTRProc)(int handle, int state);
typedef int(PORTACCESS_CALL* SetPortRTSProc)(int handle, int state);

#ifdef __cplusplus
#include <type_traits>
// The pointer types match the declarations, calling convention included
// (told apart only by the i686 build, the one that ships).
#define PORTACCESS_SAME_TYPE(f) static_assert(std::is_same<decltype(&f), f##Proc>::value, #f)
PORTACCESS_SAME_TYPE(OpenPort);
PORTACCESS_SAME_TYPE(OpenPortByName);
PORTACCESS_SAME_TYPE(ConfigPort);
PORTACCESS_SAME_TYPE(WritePort);
PORTACCESS_SAME_TYPE(ReadPort);
PORTACCESS_SAME_TYPE(ClosePort);
PORTACCESS_SAME_TYPE(FlushPort);
PORTACCESS_SAME_TYPE(PurgePort);
PORTACCESS_SAME_TYPE(GetPortCTS);
PORTACCESS_SAME_TYPE(GetPortDSR);
PORTACCESS_SAME_TYPE(GetPortRI);
PORTACCESS_SAME_TYPE(GetPortRLSD);
PORTACCESS_SAME_TYPE(SetPortDTR);
PORTACCESS_SAME_TYPE(SetPortRTS);
#endif
