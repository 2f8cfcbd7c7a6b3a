// ptyups on the host: it takes over a stale link, serves the simulated UPS
// on the pty behind it, and removes its link when told to end.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

std::string LinkTarget(const std::string& path) {
    char buf[256];
    ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
    return n < 0 ? std::string() : std::string(buf, n);
}

// Reads until `want` bytes came or two seconds passed.
std::string ReadReply(int fd, size_t want) {
    std::string got;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (got.size() < want && std::chrono::steady_clock::now() < end) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char buf[64];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) got.append(buf, n);
    }
    return got;
}

TEST(PtyUpsTest, ServesOnItsLinkAndCleansUp) {
    char dir[] = "/tmp/ptyupsXXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    std::string link = std::string(dir) + "/com9";
    ASSERT_EQ(0, symlink("/dev/pts/nonexistent", link.c_str())) << "a stale link";

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(PTYUPS_PATH, "ptyups", "--link", link.c_str(), "--family", "2",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string target;
    for (int i = 0; i < 200; ++i) {
        target = LinkTarget(link);
        if (target.rfind("/dev/pts/", 0) == 0 && target != "/dev/pts/nonexistent") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(0u, target.rfind("/dev/pts/", 0)) << target;

    int fd = open(link.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios t;
    ASSERT_EQ(0, tcgetattr(fd, &t));
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    const unsigned char identify[] = {0xFF, 0xFE, 0x00, 0x85, 0x01, 0x83};
    ASSERT_EQ(6, write(fd, identify, 6));
    EXPECT_EQ(std::string("\xA2"), ReadReply(fd, 1));
    close(fd);

    // The user closing the port does not end the server: a second user is
    // served as well.
    fd = open(link.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    tcsetattr(fd, TCSANOW, &t);
    ASSERT_EQ(6, write(fd, identify, 6));
    EXPECT_EQ(std::string("\xA2"), ReadReply(fd, 1));
    close(fd);

    ASSERT_EQ(0, kill(pid, SIGTERM));
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ("", LinkTarget(link)) << "the link is gone";
    rmdir(dir);
}

TEST(PtyUpsTest, RefusesWhatItCannotServe) {
    for (const char* bad : {"--family", "--scenario"}) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            // Family 14 has no model description; the scenario file is missing.
            const char* value = std::string(bad) == "--family" ? "14" : "/nonexistent.cfg";
            execl(PTYUPS_PATH, "ptyups", bad, value, static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << bad;
    }
}

} // namespace
