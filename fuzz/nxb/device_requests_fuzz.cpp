// Device requests in any order and shape, on both forms, from the monitor's connection and from
// another one, between bursts of module lines: no request reads past the bytes that came with
// it, no reply is longer than the caller's output length, the modules are told exactly what the
// table now holds, only a registration with a sealed mapping and an event keeps descriptors,
// and the core writes only whole trace blocks inside the two halves of the monitor's buffer.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/device_frame.h"
#include "core/device_requests.h"
#include "core/half_writer.h"
#include "core/module_table.h"
#include "nxb_fuzz.h"
#include "protocol/trace_text.h"
#include "wire/nxb_wire.h"

using namespace nxb;
using namespace nxb::fuzzing;

namespace {

// Requests come from two connections, so that the monitor's requests also arrive from a
// connection that is not the monitor's.
constexpr uint64_t kDeviceConnections[] = {16, 17};
constexpr size_t kMaxInWords = 8;
constexpr size_t kMaxSteps = 64;
// A few bursts overflow it, and the loss line shows up.
constexpr size_t kQueueBytes = 65536;
// Bounds the work of one burst.
constexpr size_t kMaxBurstLines = 1024;
constexpr std::string_view kTime = "12:00:00,000";

// Two modules, registered as a module would register them.
const wire::ModuleDefinition kModules[] = {
    {"DRV",
     "a driver with switches",
     {{"INIT", "start-up", 10}, {"IO", "reads and writes", 3}, {"OFF", "", 0}},
     {{"DUMP", "dump the state"}, {"RESET", ""}}},
    {"net", "a module without actions", {{"PKT", "packets", 5}}, {}},
};
constexpr uint64_t kModuleConnections[] = {100, 101};

// Plays the modules' side: every message the table pushes goes to a registered module and
// reads back the same from the wire, and what the modules learn from the messages is always
// what the table holds.
class ModuleSide final : public ModuleEvents {
  public:
    // A module just registered: it knows the switches it registered with.
    void Registered(const ModuleEntry& module, bool globalDebug) {
        views_[module.connection] = ViewOf(module, globalDebug);
    }

    void Send(uint64_t connection, const wire::ControlMessage& sent) override {
        auto it = views_.find(connection);
        Require(it != views_.end(), "a control message goes to a registered module");
        const wire::ControlMessage received = ThroughTheWire(sent);
        Require(SameControl(received, sent), "a module reads the message the core sent");
        Apply(received, it->second);
    }

    void RequireInformed(const ModuleTable& table) const {
        for (const ModuleEntry& module : table.Modules()) {
            auto it = views_.find(module.connection);
            Require(it != views_.end() && it->second == ViewOf(module, table.GlobalDebug()),
                    "every module knows its switches as the table holds them");
        }
    }

  private:
    struct Category {
        bool enabled;
        int level;
        bool operator==(const Category&) const = default;
    };
    struct View {
        bool globalDebug;
        bool moduleDebug;
        std::vector<Category> categories;
        size_t actions;
        bool operator==(const View&) const = default;
    };

    static View ViewOf(const ModuleEntry& module, bool globalDebug) {
        View view{globalDebug, module.debug, {}, module.actions.size()};
        for (const CategoryState& c : module.categories)
            view.categories.push_back({c.enabled, c.level});
        return view;
    }

    static void Apply(const wire::ControlMessage& message, View& view) {
        switch (message.type) {
            case wire::MessageType::Debug:
                view.globalDebug = message.globalDebug;
                view.moduleDebug = message.moduleDebug;
                return;
            case wire::MessageType::Category:
                Require(message.index < view.categories.size(), "a category of the module");
                view.categories[message.index] = {message.enabled, message.level};
                return;
            case wire::MessageType::Action:
                Require(message.index < view.actions, "an action of the module");
                return;
            default:
                Require(false, "the table sends only debug, category and action messages");
        }
    }

    std::map<uint64_t, View> views_;
};

std::string LinePrefix(std::string_view name) {
    return std::string(name) + ' ' + std::string(kTime) + ' ';
}

// The fuzzer's own read-only view of a monitor's trace buffer.
class BufferView {
  public:
    explicit BufferView(int mapping) {
        void* p = mmap(nullptr, wire::kTraceBufferBytes, PROT_READ, MAP_SHARED, mapping, 0);
        Require(p != MAP_FAILED, "the trace buffer maps");
        bytes_ = static_cast<const char*>(p);
    }
    ~BufferView() { munmap(const_cast<char*>(bytes_), wire::kTraceBufferBytes); }
    BufferView(const BufferView&) = delete;
    BufferView& operator=(const BufferView&) = delete;

    // Each half holds a block that ends inside it: lines ended by NUL, then an empty line. A
    // write past a half's end would leave a line or the block without its end inside the half.
    void RequireBlocks() const {
        for (size_t half = 0; half < 2; ++half) RequireBlock(bytes_ + half * kHalfBytes);
    }

  private:
    static void RequireBlock(const char* half) {
        size_t at = 0;
        for (;;) {
            Require(at < kHalfBytes, "a block ends inside its half");
            if (half[at] == '\0') return;
            const size_t length = strnlen(half + at, kHalfBytes - at);
            Require(length < kHalfBytes - at, "a line ends inside its half");
            RequireKnownPrefix(std::string_view(half + at, length));
            at += length + 1;
        }
    }

    // Every line is a module's or the core's own, with the time the fuzzer's clock gives.
    static void RequireKnownPrefix(std::string_view line) {
        static const std::string prefixes[] = {
            LinePrefix(kModules[0].name), LinePrefix(kModules[1].name), LinePrefix(kCoreLineName)};
        for (const std::string& prefix : prefixes)
            if (line.starts_with(prefix)) return;
        Require(false, "a line starts with a module name and the time");
    }

    const char* bytes_;
};

// The descriptors that may come with a request, as a monitor or a careless client sends them.
enum class Descriptors {
    None,
    MappingAndEvent,
    EventAndMapping,
    UnsealedMappingAndEvent,
    kMaxValue = UnsealedMappingAndEvent
};

struct Offer {
    std::vector<int> descriptors;
    std::unique_ptr<BufferView> view;  // of the mapping offered, if any
    bool fitForRegistration = false;   // a sealed mapping, then an event
};

int NewMapping(bool sealed) {
    const int fd = memfd_create("nxb-fuzz-trace", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    Require(fd >= 0 && ftruncate(fd, wire::kTraceBufferBytes) == 0, "a trace buffer file");
    if (sealed) Require(fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW) == 0, "seals");
    return fd;
}

int NewEvent() {
    const int fd = eventfd(0, EFD_CLOEXEC);
    Require(fd >= 0, "an event");
    return fd;
}

Offer MakeOffer(Descriptors kind) {
    Offer offer;
    offer.fitForRegistration = kind == Descriptors::MappingAndEvent;
    if (kind == Descriptors::None) return offer;
    const int mapping = NewMapping(kind != Descriptors::UnsealedMappingAndEvent);
    offer.view = std::make_unique<BufferView>(mapping);
    offer.descriptors = kind == Descriptors::EventAndMapping
                            ? std::vector<int>{NewEvent(), mapping}
                            : std::vector<int>{mapping, NewEvent()};
    return offer;
}

// One of the codes the core knows: on NT the fifteen from RegisterMonitor's in steps of 4, on 9x
// the sixteen from RegisterMonitor's to SetCategoryLevel's.
uint32_t KnownCode(DeviceForm form, FuzzedDataProvider& input) {
    if (form == DeviceForm::Vxd)
        return input.ConsumeIntegralInRange<uint32_t>(wire::kRegisterMonitorCodes.vxd,
                                                      wire::kSetCategoryLevelCodes.vxd);
    return wire::kRegisterMonitorCodes.nt + 4 * input.ConsumeIntegralInRange<uint32_t>(0, 14);
}

// The bytes that come with a request: whole words, small ones (ids, levels, counts) as often as
// any, then up to three bytes of a word cut short.
std::vector<uint8_t> RequestBytes(FuzzedDataProvider& input) {
    std::vector<uint8_t> bytes(4 * input.ConsumeIntegralInRange<size_t>(0, kMaxInWords));
    for (size_t at = 0; at < bytes.size(); at += 4) {
        const uint32_t word = input.ConsumeBool() ? input.ConsumeIntegralInRange<uint32_t>(0, 15)
                                                  : input.ConsumeIntegral<uint32_t>();
        platform::PutWord(bytes.data() + at, word);
    }
    const std::vector<uint8_t> cutWord =
        input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 3));
    bytes.insert(bytes.end(), cutWord.begin(), cutWord.end());
    return bytes;
}

uint32_t CodeOn(DeviceForm form, const wire::RequestCodes& codes) {
    return form == DeviceForm::Nt ? codes.nt : codes.vxd;
}

bool IsRegistration(DeviceForm form, uint32_t code) {
    return code == CodeOn(form, wire::kRegisterMonitorCodes);
}

// The parts of nxbcored that serve the device sockets, wired as the service wires them.
class Core {
  public:
    Core() {
        for (size_t i = 0; i < std::size(kModules); ++i) {
            uint32_t driverId = 0;
            Require(modules_.Add(kModuleConnections[i], kModules[i], &driverId).empty(),
                    "the modules register");
            moduleSide_.Registered(*modules_.Find(driverId), modules_.GlobalDebug());
        }
    }

    // Any request, as a careless or hostile client may send it.
    void Request(FuzzedDataProvider& input) {
        const DeviceForm form = input.ConsumeBool() ? DeviceForm::Nt : DeviceForm::Vxd;
        const uint64_t connection = input.PickValueInArray(kDeviceConnections);
        const Descriptors descriptors = input.ConsumeEnum<Descriptors>();
        platform::RequestHeader header;
        header.code =
            input.ConsumeBool() ? KnownCode(form, input) : input.ConsumeIntegral<uint32_t>();
        header.inLength = input.ConsumeIntegral<uint32_t>();
        header.outLength = input.ConsumeIntegral<uint32_t>();
        Send(form, connection, header, RequestBytes(input), descriptors);
    }

    // A monitor registers with the record a monitor sends (the buffer's address word, its size
    // and a flags word) and, mostly, its buffer and event.
    void RegisterMonitor(FuzzedDataProvider& input) {
        const DeviceForm form = input.ConsumeBool() ? DeviceForm::Nt : DeviceForm::Vxd;
        const uint64_t connection = input.PickValueInArray(kDeviceConnections);
        const Descriptors descriptors =
            input.ConsumeBool() ? Descriptors::MappingAndEvent : input.ConsumeEnum<Descriptors>();
        std::vector<uint8_t> record(12);
        platform::PutWord(record.data(), input.ConsumeIntegral<uint32_t>());
        platform::PutWord(record.data() + 4, wire::kTraceBufferBytes);
        platform::PutWord(record.data() + 8, input.ConsumeIntegral<uint32_t>());
        platform::RequestHeader header;
        header.code = CodeOn(form, wire::kRegisterMonitorCodes);
        header.inLength = uint32_t(record.size());
        header.outLength = input.ConsumeIntegralInRange<uint32_t>(0, 16);
        Send(form, connection, header, record, descriptors);
    }

    // A monitor takes the half being written; on the 9x form it then releases it.
    void TakeHalf(FuzzedDataProvider& input) {
        const DeviceForm form = input.ConsumeBool() ? DeviceForm::Nt : DeviceForm::Vxd;
        const uint64_t connection = input.PickValueInArray(kDeviceConnections);
        platform::RequestHeader header;
        header.code = CodeOn(form, wire::kTakeTraceBufferCodes);
        header.outLength = 4;
        Send(form, connection, header, {}, Descriptors::None);
        if (form == DeviceForm::Nt) return;
        header.code = wire::kReleaseTraceBufferCodes.vxd;
        header.outLength = 0;
        Send(form, connection, header, {}, Descriptors::None);
    }

    // A module floods: the same record again and again, cut into lines and fitted as the core
    // does. Like the core, nothing is cut while no monitor takes the lines.
    void Trace(FuzzedDataProvider& input) {
        const wire::ModuleDefinition& module =
            kModules[input.ConsumeIntegralInRange<size_t>(0, std::size(kModules) - 1)];
        const size_t length = input.ConsumeIntegralInRange<size_t>(0, kHalfBytes + 8192);
        const size_t records = input.ConsumeIntegralInRange<size_t>(1, 64);
        const std::string piece = input.ConsumeRandomLengthString(16);
        if (!delivery_.Attached()) return;

        std::vector<std::string> lines;
        std::string cut;
        ForEachTextLine(Repeated(piece, length), [&](std::string_view line) {
            if (lines.size() < kMaxBurstLines)
                lines.emplace_back(FitLine(line, MaxTextBytes(module.name.size()), &cut));
        });
        const std::string prefix = LinePrefix(module.name);
        size_t handed = 0;
        for (size_t record = 0; record < records; ++record) {
            for (const std::string& line : lines) {
                if (handed++ == kMaxBurstLines) return;
                delivery_.AddLine(prefix, line);
            }
        }
    }

    void CloseConnection(FuzzedDataProvider& input) {
        requests_.ConnectionClosed(input.PickValueInArray(kDeviceConnections));
    }

    void RequireConsistent() {
        moduleSide_.RequireInformed(modules_);
        Require(delivery_.Attached() == requests_.MonitorRegistered(),
                "the core writes trace blocks exactly while a monitor is registered");
        Require(delivery_.QueuedBytes() <= kQueueBytes, "the queue stays within its limit");
        if (!requests_.MonitorRegistered()) monitorBuffer_.reset();
        if (monitorBuffer_ != nullptr) monitorBuffer_->RequireBlocks();
    }

  private:
    static std::string Repeated(const std::string& piece, size_t length) {
        std::string text;
        if (piece.empty()) return text;
        // Doubling keeps the work small when the piece is a single byte.
        text = piece;
        while (text.size() < length) text.append(text, 0, length - text.size());
        text.resize(length);
        return text;
    }

    // Handles one request as the connection does: the input bytes in a buffer of their exact
    // size, then the descriptors the core did not keep closed.
    void Send(DeviceForm form, uint64_t connection, platform::RequestHeader header,
              const std::vector<uint8_t>& bytes, Descriptors descriptors) {
        Offer offer = MakeOffer(descriptors);
        header.inBytes = uint32_t(bytes.size());
        const auto in = ExactCopy(bytes.data(), bytes.size());
        const DeviceReply reply =
            requests_.Handle(connection, form, header, in.get(), &offer.descriptors);
        Require(reply.data.size() <= header.outLength, "a reply fits the output length");
        Require(reply.ok == (reply.error == 0), "an error number exactly when a request fails");
        TakeOver(offer, connection, IsRegistration(form, header.code));
    }

    // Closes what the core left of the descriptors, as the connection does; a registration
    // that took both makes the offered mapping the monitor's buffer.
    void TakeOver(Offer& offer, uint64_t connection, bool registration) {
        size_t taken = 0;
        for (int fd : offer.descriptors) {
            if (fd < 0) {
                ++taken;
            } else {
                close(fd);
            }
        }
        if (taken == 0) return;
        Require(registration && offer.fitForRegistration,
                "only a registration with a sealed mapping and an event keeps descriptors");
        if (taken < offer.descriptors.size()) return;  // a monitor was registered already
        Require(requests_.MonitorRegistered() && requests_.MonitorConnection() == connection,
                "a registration that keeps the buffer registers the monitor");
        monitorBuffer_ = std::move(offer.view);
    }

    ModuleSide moduleSide_;
    ModuleTable modules_{moduleSide_};
    HalfWriter delivery_{kQueueBytes, [] { return kTime; }};
    DeviceRequests requests_{modules_, delivery_};
    std::unique_ptr<BufferView> monitorBuffer_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    Core core;
    for (size_t step = 0; step < kMaxSteps && input.remaining_bytes() > 0; ++step) {
        // Four in nine steps are requests of any shape, two are bursts of module lines.
        switch (input.ConsumeIntegralInRange(0, 8)) {
            case 4:
                core.RegisterMonitor(input);
                break;
            case 5:
                core.TakeHalf(input);
                break;
            case 6:
            case 7:
                core.Trace(input);
                break;
            case 8:
                core.CloseConnection(input);
                break;
            default:
                core.Request(input);
        }
        core.RequireConsistent();
    }
    return 0;
}
