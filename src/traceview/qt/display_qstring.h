#pragma once
// A text of the trace list as Qt shows it (UTF-8 where valid, else Windows-1252).
#include <QString>
#include <string_view>

#include "traceview/display_text.h"

namespace traceview {

inline QString DisplayQString(std::string_view bytes) {
    std::string text = DisplayUtf8(bytes);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace traceview
