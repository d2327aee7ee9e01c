/*
 * MemorySettingsStore keeps every value as text in a map keyed by section and entry, and the
 * integer calls go through that text, so both kinds of read and write meet in the same slot.
 */
#include "platform/settings_store.h"

#include <charconv>

namespace platform {

const std::string* MemorySettingsStore::Find(std::string_view section,
                                             std::string_view entry) const {
    auto found = values_.find(Key(section, entry));
    return found == values_.end() ? nullptr : &found->second;
}

int MemorySettingsStore::GetProfileInt(std::string_view section, std::string_view entry,
                                       int defaultValue) const {
    const std::string* text = Find(section, entry);
    if (text == nullptr) return defaultValue;
    int value = 0;
    // The whole text must be one decimal number, so "12x", an empty text, " 5" or "3000000000"
    // (past int's range) all give defaultValue.
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size()) return defaultValue;
    return value;
}

std::string MemorySettingsStore::GetProfileString(std::string_view section, std::string_view entry,
                                                  std::string_view defaultValue) const {
    const std::string* text = Find(section, entry);
    return text == nullptr ? std::string(defaultValue) : *text;
}

bool MemorySettingsStore::WriteProfileInt(std::string_view section, std::string_view entry,
                                          int value) {
    // Stored as decimal text, so -3 becomes "-3" and reads back through either getter.
    return WriteProfileString(section, entry, std::to_string(value));
}

bool MemorySettingsStore::WriteProfileString(std::string_view section, std::string_view entry,
                                             std::string_view value) {
    // This overwrites any earlier value of the pair and always reports success.
    values_[Key(section, entry)] = std::string(value);
    return true;
}

}  // namespace platform
