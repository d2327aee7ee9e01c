/*
 * Runs a background thread that connects to the fleet and subscribes to this machine's control
 * subject, retrying every second until that works or Stop is called. NATS hands each message to
 * OnRequest. TakeRequest answers at once whatever it cannot accept and queues the rest under
 * mutex_, then signals an eventfd. Whoever watches WakeDescriptor then calls Take to collect the
 * queue and Answer for each request. Stop sets stopping_, wakes and joins the thread, then
 * unsubscribes and closes the connection.
 */
#include "fleet/control_responder.h"

#include <sys/eventfd.h>
#include <unistd.h>

namespace fleet {

namespace {

constexpr std::chrono::milliseconds kConnectTimeout{2000};
constexpr std::chrono::milliseconds kRetry{1000};

}  // namespace

ControlResponder::ControlResponder(FleetOptions options)
    : options_(std::move(options)),
      connection_(options_),
      wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ControlResponder::~ControlResponder() {
    Stop();
    // wake_ stays negative when eventfd failed.
    if (wake_ >= 0) close(wake_);
}

void ControlResponder::Start() {
    // Calling Start again while the thread runs does nothing.
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
}

void ControlResponder::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
    if (thread_.joinable()) thread_.join();
    // The subscription is only torn down after the join, because the thread's Subscribe writes
    // subscription_.
    if (subscription_ != nullptr) {
        natsSubscription_Unsubscribe(subscription_);
        natsSubscription_Destroy(subscription_);
    }
    subscription_ = nullptr;
    connection_.Close();
}

bool ControlResponder::WaitOrStop(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    // With a zero wait this only checks whether Stop was called.
    stopped_.wait_for(lock, wait, [this] { return stopping_; });
    return stopping_;
}

// Subscribes once the fleet answers; the NATS client keeps the subscription through later
// outages itself. The exporter already says when the fleet cannot be reached.
void ControlResponder::Run() {
    while (!WaitOrStop(std::chrono::milliseconds(0))) {
        // An empty problem means subscribed, which ends the loop; otherwise the connection is
        // closed and retried after kRetry, unless stopping.
        if (Subscribe().empty()) break;
        connection_.Close();
        WaitOrStop(kRetry);
    }
    // The thread then stays until Stop, so Stop's join waits for it.
    std::unique_lock lock(mutex_);
    stopped_.wait(lock, [this] { return stopping_; });
}

std::string ControlResponder::Subscribe() {
    std::string problem = connection_.Open(kConnectTimeout, FleetConnection::Use::kRead);
    if (!problem.empty()) return problem;
    const natsStatus s =
        natsConnection_Subscribe(&subscription_, connection_.Connection(),
                                 ControlSubject(options_.name).c_str(), &OnRequest, this);
    if (s == NATS_OK) return {};
    // Reset so that Stop does not unsubscribe a failed subscription.
    subscription_ = nullptr;
    return connection_.Failure(s);
}

void ControlResponder::OnRequest(natsConnection*, natsSubscription*, natsMsg* msg, void* closure) {
    static_cast<ControlResponder*>(closure)->TakeRequest(msg);
    // The reply pointer belongs to msg, which is destroyed here, so the queued request keeps its
    // own string copy.
    natsMsg_Destroy(msg);
}

void ControlResponder::TakeRequest(natsMsg* msg) {
    const char* reply = natsMsg_GetReply(msg);
    // A request without a reply subject is dropped, since no answer could reach anyone.
    if (reply == nullptr || *reply == '\0') return;
    if (!options_.allowControl) {
        Answer(reply, "this machine does not allow fleet control (--fleet-allow-control)");
        return;
    }
    std::string problem;
    std::optional<ControlRequest> request = DecodeControlRequest(
        std::string_view(natsMsg_GetData(msg), size_t(natsMsg_GetDataLength(msg))), &problem);
    if (!request) {
        Answer(reply, problem);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // The queue is bounded at kMostPending; a cleared problem marks the request as queued.
        if (pending_.size() < kMostPending) {
            pending_.push_back({std::move(*request), reply});
            problem.clear();
        } else {
            problem = "too many requests wait";
        }
    }
    if (!problem.empty()) {
        Answer(reply, problem);
        return;
    }
    const uint64_t one = 1;
    // Adds 1 to the eventfd counter, making the descriptor readable; a failed write is ignored.
    if (write(wake_, &one, sizeof one) < 0) return;
}

void ControlResponder::Take(std::vector<PendingControl>* pending) {
    uint64_t count = 0;
    // Reading resets the eventfd counter to 0. On an empty counter the nonblocking read fails, and
    // that is ignored.
    if (read(wake_, &count, sizeof count) < 0) count = 0;
    std::lock_guard lock(mutex_);
    // The caller receives everything queued; whatever the caller's vector held is swapped in and
    // then cleared.
    pending->swap(pending_);
    pending_.clear();
}

void ControlResponder::Answer(const std::string& replySubject, const std::string& problem) {
    const std::string answer =
        problem.empty() ? std::string(kControlDone) : std::string(kControlRefused) + problem;
    // The publish result is not checked.
    natsConnection_Publish(connection_.Connection(), replySubject.c_str(), answer.data(),
                           int(answer.size()));
}

}  // namespace fleet
