// ControlPipe_win: the local control pipe over a Windows named pipe
#include "service/ControlPipe.h"

#include <windows.h>

#include <sddl.h>

namespace upssrv {

std::string Inbox::Ask(const std::string& line) {
    auto r = std::make_shared<Request>();
    r->Line = line;
    std::unique_lock<std::mutex> g(Lock);
    if (Closed) return "ERR stopping";
    Waiting.push_back(r);
    Done.wait(g, [&] { return r->Answered || Closed; });
    return r->Answered ? r->Answer : "ERR stopping";
}

std::shared_ptr<Inbox::Request> Inbox::Next() {
    std::lock_guard<std::mutex> g(Lock);
    if (Waiting.empty()) return nullptr;
    auto r = Waiting.front();
    Waiting.pop_front();
    return r;
}

void Inbox::Answer(const std::shared_ptr<Request>& r, const std::string& answer) {
    std::lock_guard<std::mutex> g(Lock);
    r->Answer = answer;
    r->Answered = true;
    Done.notify_all();
}

void Inbox::Close() {
    std::lock_guard<std::mutex> g(Lock);
    Closed = true;
    Waiting.clear();
    Done.notify_all();
}

namespace {

// Full access for the administrators (BA) and the system account (SY),
// nobody else; not inherited from the process's defaults.
const char PipeAcl[] = "D:P(A;;GA;;;BA)(A;;GA;;;SY)";

HANDLE NewInstance(const std::string& name, bool first) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(PipeAcl, SDDL_REVISION_1, &sd,
                                                              nullptr))
        return INVALID_HANDLE_VALUE;
    SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
    DWORD mode = PIPE_ACCESS_DUPLEX | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
    HANDLE h = CreateNamedPipeA(name.c_str(), mode,
                                PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT |
                                    PIPE_REJECT_REMOTE_CLIENTS,
                                PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, &sa);
    LocalFree(sd);
    return h;
}

bool ReadLine(HANDLE h, std::string& line) {
    line.clear();
    char c;
    DWORD n;
    while (line.size() < 1024) {
        if (!ReadFile(h, &c, 1, &n, nullptr) || n != 1) return false;
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return true;
        }
        line.push_back(c);
    }
    return false;
}

bool WriteLine(HANDLE h, const std::string& line) {
    const std::string s = line + "\n";
    DWORD n = 0;
    return WriteFile(h, s.data(), DWORD(s.size()), &n, nullptr) && n == s.size();
}

} // namespace

ControlPipe::~ControlPipe() {
    Stop();
}

bool ControlPipe::Start(const std::string& name, std::string& error) {
    Name = name;
    HANDLE h = NewInstance(name, true);
    if (h == INVALID_HANDLE_VALUE) {
        error = "cannot create the pipe " + name + " (error " + std::to_string(GetLastError()) +
                "; another service on this UPS directory?)";
        return false;
    }
    First = h;
    Stopping = false;
    Finished = false;
    Thread = std::thread([this] { Run(); });
    return true;
}

void ControlPipe::Stop() {
    if (!Thread.joinable()) return;
    Stopping = true;
    // Unblocks the waiting ConnectNamedPipe, until the thread has seen it.
    while (!Finished) {
        HANDLE c = CreateFileA(Name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        if (c != INVALID_HANDLE_VALUE) CloseHandle(c);
        Sleep(20);
    }
    Thread.join();
}

void ControlPipe::Run() {
    HANDLE h = static_cast<HANDLE>(First);
    First = nullptr;
    while (!Stopping) {
        if (h == INVALID_HANDLE_VALUE) h = NewInstance(Name, false);
        if (h == INVALID_HANDLE_VALUE) {
            Sleep(500);
            continue;
        }
        const bool connected =
            ConnectNamedPipe(h, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
        if (Stopping) {
            CloseHandle(h);
            break;
        }
        if (!connected) {
            CloseHandle(h);
            h = INVALID_HANDLE_VALUE;
            continue;
        }
        std::shared_ptr<Inbox> inbox = Requests;
        std::thread([h, inbox] {
            std::string line;
            if (ReadLine(h, line)) WriteLine(h, inbox->Ask(line));
            FlushFileBuffers(h);
            DisconnectNamedPipe(h);
            CloseHandle(h);
        }).detach();
        h = INVALID_HANDLE_VALUE;
    }
    Finished = true;
}

bool AskPipe(const std::string& name, const std::string& line, std::string& answer,
             std::string& error) {
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int i = 0; i < 50 && h == INVALID_HANDLE_VALUE; ++i) {
        h = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                        nullptr);
        if (h != INVALID_HANDLE_VALUE) break;
        const DWORD e = GetLastError();
        if (e != ERROR_PIPE_BUSY) {
            error = e == ERROR_FILE_NOT_FOUND ? "the monitoring service does not run"
                    : e == ERROR_ACCESS_DENIED
                        ? "access denied: administrators only"
                        : "cannot open " + name + " (error " + std::to_string(e) + ")";
            return false;
        }
        WaitNamedPipeA(name.c_str(), 200);
    }
    if (h == INVALID_HANDLE_VALUE) {
        error = "the monitoring service is busy";
        return false;
    }
    const bool ok = WriteLine(h, line) && ReadLine(h, answer);
    CloseHandle(h);
    if (!ok) error = "no answer from the monitoring service";
    return ok;
}

} // namespace upssrv
