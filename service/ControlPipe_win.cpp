// ControlPipe_win: the local control pipe over a Windows named pipe
#include "service/ControlPipe.h"

#include <windows.h>

#include <sddl.h>

#include <vector>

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

// The account (SID text) a token runs as; empty when unknown.
std::string TokenAccount(HANDLE token) {
    DWORD n = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &n);
    if (n == 0) return std::string();
    std::vector<BYTE> buffer(n);
    if (!GetTokenInformation(token, TokenUser, buffer.data(), n, &n)) return std::string();
    char* text = nullptr;
    if (!ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text))
        return std::string();
    std::string sid = text;
    LocalFree(text);
    return sid;
}

std::string ProcessAccount(DWORD pid) {
    HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!p) return std::string();
    HANDLE token = nullptr;
    std::string sid;
    if (OpenProcessToken(p, TOKEN_QUERY, &token)) {
        sid = TokenAccount(token);
        CloseHandle(token);
    }
    CloseHandle(p);
    return sid;
}

std::string OwnAccount() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::string();
    std::string sid = TokenAccount(token);
    CloseHandle(token);
    return sid;
}

const char SystemAccount[] = "S-1-5-18";

// Opens the pipe as a client that its server may identify but never act
// as; INVALID_HANDLE_VALUE with GetLastError() set otherwise.
HANDLE OpenClient(const std::string& name) {
    return CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
}

// Who serves an open pipe: "process N, account S"; pid and sid receive them.
std::string ServerOf(HANDLE pipe, DWORD& pid, std::string& sid) {
    ULONG id = 0;
    pid = 0;
    sid.clear();
    if (!GetNamedPipeServerProcessId(pipe, &id)) return "an unknown process";
    pid = id;
    sid = ProcessAccount(pid);
    return "process " + std::to_string(pid) + ", account " + (sid.empty() ? "unknown" : sid);
}

// Whether some program serves the name now (an instance listening or
// busy); holder receives who, when that can be told.
bool Served(const std::string& name, std::string& holder) {
    HANDLE probe = OpenClient(name);
    if (probe == INVALID_HANDLE_VALUE) return GetLastError() != ERROR_FILE_NOT_FOUND;
    DWORD pid;
    std::string sid;
    holder = ServerOf(probe, pid, sid);
    CloseHandle(probe);
    return true;
}

// The pipe's first instance, or INVALID_HANDLE_VALUE when the name is in
// use (holder: by whom). The first-instance flag refuses a name some
// program created before; asking first whether anybody serves the name
// also covers a system that ignores the flag (Wine).
HANDLE TakeName(const std::string& name, std::string& holder) {
    holder = "another program";
    if (Served(name, holder)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = NewInstance(name, true);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        Served(name, holder); // taken in the meantime: by whom?
        SetLastError(e);
    }
    return h;
}

const DWORD RetryMs = 3000;

} // namespace

ControlPipe::~ControlPipe() {
    Stop();
}

bool ControlPipe::Start(const std::string& name, std::string& error) {
    Name = name;
    std::string holder;
    HANDLE h = TakeName(name, holder);
    const DWORD e = GetLastError();
    Have = h != INVALID_HANDLE_VALUE;
    First = h;
    Stopping = false;
    Finished = false;
    Thread = std::thread([this] { Run(); });
    if (Have) return true;
    error = "control pipe " + name + " not created (error " + std::to_string(e) +
            "): the name is held by " + holder +
            "; the battery test cannot reach this service; trying again every " +
            std::to_string(RetryMs / 1000) + " s";
    return false;
}

void ControlPipe::Stop() {
    if (!Thread.joinable()) return;
    Stopping = true;
    // Unblocks the waiting ConnectNamedPipe, until the thread has seen it.
    while (!Finished) {
        if (Have) {
            HANDLE c = CreateFileA(Name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
            if (c != INVALID_HANDLE_VALUE) CloseHandle(c);
        }
        Sleep(20);
    }
    Thread.join();
}

void ControlPipe::Run() {
    HANDLE h = static_cast<HANDLE>(First);
    First = nullptr;
    std::shared_ptr<std::atomic<int>> live = std::make_shared<std::atomic<int>>(0);
    while (!Stopping) {
        if (h == INVALID_HANDLE_VALUE) {
            // Without an instance of ours the name may have changed hands: only
            // a first instance is taken, once every connection has ended.
            std::string holder;
            if (*live == 0) h = TakeName(Name, holder);
            Have = h != INVALID_HANDLE_VALUE;
            if (!Have) {
                for (DWORD waited = 0; waited < RetryMs && !Stopping; waited += 100)
                    Sleep(100);
                continue;
            }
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
        // The next instance is made while this one still holds the name.
        HANDLE next = NewInstance(Name, false);
        std::shared_ptr<Inbox> inbox = Requests;
        ++*live;
        std::thread([h, inbox, live] {
            std::string line;
            if (ReadLine(h, line)) WriteLine(h, inbox->Ask(line));
            FlushFileBuffers(h);
            DisconnectNamedPipe(h);
            CloseHandle(h);
            --*live;
        }).detach();
        h = next;
    }
    Finished = true;
}

bool AskPipe(const std::string& name, const std::string& line, std::string& answer,
             std::string& error, PipeServer trust) {
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int i = 0; i < 50 && h == INVALID_HANDLE_VALUE; ++i) {
        h = OpenClient(name);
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
    // Nothing is said to a server that is not the service.
    DWORD pid;
    std::string sid;
    const std::string who = ServerOf(h, pid, sid);
    const bool trusted =
        !sid.empty() &&
        (sid == SystemAccount || (trust == PipeServer::SystemOrSelf && sid == OwnAccount()));
    if (!trusted) {
        CloseHandle(h);
        error = name + " is not served by the monitoring service (" + who + ")";
        return false;
    }
    const bool ok = WriteLine(h, line) && ReadLine(h, answer);
    CloseHandle(h);
    if (!ok) error = "no answer from the monitoring service";
    return ok;
}

} // namespace upssrv
