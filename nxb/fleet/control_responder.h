#pragma once
// Takes other machines' requests to switch this core's modules (nxb.control.<name>). Without
// --fleet-allow-control every request is refused at once, so the asker hears why; with it,
// valid requests wait until the core takes them on its own thread and answers each. A request
// that does not decode is refused here and never reaches the core.
#include <nats/nats.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fleet/control_request.h"
#include "fleet/fleet_connection.h"

namespace fleet {

struct PendingControl {
    ControlRequest request;
    std::string replySubject;
};

class ControlResponder {
  public:
    // Requests waiting for the core beyond this many are refused.
    static constexpr size_t kMostPending = 64;

    explicit ControlResponder(FleetOptions options);
    ~ControlResponder();
    ControlResponder(const ControlResponder&) = delete;
    ControlResponder& operator=(const ControlResponder&) = delete;

    void Start();
    void Stop();

    int WakeDescriptor() const { return wake_; }
    void Take(std::vector<PendingControl>* pending);
    // Answers a request: empty problem for done, else why it was refused.
    void Answer(const std::string& replySubject, const std::string& problem);

  private:
    void Run();
    std::string Subscribe();
    static void OnRequest(natsConnection*, natsSubscription*, natsMsg* msg, void* closure);
    void TakeRequest(natsMsg* msg);
    bool WaitOrStop(std::chrono::milliseconds wait);

    FleetOptions options_;
    FleetConnection connection_;
    natsSubscription* subscription_ = nullptr;
    int wake_ = -1;

    std::mutex mutex_;
    std::condition_variable stopped_;
    std::vector<PendingControl> pending_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace fleet
