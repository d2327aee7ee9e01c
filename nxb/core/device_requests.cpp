/*
 * Answers the device sockets' requests in both the NT and the 9x form. Handle looks the request
 * code up in a per-form table, calls the handler it finds with a Request that bundles the
 * connection, header, input bytes and passed descriptors, and cuts the reply to the caller's
 * output length. Handlers read four-byte words from the input, act on the module table or the half
 * writer, and build replies from words and zero-filled fixed records. At most one connection holds
 * the monitor registration at a time; the trace buffer it passes goes to the half writer until it
 * unregisters or its connection closes.
 */
#include "core/device_requests.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "base/shared_memory.h"

namespace nxb {
namespace {

// A failed reply carries only the error number and no data bytes.
DeviceReply Failure(uint32_t error) {
    return {false, error, {}};
}

// Marks the reply as one that switched every module, so the caller can treat it as a fleet-wide
// switch.
DeviceReply EveryModule(DeviceReply reply) {
    reply.everyModule = true;
    return reply;
}

// Appends v as four bytes laid out by platform::PutWord.
void AppendWord(std::vector<uint8_t>* data, uint32_t v) {
    uint8_t b[4];
    platform::PutWord(b, v);
    data->insert(data->end(), b, b + 4);
}

// Builds an ok reply whose data is the given words in order; for example, Words({0, 3}) gives 8
// bytes.
DeviceReply Words(std::initializer_list<uint32_t> words) {
    DeviceReply reply;
    for (uint32_t w : words) AppendWord(&reply.data, w);
    return reply;
}

// A text field of a zero-filled record: the text, cut to leave the field's last byte NUL.
template <size_t N>
void PutText(char (&field)[N], const std::string& text) {
    // Because the record is zero-filled, copying at most N-1 bytes leaves a NUL. With N = 32, a
    // 40-character text keeps its first 31 characters and byte 31 stays 0.
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// Copies the record's raw bytes, padding included, so the reply carries the struct's in-memory
// layout.
template <class Record>
void AppendRecord(std::vector<uint8_t>* data, const Record& record) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    data->insert(data->end(), bytes, bytes + sizeof record);
}

// How many records of recordBytes fit behind a header of headerBytes in outLength bytes.
size_t RecordsThatFit(uint32_t outLength, size_t headerBytes, size_t recordBytes) {
    // Gives 0 when not even the header fits. For example, outLength 100, header 8 and records of
    // 20 give (100-8)/20 = 4.
    return outLength < headerBytes ? 0 : (outLength - headerBytes) / recordBytes;
}

// Reads the descriptor's /proc/self/fd link. A failed readlink or any other kind of descriptor
// gives false.
bool IsEventDescriptor(int fd) {
    char link[64] = {};
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
    return n > 0 && std::string_view(link, size_t(n)) == "anon_inode:[eventfd]";
}

}  // namespace

// One request as the handlers see it; header and input belong to the caller for the length of the
// call.
struct DeviceRequests::Request {
    uint64_t connection;
    DeviceForm form;
    const platform::RequestHeader& header;
    const uint8_t* input;
    std::vector<int>* descriptors;

    // The 9x form passes a length of 4 for longer records that lie whole in the buffer, so the
    // record is read from the bytes that came, whatever the length word says.
    bool Has(size_t words) const { return header.inBytes >= words * 4; }
    // Word i is the i-th four-byte word of the input. Handlers call Has first, so they read only
    // bytes that came.
    uint32_t Word(size_t i) const { return platform::GetWord(input + i * 4); }
    bool Nt() const { return form == DeviceForm::Nt; }
    size_t ListHeaderBytes() const {
        // List replies start with a count on NT but with a result word and a count on 9x, so the
        // header sizes differ.
        return Nt() ? wire::kNtListHeaderBytes : wire::kVxdListHeaderBytes;
    }
    // The reply of a request without data: nothing on NT, the result word on 9x (0 = done,
    // 1 = an id that the core does not know).
    DeviceReply Result(bool known) const { return Nt() ? DeviceReply{} : Words({known ? 0u : 1u}); }
};

// The requests by their code in each form (a code of 0: the form has no such request).
DeviceRequests::Handler DeviceRequests::HandlerOf(DeviceForm form, uint32_t code) {
    struct CodeEntry {
        wire::RequestCodes codes;
        Handler handler;
    };
    // The table is scanned in order. An entry whose code for the form is 0 is skipped, so a
    // request code of 0 never matches a request the form lacks.
    static constexpr CodeEntry kCodes[] = {
        {wire::kRegisterMonitorCodes, &DeviceRequests::RegisterMonitor},
        {wire::kGetListOfAllClientDriverCodes, &DeviceRequests::ListDrivers},
        {wire::kGetListOfCategoriesCodes, &DeviceRequests::ListCategories},
        {wire::kGetListOfActionsCodes, &DeviceRequests::ListActions},
        {wire::kSwitchCategoryCodes, &DeviceRequests::SwitchCategory},
        {wire::kSetCategoryMaskCodes, &DeviceRequests::SetCategoryMask},
        {wire::kExecuteActionCodes, &DeviceRequests::ExecuteAction},
        {wire::kUnregisterMonitorCodes, &DeviceRequests::UnregisterMonitor},
        {wire::kTakeTraceBufferCodes, &DeviceRequests::TakeTraceBuffer},
        {wire::kReleaseTraceBufferCodes, &DeviceRequests::ReleaseTraceBuffer},
        {wire::kCheckVersionCodes, &DeviceRequests::CheckVersion},
        {wire::kSwitchGlobalDebugCodes, &DeviceRequests::SwitchGlobalDebug},
        {wire::kSwitchDriverDebugCodes, &DeviceRequests::SwitchDriverDebug},
        {wire::kSetGlobalLevelCodes, &DeviceRequests::SetGlobalLevel},
        {wire::kSetDriverLevelCodes, &DeviceRequests::SetDriverLevel},
        {wire::kSetCategoryLevelCodes, &DeviceRequests::SetCategoryLevel},
    };
    for (const CodeEntry& e : kCodes) {
        const uint32_t formCode = form == DeviceForm::Nt ? e.codes.nt : e.codes.vxd;
        if (formCode != 0 && formCode == code) return e.handler;
    }
    return nullptr;
}

DeviceReply DeviceRequests::Handle(uint64_t connection, DeviceForm form,
                                   const platform::RequestHeader& header, const uint8_t* input,
                                   std::vector<int>* descriptors) {
    // An unknown code fails with kErrorInvalidFunction without reaching any handler.
    const Handler handler = HandlerOf(form, header.code);
    DeviceReply reply = handler == nullptr
                            ? Failure(wire::kErrorInvalidFunction)
                            : (this->*handler)({connection, form, header, input, descriptors});
    // The data never exceeds outLength. A 3-word reply to an output length of 8 keeps its first
    // two words, and ok and error stay as they were.
    if (reply.data.size() > header.outLength) reply.data.resize(header.outLength);
    return reply;
}

void DeviceRequests::ConnectionClosed(uint64_t connection) {
    // Closing any connection other than the registered monitor's changes nothing.
    if (connection != monitor_) return;
    monitor_ = 0;
    delivery_.Detach();
}

DeviceReply DeviceRequests::CheckVersion(const Request& r) {
    if (!r.Has(1)) return Failure(wire::kErrorInvalidParameter);
    const uint32_t asked = r.Word(0);
    // On NT the reply always carries the core's version, and a mismatch only turns it into a
    // failure. On 9x it is a result word (0 on a match, else 1) followed by the core's version.
    if (r.Nt()) {
        DeviceReply reply = Words({wire::kNtInterfaceVersion});
        if (asked != wire::kNtInterfaceVersion) {
            reply.ok = false;  // the reply still tells the caller the core's own version
            reply.error = wire::kErrorInvalidFunction;
        }
        return reply;
    }
    return Words({asked == wire::kVxdInterfaceVersion ? 0u : 1u, wire::kVxdInterfaceVersion});
}

DeviceReply DeviceRequests::RegisterMonitor(const Request& r) {
    std::vector<int>& fds = *r.descriptors;
    wire::MonitorRegistration registration{};
    // The record is read only when at least three words came.
    if (r.Has(3)) std::memcpy(&registration, r.input, sizeof registration);
    // The buffer size must be exactly kTraceBufferBytes, exactly two descriptors must come, and
    // the second must be an eventfd. Anything else fails before a descriptor is taken.
    if (!r.Has(3) || registration.bufferSize != wire::kTraceBufferBytes || fds.size() != 2 ||
        !IsEventDescriptor(fds[1]))
        return Failure(wire::kErrorInvalidParameter);
    std::string error;
    auto buffer = platform::SharedMemory::Attach(fds[0], wire::kTraceBufferBytes, &error);
    if (buffer == nullptr) return Failure(wire::kErrorInvalidParameter);
    fds[0] = -1;  // owned by the mapping now
    // A second monitor is refused with an ok reply whose first word is 1. Its eventfd stays in fds
    // for the caller to close.
    if (monitor_ != 0) return r.Nt() ? Words({1}) : Words({1, 0, 0});
    // Signalling should not block; MonitorEvent copes with a monitor that undoes this.
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    delivery_.Attach(std::move(buffer), fds[1]);
    fds[1] = -1;
    // From here on, only this connection may take or release trace buffer halves.
    monitor_ = r.connection;
    return r.Nt() ? Words({0}) : Words({0, 0, 0});
}

DeviceReply DeviceRequests::ListDrivers(const Request& r) {
    size_t capacity;
    // NT asks in word 0 for a number of records, and capacity is the smaller of that and what fits
    // after the header. 9x sends no count, so only the output length bounds it.
    if (r.Nt()) {
        if (!r.Has(1)) return Failure(wire::kErrorInvalidParameter);
        capacity = std::min<size_t>(
            r.Word(0),
            RecordsThatFit(r.header.outLength, wire::kNtListHeaderBytes, wire::kDriverRecordBytes));
    } else {
        capacity =
            RecordsThatFit(r.header.outLength, wire::kVxdListHeaderBytes, wire::kDriverRecordBytes);
    }
    const auto& modules = modules_.Modules();
    DeviceReply reply =
        r.Nt() ? Words({uint32_t(modules.size())}) : Words({0, uint32_t(modules.size())});
    for (size_t i = 0; i < modules.size() && i < capacity; ++i) {
        wire::ClientDriverRecord record{};
        PutText(record.name, modules[i].name);
        PutText(record.description, modules[i].description);
        record.driverId = modules[i].driverId;
        AppendRecord(&reply.data, record);
    }
    return reply;
}

DeviceReply DeviceRequests::ListCategories(const Request& r) {
    if (!r.Has(1)) return Failure(wire::kErrorInvalidParameter);
    const ModuleEntry* module = modules_.Find(r.Word(0));
    // An unknown id gives a count of 0. On 9x the leading 1 tells that apart from a module without
    // categories, while NT replies the same for both.
    const size_t count = module == nullptr ? 0 : module->categories.size();
    DeviceReply reply =
        r.Nt() ? Words({uint32_t(count)}) : Words({module ? 0u : 1u, uint32_t(count)});
    const size_t capacity =
        RecordsThatFit(r.header.outLength, r.ListHeaderBytes(), wire::kCategoryRecordBytes);
    for (size_t i = 0; i < count && i < capacity; ++i) {
        const CategoryState& c = module->categories[i];
        wire::CategoryRecord record{};
        record.categoryId = c.id;
        record.enabled = c.enabled ? 1 : 0;
        record.level = uint32_t(c.level);
        PutText(record.name, c.name);
        PutText(record.description, c.description);
        AppendRecord(&reply.data, record);
    }
    return reply;
}

DeviceReply DeviceRequests::ListActions(const Request& r) {
    // NT also sends, in word 1, the number of records it wants, which bounds capacity together
    // with outLength.
    if (!r.Has(r.Nt() ? 2 : 1)) return Failure(wire::kErrorInvalidParameter);
    const ModuleEntry* module = modules_.Find(r.Word(0));
    size_t capacity =
        RecordsThatFit(r.header.outLength, r.ListHeaderBytes(), wire::kActionRecordBytes);
    if (r.Nt()) capacity = std::min<size_t>(capacity, r.Word(1));
    const size_t count = module == nullptr ? 0 : module->actions.size();
    DeviceReply reply =
        r.Nt() ? Words({uint32_t(count)}) : Words({module ? 0u : 1u, uint32_t(count)});
    for (size_t i = 0; i < count && i < capacity; ++i) {
        const ActionEntry& a = module->actions[i];
        wire::ActionRecord record{};
        record.actionId = a.id;
        PutText(record.name, a.name);
        PutText(record.description, a.description);
        AppendRecord(&reply.data, record);
    }
    return reply;
}

DeviceReply DeviceRequests::SwitchCategory(const Request& r) {
    if (!r.Has(3)) return Failure(wire::kErrorInvalidParameter);
    // A false from the module table means the id was unknown. Result turns it into nothing on NT
    // and a result word of 1 on 9x.
    return r.Result(modules_.SwitchCategory(r.Word(0), r.Word(1), r.Word(2) != 0));
}

DeviceReply DeviceRequests::SetCategoryMask(const Request& r) {
    if (!r.Has(2)) return Failure(wire::kErrorInvalidParameter);
    return r.Result(modules_.SetCategoryMask(r.Word(0), r.Word(1)));
}

DeviceReply DeviceRequests::ExecuteAction(const Request& r) {
    if (!r.Has(5)) return Failure(wire::kErrorInvalidParameter);
    // Words 2 to 4 are the three parameters, following the first two words.
    const uint32_t parameters[3] = {r.Word(2), r.Word(3), r.Word(4)};
    return r.Result(modules_.ExecuteAction(r.Word(0), r.Word(1), parameters));
}

DeviceReply DeviceRequests::UnregisterMonitor(const Request& r) {
    // Read before ConnectionClosed clears monitor_. A connection that is not the monitor
    // unregisters nothing, and on 9x it gets 1.
    const bool registered = monitor_ == r.connection;
    ConnectionClosed(r.connection);
    return r.Nt() ? DeviceReply{} : Words({registered ? 0u : 1u});
}

DeviceReply DeviceRequests::TakeTraceBuffer(const Request& r) {
    // Only the registered monitor may take a half; others fail on NT and get result 1 on 9x.
    if (monitor_ != r.connection) return r.Nt() ? Failure(wire::kErrorInvalidFunction) : Words({1});
    delivery_.TakeHalf();
    return r.Result(true);
}

DeviceReply DeviceRequests::ReleaseTraceBuffer(const Request& r) {
    // Writing already goes on in the other half since the take; releasing only confirms it.
    if (monitor_ != r.connection) return Failure(wire::kErrorInvalidFunction);
    return {};
}

DeviceReply DeviceRequests::SwitchGlobalDebug(const Request& r) {
    if (!r.Has(1)) return Failure(wire::kErrorInvalidParameter);
    // Any nonzero word turns the switch on. The global switch cannot fail, so the reply is always
    // done.
    modules_.SwitchGlobalDebug(r.Word(0) != 0);
    return EveryModule(r.Result(true));
}

DeviceReply DeviceRequests::SwitchDriverDebug(const Request& r) {
    if (!r.Has(2)) return Failure(wire::kErrorInvalidParameter);
    return r.Result(modules_.SwitchDriverDebug(r.Word(0), r.Word(1) != 0));
}

DeviceReply DeviceRequests::SetGlobalLevel(const Request& r) {
    // A level above kMaxLevel fails before the module table is touched.
    if (!r.Has(1) || r.Word(0) > uint32_t(wire::kMaxLevel))
        return Failure(wire::kErrorInvalidParameter);
    modules_.SetGlobalLevel(int(r.Word(0)));
    return EveryModule(r.Result(true));
}

DeviceReply DeviceRequests::SetDriverLevel(const Request& r) {
    // The level is the second word here and the third for a category; both are bounded by
    // kMaxLevel in the same way.
    if (!r.Has(2) || r.Word(1) > uint32_t(wire::kMaxLevel))
        return Failure(wire::kErrorInvalidParameter);
    return r.Result(modules_.SetDriverLevel(r.Word(0), int(r.Word(1))));
}

DeviceReply DeviceRequests::SetCategoryLevel(const Request& r) {
    if (!r.Has(3) || r.Word(2) > uint32_t(wire::kMaxLevel))
        return Failure(wire::kErrorInvalidParameter);
    return r.Result(modules_.SetCategoryLevel(r.Word(0), r.Word(1), int(r.Word(2))));
}

}  // namespace nxb
