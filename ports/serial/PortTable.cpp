#include "ports/serial/PortTable.h"

#include <climits>

namespace cvx {
namespace ports {

PortTable::PortTable(int slots) : slots_(slots > 0 ? slots : 1) {}

int PortTable::SlotOf(int handle) const {
    int n = static_cast<int>(slots_.size());
    if (handle <= 0) return -1;
    int index = (handle - 1) % n;
    int use = (handle - 1) / n;
    const Slot& s = slots_[index];
    if (!s.port || s.uses != use) return -1;
    return index;
}

int PortTable::Add(std::shared_ptr<OpenPortEntry> port) {
    if (!port) return -1;
    std::lock_guard<std::mutex> guard(lock_);
    int n = static_cast<int>(slots_.size());
    for (int i = 0; i < n; ++i) {
        Slot& s = slots_[i];
        if (s.port) continue;
        // Each taking of the slot gives a new handle; wrap before the int would.
        if (s.uses >= (INT_MAX - n) / n)
            s.uses = 0;
        else
            ++s.uses;
        s.port = std::move(port);
        return i + 1 + n * s.uses;
    }
    return -1;
}

std::shared_ptr<OpenPortEntry> PortTable::Find(int handle) const {
    std::lock_guard<std::mutex> guard(lock_);
    int index = SlotOf(handle);
    return index < 0 ? nullptr : slots_[index].port;
}

std::shared_ptr<OpenPortEntry> PortTable::Remove(int handle) {
    std::lock_guard<std::mutex> guard(lock_);
    int index = SlotOf(handle);
    if (index < 0) return nullptr;
    return std::move(slots_[index].port);
}

} // namespace ports
} // namespace cvx
