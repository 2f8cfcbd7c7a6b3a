// POSIX threads behind the same calls, so platform-free code built on
// ThClass also runs on the host. A thread waits at a gate until its first
// Resume; a running thread cannot be suspended here (Suspend answers false),
// and Kill cancels the thread at its next cancellation point.
#include "support/threads/SystemThread.h"

#include <pthread.h>
#include <time.h>

#include <atomic>

namespace {
// Shared by the caller and the worker: go, done and the waits on cond are handled only under
// mutex. joined keeps pthread_join from running twice, since Wait, Kill and Close can each reach
// Join.
struct PosixThread {
    pthread_t thread{};
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t cond = PTHREAD_COND_INITIALIZER;
    bool go = false;
    bool done = false;
    bool joined = false;
    systhread::Routine routine = nullptr;
    void* arg = nullptr;
};

// Ids come from a process-wide counter that starts at 1 and counts in creation order; they are not
// pthread ids.
std::atomic<uint32_t> nextId{1};

void MarkDone(void* p) {
    PosixThread* t = static_cast<PosixThread*>(p);
    pthread_mutex_lock(&t->mutex);
    t->done = true;
    pthread_cond_broadcast(&t->cond);
    pthread_mutex_unlock(&t->mutex);
}

void UnlockMutex(void* m) {
    pthread_mutex_unlock(static_cast<pthread_mutex_t*>(m));
}

void* Body(void* p) {
    PosixThread* t = static_cast<PosixThread*>(p);
    // Pushed first, so it is popped last: done is set after the routine returns, and also when the
    // thread is cancelled at the gate or inside the routine.
    pthread_cleanup_push(MarkDone, t);
    pthread_mutex_lock(&t->mutex);
    // A cancel inside pthread_cond_wait takes the mutex back before the cleanup handlers run. This
    // handler releases it, or MarkDone would block on it.
    pthread_cleanup_push(UnlockMutex, &t->mutex);
    while (!t->go)
        pthread_cond_wait(&t->cond, &t->mutex);
    pthread_cleanup_pop(1);
    t->routine(t->arg);
    pthread_cleanup_pop(1);
    return nullptr;
}

void Join(PosixThread* t) {
    if (!t->joined) {
        pthread_join(t->thread, nullptr);
        t->joined = true;
    }
}
} // namespace

namespace systhread {

bool CreateSuspended(Routine routine, void* arg, void** handle, uint32_t* id) {
    PosixThread* t = new PosixThread;
    t->routine = routine;
    t->arg = arg;
    if (pthread_create(&t->thread, nullptr, Body, t) != 0) {
        delete t;
        return false;
    }
    *handle = t;
    *id = nextId++;
    return true;
}

bool Resume(void* handle) {
    PosixThread* t = static_cast<PosixThread*>(handle);
    pthread_mutex_lock(&t->mutex);
    t->go = true;
    pthread_cond_broadcast(&t->cond);
    pthread_mutex_unlock(&t->mutex);
    return true;
}

bool Suspend(void*) {
    return false;
}

void Wait(void* handle, int ms) {
    PosixThread* t = static_cast<PosixThread*>(handle);
    timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    // The deadline is absolute wall-clock time, as pthread_cond_timedwait takes it. For example,
    // now 5.9 s and ms 1500 give 6 s plus 1.4e9 ns, which carries to 7 s plus 0.4e9 ns.
    until.tv_sec += ms / 1000;
    until.tv_nsec += (ms % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec++;
        until.tv_nsec -= 1000000000L;
    }
    pthread_mutex_lock(&t->mutex);
    while (!t->done) {
        // An ms of 0 or below waits without limit. A timeout or an error leaves done false, and
        // then nothing is joined.
        if (ms <= 0)
            pthread_cond_wait(&t->cond, &t->mutex);
        else if (pthread_cond_timedwait(&t->cond, &t->mutex, &until) != 0)
            break;
    }
    bool done = t->done;
    pthread_mutex_unlock(&t->mutex);
    if (done) Join(t);
}

bool Kill(void* handle, int) {
    PosixThread* t = static_cast<PosixThread*>(handle);
    if (!t->joined) pthread_cancel(t->thread);
    Join(t);
    return true;
}

bool SetPriority(void*, int) {
    return true;
}

void Close(void* handle) {
    PosixThread* t = static_cast<PosixThread*>(handle);
    pthread_mutex_lock(&t->mutex);
    bool started = t->go;
    pthread_mutex_unlock(&t->mutex);
    // A thread never resumed still sits at its gate, where the cancel lets Join return. A started
    // thread is not cancelled, so Join waits for its routine to end.
    if (!started) pthread_cancel(t->thread);
    Join(t);
    pthread_mutex_destroy(&t->mutex);
    pthread_cond_destroy(&t->cond);
    delete t;
}

} // namespace systhread
