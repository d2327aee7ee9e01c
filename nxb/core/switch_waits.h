#pragma once
// Replies to switch requests that wait until every module the switch changed has applied it, so
// that a line a module traces after the monitor's request has returned is judged by the new
// switches. A module that does not answer within the bound is given up (and dropped by the
// caller, as a reader too slow to be served); the reply then goes out all the same.
#include <chrono>
#include <cstdint>
#include <vector>

namespace nxb {

class SwitchWaits {
  public:
    using Clock = std::chrono::steady_clock;
    // A healthy module's library thread answers within milliseconds. The monitor sends nothing
    // else on its connection while it waits for the reply, takes of trace blocks neither, and
    // every module's lines wait meanwhile: a module that answers later than this costs others
    // too much and is given up.
    static constexpr std::chrono::milliseconds kModuleBound{100};

    struct Finished {
        uint64_t device;
        std::vector<uint8_t> reply;
    };

    // The reply for device waits until each of modules has answered sequence.
    void Add(uint64_t device, std::vector<uint8_t> reply, std::vector<uint64_t> modules,
             uint32_t sequence, Clock::time_point now);
    bool Waiting(uint64_t device) const;
    bool Empty() const { return waits_.empty(); }

    // Each returns the replies that no longer wait.
    std::vector<Finished> Applied(uint64_t module, uint32_t sequence);
    std::vector<Finished> ModuleGone(uint64_t module);
    // Waits past their bound end; *late receives the modules that missed it.
    std::vector<Finished> Expire(Clock::time_point now, std::vector<uint64_t>* late);
    // The device left: its reply goes nowhere.
    void DeviceGone(uint64_t device);

    // Milliseconds until the next bound passes (at least 1), or -1 when nothing waits.
    int MillisecondsToNextBound(Clock::time_point now) const;

  private:
    struct Wait {
        uint64_t device;
        std::vector<uint8_t> reply;
        std::vector<uint64_t> modules;
        uint32_t sequence;
        Clock::time_point deadline;
    };

    template <class Done>
    std::vector<Finished> TakeFinished(Done done);

    std::vector<Wait> waits_;
};

}  // namespace nxb
