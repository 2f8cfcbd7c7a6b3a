// Mailer: sends the e-mail notices in the background
#include "client/Mailer.h"

#include "client/MailConnection.h"

#include <chrono>

namespace {

// The steady clock does not follow changes to the wall clock, so NotBefore times stay valid if the
// system time is set.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Handed to OpenMailConnection for each attempt.
const int kTimeoutMs = 15000;

} // namespace

// worker_ is the last member declared, so every other member is initialized before the thread
// enters Run().
Mailer::Mailer(LogFunction log, int retryBaseMs, int attempts)
    : log_(std::move(log)), retryBaseMs_(retryBaseMs), attempts_(attempts),
      worker_([this] { Run(); }) {}

// stop_ is set and the connection in use is aborted under the lock, so a dialogue under way ends
// and join waits only for Run to leave its loop; jobs still queued are not sent.
Mailer::~Mailer() {
    {
        std::lock_guard<std::mutex> g(lock_);
        stop_ = true;
        if (current_) current_->Abort();
    }
    wake_.notify_all();
    worker_.join();
}

void Mailer::Post(const MailServer& server, const MailMessage& message, const std::string& kind) {
    {
        std::lock_guard<std::mutex> g(lock_);
        Job j;
        j.Server = server;
        j.Message = message;
        j.Kind = kind;
        // Serials rise with each Post, so Drop can mark every message posted so far by recording
        // nextSerial_.
        j.Serial = nextSerial_++;
        jobs_.push_back(j);
    }
    wake_.notify_all();
}

void Mailer::Drop(const std::string& kind) {
    std::lock_guard<std::mutex> g(lock_);
    // Records a boundary as well as erasing, so a job of this kind that the worker already took
    // and that then fails is not queued again; e.g. with nextSerial_ 7, serials 1 to 6 count as
    // dropped and a later Post (serial 7) is kept.
    droppedBelow_[kind] = nextSerial_;
    for (auto it = jobs_.begin(); it != jobs_.end();)
        it = it->Kind == kind ? jobs_.erase(it) : it + 1;
}

size_t Mailer::Waiting() {
    std::lock_guard<std::mutex> g(lock_);
    // The job being sent has already left jobs_, so busy_ adds it back.
    return jobs_.size() + (busy_ ? 1 : 0);
}

bool Mailer::Untried(const std::string& kind) {
    std::lock_guard<std::mutex> g(lock_);
    // The job in progress is no longer in jobs_, so busyFirst_ tells whether it was taken at
    // Attempt 0.
    if (busy_ && busyFirst_ && busyKind_ == kind) return true;
    for (const Job& j : jobs_)
        if (j.Kind == kind && j.Attempt == 0) return true;
    return false;
}

void Mailer::Run() {
    std::unique_lock<std::mutex> g(lock_);
    while (!stop_) {
        // The first job that is due, in order.
        int64_t now = NowMs(), wakeAt = INT64_MAX;
        auto due = jobs_.end();
        for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
            if (it->NotBefore <= now) {
                due = it;
                break;
            }
            wakeAt = std::min(wakeAt, it->NotBefore);
        }
        if (due == jobs_.end()) {
            if (wakeAt == INT64_MAX)
                wake_.wait(g);
            else
                wake_.wait_for(g, std::chrono::milliseconds(wakeAt - now));
            continue;
        }
        Job job = *due;
        jobs_.erase(due);
        busy_ = true;
        busyKind_ = job.Kind;
        busyFirst_ = job.Attempt == 0;
        // The lock is released for the whole connection and dialogue, so Post, Drop, Waiting and
        // Untried never wait for a mail server.
        g.unlock();

        ++job.Attempt;
        std::string error;
        SmtpResult r;
        auto transport =
            OpenMailConnection(job.Server.Host, job.Server.Port, kTimeoutMs, error, job.Server.Tls);
        if (transport) {
            bool stopping;
            {
                std::lock_guard<std::mutex> l(lock_);
                current_ = transport.get();
                // stop_ is read again after current_ is published, because a destructor that ran
                // after the unlock found no connection to abort.
                stopping = stop_;
            }
            if (stopping) transport->Abort();
            SmtpAccount account = job.Server.Account;
            account.ImplicitTls = job.Server.Tls.Implicit;
            r = SendMail(*transport, account, job.Message);
            // When the connection cannot be opened, r keeps Sent false and error holds the reason
            // the open failed.
            error = r.Error;
            std::lock_guard<std::mutex> l(lock_);
            current_ = nullptr;
        }
        std::string where = job.Server.Host + ":" + std::to_string(job.Server.Port);
        if (r.Sent) {
            std::string to;
            for (const std::string& a : job.Message.To)
                to += (to.empty() ? "" : ", ") + a;
            std::string line = "e-mail (" + job.Kind + ") sent through " + where + " to " + to;
            if (r.Tls) line += ", over TLS";
            if (!r.AuthMechanism.empty()) line += ", AUTH " + r.AuthMechanism;
            log_(line);
            for (const std::string& a : r.Refused)
                log_("e-mail: the server refused " + a);
        }
        g.lock();
        // The job counts as waiting until it is back in the queue or given
        // up, so Waiting() never reads 0 between two attempts.
        if (!r.Sent && job.Serial < droppedBelow_[job.Kind]) {
            g.unlock();
            log_("e-mail (" + job.Kind + ") through " + where + " failed: " + error +
                 "; not tried again (no longer wanted)");
            g.lock();
        } else if (!r.Sent) {
            if (job.Attempt < attempts_ && !stop_) {
                // The pause doubles with each attempt: with retryBaseMs_ 5000, failures 1 to 4
                // wait 5000, 10000, 20000 and 40000 ms, and with attempts_ 5 the fifth failure is
                // given up.
                int pause = retryBaseMs_ << (job.Attempt - 1);
                // log_ is called without the lock in each branch, so a slow log does not hold up
                // callers of the public methods.
                g.unlock();
                log_("e-mail (" + job.Kind + ") through " + where + " failed: " + error +
                     "; next attempt in " + std::to_string(pause / 1000) + " s");
                g.lock();
                // The due time is taken after logging, and the job goes to the back of the queue.
                job.NotBefore = NowMs() + pause;
                jobs_.push_back(job);
            } else {
                g.unlock();
                log_("e-mail (" + job.Kind + ") through " + where + " failed: " + error +
                     "; given up after " + std::to_string(job.Attempt) + " attempts");
                g.lock();
            }
        }
        // Cleared under the lock only after the job is requeued or given up.
        busy_ = busyFirst_ = false;
    }
}
