// PortTable: open ports by int handle
//
// The library's table of open ports. Callers hold a plain int handle; the
// table maps it to the port, so no pointer ever crosses the interface and a
// stale or forged handle finds nothing. A handle is slot + 1 + slots x use,
// where use counts how often the slot was taken: a handle that was closed
// does not come back to life when its slot is reused.
//
// Lookups hand out shared ownership, so a port being used by one thread while
// another closes it stays alive until that use ends.
#pragma once

#include "ports/serial/LineSettings.h"
#include "ports/serial/SerialLine.h"

#include <memory>
#include <mutex>
#include <vector>

namespace cvx {
namespace ports {

/// One open port: its line and what ConfigPort set. `lock` serialises the
/// operations on the port.
struct OpenPortEntry {
    std::mutex lock;
    std::unique_ptr<SerialLine> line;
    LineSettings settings;
    int readTimeoutMs = 0;
};

class PortTable {
public:
    static constexpr int DefaultSlots = 64;
    explicit PortTable(int slots = DefaultSlots);

    /// Takes the port into a free slot; its handle, or -1 when the table is
    /// full.
    int Add(std::shared_ptr<OpenPortEntry> port);
    /// The port of `handle`, or null when the handle names no open port.
    std::shared_ptr<OpenPortEntry> Find(int handle) const;
    /// Takes the port of `handle` out of the table; null when there is none.
    std::shared_ptr<OpenPortEntry> Remove(int handle);

private:
    struct Slot {
        std::shared_ptr<OpenPortEntry> port;
        int uses = 0;
    };
    int SlotOf(int handle) const;

    mutable std::mutex lock_;
    std::vector<Slot> slots_;
};

} // namespace ports
} // namespace cvx
