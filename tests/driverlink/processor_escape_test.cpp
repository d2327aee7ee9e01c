// MoveOffThisProcessor: the reader runs on another processor afterwards and may still run
// wherever it could before; with nowhere else to go it stays.
#include "driverlink/processor_escape.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <thread>
#include <vector>

namespace {

std::vector<int> AllowedProcessors() {
    cpu_set_t set;
    std::vector<int> processors;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return processors;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) processors.push_back(cpu);
    return processors;
}

cpu_set_t SetOf(const std::vector<int>& processors) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : processors) CPU_SET(cpu, &set);
    return set;
}

struct Outcome {
    bool moved = false;
    int before = -1;
    int after = -1;
    bool maskKept = false;
};

// On a thread of its own: starts on `start`, may then run on `allowed`, and moves off.
Outcome MoveOffOnAThread(int start, const std::vector<int>& allowed) {
    Outcome outcome;
    std::thread([&] {
        const cpu_set_t only = SetOf({start});
        const cpu_set_t mask = SetOf(allowed);
        if (sched_setaffinity(0, sizeof only, &only) != 0) return;
        // Widening the mask does not move a running thread.
        if (sched_setaffinity(0, sizeof mask, &mask) != 0) return;
        outcome.before = sched_getcpu();
        outcome.moved = driverlink::MoveOffThisProcessor();
        outcome.after = sched_getcpu();
        cpu_set_t now;
        outcome.maskKept = sched_getaffinity(0, sizeof now, &now) == 0 && CPU_EQUAL(&now, &mask);
    }).join();
    return outcome;
}

TEST(ProcessorEscapeTest, MovingOffChangesTheProcessorAndNothingElse) {
    const std::vector<int> processors = AllowedProcessors();
    if (processors.size() < 2) GTEST_SKIP() << "needs two processors";
    struct Case {
        const char* name;
        std::vector<int> allowed;
        bool moves;
    };
    const Case cases[] = {
        {"AnyProcessor", processors, true},
        {"TwoProcessors", {processors[0], processors[1]}, true},
        {"OneProcessor", {processors[0]}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = MoveOffOnAThread(processors[0], c.allowed);
        EXPECT_EQ(outcome.moved, c.moves);
        EXPECT_TRUE(outcome.maskKept);
        if (c.moves)
            EXPECT_NE(outcome.after, outcome.before);
        else
            EXPECT_EQ(outcome.after, outcome.before);
    }
}

}  // namespace
