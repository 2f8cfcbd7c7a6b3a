/*
 * Windows build of the lock: a critical section placed inside the object's own storage. The
 * constructor initializes it and the destructor deletes it, and its address serves as the handle.
 */
#include "support/threads/ThLockClass.h"

#include <windows.h>

#include <new>

static_assert(sizeof(CRITICAL_SECTION) <= 64, "critical section storage too small");

namespace {
CRITICAL_SECTION* Section(unsigned char* storage) {
    return reinterpret_cast<CRITICAL_SECTION*>(storage);
}
} // namespace

ThLockClass::ThLockClass() {
    InitializeCriticalSection(new (section_) CRITICAL_SECTION);
}

ThLockClass::~ThLockClass() {
    DeleteCriticalSection(Section(section_));
}

void ThLockClass::Lock() {
    EnterCriticalSection(Section(section_));
}

void ThLockClass::Unlock() {
    LeaveCriticalSection(Section(section_));
}

void* ThLockClass::Handle() {
    return Section(section_);
}
