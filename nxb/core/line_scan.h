#pragma once
// Whether a line a module's ring hands the core begins with the module's name. Sixteen bytes are
// compared in one step where the processor allows it (where lines end: wire/line_ends.h).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace nxb {

// Tells lines that begin with one fixed prefix.
class PrefixMatcher {
  public:
    explicit PrefixMatcher(std::string prefix);

    // Whether line (of length bytes) begins with the prefix. readable: how many bytes from line
    // on may be read, at least length; the comparison may look past the line's end within them.
    bool Starts(const char* line, size_t length, size_t readable) const;

  private:
    static constexpr size_t kWide = 16;

    std::string prefix_;
    char pattern_[kWide] = {};  // the prefix, when it is no longer than kWide
    uint32_t mask_ = 0;         // one bit for each byte of the pattern that counts
};

}  // namespace nxb
