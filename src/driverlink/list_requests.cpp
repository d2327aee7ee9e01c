// The three list requests: a count word (behind the 9x result word) followed by records.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "driverlink/control_codes.h"
#include "driverlink/nt_link.h"
#include "driverlink/request_block.h"
#include "driverlink/vxd_link.h"

namespace driverlink {
namespace {

// The count word is the header's last word. In the 9x form it sits behind the result word, so that
// header is one word longer.
constexpr uint32_t kNtListHeader = nxb::wire::kNtListHeaderBytes;    // count
constexpr uint32_t kVxdListHeader = nxb::wire::kVxdListHeaderBytes;  // result, count

// header + capacity records, or nothing when that does not fit a length word.
std::optional<uint32_t> ListReplySize(uint32_t header, uint32_t recordSize, uint32_t capacity) {
    // The product is formed in 64 bits so it cannot wrap. With 100-byte records, a capacity of
    // 50,000,000 gives 5,000,000,000 plus the header, which is more than UINT32_MAX: the request
    // fails with 12 before any block is allocated.
    const uint64_t size = uint64_t(header) + uint64_t(recordSize) * capacity;
    if (size > UINT32_MAX) return std::nullopt;
    return uint32_t(size);
}

// Copies the records behind the count word: never more than the capacity, the count word,
// or what the returned bytes really hold. *count gets the count word on a count-only call,
// else the number of records copied.
template <class Record>
void TakeRecords(const uint8_t* reply, uint32_t header, uint32_t returned, uint32_t capacity,
                 Record* records, uint32_t* count) {
    // For the 9x form, header - 4 skips the result word.
    const uint32_t countWord = ReadWord(reply + header - 4);
    // Capacity 0 is the count-only call. The caller gets the core's own count, for example to size
    // its array, and no record is copied.
    if (capacity == 0) {
        *count = countWord;
        return;
    }
    // A reply no longer than the header holds no records, and this check keeps the subtraction
    // from wrapping. With 8-byte records and a 4-byte header, for example, 30 returned bytes hold
    // (30 - 4) / 8 = 3 whole records, and the partial one is dropped.
    const uint32_t held = returned > header ? (returned - header) / uint32_t(sizeof(Record)) : 0;
    const uint32_t copied = std::min({countWord, capacity, held});
    std::memcpy(records, reply + header, size_t(copied) * sizeof(Record));
    *count = copied;
}

// NT list with a count-only form: output length 4 for capacity 0, else the whole block.
template <class Record>
int NtList(RequestChannel& channel, uint32_t code, std::initializer_list<uint32_t> input,
           uint32_t capacity, Record* records, uint32_t* count) {
    // A size that overflows, or a block that cannot be had, returns 12 without a request, a
    // failure line or closing the device.
    auto size = ListReplySize(kNtListHeader, sizeof(Record), capacity);
    if (!size) return kResultFailed;
    RequestBlock reply(channel.AllocateBlock(), *size);
    if (!reply.Valid()) return kResultFailed;
    const uint32_t inBytes = uint32_t(input.size() * 4);
    IssuedCall issued = channel.Issue({code, input.begin(), inBytes, inBytes, reply.Data(), *size});
    if (!issued.reply.ok) return channel.Fail(issued);
    // The core's returned count is clamped to the block's size, so TakeRecords never reads past
    // the reply.
    const uint32_t returned = std::min(issued.reply.returned, *size);
    TakeRecords(reply.Data(), kNtListHeader, returned, capacity, records, count);
    return kResultOk;
}

// 9x list whose failed call still counts when its first word is non-zero.
template <class Record>
int VxdList(RequestChannel& channel, uint32_t code, const RequestBlock* input, uint32_t capacity,
            Record* records, uint32_t* count, std::string_view failureLine) {
    auto size = ListReplySize(kVxdListHeader, sizeof(Record), capacity);
    if (!size) return kResultFailed;
    RequestBlock reply(channel.AllocateBlock(), *size);
    if (!reply.Valid()) return kResultFailed;
    const void* in = input != nullptr ? input->Data() : nullptr;
    const uint32_t inBytes = input != nullptr ? uint32_t(input->Size()) : 0;
    IssuedCall issued = channel.Issue({code, in, inBytes, inBytes, reply.Data(), *size});
    // The result word is read even when the call failed. A failed call with a non-zero word still
    // takes the records and returns that word. Only a failed call with a zero word is reported,
    // with the given line, through Fail.
    const uint32_t result = ReadWord(reply.Data());
    if (!issued.reply.ok && result == 0) return channel.Fail(issued, failureLine);
    const uint32_t returned = std::min(issued.reply.returned, *size);
    TakeRecords(reply.Data(), kVxdListHeader, returned, capacity, records, count);
    // On success this is the core's result word, not 0, so callers must compare it themselves.
    return int(result);
}

// Both replies are sized for the full category capacity. The 9x reply is 4 bytes longer for its
// result word, and the assert pins both sizes to the wire layout.
constexpr uint32_t kNtCategoryReplySize = kNtListHeader + kMaxCategories * sizeof(CategoryRecord);
constexpr uint32_t kVxdCategoryReplySize = kVxdListHeader + kMaxCategories * sizeof(CategoryRecord);
static_assert(kNtCategoryReplySize == 2532 && kVxdCategoryReplySize == 2536);

}  // namespace

int NtLink::GetListOfCategories(uint32_t driverId, uint32_t* count, CategoryRecord* records) {
    // The reply is a zero-filled stack array, and the driver id goes straight from the argument.
    // The 9x form below copies both through request blocks instead.
    std::array<uint8_t, kNtCategoryReplySize> reply{};
    IssuedCall issued = channel_.Issue(
        {kGetListOfCategoriesCodes.nt, &driverId, 4, 4, reply.data(), kNtCategoryReplySize});
    if (!issued.reply.ok) return channel_.Fail(issued);
    const uint32_t returned = std::min(issued.reply.returned, kNtCategoryReplySize);
    TakeRecords(reply.data(), kNtListHeader, returned, kMaxCategories, records, count);
    return kResultOk;
}

int VxdLink::GetListOfCategories(uint32_t driverId, uint32_t* count, CategoryRecord* records) {
    // An unavailable 9x device returns 2 before any block is allocated.
    if (!Available()) return kResultUnavailable;
    RequestBlock input(channel_.AllocateBlock(), 4);
    RequestBlock reply(channel_.AllocateBlock(), kVxdCategoryReplySize);
    // If either block is missing, the result is 12 with no request issued and the device left
    // open.
    if (!input.Valid() || !reply.Valid()) return kResultFailed;
    std::memcpy(input.Data(), &driverId, 4);
    IssuedCall issued = channel_.Issue(
        {kGetListOfCategoriesCodes.vxd, input.Data(), 4, 4, reply.Data(), kVxdCategoryReplySize});
    if (!issued.reply.ok) return channel_.Fail(issued);
    const uint32_t returned = std::min(issued.reply.returned, kVxdCategoryReplySize);
    TakeRecords(reply.Data(), kVxdListHeader, returned, kMaxCategories, records, count);
    // Unlike NtList and VxdList, a failed 9x category call is reported whatever its result word.
    // On success the result word is returned after the records are taken.
    return int(ReadWord(reply.Data()));
}

int NtLink::GetListOfAllClientDriver(uint32_t capacity, ClientDriverRecord* records,
                                     uint32_t* count) {
    // The capacity is the only input word, telling the core how many records fit.
    return NtList(channel_, kGetListOfAllClientDriverCodes.nt, {capacity}, capacity, records,
                  count);
}

int VxdLink::GetListOfAllClientDriver(uint32_t capacity, ClientDriverRecord* records,
                                      uint32_t* count) {
    if (!Available()) return kResultUnavailable;
    // The client list sends no input, and its failure line names the request.
    return VxdList(channel_, kGetListOfAllClientDriverCodes.vxd, nullptr, capacity, records, count,
                   kClientListFailedLine);
}

int NtLink::GetListOfActions(uint32_t driverId, uint32_t capacity, ActionRecord* records,
                             uint32_t* count) {
    // The input words go in this order: driver id, then capacity.
    return NtList(channel_, kGetListOfActionsCodes.nt, {driverId, capacity}, capacity, records,
                  count);
}

int VxdLink::GetListOfActions(uint32_t driverId, uint32_t capacity, ActionRecord* records,
                              uint32_t* count) {
    if (!Available()) return kResultUnavailable;
    RequestBlock input(channel_.AllocateBlock(), 4);
    if (!input.Valid()) return kResultFailed;
    // The driver id travels in a heap request block, and a failure prints the plain
    // DeviceIOControl line.
    std::memcpy(input.Data(), &driverId, 4);
    return VxdList(channel_, kGetListOfActionsCodes.vxd, &input, capacity, records, count,
                   kDeviceIoControlFailedLine);
}

}  // namespace driverlink
