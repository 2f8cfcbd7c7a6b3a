// HandleTable: live handles of one kind
//
// The library hands out the addresses of its objects as handles. A table
// per kind knows which are alive, so a stale or foreign handle is refused
// instead of being followed. Objects are used by one caller at a time; the
// table itself is safe to use from several threads.
#pragma once

#include <memory>
#include <mutex>
#include <set>

namespace cvxcfg {

template <class T> class HandleTable {
public:
    void* Add(std::unique_ptr<T> object) {
        std::lock_guard<std::mutex> lock(Mutex);
        T* p = object.release();
        Live.insert(p);
        return p;
    }
    /// nullptr for a handle not handed out or already removed.
    T* Find(void* handle) {
        std::lock_guard<std::mutex> lock(Mutex);
        auto it = Live.find(static_cast<T*>(handle));
        return it == Live.end() ? nullptr : *it;
    }
    /// Takes the object out of the table; nullptr for a bad handle.
    std::unique_ptr<T> Remove(void* handle) {
        std::lock_guard<std::mutex> lock(Mutex);
        auto it = Live.find(static_cast<T*>(handle));
        if (it == Live.end()) return nullptr;
        std::unique_ptr<T> object(*it);
        Live.erase(it);
        return object;
    }

private:
    std::mutex Mutex;
    std::set<T*> Live;
};

} // namespace cvxcfg
