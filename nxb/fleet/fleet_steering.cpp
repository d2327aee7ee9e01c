/*
 * Runs a steering thread. Send queues a request under the mutex and wakes Run, which takes
 * requests one at a time in the order they were sent and hands each outcome to onAnswer with the
 * request's id. Ask opens the connection when it is not open, sends the encoded control request to
 * the machine's control subject, and turns the reply or the failure into the problem text. Stop
 * sets stopping_ before joining, so the thread leaves its wait even with requests still queued.
 * Only after the join does it close the connection the thread used.
 */
#include "fleet/fleet_steering.h"

#include "fleet/fleet_options.h"

namespace fleet {

namespace {

// Bounds each attempt to open the connection inside Ask; after a failed open, the next request
// tries again.
constexpr std::chrono::milliseconds kConnectTimeout{1000};

}  // namespace

FleetSteering::FleetSteering(FleetOptions options, std::function<void(SteerAnswer)> onAnswer)
    : connection_(std::move(options)), onAnswer_(std::move(onAnswer)) {}

FleetSteering::~FleetSteering() {
    Stop();
}

void FleetSteering::Start() {
    // A second Start while the thread runs does nothing.
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
}

void FleetSteering::Stop() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so that Run's wait predicate cannot miss it between checking and
        // sleeping.
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    connection_.Close();
}

void FleetSteering::Send(SteerRequest request) {
    {
        std::lock_guard lock(mutex_);
        // With 64 waiting, the 65th is answered at once on the caller's own thread, after the lock
        // is released.
        if (waiting_.size() < kMostWaiting) {
            waiting_.push_back(std::move(request));
            wake_.notify_one();
            return;
        }
    }
    onAnswer_({request.id, "too many requests wait for other machines"});
}

void FleetSteering::Run() {
    for (;;) {
        SteerRequest request;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            if (stopping_) break;
            request = std::move(waiting_.front());
            waiting_.pop_front();
        }
        onAnswer_({request.id, Ask(request)});
    }
    // Requests left when the core stops go unanswered: the core that asked has ended.
}

std::string FleetSteering::Ask(const SteerRequest& request) {
    // A machine name that CheckSubjectToken rejects is answered with its reason before any
    // connection or request.
    if (std::string problem = CheckSubjectToken(request.machine); !problem.empty()) return problem;
    if (!connection_.IsOpen()) {
        std::string problem = connection_.Open(kConnectTimeout, FleetConnection::Use::kRead);
        if (!problem.empty()) return "cannot reach the fleet: " + problem;
    }
    const std::string bytes = EncodeControlRequest(request.request);
    natsMsg* reply = nullptr;
    const natsStatus s = natsConnection_Request(
        &reply, connection_.Connection(), ControlSubject(request.machine).c_str(), bytes.data(),
        int(bytes.size()), kAnswerWait.count());
    // NATS_TIMEOUT here means no answer came within kAnswerWait, 1500 ms.
    if (s == NATS_TIMEOUT)
        return request.machine + " did not answer within " + std::to_string(kAnswerWait.count()) +
               " ms";
    if (s == NATS_NO_RESPONDERS) return request.machine + " takes no fleet control requests";
    if (s != NATS_OK) return connection_.Failure(s);
    std::string answer = AnswerOf(reply);
    natsMsg_Destroy(reply);
    return answer;
}

// Empty for done; else the owner's reason, or a note that the answer made no sense.
std::string FleetSteering::AnswerOf(natsMsg* reply) {
    const std::string_view text(natsMsg_GetData(reply), size_t(natsMsg_GetDataLength(reply)));
    if (text == kControlDone) return {};
    constexpr size_t kMostReasonBytes = 200;
    // The reason is whatever follows the refused prefix, cut to 200 bytes; substr stops at the
    // text's end, so a shorter reason is kept whole.
    if (text.starts_with(kControlRefused))
        return std::string(text.substr(kControlRefused.size(), kMostReasonBytes));
    return "an answer that is neither done nor refused";
}

}  // namespace fleet
