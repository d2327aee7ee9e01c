// List replies never make the monitor copy more records than the caller has room for, than
// the core counted, or than the returned bytes hold.
#include <cstring>
#include <vector>

#include "link_test_support.h"

namespace {

using driverlink::ActionRecord;
using driverlink::CategoryRecord;
using driverlink::ClientDriverRecord;
using linktest::Ok;
using testsupport::Words;

// A reply: the header words, then `present` records whose first byte is their index + 1.
template <class Record>
std::vector<uint8_t> ListReply(std::vector<uint32_t> header, uint32_t present) {
    // The header words, then `present` records, the rest zero: for NT header {3} and three
    // records, 4 + 3 * sizeof(Record) bytes.
    std::vector<uint8_t> bytes(header.size() * 4 + present * sizeof(Record), 0);
    std::memcpy(bytes.data(), header.data(), header.size() * 4);
    for (uint32_t i = 0; i < present; ++i)
        bytes[header.size() * 4 + i * sizeof(Record)] = uint8_t(i + 1);
    return bytes;
}

// In every case `copied` is the least of capacity, countWord and present: {2, 9, 2} gives 2, {3,
// 3, 1} gives 1.
struct CopyCase {
    const char* name;
    int mode;
    uint32_t capacity;   // ignored for categories (always 32)
    uint32_t countWord;  // what the core claims
    uint32_t present;    // records the reply really holds
    uint32_t copied;     // what must arrive
};

// Mode 2 is the NT form and mode 1 the other; only the NT form is given an all-ones count.
const CopyCase kCases[] = {
    {"NtExact", 2, 3, 3, 3, 3},
    {"NtCountAboveCapacity", 2, 2, 9, 2, 2},
    {"NtCountAboveReturnedBytes", 2, 3, 3, 1, 1},
    {"NtCountZero", 2, 3, 0, 0, 0},
    {"NtHugeCount", 2, 3, 0xFFFFFFFF, 3, 3},
    {"VxdExact", 1, 3, 3, 3, 3},
    {"VxdCountAboveCapacity", 1, 2, 9, 2, 2},
    {"VxdCountAboveReturnedBytes", 1, 3, 3, 1, 1},
    {"VxdCountZero", 1, 3, 0, 0, 0},
};

std::vector<uint32_t> Header(int mode, uint32_t countWord) {
    // The NT reply starts with the count, while the mode 1 reply starts with two words and the
    // count second.
    return mode == 2 ? std::vector<uint32_t>{countWord} : std::vector<uint32_t>{0, countWord};
}

// Runs one list request into an array with guard records behind the capacity.
template <class Record, class Request>
void CheckCopy(testsupport::FakeDevice& device, driverlink::DriverLink& link, const CopyCase& c,
               uint32_t capacity, Request request) {
    device.Queue(Ok(ListReply<Record>(Header(c.mode, c.countWord), c.present)));
    // Two guard records behind the capacity are filled with 0xEE like the rest, so a copy past the
    // capacity shows in them.
    std::vector<Record> records(capacity + 2);
    std::memset(records.data(), 0xEE, records.size() * sizeof(Record));
    // Starts at a value no case expects, so an unwritten count fails the check.
    uint32_t count = 1234;
    EXPECT_EQ(request(link, capacity, records.data(), &count), 0);
    EXPECT_EQ(count, c.copied);
    for (uint32_t i = 0; i < records.size(); ++i) {
        const uint8_t first = reinterpret_cast<const uint8_t*>(&records[i])[0];
        // Records below `copied` must carry their marker; every later one, guards included, must
        // keep 0xEE.
        EXPECT_EQ(first, i < c.copied ? uint8_t(i + 1) : 0xEE) << "record " << i;
    }
}

class ListCopy : public linktest::LinkTest {};

TEST_F(ListCopy, ClientDriversAndActionsAreBoundedByCapacityCountAndReply) {
    for (const CopyCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // A fresh set-up for each case gives a new fake device, so queued replies and recorded
        // calls don't leak between cases.
        TearDown();
        SetUp();
        UseForm(c.mode);
        CheckCopy<ClientDriverRecord>(
            *device, *link, c, c.capacity,
            [](driverlink::DriverLink& l, uint32_t cap, ClientDriverRecord* r, uint32_t* n) {
                return l.GetListOfAllClientDriver(cap, r, n);
            });
        // A new link on the same device, whose queue now holds only the reply queued for the
        // action request.
        UseForm(c.mode);
        CheckCopy<ActionRecord>(*device, *link, c, c.capacity,
                                [](driverlink::DriverLink& l, uint32_t cap, ActionRecord* r,
                                   uint32_t* n) { return l.GetListOfActions(7, cap, r, n); });
    }
}

TEST_F(ListCopy, CategoriesAreBoundedBy32AndTheReply) {
    const CopyCase cases[] = {
        {"NtFull", 2, 32, 32, 32, 32},
        {"NtCountAbove32", 2, 32, 40, 32, 32},
        {"NtCountAboveReply", 2, 32, 5, 2, 2},
        {"NtNone", 2, 32, 0, 0, 0},
        {"VxdCountAbove32", 1, 32, 1000, 32, 32},
        {"VxdCountAboveReply", 1, 32, 5, 4, 4},
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        UseForm(c.mode);
        // The categories request has no capacity argument; 32 only sizes the array and its guards.
        CheckCopy<CategoryRecord>(*device, *link, c, 32,
                                  [](driverlink::DriverLink& l, uint32_t, CategoryRecord* r,
                                     uint32_t* n) { return l.GetListOfCategories(7, n, r); });
    }
}

TEST_F(ListCopy, CountOnlyCallLeavesTheRecordsAlone) {
    for (int mode : {2, 1}) {
        SCOPED_TRACE(mode);
        TearDown();
        SetUp();
        UseForm(mode);
        device->Queue(Ok(ListReply<ClientDriverRecord>(Header(mode, 6), 2)));
        device->Queue(Ok(ListReply<ActionRecord>(Header(mode, 4), 2)));
        ClientDriverRecord driver;
        ActionRecord action;
        std::memset(&driver, 0xEE, sizeof driver);
        std::memset(&action, 0xEE, sizeof action);
        uint32_t drivers = 0, actions = 0;
        // With capacity zero, both calls report the core's count, 6 and 4, although each reply
        // holds two records, and leave the records at 0xEE.
        EXPECT_EQ(link->GetListOfAllClientDriver(0, &driver, &drivers), 0);
        EXPECT_EQ(link->GetListOfActions(1, 0, &action, &actions), 0);
        EXPECT_EQ(drivers, 6u);
        EXPECT_EQ(actions, 4u);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(&driver)[0], 0xEE);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(&action)[0], 0xEE);
        EXPECT_EQ(device->Calls().size(), 2u);
    }
}

TEST_F(ListCopy, CapacityTooLargeForALengthWordFailsWithoutSending) {
    uint32_t count = 0;
    // 0x7FFFFFFF records of any size above one byte exceed 32 bits, so the request returns 12
    // before anything is sent or the device closed.
    EXPECT_EQ(link->GetListOfAllClientDriver(0x7FFFFFFF, nullptr, &count), 12);
    EXPECT_TRUE(device->Calls().empty());
    EXPECT_FALSE(device->Closed());
}

TEST_F(ListCopy, RecordsKeepTheirBytes) {
    ClientDriverRecord sent{};
    std::strcpy(sent.name, "ABCDE");
    std::strcpy(sent.description, "a module");
    sent.driverId = 0xA1B2C3D4;
    // A reply of the count 1 followed by the record's raw bytes, in the layout of the default mode
    // 2 link.
    std::vector<uint8_t> reply = Words({1});
    const auto* p = reinterpret_cast<const uint8_t*>(&sent);
    reply.insert(reply.end(), p, p + sizeof sent);
    device->Queue(Ok(reply));
    ClientDriverRecord got{};
    uint32_t count = 0;
    EXPECT_EQ(link->GetListOfAllClientDriver(1, &got, &count), 0);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(std::memcmp(&got, &sent, sizeof sent), 0);
    const uint32_t driverId = got.driverId;  // a packed member cannot bind to a reference
    EXPECT_EQ(driverId, 0xA1B2C3D4u);
}

}  // namespace
