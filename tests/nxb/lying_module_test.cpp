// Modules that lie to the core or keep it waiting: a ring whose counts of dropped lines are
// forged, and a module that applies a switch late. Each may cost only itself: its neighbours'
// losses are reported as they were, and the monitor's switch is answered in good time.
#include <sys/socket.h>

#include <atomic>
#include <regex>
#include <thread>

#include "core_test_base.h"
#include "raw_module.h"

namespace nxbtest {
namespace {

using Form = RawMonitor::Form;
using namespace std::chrono_literals;

class LyingModuleTest : public MonitoredCoreTest {
  protected:
    void SetUp() override {
        MonitoredCoreTest::SetUp();
        if (HasFatalFailure()) return;
        good_ = Emit({"--name", "good"});
        ASSERT_EQ(WaitForModules(*device_, 1).size(), 1u);
    }

    // The counts of the loss lines that reach the monitor until the good module's lines traced
    // now have arrived. Two lines one after the other: the core has passed on every count it had
    // read when it took the first before it hands over the block with the second.
    std::vector<uint64_t> ReportedLosses() {
        const std::regex lossLine(R"(^NXB \S+ (\d+) trace lines lost$)");
        std::vector<uint64_t> losses;
        for (int marker = 0; marker < 2; ++marker) {
            const std::string text = "marker " + std::to_string(markers_++);
            EXPECT_TRUE(good_->WriteLine(text));
            bool arrived = false;
            const auto deadline = std::chrono::steady_clock::now() + 30s;
            while (!arrived && std::chrono::steady_clock::now() < deadline) {
                if (!monitor_.WaitReady(100ms)) continue;
                const auto block = monitor_.Take(*device_, Form::Nt);
                if (!block) break;
                for (const std::string& line : *block) {
                    std::smatch m;
                    if (std::regex_match(line, m, lossLine)) losses.push_back(std::stoull(m[1]));
                    arrived = arrived || (line.starts_with("good ") && line.ends_with(" " + text));
                }
            }
            EXPECT_TRUE(arrived) << text;
        }
        return losses;
    }

    std::unique_ptr<testsupport::ChildProcess> good_;
    int markers_ = 0;
};

// A module whose ring counts lines it never dropped, or counts back, is dropped; what it said
// reaches no loss line, and a neighbour's loss read in the same turn is reported as it was.
TEST_F(LyingModuleTest, ForgedLossCountsDropTheirModuleOnly) {
    constexpr uint64_t kHonestLoss = 1000;
    struct Case {
        const char* what;
        std::vector<uint64_t> believed;  // counts written and read one after the other first
        uint64_t lie;
    } cases[] = {
        {"a count no writer could have reached", {}, 18446744073709551600ull},
        {"a count that goes back", {7}, 3},
        {"a count that goes back to nothing", {7, 12}, 0},
    };
    RawModule honest(core_.Path("clients"));
    ASSERT_TRUE(honest.Register("fair"));
    RawRing honestRing(honest);
    ASSERT_TRUE(honestRing.Attached());
    uint64_t honestLost = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawModule liar(core_.Path("clients"));
        ASSERT_TRUE(liar.Register("liar"));
        RawRing ring(liar);
        ASSERT_TRUE(ring.Attached());
        uint64_t counted = 0;
        for (const uint64_t count : c.believed) {
            ring.SetLaneWord(0, nxb::ring::kLostWord, count);
            EXPECT_EQ(ReportedLosses(), std::vector<uint64_t>{count - counted});
            counted = count;
        }
        honestLost += kHonestLoss;
        honestRing.SetLaneWord(nxb::ring::kSharedLane, nxb::ring::kLostWord, honestLost);
        ring.SetLaneWord(0, nxb::ring::kLostWord, c.lie);
        EXPECT_EQ(ReportedLosses(), std::vector<uint64_t>{kHonestLoss});
        EXPECT_TRUE(liar.ClosedByCore());
    }
    // The honest module and the good one are still served.
    EXPECT_EQ(WaitForModules(*device_, 2).size(), 2u);
}

// A module's answer to a switch as the library sends it, a while after the Sync came.
class LateAnswer {
  public:
    LateAnswer(RawModule& module, std::chrono::milliseconds delay)
        : thread_([this, &module, delay] { Run(module, delay); }) {}
    ~LateAnswer() { thread_.join(); }
    bool Answered() const { return answered_; }
    bool SyncCame() const { return syncCame_; }

  private:
    void Run(RawModule& module, std::chrono::milliseconds delay) {
        uint32_t sequence = 0;
        if (!ReadUntilSync(module.Fd(), &sequence)) return;
        syncCame_ = true;
        std::this_thread::sleep_for(delay);
        answered_ = true;
        std::vector<uint8_t> frame;
        nxb::wire::EncodeApplied(sequence, &frame);
        module.Send(frame);
    }

    // Reads the core's messages up to its Sync; false when the connection ended first.
    static bool ReadUntilSync(int fd, uint32_t* sequence) {
        Bytes input;
        uint8_t chunk[4096];
        for (;;) {
            while (input.size() >= 4 && input.size() >= 4 + WordAt(input, 0)) {
                const size_t size = WordAt(input, 0);
                nxb::wire::ControlMessage message;
                const bool sync = nxb::wire::DecodeControl(input.data() + 4, size, &message) &&
                                  message.type == nxb::wire::MessageType::Sync;
                input.erase(input.begin(), input.begin() + long(4 + size));
                if (sync) {
                    *sequence = message.sequence;
                    return true;
                }
            }
            const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return false;
            input.insert(input.end(), chunk, chunk + n);
        }
    }

    std::atomic<bool> answered_{false};
    std::atomic<bool> syncCame_{false};
    std::thread thread_;
};

// A module that applies a switch only after six times the time a healthy module takes at most
// does not hold up the switch: it is answered before the module's answer comes, so that the
// monitor, which takes no trace block while it waits, is not kept waiting. A module that is late
// but answers is served on; one that never answers is dropped (SwitchSyncTest).
TEST_F(LyingModuleTest, AModuleThatAppliesASwitchLateDoesNotHoldUpItsReply) {
    RawModule slow(core_.Path("clients"));
    ASSERT_TRUE(slow.Register("slow"));
    auto requests = OpenNt();
    ASSERT_TRUE(requests);
    ASSERT_EQ(WaitForModules(*requests, 2).size(), 2u);
    bool answeredFirst = false;
    {
        LateAnswer answer(slow, 600ms);
        const auto reply = requests->Call(nt::kSwitchGlobalDebug, Words({1}), 4);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->ok, 1u);
        EXPECT_TRUE(answer.SyncCame());
        answeredFirst = answer.Answered();
    }
    EXPECT_FALSE(answeredFirst) << "the switch waited for the late answer";
    EXPECT_EQ(WaitForModules(*requests, 2).size(), 2u);
    // The good module applied the switch and goes on being served.
    EXPECT_EQ(ReportedLosses(), std::vector<uint64_t>{});
}

}  // namespace
}  // namespace nxbtest
