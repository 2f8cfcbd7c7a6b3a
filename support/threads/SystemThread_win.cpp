/*
 * Maps the system thread calls onto Win32 threads. A thread is created suspended, Resume and
 * Suspend work through the system suspend count, and the handle is the Win32 thread handle, which
 * Close releases.
 */
#include "support/threads/SystemThread.h"

#include <windows.h>

namespace {
struct Start {
    systhread::Routine routine;
    void* arg;
};

// Copies the start data and frees the heap block before the routine runs.
DWORD WINAPI Trampoline(LPVOID p) {
    Start start = *static_cast<Start*>(p);
    delete static_cast<Start*>(p);
    return static_cast<DWORD>(start.routine(start.arg));
}
} // namespace

namespace systhread {

bool CreateSuspended(Routine routine, void* arg, void** handle, uint32_t* id) {
    Start* start = new Start{routine, arg};
    DWORD tid = 0;
    HANDLE h = CreateThread(nullptr, 0, Trampoline, start, CREATE_SUSPENDED, &tid);
    if (!h) {
        delete start;
        return false;
    }
    *handle = h;
    *id = tid;
    return true;
}

bool Resume(void* handle) {
    // ResumeThread answers the previous suspend count, or (DWORD)-1 on failure.
    return ResumeThread(handle) != static_cast<DWORD>(-1);
}

bool Suspend(void* handle) {
    return SuspendThread(handle) != static_cast<DWORD>(-1);
}

void Wait(void* handle, int ms) {
    WaitForSingleObject(handle, ms <= 0 ? INFINITE : static_cast<DWORD>(ms));
}

bool Kill(void* handle, int exitCode) {
    if (!TerminateThread(handle, static_cast<DWORD>(exitCode))) return false;
    // TerminateThread only starts the end; the caller expects it done.
    WaitForSingleObject(handle, INFINITE);
    return true;
}

bool SetPriority(void* handle, int priority) {
    return SetThreadPriority(handle, priority) != 0;
}

void Close(void* handle) {
    CloseHandle(handle);
}

} // namespace systhread
