// ThLockClass: a re-entrant lock over one system critical section.
//
// The thread that holds the lock may take it again and must release it as
// often. The storage of the critical section lives inside the object, so the
// header does not need the system headers; Handle() gives its address for
// callers that hand it to the system directly.
#pragma once

class ThLockClass {
public:
    ThLockClass();
    virtual ~ThLockClass();

    ThLockClass(const ThLockClass&) = delete;
    ThLockClass& operator=(const ThLockClass&) = delete;

    virtual void Lock();
    virtual void Unlock();
    virtual void* Handle();

private:
    alignas(16) unsigned char section_[64];
};
