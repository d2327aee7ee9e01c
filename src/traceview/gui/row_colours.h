#pragma once
// The colours of the trace list's rows: the monitor's own rows grey on white, rows the
// Highlight dialog's rule marks on yellow, rows of the other highlight rules on their colours;
// trace rows keep the list's own colours.
#include <QColor>

#include "traceview/highlight_rules.h"

namespace traceview {

inline QColor OwnRowText() {
    return {128, 128, 128};
}
inline QColor OwnRowBackground() {
    return {255, 255, 255};
}
inline QColor ToQColor(RowColour colour) {
    return {colour.red, colour.green, colour.blue};
}
inline QColor HighlightBackground() {
    return ToQColor(HighlightPalette().front());
}

}  // namespace traceview
