#pragma once
// Replies to switch requests that wait until every module the switch changed has applied it, so
// that a line a module traces after the monitor's request has returned is judged by the new
// switches. The reply waits no longer than kReplyBound: the monitor sends nothing else on its
// connection meanwhile, takes of trace blocks neither, so a late module would cost every other
// module its lines. A module that has not applied the switch within kModuleBound is given up
// (and dropped by the caller, as a reader too slow to be served).
#include <chrono>
#include <cstdint>
#include <vector>

namespace nxb {

class SwitchWaits {
  public:
    using Clock = std::chrono::steady_clock;
    // A healthy module's library thread answers within milliseconds.
    static constexpr std::chrono::milliseconds kReplyBound{100};
    // On a loaded machine (at a load of 30 on 8 processors) a healthy module's library thread
    // missed 100 ms: it is dropped only when it misses this much.
    static constexpr std::chrono::milliseconds kModuleBound{1000};
    // A proxy module's switch goes to its machine through the fleet and back: the reply waits
    // for it this long, and fails when the answer does not come in time or refuses the switch.
    static constexpr std::chrono::milliseconds kRemoteBound{2000};

    // Where the switched modules run: all here, or some on other machines, whose refusal or
    // silence fails the request, or may not fail it (a request for every module: what this
    // machine and the willing ones did stands).
    enum class Reach { kLocal, kRemote, kRemoteMayRefuse };

    struct Finished {
        uint64_t device;
        std::vector<uint8_t> reply;
        bool failed = false;  // a remote module refused or did not answer: reply is void
    };

    // The reply for device waits until each of modules has answered sequence; with modules of
    // other machines among them it waits up to kRemoteBound.
    void Add(uint64_t device, std::vector<uint8_t> reply, std::vector<uint64_t> modules,
             uint32_t sequence, Clock::time_point now, Reach reach = Reach::kLocal);
    bool Waiting(uint64_t device) const;
    bool Empty() const { return waits_.empty(); }

    // Each returns the replies that no longer wait.
    std::vector<Finished> Applied(uint64_t module, uint32_t sequence);
    // A remote module refused the switch: the reply fails unless its reach says it may refuse.
    std::vector<Finished> Refused(uint64_t module, uint32_t sequence);
    std::vector<Finished> ModuleGone(uint64_t module);
    // Replies past their bound go out; waits past the modules' bound end, and *late receives
    // the modules that missed it.
    std::vector<Finished> Expire(Clock::time_point now, std::vector<uint64_t>* late);
    // The device left: its reply goes nowhere.
    void DeviceGone(uint64_t device);

    // Milliseconds until the next bound passes (at least 1), or -1 when nothing waits.
    int MillisecondsToNextBound(Clock::time_point now) const;

  private:
    struct Wait {
        uint64_t device;  // 0 once the reply has gone
        std::vector<uint8_t> reply;
        std::vector<uint64_t> modules;
        uint32_t sequence;
        Clock::time_point replyDeadline;
        Clock::time_point moduleDeadline;
        Reach reach = Reach::kLocal;
        bool failed = false;
        // Whether a module of another machine that refuses or stays silent fails the request.
        bool RemoteMustApply() const { return reach == Reach::kRemote; }
    };

    template <class Done>
    std::vector<Finished> TakeFinished(Done done);
    std::vector<Finished> TakeOverdueReplies(Clock::time_point now);

    std::vector<Wait> waits_;
};

}  // namespace nxb
