// The trace hand-over with a raw monitor: blocks, halves, the loss line and what the switches
// let through.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <ctime>
#include <regex>
#include <thread>

#include "core_test_base.h"
#include "nxb/nxb.h"
#include "raw_module.h"

namespace nxbtest {
namespace {

using Form = RawMonitor::Form;

const std::regex kTraceLine(R"(^(\S+) (\d\d):(\d\d):(\d\d),(\d\d\d) (.*)$)");

// The text of a trace line of module name, or "<not a trace line of ...>".
std::string TextOf(const std::string& line, const std::string& name) {
    std::smatch m;
    if (!std::regex_match(line, m, kTraceLine) || m[1] != name)
        return "<not a trace line of " + name + ": " + line + ">";
    return m[6];
}

// Flood line i: 74 bytes of text, 80 as the core writes it with "flood", its time and the NUL.
std::string FloodLine(uint64_t i) {
    char line[96];  // room for any 64-bit number, though the tests count far lower
    std::snprintf(line, sizeof line, "line %06llu %048d", static_cast<unsigned long long>(i), 0);
    return line;
}

std::string FloodInput(uint64_t lines) {
    std::string input;
    for (uint64_t i = 0; i < lines; ++i) input += FloodLine(i) + "\n";
    return input;
}

class HandOverTest : public CoreTest, public ::testing::WithParamInterface<Form> {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        device_ = GetParam() == Form::Nt ? OpenNt() : OpenVxd();
        ASSERT_TRUE(device_);
        const auto r = monitor_.Register(*device_, GetParam());
        ASSERT_TRUE(r);
        ASSERT_EQ(r->ok, 1u);
        EXPECT_EQ(WordAt(r->data, 0), 0u);
    }

    std::unique_ptr<RawDevice> device_;
    RawMonitor monitor_;
};

TEST_P(HandOverTest, LinesArriveInOrderOverSeveralBlocks) {
    auto emit = Emit({"--name", "Disk"});
    constexpr int kLines = 3000;
    std::string input;
    for (int i = 0; i < kLines; ++i)
        input += "line " + std::to_string(i) + " " + std::string(80, char('a' + i % 26)) + "\n";
    ASSERT_TRUE(emit->Write(input));
    emit->CloseStdin();
    EXPECT_EQ(emit->Wait(), 0);

    std::vector<std::string> lines;
    int blocks = 0;
    while (lines.size() < size_t(kLines) && monitor_.WaitReady(std::chrono::seconds(10))) {
        const auto block = monitor_.Take(*device_, GetParam());
        ASSERT_TRUE(block);
        ++blocks;
        lines.insert(lines.end(), block->begin(), block->end());
    }
    ASSERT_EQ(lines.size(), size_t(kLines));
    EXPECT_GE(blocks, 9);  // about 290 KB of lines in halves of 32 KB
    for (int i = 0; i < kLines; ++i)
        ASSERT_EQ(TextOf(lines[size_t(i)], "Disk"),
                  "line " + std::to_string(i) + " " + std::string(80, char('a' + i % 26)));
}

TEST_P(HandOverTest, TheCoreWritesTheHalfTheMonitorReadsNext) {
    auto emit = Emit({"--name", "Disk"});
    ASSERT_TRUE(emit->WriteLine("first"));
    ASSERT_TRUE(monitor_.WaitReady(std::chrono::seconds(10)));
    const uint8_t* buffer = monitor_.Buffer();
    EXPECT_EQ(BlockLines(buffer, 32768).size(), 1u);  // half 1 first
    EXPECT_EQ(buffer[32768], 0);                      // half 2 an empty block
    auto block = monitor_.Take(*device_, GetParam());
    ASSERT_TRUE(block);
    ASSERT_EQ(block->size(), 1u);
    EXPECT_EQ(TextOf((*block)[0], "Disk"), "first");

    ASSERT_TRUE(emit->WriteLine("second"));
    ASSERT_TRUE(monitor_.WaitReady(std::chrono::seconds(10)));
    const auto second = BlockLines(buffer + 32768, 32768);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(TextOf(second[0], "Disk"), "second");
    // The half handed over stays as the monitor left it.
    EXPECT_EQ(TextOf(BlockLines(buffer, 32768).at(0), "Disk"), "first");

    // A take with no text hands over an empty block and still switches halves.
    block = monitor_.Take(*device_, GetParam());
    ASSERT_TRUE(block);
    block = monitor_.Take(*device_, GetParam());
    ASSERT_TRUE(block);
    EXPECT_TRUE(block->empty());
    ASSERT_TRUE(emit->WriteLine("third"));
    ASSERT_TRUE(monitor_.WaitReady(std::chrono::seconds(10)));
    EXPECT_EQ(TextOf(BlockLines(buffer + 32768, 32768).at(0), "Disk"), "third");
}

TEST_P(HandOverTest, LinesCarryTheLocalTimeOfArrival) {
    auto emit = Emit({"--name", "Disk"});
    ASSERT_TRUE(emit->WriteLine("now"));
    const auto lines = monitor_.Collect(*device_, GetParam(), 1);
    ASSERT_EQ(lines.size(), 1u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, kTraceLine)) << lines[0];
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    const int seen = std::stoi(m[2]) * 3600 + std::stoi(m[3]) * 60 + std::stoi(m[4]);
    const int expected = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    const int apart = (expected - seen + 86400) % 86400;
    EXPECT_LE(apart, 5) << lines[0];
}

TEST_P(HandOverTest, AFullQueueDropsLinesAndSaysHowMany) {
    // The monitor takes nothing while a module traces lines of 80 bytes, as the core writes
    // them, worth half again the core's queue of 8 MiB: however slow the machine, some must
    // be dropped.
    constexpr uint64_t kTraced = 160000;
    const std::string input = FloodInput(kTraced);
    testsupport::ChildProcess emit({testsupport::kNxbEmitPath, "--name", "flood"});
    ASSERT_TRUE(emit.Write(input));
    emit.CloseStdin();
    ASSERT_EQ(emit.Wait(std::chrono::seconds(120)), 0);

    uint64_t received = 0;
    uint64_t lost = 0;
    int lossLines = 0;
    std::smatch m;
    const std::regex lossLine(R"(^NXB \d\d:\d\d:\d\d,\d\d\d (\d+) trace lines lost$)");
    while (monitor_.WaitReady(std::chrono::milliseconds(500))) {
        const auto block = monitor_.Take(*device_, GetParam());
        ASSERT_TRUE(block);
        bool firstOfBlock = true;
        for (const std::string& line : *block) {
            if (std::regex_match(line, m, lossLine)) {
                EXPECT_TRUE(firstOfBlock) << "the loss line starts a block";
                lost += std::stoull(m[1]);
                ++lossLines;
            } else {
                EXPECT_EQ(line.rfind("flood ", 0), 0u) << line;
                EXPECT_EQ(line.size(), 79u) << line;
                ++received;
            }
            firstOfBlock = false;
        }
    }
    EXPECT_GE(lossLines, 1);
    EXPECT_GT(lost, 0u);
    EXPECT_EQ(received + lost, kTraced);
    EXPECT_GE(received * 80, uint64_t(8) << 20);  // the queue held its 8 MiB
}

TEST_P(HandOverTest, TheSwitchesDecideWhichLinesArrive) {
    struct Request {
        uint32_t code;
        std::vector<uint32_t> words;  // kDriver stands for the module's id
    };
    constexpr uint32_t kDriver = 0xFFFFFFFF;
    struct Case {
        const char* what;
        std::vector<Request> requests;
        bool passes;
    };
    // The module traces in category io (level 5) at level 5.
    const Case cases[] = {
        {"level within the category's", {}, true},
        {"level above the category's", {{nt::kSetCategoryLevel, {kDriver, 1, 4}}}, false},
        {"category off", {{nt::kSwitchCategory, {kDriver, 1, 0}}}, false},
        {"category mask without it", {{nt::kSetCategoryMask, {kDriver, 0b10}}}, false},
        {"module debug off", {{nt::kSwitchDriverDebug, {kDriver, 0}}}, false},
        {"global debug off", {{nt::kSwitchGlobalDebug, {0}}}, false},
        {"global debug on again", {{nt::kSwitchGlobalDebug, {1}}}, true},
        {"global level 0", {{nt::kSetGlobalLevel, {0}}}, false},
        {"driver level raised",
         {{nt::kSetCategoryLevel, {kDriver, 1, 4}}, {nt::kSetDriverLevel, {kDriver, 10}}},
         true},
    };
    auto nt = OpenNt();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto emit = Emit({"--name", "Disk", "--category", "io:IO:5", "--category", "err:Errors",
                          "--trace-level", "5"});
        const auto ids = WaitForModules(*nt, 1);
        ASSERT_EQ(ids.size(), 1u);
        for (const Request& r : c.requests) {
            Bytes in;
            for (uint32_t w : r.words) {
                const Bytes word = Words({w == kDriver ? ids[0] : w});
                in.insert(in.end(), word.begin(), word.end());
            }
            ASSERT_EQ(nt->Call(r.code, in, 4)->ok, 1u);
        }
        // The module applies the core's messages in order and prints a category change once
        // applied: after this line every switch above holds in the module.
        ASSERT_EQ(nt->Call(nt::kSwitchCategory, Words({ids[0], 2, 1}), 4)->ok, 1u);
        std::optional<std::string> printed;
        while ((printed = emit->ReadLine()) && printed->rfind("CATEGORY err 1 ", 0) != 0) {
        }
        ASSERT_TRUE(printed);
        ASSERT_TRUE(emit->WriteLine(c.what));
        emit->CloseStdin();
        ASSERT_EQ(emit->Wait(), 0);
        const auto lines = monitor_.Collect(*device_, GetParam(), 1, std::chrono::seconds(1));
        if (c.passes) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(TextOf(lines[0], "Disk"), c.what);
        } else {
            EXPECT_TRUE(lines.empty()) << lines.at(0);
        }
        ASSERT_TRUE(WaitForModules(*nt, 0).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(BothForms, HandOverTest, ::testing::Values(Form::Nt, Form::Vxd),
                         [](const ::testing::TestParamInfo<Form>& p) {
                             return p.param == Form::Nt ? "Nt" : "Vxd";
                         });

// Seconds since midnight of a trace line's time, or -1.
int SecondOfDay(const std::string& line) {
    std::smatch m;
    if (!std::regex_match(line, m, kTraceLine)) return -1;
    return std::stoi(m[2]) * 3600 + std::stoi(m[3]) * 60 + std::stoi(m[4]);
}

int SecondOfDayNow() {
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

// Lines that modules trace while no monitor is registered, with the core in either overflow
// mode: without a monitor both keep the newest lines.
class EarlyLinesTest : public CoreTest, public ::testing::WithParamInterface<const char*> {
  protected:
    EarlyLinesTest() : CoreTest(testsupport::NxbCoreOptions{{"--overflow", GetParam()}, {}, 0}) {}

    // Traces the lines through nxb-emit and returns once they reached the core.
    void TraceBeforeAnyMonitor(const std::string& name, const std::string& input) {
        testsupport::ChildProcess emit({testsupport::kNxbEmitPath, "--name", name});
        ASSERT_TRUE(emit.Write(input));
        emit.CloseStdin();
        ASSERT_EQ(emit.Wait(std::chrono::seconds(120)), 0);
    }

    // Registers a monitor and takes blocks until none comes for a second.
    std::vector<std::string> RegisterAndCollect() {
        device_ = OpenNt();
        EXPECT_TRUE(device_);
        if (!device_) return {};
        EXPECT_EQ(monitor_.Register(*device_, Form::Nt)->data, Words({0}));
        std::vector<std::string> lines;
        while (monitor_.WaitReady(std::chrono::seconds(1))) {
            const auto block = monitor_.Take(*device_, Form::Nt);
            if (!block) break;
            lines.insert(lines.end(), block->begin(), block->end());
        }
        return lines;
    }

    std::unique_ptr<RawDevice> device_;
    RawMonitor monitor_;
};

TEST_P(EarlyLinesTest, LinesTracedBeforeTheMonitorArriveInOrderWithTheirTimes) {
    constexpr int kLines = 1000;
    std::string input;
    for (int i = 0; i < kLines; ++i) input += "early " + std::to_string(i) + "\n";
    const int tracedFrom = SecondOfDayNow();
    TraceBeforeAnyMonitor("Early", input);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // a later second for the monitor
    const int registeredAt = SecondOfDayNow();
    const auto lines = RegisterAndCollect();
    ASSERT_EQ(lines.size(), size_t(kLines));
    int previous = tracedFrom;
    for (int i = 0; i < kLines; ++i) {
        const std::string& line = lines[size_t(i)];
        ASSERT_EQ(TextOf(line, "Early"), "early " + std::to_string(i));
        // The time the line reached the core, not the time it was handed over.
        const int second = SecondOfDay(line);
        ASSERT_LE((second - previous + 86400) % 86400, 5) << line;
        ASSERT_GT((registeredAt - second + 86400) % 86400, 0) << line;
        previous = second;
    }
}

TEST_P(EarlyLinesTest, BeyondTheBoundTheNewestLinesAreKeptBehindTheLossLine) {
    // 320000 lines of 80 bytes as the core writes them: three times its queue of 8 MiB, and more
    // than the queue and the module's ring hold together.
    constexpr uint64_t kTraced = 320000;
    const std::string input = FloodInput(kTraced);
    TraceBeforeAnyMonitor("flood", input);
    const auto lines = RegisterAndCollect();
    ASSERT_GE(lines.size(), 2u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(
        lines[0], m, std::regex(R"(^NXB \d\d:\d\d:\d\d,\d\d\d (\d+) trace lines lost$)")))
        << lines[0];
    const uint64_t lost = std::stoull(m[1]);
    EXPECT_EQ(lost + lines.size() - 1, kTraced);
    EXPECT_GE((lines.size() - 1) * 80, (uint64_t(8) << 20) - 80);  // the queue was full
    // The newest lines are kept. In drop mode a writer that outruns the core also drops lines of
    // its own while the core still drains, so what is kept may have gaps: it keeps its order and
    // ends with the last line. In block mode the writer waits instead: the kept lines follow on.
    const bool writersDrop = std::string(GetParam()) == "drop";
    uint64_t next = writersDrop ? 0 : lost;
    for (size_t i = 1; i < lines.size(); ++i) {
        unsigned long long number = 0;
        ASSERT_EQ(std::sscanf(TextOf(lines[i], "flood").c_str(), "line %llu", &number), 1)
            << lines[i];
        if (writersDrop)
            ASSERT_GE(number, next) << lines[i];
        else
            ASSERT_EQ(number, next) << lines[i];
        ASSERT_EQ(TextOf(lines[i], "flood"), FloodLine(number));
        next = number + 1;
    }
    EXPECT_EQ(next, kTraced);
}

INSTANTIATE_TEST_SUITE_P(BothOverflowModes, EarlyLinesTest, ::testing::Values("drop", "block"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                             return std::string(p.param);
                         });

// Switch requests return only once every module they change has applied them.
class SwitchSyncTest : public MonitoredCoreTest {};

TEST_F(SwitchSyncTest, ALineTracedRightAfterASwitchOnAlwaysArrives) {
    nxb_category_def categories[] = {{"io", "", 10}, {"err", "", 10}};
    nxb_module_def def{"Sync", "", categories, 2, nullptr, 0, nullptr, nullptr};
    nxb_module* module = nullptr;
    char error[256] = {};
    ASSERT_EQ(nxb_register(&def, &module, error, sizeof error), NXB_OK) << error;
    auto requests = OpenNt();
    const auto ids = WaitForModules(*requests, 1);
    ASSERT_EQ(ids.size(), 1u);
    const uint32_t id = ids[0];
    struct Case {
        const char* what;
        uint32_t code;
        Bytes off;
        Bytes on;
    };
    const Case cases[] = {
        {"SwitchGlobalDebug", nt::kSwitchGlobalDebug, Words({0}), Words({1})},
        {"SwitchDriverDebug", nt::kSwitchDriverDebug, Words({id, 0}), Words({id, 1})},
        {"SetGlobalLevel", nt::kSetGlobalLevel, Words({0}), Words({10})},
        {"SetDriverLevel", nt::kSetDriverLevel, Words({id, 0}), Words({id, 10})},
        {"SetCategoryLevel", nt::kSetCategoryLevel, Words({id, 1, 0}), Words({id, 1, 10})},
        {"SwitchCategory", nt::kSwitchCategory, Words({id, 1, 0}), Words({id, 1, 1})},
        {"SetCategoryMask", nt::kSetCategoryMask, Words({id, 0}), Words({id, 3})},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE(std::string(c.what) + " round " + std::to_string(round));
            ASSERT_EQ(requests->Call(c.code, c.off, 4)->ok, 1u);
            EXPECT_EQ(nxb_enabled(module, 0, 5), 0);
            ASSERT_EQ(nxb_trace_str(module, 0, 5, "switched off"), NXB_OK);
            ASSERT_EQ(requests->Call(c.code, c.on, 4)->ok, 1u);
            EXPECT_EQ(nxb_enabled(module, 0, 5), 1);
            expected.push_back(std::string(c.what) + " " + std::to_string(round));
            ASSERT_EQ(nxb_trace_str(module, 0, 5, expected.back().c_str()), NXB_OK);
        }
    }
    ASSERT_EQ(nxb_flush(module), NXB_OK);
    const auto lines = monitor_.Collect(*device_, Form::Nt, expected.size());
    nxb_unregister(module);
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(TextOf(lines[i], "Sync"), expected[i]);
}

TEST_F(SwitchSyncTest, AModuleThatDoesNotApplyASwitchIsDroppedAndTheSwitchAnswered) {
    RawModule stuck(core_.Path("clients"));  // never answers what the core sends it
    ASSERT_TRUE(stuck.Register("Stuck"));
    auto good = Emit({"--name", "Good", "--category", "io:IO"});
    auto requests = OpenNt();
    ASSERT_EQ(WaitForModules(*requests, 2).size(), 2u);
    const auto asked = std::chrono::steady_clock::now();
    const auto reply = requests->Call(nt::kSwitchGlobalDebug, Words({0}), 4);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->ok, 1u);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
    EXPECT_TRUE(stuck.ClosedByCore());
    ASSERT_EQ(WaitForModules(*requests, 1).size(), 1u);
    // The module that applies switches goes on being served.
    const auto ids = DriverIds(*requests);
    ASSERT_EQ(requests->Call(nt::kSwitchCategory, Words({ids.at(0), 1, 0}), 4)->ok, 1u);
    EXPECT_EQ(good->ReadLine(), "CATEGORY io 0 10");
}

// A core in the lossless mode, with a raw monitor that takes nothing until told to.
class LosslessTest : public CoreTest {
  protected:
    explicit LosslessTest(const char* blockTimeoutMs)
        : CoreTest(testsupport::NxbCoreOptions{
              {"--overflow", "block", "--block-timeout", blockTimeoutMs}, {}, 0}) {}

    void SetUp() override {
        CoreTest::SetUp();
        if (HasFatalFailure()) return;
        device_ = OpenNt();
        ASSERT_TRUE(device_);
        ASSERT_EQ(monitor_.Register(*device_, Form::Nt)->data, Words({0}));
    }

    // Starts nxb-emit tracing the flood lines; its input is written from a thread of its own,
    // since the module may stop reading it while it waits.
    void StartFlood(uint64_t lines) {
        emit_ = std::make_unique<testsupport::ChildProcess>(
            std::vector<std::string>{testsupport::kNxbEmitPath, "--name", "flood"});
        writer_ = std::thread([this, lines] {
            emit_->Write(FloodInput(lines));
            emit_->CloseStdin();
        });
    }

    // Takes blocks until every traced line has arrived or been reported lost, or a minute has
    // passed; the lines and what the loss lines count.
    std::vector<std::string> TakeAll(uint64_t traced, uint64_t* lost) {
        const std::regex lossLine(R"(^NXB \S+ (\d+) trace lines lost$)");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        std::vector<std::string> lines;
        std::smatch m;
        while (lines.size() + *lost < traced && std::chrono::steady_clock::now() < deadline) {
            if (!monitor_.WaitReady(std::chrono::seconds(1))) continue;
            const auto block = monitor_.Take(*device_, Form::Nt);
            if (!block) break;
            for (const std::string& line : *block) {
                if (std::regex_match(line, m, lossLine)) {
                    *lost += std::stoull(m[1]);
                } else {
                    lines.push_back(line);
                }
            }
        }
        return lines;
    }

    void TearDown() override {
        if (writer_.joinable()) writer_.join();
    }

    std::unique_ptr<RawDevice> device_;
    RawMonitor monitor_;
    std::unique_ptr<testsupport::ChildProcess> emit_;
    std::thread writer_;
};

class LosslessWithoutTimeOutTest : public LosslessTest {
  protected:
    LosslessWithoutTimeOutTest() : LosslessTest("600000") {}
};

class LosslessWithShortTimeOutTest : public LosslessTest {
  protected:
    LosslessWithShortTimeOutTest() : LosslessTest("300") {}
};

TEST_F(LosslessWithoutTimeOutTest, AModuleWaitsForTheMonitorAndNoLineIsLost) {
    constexpr uint64_t kTraced = 160000;  // half again the core's queue
    StartFlood(kTraced);
    // The monitor takes nothing for a while: the module cannot have finished.
    EXPECT_EQ(emit_->Wait(std::chrono::milliseconds(1500)), -1);
    uint64_t lost = 0;
    const auto lines = TakeAll(kTraced, &lost);
    EXPECT_EQ(lost, 0u);
    ASSERT_EQ(lines.size(), kTraced);
    for (uint64_t i = 0; i < kTraced; ++i) ASSERT_EQ(TextOf(lines[i], "flood"), FloodLine(i));
    EXPECT_EQ(emit_->Wait(), 0);
}

TEST_F(LosslessWithShortTimeOutTest, AModuleHeldLongerThanTheTimeOutHasItsLinesDropped) {
    constexpr uint64_t kTraced = 160000;
    StartFlood(kTraced);
    // The monitor takes nothing: the module is held, then its lines are dropped and it ends.
    EXPECT_EQ(emit_->Wait(std::chrono::seconds(60)), 0);
    uint64_t lost = 0;
    const auto lines = TakeAll(kTraced, &lost);
    EXPECT_GT(lost, 0u);
    EXPECT_EQ(lines.size() + lost, kTraced);
    // What arrives keeps its order; the dropped lines leave a gap.
    uint64_t next = 0;
    for (const std::string& line : lines) {
        const std::string text = TextOf(line, "flood");
        const uint64_t number = std::strtoull(text.c_str() + 5, nullptr, 10);
        ASSERT_GE(number, next) << text;
        ASSERT_EQ(text, FloodLine(number));
        next = number + 1;
    }
}

class RegistrationTest : public CoreTest {};

TEST_F(RegistrationTest, OneMonitorAtATime) {
    auto first = OpenNt();
    RawMonitor one;
    ASSERT_EQ(WordAt(one.Register(*first, Form::Nt)->data, 0), 0u);

    auto nt = OpenNt();
    RawMonitor two;
    auto r = two.Register(*nt, Form::Nt);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->ok, 1u);
    ASSERT_EQ(r->data.size(), 4u);
    EXPECT_NE(WordAt(r->data, 0), 0u);
    auto vxd = OpenVxd();
    r = two.Register(*vxd, Form::Vxd);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->ok, 1u);
    ASSERT_EQ(r->data.size(), 12u);
    EXPECT_NE(WordAt(r->data, 0), 0u);

    // Only the monitor takes blocks.
    r = nt->Call(nt::kTakeTraceBuffer, {}, 4, 4);
    EXPECT_EQ(r->ok, 0u);
    EXPECT_EQ(r->error, 1u);
    r = vxd->Call(vxd::kTakeTraceBuffer, {}, 4);
    EXPECT_EQ(r->data, Words({1}));
    r = vxd->Call(vxd::kReleaseTraceBuffer, {}, 0);
    EXPECT_EQ(r->ok, 0u);

    // Closing the monitor's connection unregisters it.
    first->Close();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        r = two.Register(*vxd, Form::Vxd);
    } while (WordAt(r->data, 0) != 0 && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(r->data, Words({0, 0, 0}));
    // UnregisterMonitor frees the place at once.
    EXPECT_EQ(vxd->Call(vxd::kUnregisterMonitor, {}, 4)->data, Words({0}));
    EXPECT_EQ(vxd->Call(vxd::kUnregisterMonitor, {}, 4)->data,
              Words({1}));  // no longer the monitor
    r = one.Register(*nt, Form::Nt);
    EXPECT_EQ(r->data, Words({0}));
    r = nt->Call(nt::kUnregisterMonitor, {}, 4, 4);
    EXPECT_EQ(r->ok, 1u);
    EXPECT_TRUE(r->data.empty());
}

int SealedMapping(off_t size, bool sealed) {
    const int fd = memfd_create("test-mapping", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (ftruncate(fd, size) != 0) return -1;
    if (sealed) fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK);
    return fd;
}

TEST_F(RegistrationTest, ABadRegistrationFailsWithError87) {
    auto nt = OpenNt();
    RawMonitor good;
    const Bytes record = Words({0x1000, 65536, 0x104});
    const int small = SealedMapping(4096, true);
    const int unsealed = SealedMapping(65536, false);
    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
    struct Case {
        const char* what;
        Bytes in;
        std::vector<int> fds;
    };
    const Case cases[] = {
        {"no descriptors", record, {}},
        {"only the mapping", record, {good.MappingFd()}},
        {"three descriptors", record, {good.MappingFd(), good.EventFd(), good.EventFd()}},
        {"size other than 65536",
         Words({0x1000, 32768, 0x104}),
         {good.MappingFd(), good.EventFd()}},
        {"record too short", Words({0x1000, 65536}), {good.MappingFd(), good.EventFd()}},
        {"mapping of 4096 bytes", record, {small, good.EventFd()}},
        {"mapping not sealed against shrinking", record, {unsealed, good.EventFd()}},
        {"event that is a pipe", record, {good.MappingFd(), pipeFds[1]}},
        {"descriptors swapped", record, {good.EventFd(), good.MappingFd()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = nt->Call(nt::kRegisterMonitor, c.in, 4, std::nullopt, c.fds);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->ok, 0u);
        EXPECT_EQ(r->error, 87u);
    }
    close(small);
    close(unsealed);
    close(pipeFds[0]);
    close(pipeFds[1]);
    // None of them took the monitor's place.
    EXPECT_EQ(good.Register(*nt, Form::Nt)->data, Words({0}));
}

}  // namespace
}  // namespace nxbtest
