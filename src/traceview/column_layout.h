#pragma once
// The four columns of the trace list with their titles and widths, and the widths kept in
// the settings store as "Column0" to "Column3".
#include <array>
#include <string_view>

#include "platform/settings_store.h"
#include "traceview/row_store.h"

namespace traceview {

class ColumnLayout {
  public:
    ColumnLayout();

    static std::string_view Title(int column);
    static int DefaultWidth(int column);

    // Widths in pixels; a column outside 0 to 3 has width 0 and ignores SetWidth.
    int Width(int column) const;
    void SetWidth(int column, int width);

    // Reads each width from the settings, with the defaults 45, 100, 60 and 450, which also
    // replace a width no list could have had (below 0 or beyond 32767).
    void Load(const platform::SettingsStore& settings);
    void Save(platform::SettingsStore& settings) const;

  private:
    std::array<int, kColumnCount> widths_;
};

}  // namespace traceview
