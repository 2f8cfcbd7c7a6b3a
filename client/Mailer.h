// Mailer: sends the e-mail notices in the background
//
// The shutdown must never wait for a mail server, so messages go to a queue
// that one worker thread empties. A message that cannot be delivered (the
// server is down, refuses the login or every recipient) is logged and tried
// again after 5, 10, 20 and 40 seconds; after the fifth failure it is given
// up (logged). Ending the mailer breaks a dialogue under way, so a mail
// server that hangs never holds the client's stop. Drop() forgets the messages of one kind still
// waiting, so a cancelled shutdown's notices stop at once. Log lines never hold the password.
#pragma once

#include "client/MailMessage.h"
#include "client/MailSecurity.h"
#include "client/SmtpSession.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

struct MailServer {
    std::string Host;
    int Port = 25;
    SmtpAccount Account;
    MailTls Tls;
};

class Mailer {
public:
    using LogFunction = std::function<void(const std::string&)>;
    /// retryBaseMs: the first pause after a failure (doubling after each).
    explicit Mailer(LogFunction log, int retryBaseMs = 5000, int attempts = 5);
    ~Mailer();

    /// Queues one message of a kind (a short word for the log: "shutdown",
    /// "cancel").
    void Post(const MailServer& server, const MailMessage& message, const std::string& kind);
    /// Forgets the waiting messages of that kind (one being sent finishes).
    void Drop(const std::string& kind);
    /// Messages still waiting or being sent.
    size_t Waiting();
    /// A message of that kind waits for its first try or is in it.
    bool Untried(const std::string& kind);

private:
    struct Job {
        MailServer Server;
        MailMessage Message;
        std::string Kind;
        int Attempt = 0;
        uint64_t Serial = 0;
        int64_t NotBefore = 0; ///< milliseconds of the steady clock
    };
    void Run();

    LogFunction log_;
    int retryBaseMs_, attempts_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    uint64_t nextSerial_ = 1;
    std::map<std::string, uint64_t> droppedBelow_; ///< per kind: serials below are dropped
    bool busy_ = false, stop_ = false;
    std::string busyKind_;             ///< the kind of the message being sent
    bool busyFirst_ = false;           ///< and whether it is its first try
    MailTransport* current_ = nullptr; ///< the connection being used, for Abort
    std::thread worker_;
};
