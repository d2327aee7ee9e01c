/*
 * A table gives each column its title, settings entry and default width. A ColumnLayout starts
 * from the defaults, and Load and Save then exchange the widths with the settings store one entry
 * at a time.
 */
#include "traceview/column_layout.h"

namespace traceview {
namespace {

struct ColumnDefinition {
    std::string_view title;
    std::string_view settingName;
    int defaultWidth;
};

// The table is indexed by column number, so entry 1 is "Time", stored as "Column1".
constexpr ColumnDefinition kColumns[kColumnCount] = {
    {"#", "Column0", 45},
    {"Time", "Column1", 100},
    {"Module", "Column2", 60},
    {"Text", "Column3", 450},
};

// No screen is wider; a width beyond it, or below 0, was never the list's own.
constexpr int kWidestColumn = 32767;

bool IsColumn(int column) {
    return column >= 0 && column < kColumnCount;
}

bool IsPossibleWidth(int width) {
    return width >= 0 && width <= kWidestColumn;
}

}  // namespace

ColumnLayout::ColumnLayout() {
    for (int column = 0; column < kColumnCount; ++column) {
        widths_[column] = kColumns[column].defaultWidth;
    }
}

std::string_view ColumnLayout::Title(int column) {
    return IsColumn(column) ? kColumns[column].title : std::string_view();
}

int ColumnLayout::DefaultWidth(int column) {
    return IsColumn(column) ? kColumns[column].defaultWidth : 0;
}

int ColumnLayout::Width(int column) const {
    return IsColumn(column) ? widths_[column] : 0;
}

void ColumnLayout::SetWidth(int column, int width) {
    // Unlike Load, this takes any width, even a negative one.
    if (IsColumn(column)) widths_[column] = width;
}

void ColumnLayout::Load(const platform::SettingsStore& settings) {
    for (int column = 0; column < kColumnCount; ++column) {
        const int defaultWidth = kColumns[column].defaultWidth;
        const int width = settings.GetProfileInt(platform::kSettingsSection,
                                                 kColumns[column].settingName, defaultWidth);
        // A stored 40000 or -5 for the Time column gives back 100, and an absent or non-numeric
        // entry already arrives as the default.
        widths_[column] = IsPossibleWidth(width) ? width : defaultWidth;
    }
}

void ColumnLayout::Save(platform::SettingsStore& settings) const {
    for (int column = 0; column < kColumnCount; ++column) {
        // Each column is written in turn, whatever the previous write returned.
        settings.WriteProfileInt(platform::kSettingsSection, kColumns[column].settingName,
                                 widths_[column]);
    }
}

}  // namespace traceview
