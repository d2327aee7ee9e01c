/*
 * PrefixMatcher keeps the prefix and, when it is at most 16 bytes, a zero-padded 16-byte copy plus
 * a mask with one bit per prefix byte. Starts compares 16 bytes in one SSE2 step when that copy
 * exists and 16 bytes are readable. Otherwise it falls back to memcmp.
 */
#include "core/line_scan.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nxb {
namespace {

#if defined(__SSE2__)
__m128i Load(const char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
#endif

}  // namespace

PrefixMatcher::PrefixMatcher(std::string prefix) : prefix_(std::move(prefix)) {
    if (prefix_.size() > kWide) return;
    std::memcpy(pattern_, prefix_.data(), prefix_.size());
    // A 5-byte prefix gives mask (1<<5)-1 = 0x1F. An empty prefix leaves the mask 0, so Starts
    // takes the memcmp path and matches any line.
    mask_ = uint32_t((1u << prefix_.size()) - 1);
}

bool PrefixMatcher::Starts(const char* line, size_t length,
                           [[maybe_unused]] size_t readable) const {
    if (length < prefix_.size()) return false;
#if defined(__SSE2__)
    // Load reads a full 16 bytes from line, so this path needs readable >= 16. A mask of 0 means
    // the prefix is too long or empty.
    if (mask_ != 0 && readable >= kWide) {
        const int same = _mm_movemask_epi8(_mm_cmpeq_epi8(Load(line), Load(pattern_)));
        // movemask sets one bit per equal byte. Only the prefix's bits must all be set, so padding
        // bytes and bytes past the line's end do not count.
        return (uint32_t(same) & mask_) == mask_;
    }
#endif
    return std::memcmp(line, prefix_.data(), prefix_.size()) == 0;
}

}  // namespace nxb
