/*
 * Turns a FleetModule into the byte layout described in module_record.h and reads it back.
 * Encoding writes the module's fields, then a count and the entries for categories and for
 * actions. Decoding reads them in the same order through ByteReader. It gives nothing back,
 * without a reason, on wrong magic or version, a short read or bytes left over.
 */
#include "fleet/module_record.h"

#include "fleet/byte_codec.h"

namespace fleet {

namespace {

constexpr std::string_view kMagic = "NXBM";
constexpr uint8_t kVersion = 1;

}  // namespace

std::string EncodeModule(const FleetModule& module) {
    std::string out(kMagic);
    out.push_back(char(kVersion));
    PutText(&out, module.machine, 1);
    PutText(&out, module.name, 1);
    PutText(&out, module.description, 2);
    // The bool goes out as one byte of 0 or 1; decoding takes any non-zero byte as true.
    PutNumber(&out, module.debug, 1);
    PutNumber(&out, module.categories.size(), 2);
    for (const FleetCategory& category : module.categories) {
        PutText(&out, category.name, 1);
        PutText(&out, category.description, 2);
        PutNumber(&out, category.enabled, 1);
        // Level is written in one byte, so only what fits there comes back as the same number.
        PutNumber(&out, uint64_t(category.level), 1);
    }
    PutNumber(&out, module.actions.size(), 2);
    for (const FleetAction& action : module.actions) {
        PutText(&out, action.name, 1);
        PutText(&out, action.description, 2);
    }
    return out;
}

std::optional<FleetModule> DecodeModule(std::string_view bytes) {
    ByteReader reader(bytes);
    if (reader.Raw(kMagic.size()) != kMagic || reader.Number(1) != kVersion) return std::nullopt;
    FleetModule module;
    module.machine = reader.Text(1);
    module.name = reader.Text(1);
    module.description = reader.Text(2);
    module.debug = reader.Number(1) != 0;
    // Each count is read just before its entries, and the loop stops at the first failed read; the
    // check after the loops then refuses the whole record.
    for (uint64_t n = reader.Number(2); n > 0 && !reader.Failed(); --n) {
        FleetCategory category;
        category.name = reader.Text(1);
        category.description = reader.Text(2);
        category.enabled = reader.Number(1) != 0;
        category.level = int(reader.Number(1));
        module.categories.push_back(std::move(category));
    }
    for (uint64_t n = reader.Number(2); n > 0 && !reader.Failed(); --n) {
        FleetAction action;
        action.name = reader.Text(1);
        action.description = reader.Text(2);
        module.actions.push_back(std::move(action));
    }
    // Leftover bytes mean the record is not of this layout, so it is refused as a whole.
    if (reader.Failed() || reader.Left() != 0) return std::nullopt;
    return module;
}

}  // namespace fleet
