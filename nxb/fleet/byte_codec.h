#pragma once
// Little-endian numbers and length-prefixed texts, the pieces of the fleet's message bodies.
#include <cstdint>
#include <string>
#include <string_view>

namespace fleet {

void PutNumber(std::string* out, uint64_t value, int bytes);
// Writes the length in lengthBytes bytes, then the text cut to what that length can say.
void PutText(std::string* out, std::string_view text, int lengthBytes);

// Reads the fields in order; any read past the end leaves it failed and yields 0 or "".
class ByteReader {
  public:
    explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}

    uint64_t Number(int bytes);
    std::string Text(int lengthBytes);
    std::string_view Raw(size_t length);
    bool Failed() const { return failed_; }
    size_t Left() const { return bytes_.size() - at_; }

  private:
    bool Has(uint64_t length);

    std::string_view bytes_;
    size_t at_ = 0;
    bool failed_ = false;
};

}  // namespace fleet
