#pragma once
// Letter case of driver, category, action and command names. Names are compared without
// regard to case; only the ASCII letters have a case here, so multi-byte UTF-8 text in a
// name passes through unchanged.
#include <string>
#include <string_view>

namespace commands {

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

// The text of a fixed-size record field: up to its first NUL, never past the field's end,
// so a field the core filled without a terminator is still read safely.
template <size_t N>
std::string_view FieldText(const char (&field)[N]) {
    size_t length = 0;
    while (length < N && field[length] != '\0') ++length;
    return {field, length};
}

}  // namespace commands
