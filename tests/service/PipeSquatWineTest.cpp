// A program of an ordinary account that creates the service's control pipe
// before the service: the battery test never talks to it (it does not run
// as the system account), the service starts and watches the UPS without
// its pipe, says who holds the name, and takes the pipe once it is free. A
// client lets the pipe's server identify it, never act as it. Under Wine
// every process runs as the same account, so the test's own process plays
// the ordinary account and the service run by hand is trusted only where a
// caller asks for its own account explicitly.
#include "service/Control.h"
#include "service/ControlPipe.h"
#include "tests/service/SimUpsDir.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace svc_test;

namespace {

// Serves the pipe name first, answering every line with a passed test.
class Squatter {
public:
    explicit Squatter(const std::string& name) : Name(name) {
        First = Instance(true);
        if (First != INVALID_HANDLE_VALUE) Thread = std::thread([this] { Run(); });
    }
    ~Squatter() { Stop(); }
    bool Holds() const { return First != INVALID_HANDLE_VALUE; }
    void Stop() {
        if (!Thread.joinable()) return;
        Stopping = true;
        // Wakes the waiting ConnectNamedPipe.
        for (int i = 0; i < 250 && !Done; ++i) {
            HANDLE c = CreateFileA(Name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
            if (c != INVALID_HANDLE_VALUE) CloseHandle(c);
            Sleep(20);
        }
        if (Done)
            Thread.join();
        else
            Thread.detach(); // reported by the test through Done
    }
    std::atomic<bool> Done{false};
    std::atomic<int> Lines{0};
    std::atomic<int> Level{-1}; ///< impersonation level of the last client read

private:
    HANDLE Instance(bool first) {
        return CreateNamedPipeA(
            Name.c_str(), PIPE_ACCESS_DUPLEX | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
            PIPE_TYPE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
    }
    void Run() {
        HANDLE h = First;
        while (!Stopping) {
            if (!ConnectNamedPipe(h, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) break;
            HANDLE next = Instance(false);
            if (!Stopping) Serve(h);
            DisconnectNamedPipe(h);
            CloseHandle(h);
            h = next;
            if (h == INVALID_HANDLE_VALUE) break;
        }
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        Done = true;
    }
    void Serve(HANDLE h) {
        char buf[256];
        DWORD n = 0;
        if (!ReadFile(h, buf, sizeof buf, &n, nullptr) || n == 0) return;
        ++Lines;
        if (ImpersonateNamedPipeClient(h)) {
            HANDLE token = nullptr;
            if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
                SECURITY_IMPERSONATION_LEVEL level;
                DWORD size = sizeof level;
                if (GetTokenInformation(token, TokenImpersonationLevel, &level, size, &size))
                    Level = int(level);
                CloseHandle(token);
            }
            RevertToSelf();
        }
        const char answer[] = "RESULT passed\n";
        WriteFile(h, answer, sizeof answer - 1, &n, nullptr);
        FlushFileBuffers(h);
    }

    std::string Name;
    HANDLE First = INVALID_HANDLE_VALUE;
    std::atomic<bool> Stopping{false};
    std::thread Thread;
};

DWORD RunCvxbat(const std::string& args) {
    const std::string cmd = "\"" + wine_test::BinDir() + "cvxbat.exe\" " + args;
    std::vector<char> line(cmd.begin(), cmd.end());
    line.push_back('\0');
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi))
        return 98;
    DWORD code = 99;
    if (WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    else
        TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return code;
}

} // namespace

TEST(PipeSquat, TheServiceWatchesAnywayAndNobodyAsksTheSquatter) {
    SimUpsDir ups("squat");
    ASSERT_TRUE(ups.Ready);
    const std::string& dir = ups.Dir;
    const std::string pipe = upssrv::PipeNameFor(dir);

    Squatter squatter(pipe);
    ASSERT_TRUE(squatter.Holds());
    ServiceProcess service;
    ASSERT_EQ(service.Start(dir, "[UPS]\nFAMILY = 1\n"), "");
    EXPECT_NE(service.WaitLine("held by process " + std::to_string(GetCurrentProcessId()), 10000),
              "")
        << service.Output();
    EXPECT_NE(service.WaitLine("link back", 20000), "") << service.Output();

    // cvxbat, as the configurator starts it and in its console mode, never
    // sends the test request to a server that is not the system account.
    std::string answer, error;
    EXPECT_FALSE(upssrv::AskPipe(pipe, "TEST", answer, error));
    EXPECT_NE(error.find("not served by the monitoring service"), std::string::npos) << error;
    EXPECT_EQ(RunCvxbat("--console \"" + dir.substr(0, dir.size() - 1) + "\""), 2u);
    EXPECT_EQ(squatter.Lines, 0);

    // A client asked to trust its own account talks, and only lets the
    // server identify it.
    ASSERT_TRUE(upssrv::AskPipe(pipe, "STATUS", answer, error, upssrv::PipeServer::SystemOrSelf))
        << error;
    EXPECT_EQ(answer, "RESULT passed");
    EXPECT_EQ(squatter.Lines, 1);
    // Wine (8.0) lets a pipe server impersonate whatever the client asked
    // for, so there the level is only reported.
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    if (ntdll && GetProcAddress(ntdll, "wine_get_version"))
        printf("under Wine: the pipe server got impersonation level %d\n", int(squatter.Level));
    else
        EXPECT_EQ(squatter.Level, int(SecurityIdentification));

    // Once the name is free the service takes its pipe.
    squatter.Stop();
    ASSERT_TRUE(squatter.Done);
    bool served = false;
    for (int i = 0; i < 100 && !served; ++i) {
        served = upssrv::AskPipe(pipe, "STATUS", answer, error, upssrv::PipeServer::SystemOrSelf) &&
                 answer.compare(0, 6, "STATE ") == 0;
        if (!served) Sleep(200);
    }
    EXPECT_TRUE(served) << error << "\n" << service.Output();
    EXPECT_EQ(service.Stop(), 0);
}
