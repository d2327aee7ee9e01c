#pragma once
// The spread of a figure over the rounds of a benchmark: smallest, median and largest.
#include <algorithm>
#include <cstdio>
#include <vector>

namespace benchsupport {

struct Spread {
    double min = 0;
    double median = 0;
    double max = 0;
};

inline Spread SpreadOf(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {values.front(), median, values.back()};
}

// "min / median / max" of the values, with this many decimals.
inline void PrintSpread(int decimals, const std::vector<double>& values) {
    const Spread s = SpreadOf(values);
    std::printf("%.*f / %.*f / %.*f", decimals, s.min, decimals, s.median, decimals, s.max);
}

}  // namespace benchsupport
