/*
 * Keeps the core's list of client drivers three ways: the raw records in order, one ModuleEntry
 * per upper-cased name, and a sorted list of packed name keys that quickly tests whether a word is
 * a driver name. Refresh always rebuilds; RefreshIfChanged rebuilds only when the records differ.
 * Each rebuild destroys every entry, so a ModuleEntry pointer must not be kept across a refresh.
 */
#include "commands/module_registry.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "commands/text_case.h"

namespace commands {
namespace {

constexpr size_t kMaxTypedNameLength = 5;
// A record's name field holds 6 bytes; a name filling it has no terminator but is still a name.
constexpr size_t kMaxNameLength = sizeof(driverlink::ClientDriverRecord::name);

// The upper-cased name in the low bytes and its length in the top byte, so that names with
// embedded NULs or different lengths never compare equal.
std::optional<uint64_t> PackedName(std::string_view name) {
    if (name.size() > kMaxNameLength) return std::nullopt;
    // For "ab" the key has 2 in the top byte, 'A' (0x41) in byte 0 and 'B' (0x42) in byte 1:
    // 0x0200000000004241.
    uint64_t key = uint64_t(name.size()) << 56;
    for (size_t i = 0; i < name.size(); ++i) {
        key |= uint64_t(uint8_t(ToUpperAscii(name[i]))) << (8 * i);
    }
    return key;
}

bool SameRecord(const driverlink::ClientDriverRecord& a, const driverlink::ClientDriverRecord& b) {
    // Whole fields are compared, bytes after a terminator included, so any byte difference counts
    // as a change.
    return a.driverId == b.driverId && std::memcmp(a.name, b.name, sizeof a.name) == 0 &&
           std::memcmp(a.description, b.description, sizeof a.description) == 0;
}

}  // namespace

void ModuleRegistry::Refresh() {
    std::vector<driverlink::ClientDriverRecord> records;
    // A failed read leaves records empty, so the registry is then rebuilt with no drivers.
    ReadRecords(&records);
    Rebuild(std::move(records));
}

RegistryCheck ModuleRegistry::RefreshIfChanged() {
    std::vector<driverlink::ClientDriverRecord> records;
    if (!ReadRecords(&records)) return RegistryCheck::kFailed;
    // The four-iterator form also fails when the record counts differ.
    if (std::equal(records.begin(), records.end(), records_.begin(), records_.end(), SameRecord))
        return RegistryCheck::kSame;
    Rebuild(std::move(records));
    return RegistryCheck::kChanged;
}

void ModuleRegistry::Rebuild(std::vector<driverlink::ClientDriverRecord> records) {
    records_ = std::move(records);
    modules_.clear();
    for (const driverlink::ClientDriverRecord& record : records_) {
        // A later record of the same name replaces the earlier entry.
        modules_[ToUpperAscii(FieldText(record.name))] =
            std::make_unique<ModuleEntry>(record, link_, reports_);
    }
    IndexNames();
}

bool ModuleRegistry::ReadRecords(std::vector<driverlink::ClientDriverRecord>* out) {
    uint32_t announced = 0;
    lastResult_ = link_.GetListOfAllClientDriver(0, nullptr, &announced);
    if (lastResult_ != driverlink::kResultOk) return false;
    // With no drivers this reports success and leaves out as the caller passed it.
    if (announced == 0) return true;

    std::vector<driverlink::ClientDriverRecord> records(announced);
    uint32_t copied = 0;
    lastResult_ = link_.GetListOfAllClientDriver(announced, records.data(), &copied);
    if (lastResult_ != driverlink::kResultOk) return false;
    records.resize(std::min(copied, announced));
    *out = std::move(records);
    return true;
}

void ModuleRegistry::IndexNames() {
    nameKeys_.clear();
    for (const auto& [name, entry] : modules_) {
        if (auto key = PackedName(name)) nameKeys_.push_back(*key);
    }
    std::sort(nameKeys_.begin(), nameKeys_.end());
}

ModuleEntry* ModuleRegistry::FindModule(std::string_view name) const {
    if (name.size() > kMaxTypedNameLength) return nullptr;
    return Lookup(name);
}

ModuleEntry* ModuleRegistry::FindModuleRefreshing(std::string_view name) {
    if (ModuleEntry* entry = FindModule(name)) return entry;
    // Refreshes at most once, and rebuilds every entry even when the name is still missing
    // afterwards.
    Refresh();
    return FindModule(name);
}

ModuleEntry* ModuleRegistry::Lookup(std::string_view name) const {
    auto it = modules_.find(ToUpperAscii(name));
    return it == modules_.end() ? nullptr : it->second.get();
}

bool ModuleRegistry::IsModuleName(std::string_view word) const {
    auto key = PackedName(word);
    // The binary search relies on IndexNames having sorted the keys.
    return key && std::binary_search(nameKeys_.begin(), nameKeys_.end(), *key);
}

bool ModuleRegistry::GetClientDriver(driverlink::ClientDriverRecord& out, uint32_t index) const {
    if (index >= records_.size()) return false;
    out = records_[index];
    return true;
}

void ModuleRegistry::ApplyLevelToAllModules(uint32_t level) {
    // Changes only the cached categories; no request goes to the core.
    for (auto& [name, entry] : modules_) entry->ApplyLevelToAllCategories(level);
}

}  // namespace commands
