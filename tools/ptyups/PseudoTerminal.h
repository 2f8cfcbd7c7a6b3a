// PseudoTerminal: A pty to serve a UPS on
//
// A Linux pseudo-terminal whose slave side plays the serial port and whose
// master side the UPS. The slave is set raw (no echo, no line editing, eight
// bits) and stays open in a guardian child for as long as this object lives,
// so the master never sees a hang-up while the port's user opens and closes
// the slave. The guardian starts a session of its own and takes the slave as
// its controlling terminal: no one else (a Wine server, say) can take it and
// then receive a hang-up when the master closes.
//
// Link() points a symbolic link at the slave (Wine maps COMn to
// "$WINEPREFIX/dosdevices/comN"); the destructor removes it again.
#pragma once

#include <string>
#include <sys/types.h>

namespace cvx {
namespace ptyups {

class PseudoTerminal {
public:
    PseudoTerminal() = default;
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    ~PseudoTerminal();

    /// Creates the pair and the guardian; false with `error` set on failure.
    bool Open(std::string& error);
    /// Replaces whatever `path` was by a link to the slave, in one step.
    bool Link(const std::string& path, std::string& error);

    int MasterFd() const { return master_; }
    const std::string& SlaveName() const { return slave_; }

private:
    int master_ = -1;
    std::string slave_;
    std::string link_;
    pid_t guardian_ = -1;
    int keepAlive_ = -1; // the guardian lives until this pipe closes
};

} // namespace ptyups
} // namespace cvx
