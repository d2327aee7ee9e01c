#pragma once
// The user's settings in an INI file of QSettings: ~/.config/Terv/Korvix.conf (under
// $XDG_CONFIG_HOME when set). A section is a group of the file.
#include <QByteArray>
#include <QSettings>

#include "platform/settings_store.h"

namespace platform {

class QtSettingsStore final : public SettingsStore {
  public:
    QtSettingsStore();

    // A value that is no decimal number within int's range reads as defaultValue.
    int GetProfileInt(std::string_view section, std::string_view entry,
                      int defaultValue) const override;
    std::string GetProfileString(std::string_view section, std::string_view entry,
                                 std::string_view defaultValue) const override;
    bool WriteProfileInt(std::string_view section, std::string_view entry, int value) override;
    bool WriteProfileString(std::string_view section, std::string_view entry,
                            std::string_view value) override;

    // Bytes that only the window reads back (its docking layout); empty when absent.
    QByteArray GetProfileBinary(std::string_view section, std::string_view entry) const;
    bool WriteProfileBinary(std::string_view section, std::string_view entry,
                            const QByteArray& value);

    // Writes what changed to the file; false when the file cannot be written.
    bool Sync();
    QString FileName() const { return settings_.fileName(); }

  private:
    static QString Key(std::string_view section, std::string_view entry);

    QSettings settings_;
};

}  // namespace platform
