// ptyups: serves a simulated UPS on a Linux pseudo-terminal, so that a
// program under Wine reaches it as a COM port.
//
//   ptyups [--com N | --link PATH] [--scenario FILE] [--family F]
//          [--models DIR] [--connect PORT] [--verbose]
//
// --com N        links "$WINEPREFIX/dosdevices/comN" (default prefix ~/.wine)
// --link PATH    links PATH to the pty's slave side
// --scenario F   the simulated UPS's scenario file (see simulator/README.md)
// --family F     the UPS family, over the scenario's
// --models DIR   where upscfgNN.cfg lie (default: the scenario's MODELDIR,
//                else the directory of this program)
// --connect PORT connects to 127.0.0.1:PORT once it serves and ends when that
//                connection closes: a test under Wine listens there, learns
//                so that the port is ready, and ends the server by closing
//                its socket (or by ending, even abnormally)
// --verbose      prints every request and reply on standard error
//
// Prints the slave's path on standard output once it serves. Ends on SIGINT
// and SIGTERM too. The link is removed when the program ends.
#include "tools/ptyups/PseudoTerminal.h"
#include "tools/ptyups/SimulatedUps.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <string>
#include <unistd.h>

using cvx::ptyups::PseudoTerminal;
using cvx::ptyups::UpsOptions;

namespace {

volatile std::sig_atomic_t stopRequested = 0;
void OnStop(int) {
    stopRequested = 1;
}

void Usage() {
    std::fprintf(stderr, "usage: ptyups [--com N | --link PATH] [--scenario FILE] "
                         "[--family F] [--models DIR] [--connect PORT] [--verbose]\n");
}

std::string Hex(const std::string& bytes) {
    std::string s;
    char b[4];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02X ", c);
        s += b;
    }
    return s;
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

uint64_t NowMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The directory this program lies in, with a trailing slash.
std::string ProgramDir() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "./";
    std::string s(path, static_cast<size_t>(n));
    return s.substr(0, s.find_last_of('/') + 1);
}

// A connection to the local TCP port, or -1.
int ConnectLocal(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int main(int argc, char** argv) {
    std::string link;
    UpsOptions options;
    options.defaultModelDir = ProgramDir();
    int controlPort = 0;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool hasValue = i + 1 < argc;
        if (a == "--com" && hasValue) {
            int n = std::atoi(argv[++i]);
            if (n < 1 || n > 255) {
                Usage();
                return 2;
            }
            const char* prefix = std::getenv("WINEPREFIX");
            const char* home = std::getenv("HOME");
            std::string base =
                prefix && *prefix ? prefix : std::string(home ? home : "") + "/.wine";
            link = base + "/dosdevices/com" + std::to_string(n);
        } else if (a == "--link" && hasValue) {
            link = argv[++i];
        } else if (a == "--scenario" && hasValue) {
            options.scenarioFile = argv[++i];
        } else if (a == "--models" && hasValue) {
            options.modelDir = argv[++i];
        } else if (a == "--family" && hasValue) {
            options.family = std::atoi(argv[++i]);
            if (options.family < 1 || options.family > 15) {
                Usage();
                return 2;
            }
        } else if (a == "--connect" && hasValue) {
            controlPort = std::atoi(argv[++i]);
            if (controlPort < 1 || controlPort > 65535) {
                Usage();
                return 2;
            }
        } else if (a == "--verbose") {
            verbose = true;
        } else {
            Usage();
            return 2;
        }
    }

    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnStop;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    std::string error;
    auto ups = cvx::ptyups::MakeSimulatedUps(options, NowMs(), error);
    if (!ups) {
        std::fprintf(stderr, "ptyups: %s\n", error.c_str());
        return 1;
    }

    PseudoTerminal pty;
    if (!pty.Open(error) || (!link.empty() && !pty.Link(link, error))) {
        std::fprintf(stderr, "ptyups: %s\n", error.c_str());
        return 1;
    }
    int control = -1;
    if (controlPort) {
        control = ConnectLocal(controlPort);
        if (control < 0) {
            std::fprintf(stderr, "ptyups: cannot connect to port %d: %s\n", controlPort,
                         std::strerror(errno));
            return 1;
        }
    }
    std::printf("%s\n", pty.SlaveName().c_str());
    std::fflush(stdout);

    pollfd fds[2] = {{pty.MasterFd(), POLLIN, 0}, {control, POLLIN, 0}};
    int nfds = control >= 0 ? 2 : 1;
    while (!stopRequested) {
        // The UPS lives on between requests: timers, countdown, scenario.
        int r = poll(fds, nfds, 50);
        ups->AdvanceTo(NowMs());
        if (r < 0 && errno != EINTR) break;
        if (r <= 0) continue;
        if (fds[0].revents & POLLIN) {
            char buf[512];
            ssize_t n = read(pty.MasterFd(), buf, sizeof buf);
            if (n > 0) {
                std::string in(buf, static_cast<size_t>(n));
                std::vector<uint8_t> reply = ups->Receive(reinterpret_cast<const uint8_t*>(buf),
                                                          static_cast<size_t>(n), NowMs());
                std::string out(reply.begin(), reply.end());
                if (verbose)
                    std::fprintf(stderr, "ptyups: <- %s-> %s\n", Hex(in).c_str(), Hex(out).c_str());
                if (!out.empty() && !WriteAll(pty.MasterFd(), out)) break;
            }
        } else if (fds[0].revents & (POLLHUP | POLLERR)) {
            // Nobody holds the slave open: cannot last while the guardian lives.
            usleep(10000);
        }
        if (nfds == 2 && fds[1].revents) {
            char c[64];
            ssize_t n = read(control, c, sizeof c);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) break;
        }
    }
    if (control >= 0) close(control);
    return 0;
}
