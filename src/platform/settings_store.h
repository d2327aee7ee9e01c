#pragma once
// The user's settings store: integers and strings under a section and an entry name, with
// the four profile calls the monitor relies on. The window backs it with its own persistent
// store; the console and the tests use MemorySettingsStore.
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

// The section that holds every value of the monitor (window placement, font, column widths).
inline constexpr std::string_view kSettingsSection = "Terv";

class SettingsStore {
  public:
    virtual ~SettingsStore() = default;

    // The stored integer, or defaultValue when the entry is absent or holds no number.
    virtual int GetProfileInt(std::string_view section, std::string_view entry,
                              int defaultValue) const = 0;
    // The stored text, or defaultValue when the entry is absent.
    virtual std::string GetProfileString(std::string_view section, std::string_view entry,
                                         std::string_view defaultValue) const = 0;
    // Both return false when the value could not be stored.
    virtual bool WriteProfileInt(std::string_view section, std::string_view entry, int value) = 0;
    virtual bool WriteProfileString(std::string_view section, std::string_view entry,
                                    std::string_view value) = 0;
};

// Keeps the values for the lifetime of the object. Integers are kept as their decimal text,
// so an integer written can be read back as a string and the other way round.
class MemorySettingsStore final : public SettingsStore {
  public:
    int GetProfileInt(std::string_view section, std::string_view entry,
                      int defaultValue) const override;
    std::string GetProfileString(std::string_view section, std::string_view entry,
                                 std::string_view defaultValue) const override;
    bool WriteProfileInt(std::string_view section, std::string_view entry, int value) override;
    bool WriteProfileString(std::string_view section, std::string_view entry,
                            std::string_view value) override;

  private:
    using Key = std::pair<std::string, std::string>;
    const std::string* Find(std::string_view section, std::string_view entry) const;

    std::map<Key, std::string, std::less<>> values_;
};

}  // namespace platform
