/*
 * Stores profile values in one INI file under the generic configuration location, keyed
 * "section/entry" so each section becomes an INI group. Reads fall back to the caller's default
 * when the key is missing. Writes go to QSettings in memory, and Sync writes them out and reports
 * whether that worked.
 */
#include "platform/qt/qt_settings_store.h"

#include <QStandardPaths>
#include <QStringList>

namespace platform {
namespace {

QString SettingsFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Terv/Korvix.conf");
}

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The INI format reads a value with unquoted commas as a list; it was one text.
QString TextOf(const QVariant& value) {
    // A list is joined with ", ", so a stored a, b reads back as the one text "a, b".
    if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(u", ");
    return value.toString();
}

}  // namespace

QtSettingsStore::QtSettingsStore() : settings_(SettingsFilePath(), QSettings::IniFormat) {}

QString QtSettingsStore::Key(std::string_view section, std::string_view entry) {
    return FromUtf8(section) + u'/' + FromUtf8(entry);
}

int QtSettingsStore::GetProfileInt(std::string_view section, std::string_view entry,
                                   int defaultValue) const {
    const QVariant value = settings_.value(Key(section, entry));
    if (!value.isValid()) return defaultValue;
    bool isNumber = false;
    // Base 10 only; text such as "12x" or "" is no number and yields the default.
    const int number = TextOf(value).toInt(&isNumber, 10);
    return isNumber ? number : defaultValue;
}

std::string QtSettingsStore::GetProfileString(std::string_view section, std::string_view entry,
                                              std::string_view defaultValue) const {
    const QVariant value = settings_.value(Key(section, entry));
    if (!value.isValid()) return std::string(defaultValue);
    return TextOf(value).toStdString();
}

bool QtSettingsStore::WriteProfileInt(std::string_view section, std::string_view entry, int value) {
    settings_.setValue(Key(section, entry), value);
    // isWritable tells only whether the file can be written; the value reaches disk on Sync.
    return settings_.isWritable();
}

bool QtSettingsStore::WriteProfileString(std::string_view section, std::string_view entry,
                                         std::string_view value) {
    settings_.setValue(Key(section, entry), FromUtf8(value));
    return settings_.isWritable();
}

QByteArray QtSettingsStore::GetProfileBinary(std::string_view section,
                                             std::string_view entry) const {
    // A missing key gives an empty QByteArray.
    return settings_.value(Key(section, entry)).toByteArray();
}

bool QtSettingsStore::WriteProfileBinary(std::string_view section, std::string_view entry,
                                         const QByteArray& value) {
    settings_.setValue(Key(section, entry), value);
    return settings_.isWritable();
}

bool QtSettingsStore::Sync() {
    settings_.sync();
    // sync also rereads changes other processes made to the file.
    return settings_.status() == QSettings::NoError;
}

}  // namespace platform
