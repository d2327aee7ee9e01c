#pragma once
// The highlight rules beyond the Highlight dialog's: each marks the rows it matches with a
// background colour of its own. The first rule that matches a row gives its colour. They are
// kept in the settings, so they outlive the window; the dialog's rule is not.
//
// Colours are light enough for dark text to stay readable on them: a stored colour too dark
// for that is lightened, one that cannot be read takes a colour of the palette.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/settings_store.h"
#include "traceview/highlight_rule.h"
#include "traceview/row_store.h"

namespace traceview {

struct RowColour {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;

    bool operator==(const RowColour&) const = default;
};

// The colours offered for rules, the dialog rule's yellow first.
std::span<const RowColour> HighlightPalette();

// How much brighter the colour is than black text on it (1 to 21; 7 and more reads well).
double ContrastWithBlack(RowColour colour);
// The colour, mixed with white as far as needed for a contrast of at least 7 with black.
RowColour ReadableBackground(RowColour colour);

// The palette's name of the colour ("Yellow", "Green", ...), else its "#rrggbb".
std::string ColourName(RowColour colour);
// "#rrggbb", and back; nothing for any other text.
std::string ColourText(RowColour colour);
std::optional<RowColour> ColourFromText(std::string_view text);

struct ColouredRule {
    HighlightRule rule;
    RowColour colour;

    bool operator==(const ColouredRule&) const = default;
};

class HighlightRules {
  public:
    // More rules than this are not read back: a damaged count must not make the list slow.
    static constexpr size_t kMaxRules = 64;

    const std::vector<ColouredRule>& Rules() const { return rules_; }
    // Takes the first kMaxRules rules, their colours made readable.
    void Set(std::vector<ColouredRule> rules);
    // Adds a rule that marks the module's rows, in the first palette colour no rule has yet;
    // a rule for that module already there is switched on instead. False when the list is
    // full.
    bool AddModuleRule(std::string_view module);

    // The first palette colour no rule has yet, the dialog's yellow last.
    RowColour UnusedColour() const;
    // The colour of the first rule that marks the row.
    std::optional<RowColour> ColourFor(const RowView& row) const;

    // Reading takes every stored rule whose values can be used; a rule with a colour that
    // cannot be read keeps its pattern and takes a palette colour.
    static HighlightRules Load(const platform::SettingsStore& settings);
    void Save(platform::SettingsStore& settings) const;

  private:
    std::vector<ColouredRule> rules_;
};

}  // namespace traceview
