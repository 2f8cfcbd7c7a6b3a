// The host build takes a recursive mutex in place of the critical section.
#include "support/threads/ThLockClass.h"

#include <mutex>
#include <new>

static_assert(sizeof(std::recursive_mutex) <= 64, "mutex storage too small");

namespace {
std::recursive_mutex* Mutex(unsigned char* storage) {
    return std::launder(reinterpret_cast<std::recursive_mutex*>(storage));
}
} // namespace

ThLockClass::ThLockClass() {
    new (section_) std::recursive_mutex;
}

ThLockClass::~ThLockClass() {
    Mutex(section_)->~recursive_mutex();
}

void ThLockClass::Lock() {
    Mutex(section_)->lock();
}

void ThLockClass::Unlock() {
    Mutex(section_)->unlock();
}

void* ThLockClass::Handle() {
    return Mutex(section_);
}
