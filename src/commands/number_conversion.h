#pragma once
// Numeric arguments of commands (levels, status, mask, action parameters).
#include <cstdint>
#include <string_view>

namespace commands {

inline constexpr uint32_t kMaxLevel = 10;

// Converts a token as strtoul with base 0 does for a 32-bit unsigned long: leading white
// space, an optional sign ("-" negates modulo 2^32), "0x"/"0X" for hexadecimal, a leading
// "0" for octal, else decimal; stops at the first character outside the base. No number
// gives 0; a value beyond 32 bits gives 4294967295 whatever the sign.
uint32_t ConvertNumber(std::string_view token);

// A level: the converted number, values above 10 (compared unsigned) becoming 10.
uint32_t ConvertLevel(std::string_view token);

}  // namespace commands
