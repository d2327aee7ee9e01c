// The reconnect rule on its own: each case is a script of what happened when, with what the
// policy answered and whether a try was due right after.
#include "driverlink/reconnect_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using driverlink::ReconnectPolicy;

// kLook only asks TryDue. kTryFailed records a failed try and then asks TryDue at the same
// instant, so its answer is false while the delay has just restarted.
enum class Event { kLinkFailed, kTryFailed, kTrySucceeded, kLook };

struct Step {
    Event event;
    // Milliseconds after the one start time taken per script, so the timing does not depend on how
    // fast the test runs.
    int atMs;
    bool answer;  // what LinkFailed or TrySucceeded returned; for the others, whether a try is due
};

struct Script {
    std::string name;
    std::vector<Step> steps;
};

// Turns one step into a call on the policy. TrySucceeded takes no time point, so its atMs only
// documents the order of steps.
bool Apply(ReconnectPolicy& policy, const Step& step, ReconnectPolicy::Clock::time_point start) {
    const auto now = start + std::chrono::milliseconds(step.atMs);
    switch (step.event) {
        case Event::kLinkFailed:
            return policy.LinkFailed(now);
        case Event::kTryFailed:
            policy.TryFailed(now);
            return policy.TryDue(now);
        case Event::kTrySucceeded:
            return policy.TrySucceeded();
        case Event::kLook:
            return policy.TryDue(now);
    }
    // Reached only for a value outside the four enumerators.
    return false;
}

class ReconnectPolicyTest : public ::testing::TestWithParam<Script> {};

// A fresh policy per script, with steps applied in order. The step index in the message shows
// which answer differed.
TEST_P(ReconnectPolicyTest, AnswersAsTheScriptSays) {
    ReconnectPolicy policy;
    const auto start = ReconnectPolicy::Clock::now();
    for (size_t i = 0; i < GetParam().steps.size(); ++i)
        EXPECT_EQ(Apply(policy, GetParam().steps[i], start), GetParam().steps[i].answer)
            << "step " << i;
}

using E = Event;
// Worked delays from DelayDoublesUpToTwoSeconds: the first try is due 500 ms after the loss; after
// a failed try at 500 the next is due at 1500 (+1000), after 1500 at 3500 (+2000), and after 3500
// at 5500 (+2000 again, since the cap holds). ANewLossStartsShortAgain shows that a success resets
// this to 500.
INSTANTIATE_TEST_SUITE_P(
    Scripts, ReconnectPolicyTest,
    ::testing::Values(
        Script{"UpLinkNeedsNoTry", {{E::kLook, 0, false}, {E::kLook, 10000, false}}},
        Script{
            "LossIsAnnouncedOnce",
            {{E::kLinkFailed, 0, true}, {E::kLinkFailed, 1, false}, {E::kLinkFailed, 900, false}}},
        Script{"FirstTryAfterHalfASecond",
               {{E::kLinkFailed, 0, true}, {E::kLook, 499, false}, {E::kLook, 500, true}}},
        Script{"DelayDoublesUpToTwoSeconds",
               {{E::kLinkFailed, 0, true},
                {E::kTryFailed, 500, false},
                {E::kLook, 1499, false},
                {E::kLook, 1500, true},
                {E::kTryFailed, 1500, false},
                {E::kLook, 3500, true},
                {E::kTryFailed, 3500, false},
                {E::kLook, 5499, false},
                {E::kLook, 5500, true},
                {E::kTryFailed, 5500, false},
                {E::kLook, 7500, true}}},
        Script{"ReturnIsAnnouncedOnceAndNoTryFollows",
               {{E::kLinkFailed, 0, true},
                {E::kTrySucceeded, 500, true},
                {E::kTrySucceeded, 501, false},
                {E::kLook, 60000, false}}},
        Script{"ANewLossStartsShortAgain",
               {{E::kLinkFailed, 0, true},
                {E::kTryFailed, 500, false},
                {E::kTryFailed, 1500, false},
                {E::kTrySucceeded, 3500, true},
                {E::kLinkFailed, 10000, true},
                {E::kLook, 10499, false},
                {E::kLook, 10500, true}}},
        Script{"ATryFailingWhileUpChangesNothing",
               {{E::kTryFailed, 0, false}, {E::kLook, 5000, false}, {E::kLinkFailed, 5000, true}}}),
    [](const ::testing::TestParamInfo<Script>& s) { return s.param.name; });

}  // namespace
