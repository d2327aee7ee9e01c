#pragma once
// A test client that speaks the device frame format itself, independently of the monitor's
// transport, and a raw monitor that registers a trace buffer and takes its halves.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nxbtest {

using Bytes = std::vector<uint8_t>;

Bytes Words(std::initializer_list<uint32_t> words);
uint32_t WordAt(const Bytes& data, size_t index);
// A NUL-terminated text field of a record.
std::string TextAt(const Bytes& data, size_t offset, size_t size);

struct Reply {
    uint32_t ok = 0;
    uint32_t error = 0;
    Bytes data;
};

class RawDevice {
  public:
    // Connects to the socket at path; null when that fails. Without waitForRoom a connect that
    // finds the core's backlog full fails at once instead of waiting.
    static std::unique_ptr<RawDevice> Open(const std::string& path, bool waitForRoom = true);
    ~RawDevice();
    RawDevice(const RawDevice&) = delete;
    RawDevice& operator=(const RawDevice&) = delete;

    // One request frame and its reply. inLength defaults to the size of in; the descriptors
    // travel with the frame. Nothing when the connection failed or closed.
    std::optional<Reply> Call(uint32_t code, const Bytes& in, uint32_t outLength,
                              std::optional<uint32_t> inLength = std::nullopt,
                              const std::vector<int>& descriptors = {});
    bool SendBytes(const Bytes& bytes);
    // Reads n bytes of replies and forgets them; false when they did not come in time.
    bool SkipBytes(size_t n);
    // Whether the core closed the connection within the timeout.
    bool ClosedByPeer(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    void Close();

  private:
    explicit RawDevice(int fd) : fd_(fd) {}
    bool ReadExactly(uint8_t* p, size_t n);
    int fd_;
};

// The monitor's side of the trace hand-over, as a test drives it.
class RawMonitor {
  public:
    enum class Form { Nt, Vxd };
    RawMonitor();
    ~RawMonitor();
    RawMonitor(const RawMonitor&) = delete;
    RawMonitor& operator=(const RawMonitor&) = delete;

    int MappingFd() const { return memfd_; }
    int EventFd() const { return eventfd_; }
    uint8_t* Buffer() const { return buffer_; }

    // RegisterMonitor with the mapping and the event; the reply as the core gave it.
    std::optional<Reply> Register(RawDevice& device, Form form);
    // Waits for the ready event (and resets it).
    bool WaitReady(std::chrono::milliseconds timeout);
    // TakeTraceBuffer, then the lines of the half taken; flips to the other half.
    std::optional<std::vector<std::string>> Take(RawDevice& device, Form form);
    // Waits for blocks and takes them until count lines arrived or the time is up.
    std::vector<std::string> Collect(RawDevice& device, Form form, size_t count,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(10));
    int CurrentHalf() const { return current_; }

  private:
    int memfd_ = -1;
    int eventfd_ = -1;
    uint8_t* buffer_ = nullptr;
    int current_ = 1;
};

// The lines of a trace block: each ended by NUL, the block by an empty line.
std::vector<std::string> BlockLines(const uint8_t* half, size_t size);

// NT and 9x control codes, as the monitor passes them. This client deliberately keeps its own
// copy of the codes and sizes instead of taking them from wire/nxb_wire.h: it is an independent
// reading of the protocol, so a wrong shared constant fails these tests instead of passing them.
namespace nt {
inline constexpr uint32_t kRegisterMonitor = 0x88882044;
inline constexpr uint32_t kListDrivers = 0x88882048;
inline constexpr uint32_t kListCategories = 0x8888204C;
inline constexpr uint32_t kListActions = 0x88882050;
inline constexpr uint32_t kSwitchCategory = 0x88882054;
inline constexpr uint32_t kSetCategoryMask = 0x88882058;
inline constexpr uint32_t kExecuteAction = 0x8888205C;
inline constexpr uint32_t kUnregisterMonitor = 0x88882060;
inline constexpr uint32_t kTakeTraceBuffer = 0x88882064;
inline constexpr uint32_t kSetGlobalLevel = 0x88882068;
inline constexpr uint32_t kSwitchGlobalDebug = 0x8888206C;
inline constexpr uint32_t kSwitchDriverDebug = 0x88882070;
inline constexpr uint32_t kSetDriverLevel = 0x88882074;
inline constexpr uint32_t kSetCategoryLevel = 0x88882078;
inline constexpr uint32_t kCheckVersion = 0x8888207C;
}  // namespace nt

namespace vxd {
inline constexpr uint32_t kRegisterMonitor = 1;
inline constexpr uint32_t kListDrivers = 2;
inline constexpr uint32_t kListCategories = 3;
inline constexpr uint32_t kListActions = 4;
inline constexpr uint32_t kSwitchCategory = 5;
inline constexpr uint32_t kSetCategoryMask = 6;
inline constexpr uint32_t kExecuteAction = 7;
inline constexpr uint32_t kUnregisterMonitor = 8;
inline constexpr uint32_t kTakeTraceBuffer = 9;
inline constexpr uint32_t kReleaseTraceBuffer = 10;
inline constexpr uint32_t kCheckVersion = 11;
inline constexpr uint32_t kSwitchGlobalDebug = 12;
inline constexpr uint32_t kSwitchDriverDebug = 13;
inline constexpr uint32_t kSetGlobalLevel = 14;
inline constexpr uint32_t kSetDriverLevel = 15;
inline constexpr uint32_t kSetCategoryLevel = 16;
}  // namespace vxd

}  // namespace nxbtest
