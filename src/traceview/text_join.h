#pragma once
// Joining a few texts into one, with one allocation.
#include <initializer_list>
#include <string>
#include <string_view>

namespace traceview {

inline std::string JoinTexts(std::initializer_list<std::string_view> parts) {
    size_t size = 0;
    for (std::string_view part : parts) size += part.size();
    std::string text;
    text.reserve(size);
    for (std::string_view part : parts) text.append(part);
    return text;
}

}  // namespace traceview
