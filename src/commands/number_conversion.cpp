/*
 * Turns command tokens into unsigned 32-bit numbers. ConvertNumber skips white space and a sign,
 * lets TakeBase choose the base from the prefix, then adds up digits in 64 bits so that overflow
 * can be caught. ConvertLevel clamps that result.
 */
#include "commands/number_conversion.h"

#include <limits>
#include <optional>

namespace commands {
namespace {

bool IsSpace(char c) {
    // Space and the characters from tab to carriage return ('\t' to '\r') count as white space.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::optional<uint32_t> DigitValue(char c) {
    if (c >= '0' && c <= '9') return uint32_t(c - '0');
    // Letters give 10 to 35 in either case, so IsDigitOfBase rejects 'a' in base 10 or '8' in base
    // 8 by comparing against the base.
    if (c >= 'a' && c <= 'z') return uint32_t(c - 'a' + 10);
    if (c >= 'A' && c <= 'Z') return uint32_t(c - 'A' + 10);
    return std::nullopt;
}

bool IsDigitOfBase(char c, uint32_t base) {
    auto digit = DigitValue(c);
    return digit && *digit < base;
}

// Works out the base from the prefix and moves `pos` past a "0x" that a hexadecimal digit
// follows; a "0x" without one is the number 0 followed by other text.
uint32_t TakeBase(std::string_view token, size_t& pos) {
    if (pos < token.size() && token[pos] == '0') {
        bool hexPrefix = pos + 1 < token.size() && (token[pos + 1] == 'x' || token[pos + 1] == 'X');
        if (hexPrefix && pos + 2 < token.size() && IsDigitOfBase(token[pos + 2], 16)) {
            pos += 2;
            return 16;
        }
        // A leading "0", or a "0x" with no hexadecimal digit after it, is octal. The digit loop
        // then reads that "0" itself, so "0x" gives 0 and stops at 'x'.
        return 8;
    }
    return 10;
}

}  // namespace

uint32_t ConvertNumber(std::string_view token) {
    constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();
    size_t pos = 0;
    while (pos < token.size() && IsSpace(token[pos])) ++pos;
    bool negative = false;
    if (pos < token.size() && (token[pos] == '+' || token[pos] == '-')) {
        negative = token[pos] == '-';
        ++pos;
    }
    const uint32_t base = TakeBase(token, pos);
    uint64_t value = 0;
    bool overflow = false;
    for (; pos < token.size() && IsDigitOfBase(token[pos], base); ++pos) {
        value = value * base + *DigitValue(token[pos]);
        // Saturating once past 4294967295 keeps value*base+digit inside 64 bits, since the base is
        // at most 16.
        if (value > kMax) {
            overflow = true;
            value = kMax;
        }
    }
    // Overflow ignores the sign, so "-4294967296" gives 4294967295.
    if (overflow) return kMax;
    const auto result = uint32_t(value);
    // Negation wraps modulo 2^32, so "-1" gives 4294967295 and "-0x10" gives 4294967280.
    return negative ? uint32_t(0u - result) : result;
}

uint32_t ConvertLevel(std::string_view token) {
    const uint32_t level = ConvertNumber(token);
    // The comparison is unsigned, so "-1" (4294967295) becomes 10.
    return level > kMaxLevel ? kMaxLevel : level;
}

}  // namespace commands
