#pragma once
// Names are compared without regard to case (text/ascii_case.h); record fields are read as
// text here.
#include <string_view>

#include "text/ascii_case.h"

namespace commands {

using text::EqualsIgnoringCase;
using text::ToUpperAscii;

// The text of a fixed-size record field: up to its first NUL, never past the field's end,
// so a field the core filled without a terminator is still read safely.
template <size_t N>
std::string_view FieldText(const char (&field)[N]) {
    size_t length = 0;
    while (length < N && field[length] != '\0') ++length;
    return {field, length};
}

}  // namespace commands
