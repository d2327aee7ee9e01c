/*
 * Forms row numbers, time stamps and row lines. RowNumberText writes its digits right to left into
 * a fixed array. The two append functions each add one TAB-separated line to the caller's string
 * without clearing it.
 */
#include "traceview/row_format.h"

#include <cstdio>
#include <cstring>

namespace traceview {
namespace {

constexpr size_t kNumberWidth = 5;

void AppendWithLineEnds(std::string& out, std::string_view text, std::string_view lineEnd) {
    size_t start = 0;
    for (size_t feed = text.find('\n'); feed != std::string_view::npos;
         feed = text.find('\n', start)) {
        // Each LF becomes lineEnd: "a\nb" with CR LF gives "a\r\nb".
        out.append(text.substr(start, feed - start));
        out.append(lineEnd);
        start = feed + 1;
    }
    out.append(text.substr(start));
}

char* CopyText(char* at, std::string_view text) {
    if (!text.empty()) std::memcpy(at, text.data(), text.size());  // an empty view may be null
    return at + text.size();
}

}  // namespace

RowNumberText::RowNumberText(int64_t number) : start_(sizeof(bytes_)) {
    bool negative = number < 0;
    // Digits from the lowest up, on the magnitude as unsigned so the smallest value works.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(number) : number;
    do {
        bytes_[--start_] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) bytes_[--start_] = '-';
    while (sizeof(bytes_) - start_ < kNumberWidth) bytes_[--start_] = ' ';
}

void RowNumberText::IncrementWithCarry() {
    size_t position = sizeof(bytes_);
    while (position > start_ && bytes_[position - 1] == '9') bytes_[--position] = '0';
    if (position > start_ && bytes_[position - 1] != ' ') {
        ++bytes_[position - 1];
        return;
    }
    // All nines: a new leading 1, in a padding blank or in front of the text.
    if (position == start_) --start_;
    // The 1 takes the blank left of the digits ("   99" becomes "  100"), or, when the digits fill
    // the text ("99999"), one more byte in front, giving "100000".
    bytes_[position - 1] = '1';
}

std::string FormatTimeOfDay(const platform::LocalTimeOfDay& time) {
    // 48 bytes hold four int values at their widest, 11 characters each, with the three separators
    // and the NUL, so length never exceeds the buffer.
    char text[48];
    int length = std::snprintf(text, sizeof text, "%02i:%02i:%02i,%03i", time.hour, time.minute,
                               time.second, time.millisecond);
    return std::string(text, static_cast<size_t>(length));
}

void AppendRowLine(std::string& out, const RowTexts& texts, std::string_view lineEnd) {
    AppendWithLineEnds(out, texts.number, lineEnd);
    out.push_back('\t');
    AppendWithLineEnds(out, texts.time, lineEnd);
    out.push_back('\t');
    AppendWithLineEnds(out, texts.module, lineEnd);
    out.push_back('\t');
    AppendWithLineEnds(out, texts.text, lineEnd);
    out.append(lineEnd);
}

void AppendSingleLineRow(std::string& out, const RowTexts& texts, std::string_view lineEnd) {
    const size_t start = out.size();
    // One resize covers the whole line, the 3 being for the TABs; each text is then copied once
    // into place.
    out.resize(start + texts.number.size() + texts.time.size() + texts.module.size() +
               texts.text.size() + 3 + lineEnd.size());
    char* at = out.data() + start;
    at = CopyText(at, texts.number);
    *at++ = '\t';
    at = CopyText(at, texts.time);
    *at++ = '\t';
    at = CopyText(at, texts.module);
    *at++ = '\t';
    at = CopyText(at, texts.text);
    CopyText(at, lineEnd);
}

}  // namespace traceview
