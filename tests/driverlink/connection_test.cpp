// Opening and closing the connection in both forms: every step's failure with its report,
// result and what it leaves behind, against a scripted device.
#include <atomic>
#include <string>
#include <vector>

#include "base/device_frame.h"
#include "base/event.h"
#include "base/shared_memory.h"
#include "driverlink/driver_link.h"
#include "driverlink/request_block.h"
#include "driverlink/vxd_link.h"
#include "link_test_support.h"
#include "platform/message_box.h"

namespace {

using driverlink::ConnectionPlatform;
using linktest::Capture;
using linktest::Fail;
using linktest::kFailed;
using linktest::Ok;
using testsupport::ScriptedReply;
using testsupport::Words;

// One message box as captured by the handler installed in SetUp.
struct Box {
    std::string text;
    std::string caption;
};

// What the replaced platform operations do in one case.
struct PlatformScript {
    // The defaults let every step succeed. When deviceOpens is false, openDevice returns no device
    // and openError; the cases show that 50 yields a box and 2 none.
    bool deviceOpens = true;
    uint32_t openError = 2;
    bool threadStarts = true;
    bool libraryLoads = true;
    bool functionFound = true;
};

// Replaces the link's platform operations with scripted ones and records what the link opened,
// loaded, freed and displayed.
class ConnectionTest : public linktest::LinkTest {
  protected:
    void SetUp() override {
        LinkTest::SetUp();
        // Message boxes are captured instead of shown; TearDown removes the handler only after
        // LinkTest's own teardown.
        platform::SetMessageBoxHandler([this](const std::string& text, const std::string& caption) {
            boxes.push_back({text, caption});
        });
    }
    void TearDown() override {
        LinkTest::TearDown();
        platform::SetMessageBoxHandler(nullptr);
    }

    // A new link of the mode on the script's platform; the link opens its own device.
    void UseScript(const PlatformScript& script, int mode = 2) {
        // Starts from the default platform and replaces only what a script or test steers;
        // everything else keeps its default behaviour.
        ConnectionPlatform p = driverlink::DefaultConnectionPlatform();
        // Every name the link tries is recorded, and a successful open hands over the fixture's
        // scripted device.
        p.openDevice = [this, script](const std::string& name) -> platform::OpenedDevice {
            openedNames.push_back(name);
            if (script.deviceOpens) return {device};
            return {nullptr, script.openError};
        };
        if (!script.threadStarts)
            p.startThread = [](std::thread*, std::function<void()>) { return false; };
        // Frees count only for the library this case loaded, not for what an earlier
        // connection left behind.
        libraryLoaded = false;
        // A real system library is loaded only when the script allows it, and libraryLoaded then
        // marks that frees belong to this case.
        p.loadLibrary = [this, script](const char* name) -> platform::LibraryHandle {
            if (!script.libraryLoads) return nullptr;
            libraryLoaded = true;
            return platform::LoadSystemLibrary(name);
        };
        if (!script.functionFound)
            p.findFunction = [](platform::LibraryHandle, const char*) -> void* { return nullptr; };
        p.freeLibrary = [this](platform::LibraryHandle) {
            if (libraryLoaded) ++librariesFreed;
        };
        // A test sets blocksFail between Open and Close so that only allocations during Close
        // fail.
        p.allocateBlock = [this](size_t size) -> void* {
            return blocksFail ? nullptr : driverlink::AllocateZeroedBlock(size);
        };
        UseForm(mode, p);
        // Removes any installed device, so the link reaches the scripted device only through
        // openDevice when Open runs.
        if (driverlink::DeviceLink* withDevice = WithDevice()) withDevice->InstallDevice(nullptr);
    }

    // Whether the 9x form still counts its device as available.
    int DriverAvailable() const {
        auto* vxd = dynamic_cast<const driverlink::VxdLink*>(link.get());
        return vxd == nullptr || vxd->Available() ? 1 : 0;
    }

    std::vector<Box> boxes;
    std::vector<std::string> openedNames;
    int librariesFreed = 0;
    bool libraryLoaded = false;
    bool blocksFail = false;
};

// Open takes a handler; this one ignores everything, and the inventory only checks that one is
// kept.
void NoHandler(char*) {}

// One opening scenario with its expected outcome. The trailing members default, so most cases
// leave driverAvailable at 1 and librariesFreed at 0.
struct OpenCase {
    const char* name;
    int mode;
    PlatformScript script;
    std::vector<ScriptedReply> replies;
    int result;
    std::string out;
    std::vector<std::string> boxTexts;
    std::vector<uint32_t> codes;  // requests that reached the device
    bool deviceClosed;
    bool eventsExist;
    int driverAvailable = 1;
    int librariesFreed = 0;
    bool libraryLoaded = false;
};

std::vector<OpenCase> OpenCases() {
    // NT request codes in the order they are sent; the 9x codes appear directly in the cases.
    const uint32_t ntVersion = 0x8888207C, ntRegister = 0x88882044;
    // Replies are consumed in request order. For example, NtAlreadyRunning answers the version
    // request with Ok and registration with the word 1, so Open prints the running message and
    // returns 12, while the word 0 gets as far as the thread start.
    return {
        {"NtDeviceMissing",
         2,
         {.deviceOpens = false},
         {},
         2,
         "Invalid handle value\n",
         {},
         {},
         false,
         false},
        {"NtVersionFails",
         2,
         {},
         {Fail()},
         12,
         "Incompatible NXB.SYS version\nMonitor Version: 3\nNXB.SYS Version: 0\n",
         {},
         {ntVersion},
         true,
         true},
        {"NtRegistrationFails",
         2,
         {},
         {Ok(), Fail()},
         12,
         kFailed,
         {},
         {ntVersion, ntRegister},
         true,
         true},
        {"NtAlreadyRunning",
         2,
         {},
         {Ok(), Ok(Words({1}))},
         12,
         "Korvix is already running\n",
         {},
         {ntVersion, ntRegister},
         true,
         true},
        {"NtThreadNotCreated",
         2,
         {.threadStarts = false},
         {Ok(), Ok(Words({0}))},
         12,
         "Error by creating thread\n",
         {},
         {ntVersion, ntRegister},
         true,
         true},
        {"VxdLibraryMissing",
         1,
         {.libraryLoads = false},
         {},
         12,
         "",
         {"Loading Library failed."},
         {},
         false,
         false},
        {"VxdFunctionMissing",
         1,
         {.functionFound = false},
         {},
         2,
         "",
         {"Open Handle failed."},
         {},
         false,
         false,
         1,
         1},
        {"VxdDeviceNotSupported",
         1,
         {.deviceOpens = false, .openError = 50},
         {},
         14,
         "",
         {"Unable to open VxD, \n device does not support DeviceIOCTL\n"},
         {},
         false,
         true,
         0},
        {"VxdDeviceMissing",
         1,
         {.deviceOpens = false, .openError = 2},
         {},
         14,
         "",
         {},
         {},
         false,
         true,
         0},
        {"VxdWrongVersion",
         1,
         {},
         {Ok(Words({1, 3}))},
         14,
         "",
         {"Wrong Driver Version"},
         {11},
         false,
         true},
        {"VxdVersionRequestFails",
         1,
         {},
         {Fail()},
         14,
         "",
         {"Wrong Driver Version"},
         {11},
         false,
         true},
        {"VxdRegistrationFails",
         1,
         {},
         {Ok(Words({0, 2})), Fail()},
         14,
         "",
         {"DeviceIOControl failed."},
         {11, 1},
         true,
         true},
        {"VxdRegistrationRefused",
         1,
         {},
         {Ok(Words({0, 2})), Ok(Words({1, 0, 0}))},
         12,
         "",
         {"Return Value: Register NOT successful."},
         {11, 1},
         true,
         true},
        {"VxdThreadNotCreated",
         1,
         {.threadStarts = false},
         {Ok(Words({0, 2})), Ok(Words({0, 0, 0}))},
         12,
         "",
         {"Error creating thread."},
         {11, 1},
         true,
         true},
    };
}

TEST_F(ConnectionTest, EveryOpeningFailureReportsReturnsAndLeavesWhatItShould) {
    for (const OpenCase& c : OpenCases()) {
        SCOPED_TRACE(c.name);
        // TearDown then SetUp gives each case a fresh link and device. The fixture object itself
        // persists, so its recording members are cleared by hand below.
        TearDown();
        SetUp();
        boxes.clear();
        librariesFreed = 0;
        openedNames.clear();
        UseScript(c.script, c.mode);
        for (const auto& r : c.replies) device->Queue(r);
        int result = -1;
        // Capture collects stdout and stderr during Open only; no case writes to stderr.
        auto streams = Capture([&] { result = link->Open(NoHandler); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(streams.out, c.out);
        EXPECT_EQ(streams.err, "");
        std::vector<std::string> texts;
        for (const Box& b : boxes) {
            texts.push_back(b.text);
            EXPECT_EQ(b.caption, "Error");
        }
        EXPECT_EQ(texts, c.boxTexts);
        EXPECT_EQ(Codes(), c.codes);
        EXPECT_EQ(device->Closed(), c.deviceClosed);
        auto inventory = link->Inspect();
        // Whatever step fails, the trace buffer is released, the handler kept and no reader left
        // running.
        EXPECT_FALSE(inventory.traceBuffer) << "the TraceBuffer is released";
        EXPECT_TRUE(inventory.handler);
        EXPECT_FALSE(inventory.readerRunning);
        EXPECT_EQ(inventory.traceReadyEvent, c.eventsExist);
        // Only the NT form is expected to have a reader-stop event.
        if (c.mode == 2) {
            EXPECT_EQ(inventory.readerStopEvent, c.eventsExist);
        }
        EXPECT_EQ(DriverAvailable(), c.driverAvailable);
        EXPECT_EQ(librariesFreed, c.librariesFreed);
        // Only cases that reached openDevice recorded a name, and the name depends on the form.
        if (!openedNames.empty()) {
            EXPECT_EQ(openedNames[0], c.mode == 2 ? "\\\\.\\NXB" : "\\\\.\\NXB.VXD");
        }
    }
}

// The record RegisterMonitor sent: the buffer's first byte, 65536, the event word.
void ExpectRegistrationRecord(const testsupport::RecordedCall& call, bool vxdToken) {
    // Three 32-bit words, 12 bytes in all: a shared-memory address, 65536 and an event handle.
    ASSERT_EQ(call.input.size(), 12u);
    const uint32_t address = platform::GetWord(call.input.data());
    EXPECT_GE(platform::SharedMemory::FindDescriptor(address), 0) << "a shared mapping";
    EXPECT_EQ(platform::GetWord(call.input.data() + 4), 65536u);
    const uint32_t event = platform::GetWord(call.input.data() + 8);
    EXPECT_GE(platform::Event::FindDescriptor(event), 0) << "a live event";
    // The event word's top bit is set exactly when the 9x token is expected.
    EXPECT_EQ((event & 0x80000000u) != 0, vxdToken);
}

TEST_F(ConnectionTest, NtOpensRegistersRunsTheReaderAndClosesInOrder) {
    UseScript({});
    device->Queue(Ok(Words({3})));
    // Unlike NtAlreadyRunning, this registration reply's word is not taken, so Open still returns
    // 0.
    device->Queue({true, 0, Words({1}), 0});  // a reply word without bytes does not count
    ASSERT_EQ(link->Open(NoHandler), 0);
    auto inventory = link->Inspect();
    EXPECT_TRUE(inventory.traceBuffer);
    EXPECT_TRUE(inventory.readerRunning);
    // Calls()[1] is the registration, the second request after the version request.
    ExpectRegistrationRecord(device->Calls()[1], false);

    int closed = -1;
    auto streams = Capture([&] { closed = link->Close(); });
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(streams.out + streams.err, "");
    // Close adds its one request after the two opening ones, then closes the device after the
    // reader has ended.
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{0x8888207C, 0x88882044, 0x88882060}));
    EXPECT_TRUE(device->Closed());
    inventory = link->Inspect();
    EXPECT_FALSE(inventory.readerRunning) << "the close waits for the reader";
    EXPECT_EQ(inventory.readerResult, 0);
}

// A failed unregistration makes Close return 12 and print kFailed on stdout, yet the device is
// still closed.
TEST_F(ConnectionTest, NtCloseReportsAFailedUnregistration) {
    UseScript({});
    device->Queue(Ok());
    device->Queue(Ok(Words({0})));
    device->Queue(Fail());
    ASSERT_EQ(link->Open(NoHandler), 0);
    int closed = -1;
    auto streams = Capture([&] { closed = link->Close(); });
    EXPECT_EQ(closed, 12);
    EXPECT_EQ(streams.out, kFailed);
    EXPECT_TRUE(device->Closed());
}

TEST_F(ConnectionTest, VxdOpensWithTheTokenAndCloseEndsTheReader) {
    UseScript({}, 1);
    device->Queue(Ok(Words({0, 2})));
    device->Queue(Ok(Words({0, 0, 0})));
    ASSERT_EQ(link->Open(NoHandler), 0);
    EXPECT_TRUE(boxes.empty());
    ExpectRegistrationRecord(device->Calls()[1], true);
    EXPECT_TRUE(link->Inspect().readerRunning);

    device->Queue(Ok(Words({5})));  // the core's result word of UnregisterMonitor
    // Close returns the core's result word from the unregister reply, here 5.
    EXPECT_EQ(link->Close(), 5);
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{11, 1, 8}));
    EXPECT_TRUE(device->Closed());
    auto inventory = link->Inspect();
    EXPECT_FALSE(inventory.readerRunning) << "the 9x reader is not left waiting";
    EXPECT_EQ(inventory.readerResult, 0);
    EXPECT_FALSE(inventory.traceBuffer);
}

TEST_F(ConnectionTest, VxdCloseFailures) {
    struct Case {
        const char* name;
        ScriptedReply unregister;
        bool storageMissing;
        int result;
        std::string err;
        bool bufferStays;
    };
    // A failed request returns 12 with kFailed on stderr and keeps the buffer. Failed storage also
    // returns 12, prints nothing and releases the buffer.
    const Case cases[] = {
        {"RequestFails", Fail(), false, 12, kFailed, true},
        {"StorageMissing", Ok(), true, 12, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        UseScript({}, 1);
        device->Queue(Ok(Words({0, 2})));
        device->Queue(Ok(Words({0, 0, 0})));
        device->Queue(c.unregister);
        ASSERT_EQ(link->Open(NoHandler), 0);
        blocksFail = c.storageMissing;
        int closed = -1;
        auto streams = Capture([&] { closed = link->Close(); });
        // Reset so the next case's Open gets its blocks again.
        blocksFail = false;
        EXPECT_EQ(closed, c.result);
        EXPECT_EQ(streams.err, c.err);
        EXPECT_EQ(link->Inspect().traceBuffer, c.bufferStays);
        EXPECT_FALSE(link->Inspect().readerRunning);
    }
}

TEST_F(ConnectionTest, VxdCloseAfterAFailedDeviceOpenSendsNothing) {
    UseScript({.deviceOpens = false, .openError = 2}, 1);
    ASSERT_EQ(link->Open(NoHandler), 14);
    // After the device failed to open, Close returns 2 and sends no request.
    EXPECT_EQ(link->Close(), 2);
    EXPECT_TRUE(device->Calls().empty());
}

TEST_F(ConnectionTest, UnknownPlatformModeOpensAndClosesNothing) {
    // Modes 0 and 3 are both unknown: Open and Close return 16 without opening a device or sending
    // a request.
    for (int mode : {0, 3}) {
        UseScript({}, mode);
        EXPECT_EQ(link->Open(NoHandler), 16);
        EXPECT_EQ(link->Close(), 16);
    }
    EXPECT_TRUE(openedNames.empty());
    EXPECT_TRUE(device->Calls().empty());
}

}  // namespace
