#include "core/line_scan.h"

#include <bit>
#include <cstring>

#include "protocol/trace_text.h"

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

size_t FindLineEndWide(const char* bytes, size_t from, size_t size) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; from + 16 <= size; from += 16) {
        const __m128i v = Load(bytes + from);
        const __m128i ends =
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()),
                         _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
        if (const int mask = _mm_movemask_epi8(ends); mask != 0)
            return from + size_t(std::countr_zero(unsigned(mask)));
    }
#endif
    return FindLineEnd({bytes, size}, from);
}

PrefixMatcher::PrefixMatcher(std::string prefix) : prefix_(std::move(prefix)) {
    if (prefix_.size() > kWide) return;
    std::memcpy(pattern_, prefix_.data(), prefix_.size());
    mask_ = uint32_t((1u << prefix_.size()) - 1);
}

bool PrefixMatcher::Starts(const char* line, size_t length,
                           [[maybe_unused]] size_t readable) const {
    if (length < prefix_.size()) return false;
#if defined(__SSE2__)
    if (mask_ != 0 && readable >= kWide) {
        const int same = _mm_movemask_epi8(_mm_cmpeq_epi8(Load(line), Load(pattern_)));
        return (uint32_t(same) & mask_) == mask_;
    }
#endif
    return std::memcmp(line, prefix_.data(), prefix_.size()) == 0;
}

}  // namespace nxb
