// When the core answers a switch that waits for modules, and which modules it gives up: the
// reply waits for late modules only a moment, the modules are given more time before they are
// dropped.
#include "core/switch_waits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace {

using nxb::SwitchWaits;
using namespace std::chrono_literals;

// The device every wait in these tests belongs to; each finished reply must name it.
constexpr uint64_t kDevice = 100;
// The sequence of the switch being waited on; an Applied that carries any other sequence, such as
// kSequence + 1 below, must count for nothing.
constexpr uint32_t kSequence = 7;
// The cases list their steps in time order, so they take the reply bound to come before the
// modules' bound.
constexpr auto kReply = SwitchWaits::kReplyBound;
constexpr auto kModule = SwitchWaits::kModuleBound;

// Each event maps to one SwitchWaits call in the loop below; DeviceGone returns no finished list,
// so its step can never expect a reply.
enum class Event { Applied, WrongSequence, ModuleGone, Expire, DeviceGone };

// One call and what must hold right after it; the at offset is only used by Expire, which is given
// start plus at.
struct Step {
    std::chrono::milliseconds at;  // after the switch was asked for
    Event event;
    uint64_t module;             // for Applied, WrongSequence and ModuleGone
    bool replied;                // the reply goes out at this step
    // Compared at every step with a list that only Expire fills, so steps for other events expect
    // it empty.
    std::vector<uint64_t> late;  // the modules given up at this step
    bool waiting;                // the device still waits for the reply after it
};

struct WaitCase {
    const char* what;
    std::vector<Step> steps;
};

TEST(SwitchWaitsTest, RepliesAfterTheModulesOrTheReplyBoundAndGivesUpModulesLater) {
    const WaitCase cases[] = {
        {"both apply in time",
         {{1ms, Event::Applied, 1, false, {}, true}, {2ms, Event::Applied, 2, true, {}, false}}},
        {"an answer to another switch counts for nothing",
         {{1ms, Event::WrongSequence, 1, false, {}, true},
          {2ms, Event::Applied, 2, false, {}, true},
          {kReply - 1ms, Event::Expire, 0, false, {}, true},
          {kReply, Event::Expire, 0, true, {}, false}}},
        {"a late module holds the reply up to its bound only, and is kept when it answers",
         {{1ms, Event::Applied, 1, false, {}, true},
          {kReply, Event::Expire, 0, true, {}, false},
          {kReply + 400ms, Event::Applied, 2, false, {}, false},
          {kModule, Event::Expire, 0, false, {}, false}}},
        {"a module that never answers is given up at the modules' bound",
         {{kReply, Event::Expire, 0, true, {}, false},
          {kModule - 1ms, Event::Expire, 0, false, {}, false},
          {kModule, Event::Expire, 0, false, {1, 2}, false}}},
        {"a module that goes answers nothing more",
         {{1ms, Event::ModuleGone, 1, false, {}, true}, {2ms, Event::Applied, 2, true, {}, false}}},
        {"a reply whose device went goes nowhere",
         {{1ms, Event::DeviceGone, 0, false, {}, false},
          {kModule, Event::Expire, 0, false, {}, false}}},
    };
    // Fixed start; every bound and every Expire is measured from this point.
    const auto start = SwitchWaits::Clock::time_point(1h);
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh SwitchWaits per case, so no wait carries over from one case into the next.
        SwitchWaits waits;
        // The device waits with reply bytes {1, 2, 3} for modules 1 and 2; the reply check below
        // expects those bytes unchanged.
        waits.Add(kDevice, {1, 2, 3}, {1, 2}, kSequence, start);
        EXPECT_TRUE(waits.Waiting(kDevice));
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.at.count());
            std::vector<SwitchWaits::Finished> finished;
            std::vector<uint64_t> late;
            switch (step.event) {
                case Event::Applied:
                    finished = waits.Applied(step.module, kSequence);
                    break;
                case Event::WrongSequence:
                    // One past the awaited sequence, so this answer belongs to another switch.
                    finished = waits.Applied(step.module, kSequence + 1);
                    break;
                case Event::ModuleGone:
                    finished = waits.ModuleGone(step.module);
                    break;
                case Event::Expire:
                    finished = waits.Expire(start + step.at, &late);
                    break;
                case Event::DeviceGone:
                    // The case built on this step expects Waiting to turn false at once, and the
                    // later Expire at the modules' bound to report no module late.
                    waits.DeviceGone(kDevice);
                    break;
            }
            // An ASSERT rather than an EXPECT, so finished[0] is only read when exactly one reply
            // came out.
            ASSERT_EQ(finished.size(), step.replied ? 1u : 0u);
            if (step.replied) {
                EXPECT_EQ(finished[0].device, kDevice);
                EXPECT_EQ(finished[0].reply, (std::vector<uint8_t>{1, 2, 3}));
            }
            EXPECT_EQ(late, step.late);
            EXPECT_EQ(waits.Waiting(kDevice), step.waiting);
        }
    }
}

TEST(SwitchWaitsTest, TheLoopWakesForTheReplyBoundThenForTheModulesBound) {
    const auto start = SwitchWaits::Clock::time_point(1h);
    SwitchWaits waits;
    // With no wait pending, there is no bound to wake for, shown as -1.
    EXPECT_EQ(waits.MillisecondsToNextBound(start), -1);
    waits.Add(kDevice, {}, {1}, kSequence, start);
    // A wait added at start: the first wake is the full reply bound away.
    EXPECT_EQ(waits.MillisecondsToNextBound(start), kReply.count());
    std::vector<uint64_t> late;
    ASSERT_EQ(waits.Expire(start + kReply, &late).size(), 1u);
    // After the reply, module 1 is still awaited, so the next wake is the gap left until the
    // modules' bound.
    EXPECT_EQ(waits.MillisecondsToNextBound(start + kReply), (kModule - kReply).count());
    // Asked 5 ms past the bound, it still gives 1 rather than zero or a negative wait.
    EXPECT_EQ(waits.MillisecondsToNextBound(start + kModule + 5ms), 1);
    waits.Expire(start + kModule, &late);
    EXPECT_EQ(late, std::vector<uint64_t>{1});
    EXPECT_TRUE(waits.Empty());
}

// A request for one module fails when its machine refuses or is silent; a request for every
// module stands for the modules that applied it.
TEST(SwitchWaitsTest, ARemoteSwitchFailsWhenRefusedOrUnansweredUnlessItWasForEveryModule) {
    constexpr auto kRemote = SwitchWaits::kRemoteBound;
    using Reach = SwitchWaits::Reach;
    struct RemoteCase {
        const char* what;
        Reach reach;
        bool refuse;                       // module 2 refuses, else applies (unless silent)
        bool silent;                       // module 2 never answers
        std::chrono::milliseconds expire;  // when Expire looks
        bool failed;
    };
    const RemoteCase cases[] = {
        {"both apply", Reach::kRemote, false, false, kRemote, false},
        {"one refuses", Reach::kRemote, true, false, kRemote, true},
        {"one is silent past the bound", Reach::kRemote, false, true, kRemote, true},
        {"every module: both apply", Reach::kRemoteMayRefuse, false, false, kRemote, false},
        {"every module: one refuses", Reach::kRemoteMayRefuse, true, false, kRemote, false},
        {"every module: one is silent", Reach::kRemoteMayRefuse, false, true, kRemote, false},
    };
    const auto start = SwitchWaits::Clock::time_point(1h);
    for (const RemoteCase& c : cases) {
        SCOPED_TRACE(c.what);
        SwitchWaits waits;
        // Reach picks the rule: kRemote fails the switch on a refusal or on silence, while
        // kRemoteMayRefuse lets the modules that applied stand.
        waits.Add(kDevice, {1}, {1, 2}, kSequence, start, c.reach);
        // Only module 1 has answered and module 2 is still awaited, so nothing is finished yet.
        std::vector<SwitchWaits::Finished> finished = waits.Applied(1, kSequence);
        EXPECT_TRUE(finished.empty());
        std::vector<uint64_t> late;
        // A remote answer may take longer than a local module's bound.
        EXPECT_TRUE(waits.Expire(start + kModule, &late).empty());
        // Module 2 either refuses or applies, or stays silent until Expire at start plus kRemote
        // gives up on it.
        if (!c.silent)
            finished = c.refuse ? waits.Refused(2, kSequence) : waits.Applied(2, kSequence);
        else
            finished = waits.Expire(start + c.expire, &late);
        ASSERT_EQ(finished.size(), 1u);
        EXPECT_EQ(finished[0].failed, c.failed);
        // Module 2 is named late only when it was silent, whatever the reach; a refusal counts as
        // an answer.
        EXPECT_EQ(late, c.silent ? std::vector<uint64_t>{2} : std::vector<uint64_t>{});
        // After its one reply, no wait is left in either reach.
        EXPECT_TRUE(waits.Empty());
    }
}

}  // namespace
