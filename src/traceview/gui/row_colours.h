#pragma once
// The colours of the trace list's rows: the monitor's own rows grey on white, rows the
// highlight rule marks on yellow; trace rows keep the list's own colours.
#include <QColor>

namespace traceview {

inline QColor OwnRowText() {
    return {128, 128, 128};
}
inline QColor OwnRowBackground() {
    return {255, 255, 255};
}
inline QColor HighlightBackground() {
    return {255, 255, 0};
}

}  // namespace traceview
