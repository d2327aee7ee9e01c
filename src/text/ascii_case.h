#pragma once
// Letter case of names the user types and the monitor compares (driver, category, action and
// command names, the Input panel's history). Only the ASCII letters have a case here, so
// multi-byte UTF-8 text passes through unchanged.
#include <string>
#include <string_view>

namespace text {

inline constexpr char ToUpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

inline std::string ToUpperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = ToUpperAscii(c);
    return upper;
}

inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (ToUpperAscii(a[i]) != ToUpperAscii(b[i])) return false;
    }
    return true;
}

}  // namespace text
