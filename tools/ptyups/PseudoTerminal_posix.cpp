/*
 * Creates a pseudo-terminal pair and keeps its slave side alive in a forked guardian process. Open
 * gets the master, sets the slave raw at 2400 baud, then forks the guardian and waits on a
 * one-byte ready pipe to learn whether it took the slave. The guardian lives until the parent
 * closes the write end of the keep-alive pipe. Link needs the slave name that Open stores. The
 * destructor removes the link, closes the descriptors, which ends the guardian, and then reaps it.
 */
#include "tools/ptyups/PseudoTerminal.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace cvx {
namespace ptyups {
namespace {

// Reads errno at the moment of the call, so it must run before any other call can change errno.
std::string Errno(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// The guardian: a session of its own with the slave as its controlling
// terminal, until the keep-alive pipe closes. Reports 1 on `ready` when it
// holds the slave, 0 when it could not.
[[noreturn]] void RunGuardian(const std::string& slave, int keepAlive, int ready) {
    // Points the guardian's standard streams at /dev/null, so the guardian keeps none of the
    // parent's own streams open for as long as it lives.
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        if (null > 2) close(null);
    }
    char ok = 0;
    // Only a new session leader without a controlling terminal can take the slave with TIOCSCTTY.
    // The slave's descriptor is kept open on purpose, because holding it is the guardian's whole
    // job.
    if (setsid() >= 0) {
        int fd = open(slave.c_str(), O_RDWR);
        if (fd >= 0 && ioctl(fd, TIOCSCTTY, 0) == 0) ok = 1;
    }
    // The parent reads exactly this byte. A lost write shows up there as a short read, which it
    // treats as failure, so the result here is not checked.
    ssize_t w = write(ready, &ok, 1);
    (void)w;
    close(ready);
    char c;
    // Blocks until every write end of the keep-alive pipe is closed (read returns 0) or a real
    // error occurs; EINTR retries. When the slave was not taken, it exits at once with status 1.
    while (ok) {
        ssize_t r = read(keepAlive, &c, 1);
        if (r == 0 || (r < 0 && errno != EINTR)) break;
    }
    _exit(ok ? 0 : 1);
}

} // namespace

bool PseudoTerminal::Open(std::string& error) {
    // O_NOCTTY keeps the master from becoming this process's controlling terminal.
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) {
        error = Errno("posix_openpt");
        return false;
    }
    // Close-on-exec keeps programs started later from inheriting the master.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    if (grantpt(master_) != 0 || unlockpt(master_) != 0) {
        error = Errno("unlockpt");
        return false;
    }
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) {
        error = Errno("ptsname");
        return false;
    }
    slave_ = name;

    // Opened only to set the line attributes, and closed right after. O_NOCTTY keeps the parent
    // from taking the slave as its terminal.
    int fd = open(slave_.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) {
        error = Errno(slave_.c_str());
        return false;
    }
    termios t;
    if (tcgetattr(fd, &t) == 0) {
        // If tcgetattr fails, the slave silently keeps its default attributes.
        cfmakeraw(&t);
        cfsetispeed(&t, B2400);
        cfsetospeed(&t, B2400);
        tcsetattr(fd, TCSANOW, &t);
    }
    close(fd);

    int keep[2], ready[2];
    if (pipe(keep) != 0 || pipe(ready) != 0) {
        error = Errno("pipe");
        return false;
    }
    // The child branch never comes back, because RunGuardian ends in _exit.
    guardian_ = fork();
    if (guardian_ < 0) {
        error = Errno("fork");
        return false;
    }
    if (guardian_ == 0) {
        // The child must close its copy of the keep-alive write end. Otherwise its own read could
        // never see end of file, and it would outlive the parent.
        close(master_);
        close(keep[1]);
        close(ready[0]);
        RunGuardian(slave_, keep[0], ready[1]);
    }
    close(keep[0]);
    close(ready[1]);
    keepAlive_ = keep[1];
    fcntl(keepAlive_, F_SETFD, FD_CLOEXEC);
    // Retries on EINTR. If n is 0, the guardian ended without reporting, which counts as failure
    // just like a 0 byte.
    char ok = 0;
    ssize_t n;
    do {
        n = read(ready[0], &ok, 1);
    } while (n < 0 && errno == EINTR);
    close(ready[0]);
    if (n != 1 || !ok) {
        error = "the guardian could not take " + slave_;
        return false;
    }
    return true;
}

bool PseudoTerminal::Link(const std::string& path, std::string& error) {
    // The temporary link sits beside `path` and its name carries the pid, so the rename stays in
    // one directory and replaces `path` in a single step. A stale temporary link left by the same
    // pid is removed first.
    std::string temp = path + ".ptyups" + std::to_string(getpid());
    unlink(temp.c_str());
    if (symlink(slave_.c_str(), temp.c_str()) != 0) {
        error = Errno(temp.c_str());
        return false;
    }
    if (rename(temp.c_str(), path.c_str()) != 0) {
        error = Errno(path.c_str());
        unlink(temp.c_str());
        return false;
    }
    link_ = path;
    return true;
}

PseudoTerminal::~PseudoTerminal() {
    if (!link_.empty()) {
        // Only our own link goes; another server may have taken the name since.
        char target[256];
        // readlink does not end the text with a NUL, so only n bytes are compared. A target of 255
        // bytes or longer comes back cut short and does not match.
        ssize_t n = readlink(link_.c_str(), target, sizeof target - 1);
        if (n >= 0 && slave_ == std::string(target, n)) unlink(link_.c_str());
    }
    if (master_ >= 0) close(master_);
    // Closing the keep-alive end makes the guardian's read return 0 so that it exits. This has to
    // come before waitpid, or the wait would never return.
    if (keepAlive_ >= 0) close(keepAlive_);
    if (guardian_ > 0) {
        int status;
        while (waitpid(guardian_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

} // namespace ptyups
} // namespace cvx
