#pragma once
// What travels between the monitor, nxbcored and the modules, defined once for all of them:
// the device sockets' frames, control codes, interface versions, error numbers and records, the
// shared trace buffer, and the module protocol's frames, limits and message types. Words are
// u32 little-endian (platform::PutWord / platform::GetWord).
#include <bit>
#include <cstddef>
#include <cstdint>

namespace nxb::wire {

// A length-prefixed frame: a header of headerBytes whose word at lengthOffset tells how many
// body bytes follow. A length outside [minBody, maxBody] makes the stream unusable.
struct FrameFormat {
    size_t headerBytes;
    size_t lengthOffset;
    size_t minBody;
    size_t maxBody;
};

// ---- The device sockets ("NXB": NT form, "NXB.VXD": 9x form)

// request: code, in length, in bytes, out length, then `in bytes` bytes
// reply:   ok (1/0), error, returned, then `returned` bytes
inline constexpr size_t kRequestHeaderBytes = 16;
inline constexpr size_t kReplyHeaderBytes = 12;
// A request with more input bytes closes the connection.
inline constexpr size_t kMaxRequestInBytes = 65536;
inline constexpr FrameFormat kDeviceRequestFrame{kRequestHeaderBytes, 8, 0, kMaxRequestInBytes};

// NT codes are (0x8888 << 16) | (function << 2); 9x codes are the small numbers 1 to 16.
struct RequestCodes {
    uint32_t nt;  // 0 where the NT form has no such request
    uint32_t vxd;
};

constexpr uint32_t NtCode(uint32_t function) {
    return (0x8888u << 16) | (function << 2);
}

inline constexpr RequestCodes kRegisterMonitorCodes{NtCode(0x811), 1};
inline constexpr RequestCodes kGetListOfAllClientDriverCodes{NtCode(0x812), 2};
inline constexpr RequestCodes kGetListOfCategoriesCodes{NtCode(0x813), 3};
inline constexpr RequestCodes kGetListOfActionsCodes{NtCode(0x814), 4};
inline constexpr RequestCodes kSwitchCategoryCodes{NtCode(0x815), 5};
inline constexpr RequestCodes kSetCategoryMaskCodes{NtCode(0x816), 6};
inline constexpr RequestCodes kExecuteActionCodes{NtCode(0x817), 7};
inline constexpr RequestCodes kUnregisterMonitorCodes{NtCode(0x818), 8};
inline constexpr RequestCodes kTakeTraceBufferCodes{NtCode(0x819), 9};
inline constexpr RequestCodes kReleaseTraceBufferCodes{0, 10};
inline constexpr RequestCodes kCheckVersionCodes{NtCode(0x81F), 11};
inline constexpr RequestCodes kSwitchGlobalDebugCodes{NtCode(0x81B), 12};
inline constexpr RequestCodes kSwitchDriverDebugCodes{NtCode(0x81C), 13};
inline constexpr RequestCodes kSetGlobalLevelCodes{NtCode(0x81A), 14};
inline constexpr RequestCodes kSetDriverLevelCodes{NtCode(0x81D), 15};
inline constexpr RequestCodes kSetCategoryLevelCodes{NtCode(0x81E), 16};
static_assert(kRegisterMonitorCodes.nt == 0x88882044);
static_assert(kCheckVersionCodes.nt == 0x8888207C);

inline constexpr uint32_t kNtInterfaceVersion = 3;
inline constexpr uint32_t kVxdInterfaceVersion = 2;

// The Windows error numbers a failed request answers with.
inline constexpr uint32_t kErrorInvalidFunction = 1;    // unknown code or refused
inline constexpr uint32_t kErrorInvalidParameter = 87;  // bad parameter
inline constexpr uint32_t kErrorRemoteFailed = 1231;    // another machine refused or was silent

// Records, as they lie in the request and reply bytes: packed, words little-endian. Text fields
// are NUL-filled and hold at most one byte less than their size.
static_assert(std::endian::native == std::endian::little, "records are little-endian");
inline constexpr size_t kNameFieldBytes = 6;
inline constexpr size_t kModuleDescriptionFieldBytes = 65;
inline constexpr size_t kItemDescriptionFieldBytes = 61;

#pragma pack(push, 1)
struct ClientDriverRecord {
    char name[kNameFieldBytes];
    char description[kModuleDescriptionFieldBytes];
    uint32_t driverId;
};
struct CategoryRecord {
    uint32_t categoryId;
    uint32_t enabled;
    uint32_t level;
    char name[kNameFieldBytes];
    char description[kItemDescriptionFieldBytes];
};
struct ActionRecord {
    uint32_t actionId;
    char name[kNameFieldBytes];
    char description[kItemDescriptionFieldBytes];
};
// The RegisterMonitor record.
struct MonitorRegistration {
    uint32_t bufferAddress;  // the low 32 bits of the address of the buffer's first byte
    uint32_t bufferSize;
    uint32_t event;  // the event's handle word
};
#pragma pack(pop)

inline constexpr size_t kDriverRecordBytes = sizeof(ClientDriverRecord);
inline constexpr size_t kCategoryRecordBytes = sizeof(CategoryRecord);
inline constexpr size_t kActionRecordBytes = sizeof(ActionRecord);
inline constexpr size_t kRegistrationRecordBytes = sizeof(MonitorRegistration);
static_assert(kDriverRecordBytes == 75 && kCategoryRecordBytes == 79 && kActionRecordBytes == 71 &&
              kRegistrationRecordBytes == 12);
// The words before the records of a list reply: NT the count, 9x the result and the count.
inline constexpr size_t kNtListHeaderBytes = 4;
inline constexpr size_t kVxdListHeaderBytes = 8;

// The trace buffer a monitor registers, in two halves that take turns.
inline constexpr size_t kTraceBufferBytes = 65536;
inline constexpr size_t kHalfBytes = kTraceBufferBytes / 2;

// ---- The module protocol ("clients")

// A frame: the body's length, then the body, whose first byte is the message type.
inline constexpr uint32_t kFrameHeaderBytes = 4;
inline constexpr uint32_t kMaxFrameBody = 262144;
inline constexpr FrameFormat kModuleFrame{kFrameHeaderBytes, 0, 1, kMaxFrameBody};

// What one module may define; a name or description fills a record's field with its NUL.
inline constexpr size_t kMaxNameChars = kNameFieldBytes - 1;
inline constexpr size_t kMaxModuleDescriptionChars = kModuleDescriptionFieldBytes - 1;
inline constexpr size_t kMaxItemDescriptionChars = kItemDescriptionFieldBytes - 1;
inline constexpr uint32_t kMaxCategories = 32;
inline constexpr uint32_t kMaxActions = 32;
inline constexpr int kMaxLevel = 10;

enum class MessageType : uint8_t {
    Register = 1,
    Applied = 3,
    AttachRing = 4,  // carries the ring's mapping and event (SCM_RIGHTS)
    Registered = 16,
    Refused = 17,
    Debug = 18,
    Category = 19,
    Action = 20,
    Sync = 21,
};

}  // namespace nxb::wire
