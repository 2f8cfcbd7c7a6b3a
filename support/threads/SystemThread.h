// The few system thread calls ThClass is built on, kept apart so the thread
// logic itself stays free of the system headers. Windows threads in the
// Windows build, POSIX threads on the host.
//
// A thread is created suspended and runs its routine only once resumed. The
// handle stays valid (and waitable) after the thread ended, until Close.
#pragma once

#include <cstdint>

namespace systhread {

using Routine = int (*)(void* arg);

// Creates a suspended thread that will run routine(arg); false if the system
// refused. handle and id are set only on success.
bool CreateSuspended(Routine routine, void* arg, void** handle, uint32_t* id);
bool Resume(void* handle);
bool Suspend(void* handle);
// Waits for the thread to end; ms 0 (or below) waits without limit.
void Wait(void* handle, int ms);
// Ends the thread forcibly with the exit code and waits until it is gone.
bool Kill(void* handle, int exitCode);
// priority: the system's relative priority (-15 idle to 15 time-critical).
bool SetPriority(void* handle, int priority);
void Close(void* handle);

} // namespace systhread
