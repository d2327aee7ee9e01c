#pragma once
// Times as the fleet's readers write and take them. Lines carry UTC nanoseconds; people see
// local time with its offset from UTC, so rows of machines in other zones still compare.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fleet {

// "2026-12-17 18:20:05.123 UTC".
std::string FormatUtc(int64_t utcNanoseconds);
// "2026-12-17 19:20:05.123 +0100", in the local time zone.
std::string FormatLocal(int64_t utcNanoseconds);
// "2026-12-17 19:20:05,123", local, as the monitor shows a time with its date.
std::string FormatLocalRowTime(int64_t utcNanoseconds);

// Takes "YYYY-MM-DD[ |T]HH:MM[:SS[.fff]]" (local time, or UTC with a trailing "Z"), a
// duration before now ("90s", "15m", "2h", "1d") or "@SECONDS" since 1970. Returns UTC
// nanoseconds, or nothing with *problem saying why.
std::optional<int64_t> ParseTimeArgument(std::string_view text, int64_t nowUtcNanoseconds,
                                         std::string* problem);

}  // namespace fleet
