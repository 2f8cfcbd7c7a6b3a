// ControlPipe: the local control pipe (see Control.h for its lines)
//
// A thread accepts connections on the named pipe, whose access list admits
// only the administrators and the system account; each connection gets a
// thread of its own that reads one request line and hands it to the UPS
// loop through the Inbox, waiting for the loop's answer (a battery test
// takes as long as the test), so a long request never blocks a STATUS.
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
    /// Creates the first pipe instance (so that a failure is reported here)
    /// and starts accepting.
    bool Start(const std::string& name, std::string& error);
    void Stop();

private:
    void Run();

    std::shared_ptr<Inbox> Requests;
    std::string Name;
    std::thread Thread;
    std::atomic<bool> Stopping{false}, Finished{false};
    void* First = nullptr;
};

/// Sends one request line to a pipe and reads the answer line; false when
/// the pipe cannot be opened (error set) or the answer does not come.
bool AskPipe(const std::string& name, const std::string& line, std::string& answer,
             std::string& error);

} // namespace upssrv
