// The driver link against the real nxbcored and real modules (nxb-emit): registration, the
// trace lines of a module through the reader and the courier to the view, in order and
// complete, the requests, a second monitor, and the close, in both forms.
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "base/event.h"
#include "base/shared_memory.h"
#include "driverlink/device_link.h"
#include "driverlink/driver_link.h"
#include "driverlink/trace_block_courier.h"
#include "fake_device.h"
#include "link_test_support.h"
#include "nxb_fixture.h"
#include "platform/message_box.h"
#include "platform/queue_message_loop.h"

namespace {

using linktest::Capture;
using testsupport::ChildProcess;
using testsupport::NxbCore;

// The same bound serves as the deadline of ServeUntil and as the wait for a child process to exit
// or to answer.
constexpr auto kPatience = std::chrono::seconds(30);  // only ever reached by a fault

// A trace view that splits each block into its lines, as the real view does.
class LineView : public driverlink::TraceBlockTarget {
  public:
    // A block is a run of NUL-terminated strings ended by an empty one; each step skips a string
    // and its terminator, so "A\0B\0\0" yields "A" and "B". The lock lets Lines and Blocks be read
    // from another thread than the one delivering.
    void TakeTraceBlock(char* block) override {
        std::lock_guard lock(mutex_);
        ++blocks_;
        for (const char* p = block; *p != '\0'; p += std::strlen(p) + 1) lines_.emplace_back(p);
    }
    // Returns a copy taken under the lock, so the caller can walk it while more blocks arrive.
    std::vector<std::string> Lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    size_t Blocks() const {
        std::lock_guard lock(mutex_);
        return blocks_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    size_t blocks_ = 0;
};

class CoreLinkTest : public ::testing::Test {
  protected:
    // With ViewReady left at zero a delivered block would not reach the view, and no module line
    // would ever be seen.
    void SetUp() override {
        ASSERT_TRUE(core.Ok()) << core.Error();
        courier.ViewReady() = 1;
    }
    // Holding the courier first lets a reader still waiting on a delivery return before the link
    // goes away; the box handler is cleared because a test installs one that captures its own
    // local vector.
    void TearDown() override {
        courier.Hold();
        platform::SetMessageBoxHandler(nullptr);
    }

    // A new link of the platform mode, its failures told as the monitors tell them.
    void UseForm(int mode) {
        // The printer was made on the old link, so it is dropped before that link is replaced.
        printing.reset();
        link = driverlink::MakeDriverLink(mode);
        printing = std::make_unique<app::LinkFailurePrinting>(*link);
    }

    // Serves the loop, as the user-interface thread does, until `done` or a long while.
    template <class Done>
    bool ServeUntil(Done done) {
        // The deadline is fixed once, so a wait that never ends fails the test instead of hanging
        // it.
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            // Posted deliveries run here, on the test thread; without serving the loop the reader
            // stays blocked and no line reaches the view.
            loop.WaitAndRun(std::chrono::milliseconds(10));
        }
        return true;
    }

    // The texts of the module's lines ("<name> <HH:MM:SS,mmm> <text>").
    std::vector<std::string> TextsOf(const std::string& module) const {
        std::vector<std::string> texts;
        for (const std::string& line : view.Lines()) {
            // rfind at position 0 is a starts-with test; the trailing space keeps "NTMOD" from
            // matching a longer name.
            if (line.rfind(module + " ", 0) != 0) continue;
            const size_t textStart = line.find(' ', module.size() + 1);
            texts.push_back(textStart == std::string::npos ? "" : line.substr(textStart + 1));
        }
        return texts;
    }

    // The connection's blocks go through the courier; closing holds it first, as the document
    // does, so that a reader waiting for the view returns.
    int Open() {
        // Released before opening so that even the first block, sent right after registration, is
        // handed on.
        courier.Release();
        return link->Open([this](char* block) { courier.Deliver(block); });
    }
    int Close() {
        courier.Hold();
        return link->Close();
    }

    NxbCore core;
    // Tests that never call UseForm run on this mode 2 link.
    std::unique_ptr<driverlink::DriverLink> link = driverlink::MakeDriverLink(2);
    std::unique_ptr<app::LinkFailurePrinting> printing =
        std::make_unique<app::LinkFailurePrinting>(*link);
    platform::QueueMessageLoop loop;
    LineView view;
    // Declared after the loop and the view it is built on, so it is destroyed before them.
    driverlink::TraceBlockCourier courier{loop, view};
};

// Distinct texts, so a lost, doubled or reordered line shows in the comparison.
std::vector<std::string> Numbered(int n) {
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i) lines.push_back("line " + std::to_string(i));
    return lines;
}

TEST_F(CoreLinkTest, ModuleLinesArriveInOrderAndCompleteInBothForms) {
    // Each pass gets a fresh link from UseForm, while the core and the view stay, so lines of the
    // first pass remain in the view.
    for (int mode : {2, 1}) {
        SCOPED_TRACE(mode);
        UseForm(mode);
        ASSERT_EQ(Open(), 0);
        // Different module names keep the lines of the first pass out of the second pass's count.
        const std::string module = mode == 2 ? "NTMOD" : "VXMOD";
        ChildProcess emit(
            {testsupport::kNxbEmitPath, "--name", module, "--category", "GEN:general"});
        ASSERT_TRUE(emit.Started());
        const std::vector<std::string> expected = Numbered(2000);
        for (const std::string& line : expected) ASSERT_TRUE(emit.WriteLine(line));
        emit.CloseStdin();
        EXPECT_EQ(emit.Wait(kPatience), 0);
        // Waits for at least as many texts, then the equality checks that there are no more, in
        // order.
        EXPECT_TRUE(ServeUntil([&] { return TextsOf(module).size() >= expected.size(); }));
        EXPECT_EQ(TextsOf(module), expected);
        // Every line in the view is checked, whatever module it came from.
        for (const std::string& line : view.Lines())
            EXPECT_EQ(line.find(" trace lines lost"), std::string::npos) << line;

        // Starts at -1 so a Close that never assigns still fails the check.
        int closed = -1;
        auto streams = Capture([&] { closed = Close(); });
        EXPECT_EQ(closed, 0);
        EXPECT_EQ(streams.out + streams.err, "");
        auto inventory = link->Inspect();
        EXPECT_FALSE(inventory.readerRunning);
        EXPECT_EQ(inventory.readerResult, 0);
    }
}

TEST_F(CoreLinkTest, RequestsReachTheCoreAndItsModule) {
    for (int mode : {2, 1}) {
        SCOPED_TRACE(mode);
        UseForm(mode);
        ASSERT_EQ(Open(), 0);
        const std::string module = mode == 2 ? "NTREQ" : "VXREQ";
        ChildProcess emit({testsupport::kNxbEmitPath, "--name", module, "--description",
                           "from the shell", "--category", "GEN:general", "--action",
                           "RUN:run it"});
        ASSERT_TRUE(emit.WriteLine("hello"));
        // Waiting for the first line means the module is registered before the lists are asked
        // for.
        ASSERT_TRUE(ServeUntil([&] { return !TextsOf(module).empty(); }));

        uint32_t count = 0;
        // Capacity zero with no records asks only for the count.
        EXPECT_EQ(link->GetListOfAllClientDriver(0, nullptr, &count), 0);
        ASSERT_EQ(count, 1u);
        driverlink::ClientDriverRecord driver{};
        EXPECT_EQ(link->GetListOfAllClientDriver(1, &driver, &count), 0);
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(driver.name, module);
        EXPECT_STREQ(driver.description, "from the shell");
        // The categories request takes no capacity, so the array has room for 32.
        driverlink::CategoryRecord categories[32];
        EXPECT_EQ(link->GetListOfCategories(driver.driverId, &count, categories), 0);
        ASSERT_EQ(count, 1u);
        EXPECT_STREQ(categories[0].name, "GEN");
        driverlink::ActionRecord action{};
        EXPECT_EQ(link->GetListOfActions(driver.driverId, 1, &action, &count), 0);
        ASSERT_EQ(count, 1u);
        EXPECT_STREQ(action.name, "RUN");

        EXPECT_EQ(link->SetCategoryLevel(driver.driverId, categories[0].categoryId, 4), 0);
        // The module echoes each request it receives on its standard output, one line per request.
        EXPECT_EQ(emit.ReadLine(kPatience), "CATEGORY GEN 1 4");
        EXPECT_EQ(link->ExecuteAction(driver.driverId, action.actionId, 1, 2, 3), 0);
        EXPECT_EQ(emit.ReadLine(kPatience), "ACTION RUN 1 2 3");

        emit.CloseStdin();
        EXPECT_EQ(emit.Wait(kPatience), 0);
        EXPECT_EQ(Close(), 0);
    }
}

// Another monitor, registered straight on the core's NT socket with its own buffer and event.
class OtherMonitor {
  public:
    // Has its own buffer of the trace buffer size, so it does not share anything with the link.
    OtherMonitor() : memory_(platform::SharedMemory::Create(driverlink::kTraceBufferSize)) {
        device_ = platform::OpenDevice("\\\\.\\NXB").device;
        if (!device_ || !memory_) return;
        // Three 32-bit words of 12 bytes: the buffer's address, its size and the event's handle.
        const uint32_t record[3] = {platform::AddressWord(memory_->Data()),
                                    driverlink::kTraceBufferSize, event_.Handle()};
        uint32_t already = 0;
        auto reply = device_->Control({0x88882044, record, 12, 12, &already, 4});
        // Counted as registered only when the call succeeds and the word written back is zero.
        registered_ = reply.ok && already == 0;
    }
    ~OtherMonitor() {
        if (device_) device_->Close();
    }
    bool Registered() const { return registered_; }

  private:
    std::unique_ptr<platform::SharedMemory> memory_;
    platform::Event event_;
    std::shared_ptr<platform::Device> device_;
    bool registered_ = false;
};

TEST_F(CoreLinkTest, ASecondMonitorIsTurnedAwayInBothForms) {
    // Kept alive for the whole test, so both forms find a monitor already registered.
    OtherMonitor first;
    ASSERT_TRUE(first.Registered());

    int result = -1;
    auto streams = Capture([&] { result = Open(); });
    // The NT form reports the refusal on standard output and keeps neither a trace buffer nor a
    // device.
    EXPECT_EQ(result, 12);
    EXPECT_EQ(streams.out, "Korvix is already running\n");
    EXPECT_FALSE(link->Inspect().traceBuffer);
    EXPECT_EQ(dynamic_cast<driverlink::DeviceLink&>(*link).CurrentDevice(), nullptr);

    // Form 1 reports the same refusal through a message box, which the handler collects instead of
    // showing.
    UseForm(1);
    std::vector<std::string> boxes;
    platform::SetMessageBoxHandler(
        [&](const std::string& text, const std::string&) { boxes.push_back(text); });
    EXPECT_EQ(Open(), 12);
    EXPECT_EQ(boxes, std::vector<std::string>{"Return Value: Register NOT successful."});
}

TEST_F(CoreLinkTest, WithoutACoreTheNtFormReportsAnInvalidHandle) {
    // With the core stopped before opening, the NT form fails with 2 and prints its message.
    ASSERT_EQ(core.Stop(), 0);
    int result = -1;
    auto streams = Capture([&] { result = Open(); });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(streams.out, "Invalid handle value\n");
}

TEST_F(CoreLinkTest, ACoreThatGoesAwayLeavesTheCloseAFailureNotAHang) {
    ASSERT_EQ(Open(), 0);
    // The core stops while the reader is running; the close must still return, with 12 and a
    // printed failure, and the reader must end.
    core.Stop();
    int closed = -1;
    auto streams = Capture([&] { closed = Close(); });
    EXPECT_EQ(closed, 12);
    EXPECT_EQ(streams.out, "DeviceIOControl failed\n");
    EXPECT_FALSE(link->Inspect().readerRunning);
}

}  // namespace
