#pragma once
// Checks of option values. Each stores the value and returns an empty string when the text is
// fine, else one short sentence saying what is wrong with it, for the option's error line.
#include <functional>
#include <string>

namespace cli {

// A whole decimal number from min to max.
std::string ParseWholeNumber(const std::string& text, long long min, long long max,
                             long long* value);

// A decimal number (fractions allowed) from 0 to max.
std::string ParseNonNegativeNumber(const std::string& text, double max, double* value);

// A path of a file to read or write later: not empty, and its directory exists.
std::string CheckPathInExistingDirectory(const std::string& path);

// The take() of an option whose value is a whole number from min to max, stored in *target.
template <typename Integer>
std::function<std::string(const std::string&)> TakeWholeNumber(Integer* target, long long min,
                                                               long long max) {
    return [target, min, max](const std::string& text) {
        long long number = 0;
        std::string problem = ParseWholeNumber(text, min, max, &number);
        if (problem.empty()) *target = static_cast<Integer>(number);
        return problem;
    };
}

}  // namespace cli
