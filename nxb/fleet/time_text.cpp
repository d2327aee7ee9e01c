/*
 * Converts between UTC nanoseconds and text. It formats a time as UTC or local time with
 * millisecond precision, and parses the --since and --until forms. Those forms are @seconds since
 * the epoch, a count of seconds, minutes, hours or days before now, or a date and time read as
 * local or, with Z, as UTC. Parse failures return nothing and write the reason to *problem.
 */
#include "fleet/time_text.h"

#include <time.h>

#include <charconv>
#include <cstdio>

namespace fleet {

namespace {

constexpr int64_t kSecond = 1000000000;

struct Split {
    time_t seconds;
    int millis;
};

// Floor division: -1 ns gives seconds -1 and rest 999999999, so millis 999, and times before 1970
// still print the right second.
Split SplitTime(int64_t nanoseconds) {
    int64_t seconds = nanoseconds / kSecond;
    int64_t rest = nanoseconds % kSecond;
    if (rest < 0) {
        --seconds;
        rest += kSecond;
    }
    // Milliseconds are truncated, not rounded: 1.9999 ms prints as 001.
    return {time_t(seconds), int(rest / 1000000)};
}

// "2026-12-17 18:20:05" and the milliseconds after the decimal sign, then after.
std::string Format(const tm& parts, char decimal, int millis, const char* after) {
    char text[64];
    const size_t length = strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    char tail[32];
    // "%03d" pads, so 5 ms prints as ".005" or ",005".
    std::snprintf(tail, sizeof tail, "%c%03d%s", decimal, millis, after);
    return std::string(text, length) + tail;
}

std::optional<int64_t> Refuse(std::string* problem, std::string why) {
    *problem = std::move(why);
    return std::nullopt;
}

// Reads digits exactly count long at *at and moves past them.
bool Digits(std::string_view text, size_t* at, size_t count, int* value) {
    // Refuses a field that runs past the text or holds fewer digits than count, so "2026-1-5"
    // fails at the month.
    if (*at + count > text.size()) return false;
    const char* first = text.data() + *at;
    const auto [end, error] = std::from_chars(first, first + count, *value);
    if (error != std::errc() || end != first + count) return false;
    *at += count;
    return true;
}

bool Take(std::string_view text, size_t* at, char expected) {
    if (*at >= text.size() || text[*at] != expected) return false;
    ++*at;
    return true;
}

std::optional<int64_t> ParseAgo(std::string_view text, int64_t now, std::string* problem) {
    long long count = 0;
    // All but the last character must be the number: "15m" gives count 15 and unit 'm'.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size() - 1, count);
    if (error != std::errc() || end != text.data() + text.size() - 1 || count < 0)
        return Refuse(problem, "'" + std::string(text) + "' is no duration");
    const char unit = text.back();
    // ParseTimeArgument calls this only when the last character is s, m, h or d, so any other unit
    // here is 'd'.
    const int64_t seconds = unit == 's' ? 1 : unit == 'm' ? 60 : unit == 'h' ? 3600 : 86400;
    // Keeps count times unit times kSecond within int64_t; for days the largest count allowed is
    // 106751.
    if (count > INT64_MAX / kSecond / seconds)
        return Refuse(problem, "'" + std::string(text) + "' is too long ago");
    return now - count * seconds * kSecond;
}

std::optional<int64_t> ParseEpoch(std::string_view text, std::string* problem) {
    long long seconds = 0;
    // Skips the '@'; from_chars takes a leading minus, so times before 1970 are accepted.
    const auto [end, error] = std::from_chars(text.data() + 1, text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size() || seconds > INT64_MAX / kSecond ||
        seconds < INT64_MIN / kSecond)
        return Refuse(problem, "'" + std::string(text) + "' is no number of seconds");
    return seconds * kSecond;
}

std::optional<int64_t> ParseDate(std::string_view text, std::string* problem) {
    tm parts{};
    size_t at = 0;
    int millis = 0;
    // tm_year and tm_mon hold the year and month as written until they are shifted for struct tm
    // below; a space or 'T' may separate date and time.
    bool ok = Digits(text, &at, 4, &parts.tm_year) && Take(text, &at, '-') &&
              Digits(text, &at, 2, &parts.tm_mon) && Take(text, &at, '-') &&
              Digits(text, &at, 2, &parts.tm_mday) &&
              (Take(text, &at, ' ') || Take(text, &at, 'T')) &&
              Digits(text, &at, 2, &parts.tm_hour) && Take(text, &at, ':') &&
              Digits(text, &at, 2, &parts.tm_min);
    // Seconds and milliseconds are optional, but milliseconds need exactly three digits and only
    // after seconds.
    if (ok && Take(text, &at, ':')) ok = Digits(text, &at, 2, &parts.tm_sec);
    if (ok && Take(text, &at, '.')) ok = Digits(text, &at, 3, &millis);
    const bool utc = ok && Take(text, &at, 'Z');
    const bool inRange = parts.tm_mon >= 1 && parts.tm_mon <= 12 && parts.tm_mday >= 1 &&
                         parts.tm_mday <= 31 && parts.tm_hour <= 23 && parts.tm_min <= 59 &&
                         parts.tm_sec <= 60;
    if (!ok || at != text.size() || !inRange)
        return Refuse(problem,
                      "'" + std::string(text) + "' is no time like 2026-12-17 18:20[:05[.123]][Z]");
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    // -1 lets mktime work out whether daylight saving time applies to that local time.
    parts.tm_isdst = -1;
    // With Z the fields are UTC and go through timegm; otherwise they are local time and go
    // through mktime.
    const time_t seconds = utc ? timegm(&parts) : mktime(&parts);
    return int64_t(seconds) * kSecond + int64_t(millis) * 1000000;
}

}  // namespace

std::string FormatUtc(int64_t utcNanoseconds) {
    const Split split = SplitTime(utcNanoseconds);
    tm parts{};
    gmtime_r(&split.seconds, &parts);
    return Format(parts, '.', split.millis, " UTC");
}

std::string FormatLocal(int64_t utcNanoseconds) {
    const Split split = SplitTime(utcNanoseconds);
    tm parts{};
    localtime_r(&split.seconds, &parts);
    char zone[16];
    // "%z" gives the local offset as +hhmm, after a space.
    strftime(zone, sizeof zone, " %z", &parts);
    return Format(parts, '.', split.millis, zone);
}

std::string FormatLocalRowTime(int64_t utcNanoseconds) {
    const Split split = SplitTime(utcNanoseconds);
    tm parts{};
    localtime_r(&split.seconds, &parts);
    // A comma before the milliseconds and no zone, the form the row file uses.
    return Format(parts, ',', split.millis, "");
}

std::optional<int64_t> ParseTimeArgument(std::string_view text, int64_t nowUtcNanoseconds,
                                         std::string* problem) {
    if (text.empty()) return Refuse(problem, "an empty time");
    if (text.front() == '@') return ParseEpoch(text, problem);
    // At least two characters with a trailing s, m, h or d mean a duration; a date ends in a digit
    // or Z, so the forms do not clash.
    if (text.size() >= 2 && std::string_view("smhd").find(text.back()) != std::string_view::npos)
        return ParseAgo(text, nowUtcNanoseconds, problem);
    return ParseDate(text, problem);
}

}  // namespace fleet
