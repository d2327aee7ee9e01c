#pragma once
// One round of the desktop window under the flood: KorvixApp started as the program starts it
// (offscreen), the list capped at 99999 rows with Scrolling on, a 10 ms timer on its UI
// thread, letters typed into the Input panel's command edit box, and its rows counted as the
// view receives them.
#include <cstdint>
#include <optional>

#include "durations.h"
#include "flood.h"

namespace windowbench {

struct WindowFigures {
    // The 10 ms timer's lateness: the window shown, before the flood; and from the modules'
    // start until their last line arrived.
    Durations idle;
    Durations flood;
    // How long a letter typed into the command edit box took to go in: the window idle as
    // above, and during the flood.
    Durations idleKeys;
    Durations floodKeys;
    // How long the list's publications took on the UI thread during the flood.
    Durations publications;
    FloodResult flow;
    // Trace blocks the view received during the flood, and the time from one to the next.
    uint64_t blocks = 0;
    Durations blockCycles;
    uint64_t emptyRss = 0;      // the window shown, before the flood
    uint64_t endRss = 0;        // once the flood is over
    uint64_t rowTextBytes = 0;  // the four texts of the rows in the list after the flood
    uint64_t rows = 0;
    uint64_t shownRows = 0;  // of rows, those the list shows
};

inline constexpr int kListCap = 99999;

// The list during a round: plain; with the find bar open below it on a text that about one row
// in a hundred holds; or filtered to the 1% of the demo's lines whose number ends in 00.
enum class ListState { Plain, FindBarOpen, FilteredOnePercent };

// Runs the window in a child process of its own, as a user's korvix runs, so that its instance
// guard, heap and peak RSS belong to the round alone. Nothing when the round failed.
std::optional<WindowFigures> RunWindowRound(const FloodOptions& options, ListState state);

}  // namespace windowbench
