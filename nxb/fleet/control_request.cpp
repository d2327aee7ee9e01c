/*
 * Encodes and decodes control requests. Encoding writes the magic, version, module and fixed-size
 * operations. Decoding checks the header and requires the remaining bytes to be exactly count
 * operations. It then validates the module name and each operation's kind and level. A refusal
 * leaves its reason in *problem when one is given.
 */
#include "fleet/control_request.h"

#include "fleet/byte_codec.h"

namespace fleet {

namespace {

constexpr std::string_view kMagic = "NXBC";
constexpr uint8_t kVersion = 1;
constexpr size_t kMostModuleChars = 5;
constexpr int kMostLevel = 10;
// Per operation: kind, index, on, level and three parameters, 19 bytes in all.
constexpr size_t kOperationBytes = 1 + 4 + 1 + 1 + 3 * 4;

// Lets each check refuse by returning nullopt and recording the reason in one step.
std::optional<ControlRequest> Refuse(std::string* problem, std::string why) {
    if (problem) *problem = std::move(why);
    return std::nullopt;
}

bool KnownKind(uint64_t kind) {
    return kind >= uint64_t(ControlOperation::Kind::kDebug) &&
           kind <= uint64_t(ControlOperation::Kind::kAction);
}

// Does no checking itself; the decoder checks the kind before the call and the level after it.
ControlOperation ReadOperation(ByteReader& reader) {
    ControlOperation operation;
    operation.kind = ControlOperation::Kind(reader.Number(1));
    operation.index = uint32_t(reader.Number(4));
    operation.on = reader.Number(1) != 0;
    operation.level = int(reader.Number(1));
    for (uint32_t& parameter : operation.parameters) parameter = uint32_t(reader.Number(4));
    return operation;
}

}  // namespace

std::string CheckControlModule(std::string_view name) {
    if (name.empty() || name.size() > kMostModuleChars)
        return "a module name of 1 to " + std::to_string(kMostModuleChars) + " characters";
    // Refuses space and everything below it, DEL and above, the NATS token separator '.' and the
    // wildcards '*' and '>'.
    for (const unsigned char c : name)
        if (c <= ' ' || c >= 0x7f || c == '.' || c == '*' || c == '>')
            return "the module name holds white space, a control character, '.', '*' or '>'";
    return {};
}

std::string ControlSubject(std::string_view machine) {
    return "nxb.control." + std::string(machine);
}

std::string EncodeControlRequest(const ControlRequest& request) {
    std::string out(kMagic);
    out.push_back(char(kVersion));
    PutText(&out, request.module, 1);
    // The count takes two bytes; the decoder refuses more than kMostControlOperations.
    PutNumber(&out, request.operations.size(), 2);
    for (const ControlOperation& operation : request.operations) {
        PutNumber(&out, uint64_t(operation.kind), 1);
        PutNumber(&out, operation.index, 4);
        PutNumber(&out, operation.on ? 1 : 0, 1);
        PutNumber(&out, uint64_t(operation.level), 1);
        for (uint32_t parameter : operation.parameters) PutNumber(&out, parameter, 4);
    }
    return out;
}

std::optional<ControlRequest> DecodeControlRequest(std::string_view bytes, std::string* problem) {
    ByteReader reader(bytes);
    if (reader.Raw(kMagic.size()) != kMagic || reader.Number(1) != kVersion)
        return Refuse(problem, "not a control request of this version");
    ControlRequest request;
    request.module = reader.Text(1);
    const uint64_t count = reader.Number(2);
    // Failed covers a cut header. The exact length check keeps every ReadOperation below inside
    // the bytes: count 2 needs exactly 38 bytes left.
    if (reader.Failed() || count > kMostControlOperations ||
        reader.Left() != count * kOperationBytes)
        return Refuse(problem, "a cut or overlong control request");
    if (std::string why = CheckControlModule(request.module); !why.empty())
        return Refuse(problem, why);
    for (uint64_t i = 0; i < count; ++i) {
        // Peeks at the kind byte under the cursor, so an unknown kind is refused before it is cast
        // to the enum.
        const size_t kindAt = bytes.size() - reader.Left();
        if (!KnownKind(uint8_t(bytes[kindAt]))) return Refuse(problem, "an unknown operation");
        request.operations.push_back(ReadOperation(reader));
        // The level comes from one byte, so it is at most 255; anything above 10 is refused.
        if (request.operations.back().level > kMostLevel)
            return Refuse(problem, "a level outside 0..10");
    }
    return request;
}

}  // namespace fleet
