/*
 * Writes and reads little-endian fields. PutNumber emits the low byte first and PutText prefixes a
 * length. ByteReader walks a view with a cursor and fails for good once any read would pass the
 * end.
 */
#include "fleet/byte_codec.h"

namespace fleet {

void PutNumber(std::string* out, uint64_t value, int bytes) {
    // Value 0x0102 in 2 bytes gives 0x02, then 0x01; bits above 8*bytes are dropped.
    for (int i = 0; i < bytes; ++i) out->push_back(char((value >> (8 * i)) & 0xff));
}

void PutText(std::string* out, std::string_view text, int lengthBytes) {
    // With lengthBytes 1 the longest length is 255, so a 300-character text is cut to 255.
    const uint64_t longest = lengthBytes >= 8 ? UINT64_MAX : (uint64_t(1) << (8 * lengthBytes)) - 1;
    if (text.size() > longest) text = text.substr(0, longest);
    PutNumber(out, text.size(), lengthBytes);
    out->append(text);
}

uint64_t ByteReader::Number(int bytes) {
    if (!Has(bytes)) return 0;
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= uint64_t(uint8_t(bytes_[at_ + i])) << (8 * i);
    at_ += bytes;
    return value;
}

std::string ByteReader::Text(int lengthBytes) {
    const uint64_t length = Number(lengthBytes);
    if (!Has(length)) return {};
    std::string text(bytes_.substr(at_, length));
    at_ += length;
    return text;
}

std::string_view ByteReader::Raw(size_t length) {
    if (!Has(length)) return {};
    at_ += length;
    return bytes_.substr(at_ - length, length);
}

bool ByteReader::Has(uint64_t length) {
    // at_ only advances after this check succeeds, so the subtraction cannot wrap; once failed,
    // every later call fails too.
    if (!failed_ && length <= bytes_.size() - at_) return true;
    failed_ = true;
    return false;
}

}  // namespace fleet
