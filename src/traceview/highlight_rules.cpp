/*
 * Keeps a list of coloured highlight rules, each a HighlightRule paired with a row background, and
 * picks for a row the colour of the first rule that matches it. Colours come from an eight-entry
 * palette, are lightened towards white until black text on them reaches a 7:1 contrast, and are
 * stored as "#rrggbb" text. Load and Save keep the rules in settings as a count entry plus four
 * entries per rule; Load passes what it read through Set, so trimming and lightening apply to
 * stored rules as well.
 */
#include "traceview/highlight_rules.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace traceview {
namespace {

// Black text on a background needs at least this contrast; with black's luminance of 0, that means
// a luminance of at least 0.3.
constexpr double kReadableContrast = 7.0;
constexpr std::string_view kCountEntry = "HighlightRules";

constexpr std::array<RowColour, 8> kPalette = {{
    {255, 255, 0},  // the Highlight dialog's
    {170, 255, 170},
    {170, 210, 255},
    {255, 190, 220},
    {255, 210, 150},
    {215, 195, 255},
    {170, 240, 240},
    {220, 220, 220},
}};
constexpr std::array<std::string_view, kPalette.size()> kPaletteNames = {
    "Yellow", "Green", "Blue", "Pink", "Orange", "Lavender", "Cyan", "Grey",
};

// The relative luminance of an sRGB colour.
double Luminance(RowColour colour) {
    auto linear = [](uint8_t channel) {
        double value = channel / 255.0;
        // Converts the gamma-encoded channel to linear light before the channels are weighted.
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) +
           0.0722 * linear(colour.blue);
}

RowColour TowardsWhite(RowColour colour, double share) {
    auto mix = [share](uint8_t channel) {
        // Moves each channel a share of its distance to 255: channel 100 at share 0.5 becomes 100
        // + 155 × 0.5 = 177.5, rounded to 178.
        return static_cast<uint8_t>(std::lround(channel + (255 - channel) * share));
    };
    return {mix(colour.red), mix(colour.green), mix(colour.blue)};
}

std::string RuleEntry(size_t index, std::string_view field) {
    // Index 2 and field "Pattern" give the entry name "HighlightRule2Pattern".
    return "HighlightRule" + std::to_string(index) + std::string(field);
}

}  // namespace

std::span<const RowColour> HighlightPalette() {
    return kPalette;
}

double ContrastWithBlack(RowColour colour) {
    // White, with luminance 1, gives (1 + 0.05) / 0.05 = 21, the highest value possible.
    return (Luminance(colour) + 0.05) / 0.05;
}

RowColour ReadableBackground(RowColour colour) {
    // Tries 0 %, 5 %, … 100 % towards white and returns the first mix that is readable; the
    // palette's yellow has luminance about 0.93 and is returned unchanged at step 0.
    for (int step = 0; step <= 20; ++step) {
        RowColour mixed = TowardsWhite(colour, step / 20.0);
        if (ContrastWithBlack(mixed) >= kReadableContrast) return mixed;
    }
    return {255, 255, 255};
}

std::string ColourName(RowColour colour) {
    auto known = std::find(kPalette.begin(), kPalette.end(), colour);
    if (known == kPalette.end()) return ColourText(colour);
    return std::string(kPaletteNames[static_cast<size_t>(known - kPalette.begin())]);
}

std::string ColourText(RowColour colour) {
    // Seven characters plus the terminating NUL: {255, 255, 0} gives "#ffff00".
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.red, colour.green, colour.blue);
    return text;
}

std::optional<RowColour> ColourFromText(std::string_view text) {
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    uint8_t channels[3];
    for (int channel = 0; channel < 3; ++channel) {
        const char* first = text.data() + 1 + 2 * channel;
        // Each channel is two hex digits; a non-hex character or a short parse rejects the whole
        // text.
        auto [end, error] = std::from_chars(first, first + 2, channels[channel], 16);
        if (error != std::errc() || end != first + 2) return std::nullopt;
    }
    return RowColour{channels[0], channels[1], channels[2]};
}

void HighlightRules::Set(std::vector<ColouredRule> rules) {
    // Rules past kMaxRules are dropped from the end.
    if (rules.size() > kMaxRules) rules.resize(kMaxRules);
    for (ColouredRule& rule : rules) rule.colour = ReadableBackground(rule.colour);
    rules_ = std::move(rules);
}

bool HighlightRules::AddModuleRule(std::string_view module) {
    for (ColouredRule& existing : rules_) {
        HighlightRule& rule = existing.rule;
        // The same module pattern, compared exactly, is switched back on rather than added a
        // second time.
        if (rule.column == kHighlightModule && rule.pattern == module) {
            rule.enabled = true;
            return true;
        }
    }
    if (rules_.size() >= kMaxRules) return false;
    ColouredRule added;
    added.rule = {true, kHighlightModule, std::string(module)};
    // The new colour is the first palette entry no rule uses yet.
    added.colour = UnusedColour();
    rules_.push_back(std::move(added));
    return true;
}

// The dialog's yellow comes last: it already marks the first rule's rows.
RowColour HighlightRules::UnusedColour() const {
    for (size_t index = 1; index <= kPalette.size(); ++index) {
        // Indices 1 to 8 wrapped by 8 visit entries 1 to 7 first and entry 0 last.
        RowColour colour = kPalette[index % kPalette.size()];
        bool used = std::any_of(rules_.begin(), rules_.end(), [colour](const ColouredRule& rule) {
            return rule.colour == colour;
        });
        if (!used) return colour;
    }
    // With every entry in use, the colour cycles through entries 1 to 7 by the count of rules: 8
    // rules give entry 2.
    return kPalette[1 + rules_.size() % (kPalette.size() - 1)];
}

std::optional<RowColour> HighlightRules::ColourFor(const RowView& row) const {
    for (const ColouredRule& rule : rules_) {
        // Rules are tried in list order, so when several match the first one decides the colour.
        if (rule.rule.Matches(row)) return rule.colour;
    }
    return std::nullopt;
}

HighlightRules HighlightRules::Load(const platform::SettingsStore& settings) {
    const std::string_view section = platform::kSettingsSection;
    // A stored count below 0 or above kMaxRules is clamped, so only that many rules are read.
    int count =
        std::clamp(settings.GetProfileInt(section, kCountEntry, 0), 0, static_cast<int>(kMaxRules));
    std::vector<ColouredRule> rules;
    for (size_t index = 0; index < static_cast<size_t>(count); ++index) {
        ColouredRule rule;
        rule.rule.enabled = settings.GetProfileInt(section, RuleEntry(index, "Enabled"), 0) == 1;
        int column = settings.GetProfileInt(section, RuleEntry(index, "Column"), kHighlightModule);
        // Any stored column other than the Module choice is read as Text.
        rule.rule.column = column == kHighlightModule ? kHighlightModule : kHighlightText;
        rule.rule.pattern = settings.GetProfileString(section, RuleEntry(index, "Pattern"), "");
        std::string colour = settings.GetProfileString(section, RuleEntry(index, "Colour"), "");
        // A missing or malformed colour falls back to a palette entry from 1 to 7 chosen by the
        // index, never the dialog's yellow.
        rule.colour = ColourFromText(colour).value_or(kPalette[1 + index % (kPalette.size() - 1)]);
        rules.push_back(std::move(rule));
    }
    HighlightRules loaded;
    loaded.Set(std::move(rules));
    return loaded;
}

void HighlightRules::Save(platform::SettingsStore& settings) const {
    const std::string_view section = platform::kSettingsSection;
    // Load reads only as many rules as this count, so entries of higher indices from an earlier
    // save are ignored.
    settings.WriteProfileInt(section, kCountEntry, static_cast<int>(rules_.size()));
    for (size_t index = 0; index < rules_.size(); ++index) {
        const ColouredRule& rule = rules_[index];
        settings.WriteProfileInt(section, RuleEntry(index, "Enabled"), rule.rule.enabled ? 1 : 0);
        settings.WriteProfileInt(section, RuleEntry(index, "Column"), rule.rule.column);
        settings.WriteProfileString(section, RuleEntry(index, "Pattern"), rule.rule.pattern);
        settings.WriteProfileString(section, RuleEntry(index, "Colour"), ColourText(rule.colour));
    }
}

}  // namespace traceview
