// ControlPipe: the local control pipe (see Control.h for its lines)
//
// A thread accepts connections on the named pipe, whose access list admits
// only the administrators and the system account; each connection gets a
// thread of its own that reads one request line and hands it to the UPS
// loop through the Inbox, waiting for the loop's answer (a battery test
// takes as long as the test), so a long request never blocks a STATUS.
//
// The pipe's name is known to every account, so another program may create
// it first. The service creates its pipe as the first instance only, and
// when the name is taken it keeps watching the UPS without the pipe and
// tries again every few seconds. A client (cvxbat) talks only to a pipe
// whose server process runs as the system account, and lets that server
// identify it but never act as it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace upssrv {

/// Requests from the pipe to the UPS loop, and the loop's answers.
class Inbox {
public:
    struct Request {
        std::string Line;
        std::string Answer;
        bool Answered = false;
    };
    /// Posts a request line and waits for its answer (or until the inbox is
    /// closed: "ERR stopping").
    std::string Ask(const std::string& line);
    /// The next waiting request, or nullptr.
    std::shared_ptr<Request> Next();
    void Answer(const std::shared_ptr<Request>& r, const std::string& answer);
    /// Answers everything still waiting and refuses what comes later.
    void Close();

private:
    std::mutex Lock;
    std::condition_variable Done;
    std::deque<std::shared_ptr<Request>> Waiting;
    bool Closed = false;
};

class ControlPipe {
public:
    explicit ControlPipe(std::shared_ptr<Inbox> inbox) : Requests(std::move(inbox)) {}
    ~ControlPipe();
    /// Creates the first pipe instance and starts accepting. false with the
    /// reason (and, when known, who holds the name) when the name cannot be
    /// had now: the pipe then keeps trying in the background.
    bool Start(const std::string& name, std::string& error);
    /// The pipe is served (it was created, at start or later).
    bool Serving() const { return Have; }
    void Stop();

private:
    void Run();

    std::shared_ptr<Inbox> Requests;
    std::string Name;
    std::thread Thread;
    std::atomic<bool> Stopping{false}, Finished{false}, Have{false};
    void* First = nullptr;
};

/// Whom a client accepts as the pipe's server: the system account (the
/// service as Windows runs it), or also the client's own account (the
/// service run by hand in a console, `upssrv --console`).
enum class PipeServer { System, SystemOrSelf };

/// Sends one request line to a pipe and reads the answer line; false when
/// the pipe cannot be opened, its server is not an account `trust` accepts
/// (nothing is sent then), or the answer does not come (error set).
bool AskPipe(const std::string& name, const std::string& line, std::string& answer,
             std::string& error, PipeServer trust = PipeServer::System);

} // namespace upssrv
