#pragma once
// Sends a watching core's requests to switch other machines' modules, one after the other on
// a thread of its own, each as a NATS request to the owning machine that waits at most
// kAnswerWait for its answer. Every request gets an answer through onAnswer: the owner's, or
// why there was none.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "fleet/control_request.h"
#include "fleet/fleet_connection.h"

namespace fleet {

struct SteerRequest {
    uint64_t id = 0;  // the caller's, handed back with the answer
    std::string machine;
    ControlRequest request;
};

struct SteerAnswer {
    uint64_t id = 0;
    std::string problem;  // empty: the owner did what was asked
};

class FleetSteering {
  public:
    static constexpr std::chrono::milliseconds kAnswerWait{1500};
    // Requests waiting beyond this many are answered at once as refused.
    static constexpr size_t kMostWaiting = 64;

    FleetSteering(FleetOptions options, std::function<void(SteerAnswer)> onAnswer);
    ~FleetSteering();
    FleetSteering(const FleetSteering&) = delete;
    FleetSteering& operator=(const FleetSteering&) = delete;

    void Start();
    void Stop();
    void Send(SteerRequest request);

  private:
    void Run();
    std::string Ask(const SteerRequest& request);
    static std::string AnswerOf(natsMsg* reply);

    FleetConnection connection_;
    std::function<void(SteerAnswer)> onAnswer_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<SteerRequest> waiting_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace fleet
