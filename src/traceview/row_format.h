#pragma once
// The texts the trace list forms itself: row numbers, time stamps of own rows, and rows as
// lines of a log file, a row file or the console.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/local_time.h"
#include "traceview/row_store.h"

namespace traceview {

// The line end of log and row files.
inline constexpr std::string_view kFileLineEnd = "\r\n";

// A row number right-aligned in five places ("   42"); wider numbers take the room they need.
class RowNumberText {
  public:
    explicit RowNumberText(int64_t number);
    std::string_view View() const { return {bytes_ + start_, sizeof(bytes_) - start_}; }
    // Counts on to the next number in the text itself, which is cheaper than forming the text
    // anew for every row. For a number of zero or more.
    void Increment() {
        char& last = bytes_[sizeof(bytes_) - 1];
        if (last != '9') {
            ++last;  // nine times in ten
            return;
        }
        IncrementWithCarry();
    }

  private:
    void IncrementWithCarry();

    char bytes_[24];
    size_t start_;
};

// "09:05:03,007": hours, minutes, seconds and milliseconds.
std::string FormatTimeOfDay(const platform::LocalTimeOfDay& time);

// Appends the four texts TAB-separated, then lineEnd. A line feed inside a text is written as
// lineEnd too, so such a row continues on the next line.
void AppendRowLine(std::string& out, const RowTexts& texts, std::string_view lineEnd);
// The same for texts known to hold no line feed (the rows of a trace block, which is cut into
// lines at every line feed): each text is copied once, without a search.
void AppendSingleLineRow(std::string& out, const RowTexts& texts, std::string_view lineEnd);

}  // namespace traceview
