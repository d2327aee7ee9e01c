// Clients that try to wear the core down: readers that keep the core's messages waiting, a
// monitor that blocks its own event, more clients than the core has descriptors for. Each may
// cost only itself; the core's memory and time stay bounded and every other client is served.
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "core_test_base.h"
#include "raw_module.h"

namespace nxbtest {
namespace {

using namespace std::chrono_literals;

// Connects count clients to the socket at path; those the core's full backlog kept out are
// missing.
std::vector<std::unique_ptr<RawDevice>> ConnectMany(const std::string& path, size_t count) {
    std::vector<std::unique_ptr<RawDevice>> clients;
    for (size_t i = 0; i < count; ++i) {
        // A full backlog means the core is not taking clients: a moment, then one more try.
        std::unique_ptr<RawDevice> client;
        const auto deadline = std::chrono::steady_clock::now() + 2s;
        while (!(client = RawDevice::Open(path, false)) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        if (client) clients.push_back(std::move(client));
    }
    return clients;
}

// The resident memory of a process in bytes, from /proc.
uint64_t ResidentBytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    return 0;
}

// The processor time a process has used so far, user and system, in seconds.
double ProcessorSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), {});
    // The fields after the command name, which may hold blanks, start behind its ')'.
    std::istringstream fields(all.substr(all.rfind(')') + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::stoull(field);
        if (i == 15) system = std::stoull(field);
    }
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

// What a reader that keeps 2 MB unread may make the core hold: the buffer that holds them, which
// may be up to about twice as large, and what the allocator keeps besides.
constexpr uint64_t kMemoryBound = uint64_t(16) << 20;
// A reader keeps this much of the core's messages unread the whole time: well above what the
// socket holds, well below the bound at which the core drops a client.
constexpr size_t kUnreadBytes = size_t(2) << 20;
// What passes through the slow reader in a test: far beyond the bound. Module messages are small
// and cost the core more each: fewer of them do. Under ThreadSanitizer, whose shadow memory grows
// with what the core touches, a tenth of it runs in time; there the test shows that nothing is
// dropped and the core goes on serving, and the other builds check the bound.
#ifdef KORVIX_THREAD_SANITIZER
constexpr uint64_t kVolumeDivisor = 10;
constexpr bool kMemoryIsChecked = false;
#else
constexpr uint64_t kVolumeDivisor = 1;
constexpr bool kMemoryIsChecked = true;
#endif
constexpr uint64_t kBytesThrough = (uint64_t(128) << 20) / kVolumeDivisor;
constexpr uint64_t kMessageBytesThrough = (uint64_t(28) << 20) / kVolumeDivisor;

Bytes Repeated(const Bytes& request, size_t times) {
    Bytes many;
    for (size_t i = 0; i < times; ++i) many.insert(many.end(), request.begin(), request.end());
    return many;
}

// The sanitizers' allocator keeps freed memory aside on purpose; the core of these tests frees
// at once, so that its resident memory is what it holds.
testsupport::NxbCoreOptions ForMemoryMeasurement() {
    testsupport::NxbCoreOptions options;
    options.environment = {"ASAN_OPTIONS=quarantine_size_mb=0"};
    return options;
}

class SlowReaderTest : public CoreTest {
  protected:
    SlowReaderTest() : CoreTest(ForMemoryMeasurement()) {}
};

TEST_F(SlowReaderTest, ADeviceClientThatReadsSlowlyHoldsBoundedMemory) {
    auto reader = OpenNt();
    ASSERT_TRUE(reader);
    // CheckVersion: 20 bytes asked, 16 answered.
    constexpr size_t kReplyBytes = 16;
    const Bytes request = Words({nt::kCheckVersion, 4, 4, 4, 3});
    const uint64_t before = ResidentBytes(core_.Pid());
    const size_t held = kUnreadBytes / kReplyBytes;
    ASSERT_TRUE(reader->SendBytes(Repeated(request, held)));
    // From now on the reader reads exactly as much as it asks again.
    constexpr size_t kBatch = 1000;
    const Bytes batch = Repeated(request, kBatch);
    for (uint64_t through = 0; through < kBytesThrough; through += kBatch * kReplyBytes) {
        ASSERT_TRUE(reader->SendBytes(batch));
        ASSERT_TRUE(reader->SkipBytes(kBatch * kReplyBytes)) << "after " << through << " bytes";
    }
    const uint64_t after = ResidentBytes(core_.Pid());
    if (kMemoryIsChecked) {
        EXPECT_LT(after, before + kMemoryBound) << before << " bytes before";
    }
    // Nothing was dropped: every reply still comes.
    EXPECT_TRUE(reader->SkipBytes(held * kReplyBytes));
    EXPECT_EQ(reader->Call(nt::kCheckVersion, Words({3}), 4)->ok, 1u);
}

TEST_F(SlowReaderTest, AModuleThatReadsSlowlyHoldsBoundedMemory) {
    RawModule module(core_.Path("clients"));
    nxb::wire::ModuleDefinition definition;
    definition.name = "Slow";
    definition.actions.push_back({"act", ""});
    ASSERT_TRUE(module.Register(definition));
    auto monitor = OpenNt();
    ASSERT_TRUE(monitor);
    const auto ids = WaitForModules(*monitor, 1);
    ASSERT_EQ(ids.size(), 1u);
    // Each ExecuteAction sends the module an Action message of 18 bytes; actions, unlike
    // switches, are not waited for, so the monitor can ask for them as fast as it likes.
    constexpr size_t kMessageBytes = 18;
    constexpr size_t kReplyBytes = 12;
    const Bytes request = Words({nt::kExecuteAction, 20, 20, 4, ids[0], 1, 0, 0, 0});
    const uint64_t before = ResidentBytes(core_.Pid());
    const size_t held = kUnreadBytes / kMessageBytes;
    ASSERT_TRUE(monitor->SendBytes(Repeated(request, held)));
    ASSERT_TRUE(monitor->SkipBytes(held * kReplyBytes));
    // From now on the module reads exactly as much as the core sends it anew.
    constexpr size_t kBatch = 1000;
    const Bytes batch = Repeated(request, kBatch);
    for (uint64_t through = 0; through < kMessageBytesThrough; through += kBatch * kMessageBytes) {
        ASSERT_TRUE(monitor->SendBytes(batch));
        ASSERT_TRUE(monitor->SkipBytes(kBatch * kReplyBytes));
        ASSERT_TRUE(module.SkipBytes(kBatch * kMessageBytes)) << "after " << through << " bytes";
    }
    const uint64_t after = ResidentBytes(core_.Pid());
    if (kMemoryIsChecked) {
        EXPECT_LT(after, before + kMemoryBound) << before << " bytes before";
    }
    EXPECT_TRUE(module.SkipBytes(held * kMessageBytes));
}

TEST_F(MonitoredCoreTest, AMonitorThatBlocksItsEventStallsNoOtherClient) {
    auto good = Emit({"--name", "Good"});
    ASSERT_EQ(WaitForModules(*device_, 1).size(), 1u);
    // The monitor makes writes to its event blocking and fills the event's counter.
    const int event = monitor_.EventFd();
    ASSERT_EQ(fcntl(event, F_SETFL, fcntl(event, F_GETFL) & ~O_NONBLOCK), 0);
    const uint64_t most = 0xFFFFFFFFFFFFFFFEull;
    ASSERT_EQ(write(event, &most, sizeof most), ssize_t(sizeof most));
    // A line makes the core signal the full event.
    ASSERT_TRUE(good->WriteLine("held back"));

    auto other = OpenNt();
    ASSERT_TRUE(other);
    const auto version = other->Call(nt::kCheckVersion, Words({3}), 4);
    ASSERT_TRUE(version);
    EXPECT_EQ(version->ok, 1u);
    auto next = Emit({"--name", "Next"});
    EXPECT_EQ(WaitForModules(*other, 2).size(), 2u);

    // Once the monitor takes its event, its lines are there.
    uint64_t value = 0;
    ASSERT_EQ(read(event, &value, sizeof value), ssize_t(sizeof value));
    std::vector<std::string> lines;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (lines.empty() && std::chrono::steady_clock::now() < deadline) {
        const auto block = monitor_.Take(*device_, RawMonitor::Form::Nt);
        ASSERT_TRUE(block);
        lines = *block;
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("Good \\S+ held back"))) << lines[0];
}

TEST_F(CoreTest, IdleModuleConnectionsLockNoMonitorOutAndAreDropped) {
    constexpr size_t kIdleClients = 1100;
    auto module = Emit({"--name", "Early"});
    auto lister = OpenNt();
    ASSERT_TRUE(lister);
    ASSERT_EQ(WaitForModules(*lister, 1).size(), 1u);
    std::vector<std::unique_ptr<RawDevice>> idle = ConnectMany(core_.Path("clients"), kIdleClients);
    EXPECT_EQ(idle.size(), kIdleClients) << "connects found the backlog full";

    // More clients than the core serves wait on the modules' socket, and a monitor still gets in.
    auto device = OpenNt();
    ASSERT_TRUE(device);
    RawMonitor monitor;
    const auto registered = monitor.Register(*device, RawMonitor::Form::Nt);
    ASSERT_TRUE(registered) << "the monitor's connection was refused";
    EXPECT_EQ(registered->data, Words({0}));

    // None of them registers: each is dropped after a while, and the module that did stays.
    for (auto& client : idle) ASSERT_TRUE(client->ClosedByPeer(10s));
    EXPECT_EQ(DriverIds(*device).size(), 1u);
    ASSERT_TRUE(module->WriteLine("still here"));
    const auto lines = monitor.Collect(*device, RawMonitor::Form::Nt, 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("Early \\S+ still here"))) << lines[0];
}

TEST(DescriptorLimitTest, ClientsBeyondTheLimitAreRefusedWithoutSpinning) {
    constexpr unsigned long kDescriptors = 256;
    constexpr size_t kClients = 400;
    testsupport::NxbCoreOptions options;
    options.descriptorLimit = kDescriptors;
    testsupport::NxbCore core(options);
    ASSERT_TRUE(core.Ok()) << core.Error();
    std::vector<std::unique_ptr<RawDevice>> clients = ConnectMany(core.Path("NXB"), kClients);
    EXPECT_EQ(clients.size(), kClients) << "connects found the backlog full";

    // Every client the descriptors cannot cover is closed by the core at once.
    std::this_thread::sleep_for(200ms);
    std::vector<std::unique_ptr<RawDevice>> served;
    for (auto& client : clients)
        if (!client->ClosedByPeer(0ms)) served.push_back(std::move(client));
    EXPECT_GE(served.size(), 1u);
    EXPECT_LE(served.size(), kDescriptors);

    // The core is idle, not spinning on clients it cannot take.
    const double start = ProcessorSeconds(core.Pid());
    std::this_thread::sleep_for(1s);
    EXPECT_LT(ProcessorSeconds(core.Pid()) - start, 0.2);

    for (auto& client : served) {
        const auto version = client->Call(nt::kCheckVersion, Words({3}), 4);
        ASSERT_TRUE(version);
        EXPECT_EQ(version->ok, 1u);
    }
    // Once clients leave, a new one is served.
    served.resize(served.size() / 2);
    std::optional<Reply> version;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!version && std::chrono::steady_clock::now() < deadline)
        if (auto fresh = RawDevice::Open(core.Path("NXB"), false))
            version = fresh->Call(nt::kCheckVersion, Words({3}), 4);
    ASSERT_TRUE(version);
    EXPECT_EQ(version->ok, 1u);
}

}  // namespace
}  // namespace nxbtest
