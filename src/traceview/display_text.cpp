/*
 * Text that is valid UTF-8 is shown as it stands. Otherwise every byte is recoded from
 * Windows-1252, using the table for 0x80 to 0x9F and the byte's own value as its code point
 * elsewhere.
 */
#include "traceview/display_text.h"

#include <cstdint>

namespace traceview {
namespace {

// Code points of the bytes 0x80 to 0x9F in Windows-1252; the undefined ones keep their value.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Code points here never exceed U+FFFF, so three bytes suffice; for example, 0xE9 becomes C3 A9.
void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The length of the valid UTF-8 sequence at the start of bytes, 0 when it is not one.
size_t SequenceLength(std::string_view bytes) {
    auto byte = [&](size_t index) { return static_cast<uint8_t>(bytes[index]); };
    auto continuation = [&](size_t index) {
        return index < bytes.size() && (byte(index) & 0xC0) == 0x80;
    };
    // Callers pass a non-empty view, and the bounds check in the lambda covers only the
    // continuation bytes.
    uint8_t lead = byte(0);
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 could only start overlong forms of ASCII, so two-byte leads begin at 0xC2.
    if (lead >= 0xC2 && lead <= 0xDF) return continuation(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continuation(1) || !continuation(2)) return 0;
        // Neither overlong forms nor UTF-16 surrogates.
        if (lead == 0xE0 && byte(1) < 0xA0) return 0;
        // 0xED followed by 0xA0 or above would encode a UTF-16 surrogate, U+D800 to U+DFFF.
        if (lead == 0xED && byte(1) > 0x9F) return 0;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3)) return 0;
        // 0xF0 with a second byte below 0x90 is overlong, and 0xF4 above 0x8F would pass U+10FFFF.
        if (lead == 0xF0 && byte(1) < 0x90) return 0;
        if (lead == 0xF4 && byte(1) > 0x8F) return 0;
        return 4;
    }
    return 0;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
    while (!bytes.empty()) {
        size_t length = SequenceLength(bytes);
        if (length == 0) return false;
        bytes.remove_prefix(length);
    }
    return true;
}

std::string DisplayUtf8(std::string_view bytes) {
    // A single invalid sequence anywhere sends the whole text through Windows-1252, so valid
    // multi-byte parts are recoded byte by byte as well.
    if (IsValidUtf8(bytes)) return std::string(bytes);
    std::string text;
    text.reserve(bytes.size() * 2);
    for (char c : bytes) {
        auto byte = static_cast<uint8_t>(c);
        if (byte >= 0x80 && byte <= 0x9F) {
            AppendUtf8(text, kWindows1252High[byte - 0x80]);
        } else {
            AppendUtf8(text, byte);
        }
    }
    return text;
}

}  // namespace traceview
