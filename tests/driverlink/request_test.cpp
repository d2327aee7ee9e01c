// Every request of both forms against a scripted device: codes, lengths, bytes sent, results,
// failure lines and the device's fate.
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driverlink/driver_link.h"
#include "link_test_support.h"

namespace {

using driverlink::ActionRecord;
using driverlink::CategoryRecord;
using driverlink::ClientDriverRecord;
using linktest::Capture;
using linktest::Fail;
using linktest::kFailed;
using linktest::Ok;
using testsupport::ScriptedReply;
using testsupport::Words;

// Only the whole vector {kNone} is read as null, so a case whose only input word is UINT32_MAX
// could not be written with this table.
constexpr uint32_t kNone = UINT32_MAX;  // marks a null input buffer

// inLength is the length argument passed to the device and is checked apart from the bytes
// recorded. In the 9x form the two differ: VxdSwitchCategory passes 4 while 12 bytes are recorded.
// outNull marks calls given an output length but no output buffer, as in the NT setters.
struct ExpectedCall {
    uint32_t code;
    uint32_t inLength;
    std::vector<uint32_t> input;  // {kNone}: a null buffer
    uint32_t outLength;
    bool outNull = false;
};

// mode 1 selects the 9x form and 2 the NT form. closed says whether the request must leave the
// device closed and dropped from the link.
struct RequestCase {
    const char* name;
    int mode;
    std::function<int(driverlink::DriverLink&)> request;
    std::vector<ScriptedReply> replies;
    std::vector<ExpectedCall> calls;
    int result;
    std::string out = "";
    std::string err = "";
    bool closed = false;
};

const std::vector<uint32_t> kNull{kNone};

// RegisterMonitor is expected to send these three words unchanged as its 12 input bytes.
driverlink::MonitorRegistration Registration() {
    return {0x1000, 65536, 0x104};
}

std::vector<RequestCase> Cases() {
    using namespace driverlink;
    // Static so the lambdas in the table, which capture nothing, can point at storage that
    // outlives Cases(). All cases share it and no test reads its contents.
    static ClientDriverRecord drivers[4];
    static CategoryRecord categories[32];
    static ActionRecord actions[4];
    static uint32_t count;
    // Patterns the table pins down: NT lists ask for a 4-byte count word plus 75 bytes per driver
    // or 71 per action, and 9x asks for 8 plus the same. A count of zero asks for the count
    // word(s) only. NT CheckVersion sends 3 and 9x sends 2. On success NT results ignore the reply
    // word, while 9x results often return its first word (9, 4, 7). TakeTraceBuffer is the
    // exception and ignores it. A 9x failure that still carries a result word returns that word,
    // prints nothing and keeps the device open.
    return {
        // NT form.
        {"NtSwitchCategory",
         2,
         [](DriverLink& l) { return l.SwitchCategory(1, 2, 1); },
         {Ok()},
         {{0x88882054, 12, {1, 2, 1}, 4, true}},
         0},
        {"NtSetCategoryMask",
         2,
         [](DriverLink& l) { return l.SetCategoryMask(7, 0xF0F0); },
         {Ok()},
         {{0x88882058, 8, {7, 0xF0F0}, 4, true}},
         0},
        {"NtExecuteAction",
         2,
         [](DriverLink& l) { return l.ExecuteAction(1, 2, 3, 4, 5); },
         {Ok()},
         {{0x8888205C, 20, {1, 2, 3, 4, 5}, 4, true}},
         0},
        {"NtSwitchGlobalDebug",
         2,
         [](DriverLink& l) { return l.SwitchGlobalDebug(1); },
         {Ok()},
         {{0x8888206C, 4, {1}, 4, true}},
         0},
        {"NtSwitchDriverDebug",
         2,
         [](DriverLink& l) { return l.SwitchDriverDebug(3, 0); },
         {Ok()},
         {{0x88882070, 8, {3, 0}, 4, true}},
         0},
        {"NtSetGlobalLevel",
         2,
         [](DriverLink& l) { return l.SetGlobalLevel(10); },
         {Ok()},
         {{0x88882068, 4, {10}, 4, true}},
         0},
        {"NtSetDriverLevel",
         2,
         [](DriverLink& l) { return l.SetDriverLevel(3, 5); },
         {Ok()},
         {{0x88882074, 8, {3, 5}, 4, true}},
         0},
        {"NtSetCategoryLevel",
         2,
         [](DriverLink& l) { return l.SetCategoryLevel(3, 4, 6); },
         {Ok()},
         {{0x88882078, 12, {3, 4, 6}, 4, true}},
         0},
        {"NtClientCountOnly",
         2,
         [](DriverLink& l) { return l.GetListOfAllClientDriver(0, drivers, &count); },
         {Ok(Words({3}))},
         {{0x88882048, 4, {0}, 4}},
         0},
        {"NtClientList",
         2,
         [](DriverLink& l) { return l.GetListOfAllClientDriver(2, drivers, &count); },
         {Ok(Words({0}))},
         {{0x88882048, 4, {2}, 4 + 75 * 2}},
         0},
        {"NtCategories",
         2,
         [](DriverLink& l) { return l.GetListOfCategories(5, &count, categories); },
         {Ok(Words({0}))},
         {{0x8888204C, 4, {5}, 2532}},
         0},
        {"NtActionCountOnly",
         2,
         [](DriverLink& l) { return l.GetListOfActions(5, 0, actions, &count); },
         {Ok(Words({1}))},
         {{0x88882050, 8, {5, 0}, 4}},
         0},
        {"NtActionList",
         2,
         [](DriverLink& l) { return l.GetListOfActions(5, 3, actions, &count); },
         {Ok()},
         {{0x88882050, 8, {5, 3}, 4 + 71 * 3}},
         0},
        {"NtCheckVersionAnyVersion",
         2,
         [](DriverLink& l) { return l.CheckVersion(); },
         {Ok(Words({7}))},
         {{0x8888207C, 4, {3}, 4}},
         0},
        {"NtCheckVersionFails",
         2,
         [](DriverLink& l) { return l.CheckVersion(); },
         {Fail(Words({2}))},
         {{0x8888207C, 4, {3}, 4}},
         12,
         "Incompatible NXB.SYS version\nMonitor Version: 3\nNXB.SYS Version: 2\n",
         "",
         true},
        {"NtCheckVersionFailsWithoutVersion",
         2,
         [](DriverLink& l) { return l.CheckVersion(); },
         {Fail()},
         {{0x8888207C, 4, {3}, 4}},
         12,
         "Incompatible NXB.SYS version\nMonitor Version: 3\nNXB.SYS Version: 0\n",
         "",
         true},
        {"NtCheckVersionWithoutAnswerIsARequestFailure",
         2,
         [](DriverLink& l) { return l.CheckVersion(); },
         {{false, platform::kErrorInvalidHandle, {}, 0}},
         {{0x8888207C, 4, {3}, 4}},
         12,
         kFailed,
         "",
         true},
        {"NtCheckVersionHugeVersion",
         2,
         [](DriverLink& l) { return l.CheckVersion(); },
         {Fail(Words({0xFFFFFFFF}))},
         {{0x8888207C, 4, {3}, 4}},
         12,
         "Incompatible NXB.SYS version\nMonitor Version: 3\nNXB.SYS Version: 4294967295\n",
         "",
         true},
        {"NtUnregister",
         2,
         [](DriverLink& l) { return l.UnregisterMonitor(); },
         {Ok()},
         {{0x88882060, 4, kNull, 4, true}},
         0},
        {"NtTakeTraceBuffer",
         2,
         [](DriverLink& l) { return l.TakeTraceBuffer(); },
         {Ok()},
         {{0x88882064, 4, kNull, 4, true}},
         0},
        {"NtTakeTraceBufferFails",
         2,
         [](DriverLink& l) { return l.TakeTraceBuffer(); },
         {Fail()},
         {{0x88882064, 4, kNull, 4, true}},
         12,
         kFailed,
         "",
         true},
        {"NtReleaseTraceBufferIsNoRequest",
         2,
         [](DriverLink& l) { return l.ReleaseTraceBuffer(); },
         {},
         {},
         16},
        {"NtSwitchFails",
         2,
         [](DriverLink& l) { return l.SetDriverLevel(3, 5); },
         {Fail()},
         {{0x88882074, 8, {3, 5}, 4, true}},
         12,
         kFailed,
         "",
         true},
        {"NtListFails",
         2,
         [](DriverLink& l) { return l.GetListOfAllClientDriver(0, drivers, &count); },
         {Fail()},
         {{0x88882048, 4, {0}, 4}},
         12,
         kFailed,
         "",
         true},

        // 9x form.
        {"VxdSwitchCategory",
         1,
         [](DriverLink& l) { return l.SwitchCategory(1, 2, 1); },
         {Ok(Words({0}))},
         {{5, 4, {1, 2, 1}, 4}},
         0},
        {"VxdSwitchCategoryResultWord",
         1,
         [](DriverLink& l) { return l.SwitchCategory(1, 2, 1); },
         {Ok(Words({9}))},
         {{5, 4, {1, 2, 1}, 4}},
         9},
        {"VxdSetCategoryMask",
         1,
         [](DriverLink& l) { return l.SetCategoryMask(7, 0xF0F0); },
         {Ok()},
         {{6, 4, {7, 0xF0F0}, 4}},
         0},
        {"VxdExecuteAction",
         1,
         [](DriverLink& l) { return l.ExecuteAction(1, 2, 3, 4, 5); },
         {Ok()},
         {{7, 4, {1, 2, 3, 4, 5}, 4}},
         0},
        {"VxdSwitchGlobalDebug",
         1,
         [](DriverLink& l) { return l.SwitchGlobalDebug(0); },
         {Ok(Words({4}))},
         {{12, 4, {0}, 4}},
         4},
        {"VxdSwitchDriverDebug",
         1,
         [](DriverLink& l) { return l.SwitchDriverDebug(3, 1); },
         {Ok()},
         {{13, 8, {3, 1}, 4}},
         0},
        {"VxdSetGlobalLevel",
         1,
         [](DriverLink& l) { return l.SetGlobalLevel(2); },
         {Ok()},
         {{14, 4, {2}, 4}},
         0},
        {"VxdSetDriverLevel",
         1,
         [](DriverLink& l) { return l.SetDriverLevel(3, 2); },
         {Ok()},
         {{15, 8, {3, 2}, 4}},
         0},
        {"VxdSetCategoryLevel",
         1,
         [](DriverLink& l) { return l.SetCategoryLevel(3, 4, 2); },
         {Ok()},
         {{16, 12, {3, 4, 2}, 4}},
         0},
        {"VxdClientCountOnly",
         1,
         [](DriverLink& l) { return l.GetListOfAllClientDriver(0, drivers, &count); },
         {Ok(Words({0, 4}))},
         {{2, 0, kNull, 8}},
         0},
        {"VxdClientList",
         1,
         [](DriverLink& l) { return l.GetListOfAllClientDriver(2, drivers, &count); },
         {Ok(Words({0, 0}))},
         {{2, 0, kNull, 8 + 75 * 2}},
         0},
        {"VxdClientListFails",
         1,
         [](DriverLink& l) { return l.GetListOfAllClientDriver(1, drivers, &count); },
         {Fail()},
         {{2, 0, kNull, 83}},
         12,
         "",
         "GetListOfAllClientDriver - DeviceIOControl failed\n",
         true},
        {"VxdClientListFailsWithResultWord",
         1,
         [](DriverLink& l) { return l.GetListOfAllClientDriver(1, drivers, &count); },
         {Fail(Words({5, 0}))},
         {{2, 0, kNull, 83}},
         5},
        {"VxdCategories",
         1,
         [](DriverLink& l) { return l.GetListOfCategories(5, &count, categories); },
         {Ok(Words({3, 0}))},
         {{3, 4, {5}, 2536}},
         3},
        {"VxdCategoriesFailWithResultWord",
         1,
         [](DriverLink& l) { return l.GetListOfCategories(5, &count, categories); },
         {Fail(Words({5, 0}))},
         {{3, 4, {5}, 2536}},
         12,
         "",
         kFailed,
         true},
        {"VxdActionCountOnly",
         1,
         [](DriverLink& l) { return l.GetListOfActions(5, 0, actions, &count); },
         {Ok(Words({0, 2}))},
         {{4, 4, {5}, 8}},
         0},
        {"VxdActionList",
         1,
         [](DriverLink& l) { return l.GetListOfActions(5, 2, actions, &count); },
         {Ok()},
         {{4, 4, {5}, 8 + 71 * 2}},
         0},
        {"VxdActionListFails",
         1,
         [](DriverLink& l) { return l.GetListOfActions(5, 2, actions, &count); },
         {Fail()},
         {{4, 4, {5}, 8 + 71 * 2}},
         12,
         "",
         kFailed,
         true},
        {"VxdActionListFailsWithResultWord",
         1,
         [](DriverLink& l) { return l.GetListOfActions(5, 2, actions, &count); },
         {Fail(Words({6}))},
         {{4, 4, {5}, 8 + 71 * 2}},
         6},
        {"VxdCheckVersion",
         1,
         [](DriverLink& l) { return l.CheckVersion(); },
         {Ok(Words({0, 2}))},
         {{11, 4, {2}, 8}},
         0},
        {"VxdCheckVersionMismatch",
         1,
         [](DriverLink& l) { return l.CheckVersion(); },
         {Ok(Words({1, 3}))},
         {{11, 4, {2}, 8}},
         1},
        {"VxdCheckVersionFailsQuietly",
         1,
         [](DriverLink& l) { return l.CheckVersion(); },
         {Fail(Words({1}))},
         {{11, 4, {2}, 8}},
         12},
        {"VxdUnregister",
         1,
         [](DriverLink& l) { return l.UnregisterMonitor(); },
         {Ok(Words({7}))},
         {{8, 0, kNull, 4}},
         7},
        {"VxdUnregisterFails",
         1,
         [](DriverLink& l) { return l.UnregisterMonitor(); },
         {Fail()},
         {{8, 0, kNull, 4}},
         12,
         "",
         kFailed,
         true},
        {"VxdTakeTraceBufferIgnoresWord",
         1,
         [](DriverLink& l) { return l.TakeTraceBuffer(); },
         {Ok(Words({12}))},
         {{9, 0, kNull, 4}},
         0},
        {"VxdTakeTraceBufferFails",
         1,
         [](DriverLink& l) { return l.TakeTraceBuffer(); },
         {Fail()},
         {{9, 0, kNull, 4}},
         12,
         "",
         kFailed,
         true},
        {"VxdReleaseTraceBuffer",
         1,
         [](DriverLink& l) { return l.ReleaseTraceBuffer(); },
         {Ok()},
         {{10, 0, kNull, 0, true}},
         0},
        {"VxdReleaseTraceBufferFails",
         1,
         [](DriverLink& l) { return l.ReleaseTraceBuffer(); },
         {Fail()},
         {{10, 0, kNull, 0, true}},
         12,
         "",
         kFailed,
         true},
        {"VxdSwitchFails",
         1,
         [](DriverLink& l) { return l.SetCategoryLevel(3, 4, 2); },
         {Fail()},
         {{16, 12, {3, 4, 2}, 4}},
         12,
         "",
         kFailed,
         true},
    };
}

// Copies the words in memory order, as the device records them. The guard skips memcpy for an
// empty vector, whose data() may be null.
std::vector<uint8_t> InputBytes(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> bytes(words.size() * 4);
    if (!bytes.empty()) std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

class RequestTable : public linktest::LinkTest {};

// Each case gets a fresh fixture. The device being closed and the link no longer holding it are
// checked together, because a failing request is expected to do both.
TEST_F(RequestTable, EveryRequestSendsExactlyWhatItsFormPrescribes) {
    for (const RequestCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        UseForm(c.mode);
        for (const auto& r : c.replies) device->Queue(r);
        int result = -1;
        auto streams = Capture([&] { result = c.request(*link); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(streams.out, c.out);
        EXPECT_EQ(streams.err, c.err);
        EXPECT_EQ(device->Closed(), c.closed);
        EXPECT_EQ(CurrentDevice() == nullptr, c.closed);
        auto calls = device->Calls();
        ASSERT_EQ(calls.size(), c.calls.size());
        for (size_t i = 0; i < calls.size(); ++i) {
            const ExpectedCall& want = c.calls[i];
            EXPECT_EQ(calls[i].code, want.code);
            EXPECT_EQ(calls[i].inLength, want.inLength);
            EXPECT_EQ(calls[i].outLength, want.outLength);
            EXPECT_EQ(calls[i].outNull, want.outNull);
            // A null input buffer must also have recorded zero bytes, whatever inLength says.
            if (want.input == kNull) {
                EXPECT_TRUE(calls[i].inNull);
                EXPECT_EQ(calls[i].inBytes, 0u);
            } else {
                EXPECT_FALSE(calls[i].inNull);
                EXPECT_EQ(calls[i].input, InputBytes(want.input));
                EXPECT_EQ(calls[i].inBytes, want.input.size() * 4);
            }
        }
    }
}

// RegisterMonitor returns a LinkResult instead of printing. NtWordWithoutBytes shows that a reply
// word counts only when bytes were returned. The 9x form asks for 12 output bytes where NT asks
// for 4, and a 9x device failure gives 14 where every other failure gives 12.
TEST_F(RequestTable, RegisterMonitorReadsItsReplyAsEachFormPrescribes) {
    struct Case {
        const char* name;
        int mode;
        ScriptedReply reply;
        uint32_t code;
        uint32_t outLength;
        bool failed;
        int result;
        std::string_view text;  // what the opening reports of a failure
    };
    constexpr std::string_view refusedBox = "Return Value: Register NOT successful.";
    const Case cases[] = {
        {"NtRegistered", 2, Ok(Words({0})), 0x88882044, 4, false, 0, ""},
        {"NtAlreadyRunning", 2, Ok(Words({1})), 0x88882044, 4, true, 12,
         "Korvix is already running\n"},
        // A reply word without returned bytes does not count.
        {"NtWordWithoutBytes", 2, {true, 0, Words({1}), 0}, 0x88882044, 4, false, 0, ""},
        {"NtFails", 2, Fail(), 0x88882044, 4, true, 12, kFailed},
        {"VxdRegistered", 1, Ok(Words({0, 0, 0})), 1, 12, false, 0, ""},
        {"VxdRefused", 1, Ok(Words({3, 0, 0})), 1, 12, true, 12, refusedBox},
        {"VxdFails", 1, Fail(), 1, 12, true, 14, "DeviceIOControl failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        UseForm(c.mode);
        device->Queue(c.reply);
        // Filled inside the capture. The ASSERT confirms the lambda ran before the result's fields
        // are read.
        std::optional<driverlink::LinkResult> result;
        auto streams = Capture([&] { result = link->RegisterMonitor(Registration()); });
        ASSERT_TRUE(result);
        EXPECT_EQ(result->Failed(), c.failed);
        EXPECT_EQ(result->Code(), c.result);
        EXPECT_EQ(result->Text(), c.text);
        EXPECT_EQ(streams.out + streams.err, "") << "the connection reports registration failures";
        EXPECT_FALSE(device->Closed()) << "the connection closes the device in its own order";
        auto calls = device->Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].code, c.code);
        EXPECT_EQ(calls[0].inLength, 12u);
        EXPECT_EQ(calls[0].outLength, c.outLength);
        EXPECT_EQ(calls[0].input, Words({0x1000, 65536, 0x104}));
    }
}

// Every request of the table, issued once.
std::vector<std::function<int(driverlink::DriverLink&)>> AllRequests() {
    // Each request keeps the table's arguments and its pointers to the shared static records.
    std::vector<std::function<int(driverlink::DriverLink&)>> requests;
    for (const RequestCase& c : Cases()) requests.push_back(c.request);
    return requests;
}

// For modes 0, 3 and -1, every request, Open and Close return 16, and RegisterMonitor fails with
// 16. The device is never opened, never called and never closed, and nothing is printed.
TEST_F(RequestTable, UnknownPlatformModeReturns16AndIssuesNothing) {
    for (int mode : {0, 3, -1}) {
        SCOPED_TRACE(mode);
        bool deviceOpened = false;
        driverlink::ConnectionPlatform platform = driverlink::DefaultConnectionPlatform();
        // Replaces the opener only to detect an attempt to open the device.
        platform.openDevice = [&](const std::string&) {
            deviceOpened = true;
            return platform::OpenedDevice{device};
        };
        UseForm(mode, platform);
        std::vector<int> results;
        auto streams = Capture([&] {
            for (auto& request : AllRequests()) results.push_back(request(*link));
            results.push_back(link->Open([](char*) {}));
            results.push_back(link->Close());
        });
        for (int r : results) EXPECT_EQ(r, 16);
        const driverlink::LinkResult registered = link->RegisterMonitor(Registration());
        EXPECT_TRUE(registered.Failed());
        EXPECT_EQ(registered.Code(), 16);
        EXPECT_FALSE(deviceOpened);
        EXPECT_TRUE(device->Calls().empty());
        EXPECT_EQ(streams.out + streams.err, "");
        EXPECT_FALSE(device->Closed());
    }
}

// One queued failure is enough: the first request closes the device, and the later two return 12
// without reaching it, yet each still prints its own failure line on the form's stream.
TEST_F(RequestTable, AfterAFailureEveryLaterRequestFailsAndPrintsAgain) {
    for (int mode : {2, 1}) {
        SCOPED_TRACE(mode);
        TearDown();
        SetUp();
        UseForm(mode);
        device->Queue(Fail());
        int first = 0, second = 0, third = 0;
        auto streams = Capture([&] {
            first = link->SwitchGlobalDebug(1);
            second = link->SetGlobalLevel(3);
            third = link->TakeTraceBuffer();
        });
        EXPECT_EQ(first, 12);
        EXPECT_EQ(second, 12);
        EXPECT_EQ(third, 12);
        const std::string three = kFailed + kFailed + kFailed;
        EXPECT_EQ(mode == 2 ? streams.out : streams.err, three);
        EXPECT_EQ(mode == 2 ? streams.err : streams.out, "");
        EXPECT_EQ(device->Calls().size(), 1u) << "later requests find no device";
    }
}

// Collects the three reporter calls so tests can count lines, boxes and breaks. Tests detach it
// with UseReporter(nullptr) before it goes out of scope.
class RecordingReporter : public driverlink::LinkReporter {
  public:
    void FailureLine(driverlink::LinkForm form, std::string_view line) override {
        lines.push_back({form, std::string(line)});
    }
    void ErrorBox(std::string_view text) override { boxes.emplace_back(text); }
    void LinkBroken() override { ++breaks; }

    std::vector<std::pair<driverlink::LinkForm, std::string>> lines;
    std::vector<std::string> boxes;
    int breaks = 0;
};

// A core that answers that another machine refused the request (or stayed silent) still
// works: the request fails with its line, the device stays open and the next request goes
// through.
TEST_F(RequestTable, ARequestRefusedBeyondTheCoreFailsAloneAndTheLinkStays) {
    const std::pair<const char*, std::function<int(driverlink::DriverLink&)>> requests[] = {
        {"switch", [](auto& linked) { return linked.SwitchCategory(7, 1, 1); }},
        {"level", [](auto& linked) { return linked.SetDriverLevel(7, 4); }},
        {"debug", [](auto& linked) { return linked.SwitchGlobalDebug(1); }},
    };
    for (int mode : {2, 1}) {
        for (const auto& [what, request] : requests) {
            SCOPED_TRACE(std::string(what) + " in mode " + std::to_string(mode));
            TearDown();
            SetUp();
            UseForm(mode);
            RecordingReporter reporter;
            link->UseReporter(&reporter);
            // A failure carrying kErrorRemoteFailed is followed by a normal reply. The first
            // request must fail with one line and no break, and the second must succeed on the
            // same open device.
            device->Queue({false, platform::kErrorRemoteFailed, {}, -1});
            device->Queue(Ok(Words({0})));
            const int refused = request(*link);
            const int next = link->SetGlobalLevel(3);
            link->UseReporter(nullptr);
            EXPECT_EQ(refused, 12);
            EXPECT_EQ(next, 0);
            ASSERT_EQ(reporter.lines.size(), 1u);
            EXPECT_EQ(reporter.lines[0].second, kFailed);
            EXPECT_EQ(reporter.breaks, 0);
            EXPECT_FALSE(device->Closed());
            EXPECT_EQ(device->Calls().size(), 2u);
        }
    }
}

TEST_F(RequestTable, VxdRequestsWaitForTheDeviceOnlyWhereTheyMust) {
    // A 9x link whose device could not be opened.
    driverlink::ConnectionPlatform platform = driverlink::DefaultConnectionPlatform();
    // Opening fails with error 2. Open then returns 14, and the seven requests below return that
    // 2.
    platform.openDevice = [](const std::string&) { return platform::OpenedDevice{nullptr, 2}; };
    UseForm(1, platform);
    ASSERT_EQ(link->Open([](char*) {}), 14);
    // The device is installed after the failed open, so a request could reach it. The empty call
    // list therefore shows the seven requests refuse on their own, leaving count at 99.
    WithDevice()->InstallDevice(device);
    ClientDriverRecord drivers[1];
    CategoryRecord categories[32];
    ActionRecord actions[1];
    uint32_t count = 99;
    EXPECT_EQ(link->GetListOfAllClientDriver(1, drivers, &count), 2);
    EXPECT_EQ(link->GetListOfCategories(1, &count, categories), 2);
    EXPECT_EQ(link->GetListOfActions(1, 1, actions, &count), 2);
    EXPECT_EQ(link->SwitchCategory(1, 2, 1), 2);
    EXPECT_EQ(link->SetCategoryMask(1, 2), 2);
    EXPECT_EQ(link->ExecuteAction(1, 2, 0, 0, 0), 2);
    EXPECT_EQ(link->UnregisterMonitor(), 2);
    EXPECT_EQ(count, 99u);
    EXPECT_TRUE(device->Calls().empty());
    // The others still go to the device.
    EXPECT_EQ(link->SwitchGlobalDebug(1), 0);
    EXPECT_EQ(link->SetGlobalLevel(1), 0);
    EXPECT_EQ(device->Calls().size(), 2u);
}

// A 9x request whose request block cannot be obtained returns 12 without printing, calling or
// closing anything. A failed device call, by contrast, closes the device.
TEST_F(RequestTable, VxdBlockAllocationFailureReturns12Quietly) {
    UseForm(1, linktest::WithoutRequestBlocks());
    ClientDriverRecord drivers[1];
    CategoryRecord categories[32];
    ActionRecord actions[1];
    uint32_t count = 99;
    std::vector<int> results;
    auto streams = Capture([&] {
        results = {link->GetListOfAllClientDriver(1, drivers, &count),
                   link->GetListOfCategories(1, &count, categories),
                   link->GetListOfActions(1, 1, actions, &count),
                   link->SwitchCategory(1, 2, 1),
                   link->SetCategoryMask(1, 2),
                   link->ExecuteAction(1, 2, 0, 0, 0),
                   link->UnregisterMonitor(),
                   link->TakeTraceBuffer()};
    });
    for (int r : results) EXPECT_EQ(r, 12);
    EXPECT_EQ(streams.out + streams.err, "");
    EXPECT_TRUE(device->Calls().empty());
    EXPECT_FALSE(device->Closed());
}

// The link tells its reporter of a failure and of the break it causes, once, and writes
// nothing itself: printing is the application's part.
TEST_F(RequestTable, AFailedRequestTellsTheReporterAndPrintsNothingItself) {
    // Across both forms: two failure lines (the failing call, then the one that finds no device),
    // one break, no boxes, and nothing on stdout or stderr.
    for (auto [mode, form] :
         {std::pair{2, driverlink::LinkForm::kNt}, std::pair{1, driverlink::LinkForm::kVxd}}) {
        SCOPED_TRACE(mode);
        TearDown();
        SetUp();
        UseForm(mode);
        RecordingReporter reporter;
        link->UseReporter(&reporter);
        device->Queue(Fail());
        int result = -1;
        int later = -1;
        auto streams = Capture([&] {
            result = link->SwitchGlobalDebug(1);
            later = link->SetGlobalLevel(3);  // finds no device: no second break
        });
        link->UseReporter(nullptr);
        EXPECT_EQ(result, 12);
        EXPECT_EQ(later, 12);
        EXPECT_EQ(streams.out + streams.err, "");
        ASSERT_EQ(reporter.lines.size(), 2u);
        for (const auto& [lineForm, line] : reporter.lines) {
            EXPECT_EQ(lineForm, form);
            EXPECT_EQ(line, kFailed);
        }
        EXPECT_EQ(reporter.breaks, 1);
        EXPECT_TRUE(reporter.boxes.empty());
    }
}

}  // namespace
