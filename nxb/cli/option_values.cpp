/*
 * Turns option text into range-checked numbers and checks that a file path's directory exists.
 * Each function returns an empty string on success, or a short problem that quotes the text.
 */
#include "cli/option_values.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace cli {
namespace {

std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

// What is wrong with a number outside min..max; max is written without a fraction.
template <typename Number>
std::string RangeProblem(const std::string& text, Number number, Number min, Number max) {
    // With a non-negative range, negative text is named as such: ParseWholeNumber("-3", 1, 10)
    // gives "'-3' is negative".
    if (number < 0 && min >= 0) return Quoted(text) + " is negative";
    return Quoted(text) + " is out of range: " + std::to_string(static_cast<long long>(min)) +
           " to " + std::to_string(static_cast<long long>(max));
}

}  // namespace

std::string ParseWholeNumber(const std::string& text, long long min, long long max,
                             long long* value) {
    // One leading sign is allowed: "-5" gives 1, while "+-5" and a lone "-" give 0 and then fail
    // the digit check.
    const size_t signLength = text.find_first_not_of("+-") == 1 ? 1 : 0;
    if (text.size() == signLength ||
        text.find_first_not_of("0123456789", signLength) != std::string::npos)
        return Quoted(text) + " is not a whole number";
    // strtoll sets errno only on error, so it is cleared first; on overflow it returns the nearest
    // limit, and ERANGE leads to the range message.
    errno = 0;
    const long long number = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || number < min || number > max)
        return RangeProblem(text, number, min, max);
    *value = number;
    return {};
}

std::string ParseNonNegativeNumber(const std::string& text, double max, double* value) {
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    // strtod also reads "inf", "nan" and hexadecimal forms, which are not numbers of seconds.
    if (text.empty() || *end != '\0' || !std::isfinite(number) ||
        text.find_first_of("xXiInN") != std::string::npos)
        return Quoted(text) + " is not a number";
    if (number < 0 || number > max) return RangeProblem(text, number, 0.0, max);
    *value = number;
    return {};
}

std::string CheckPathInExistingDirectory(const std::string& path) {
    if (path.empty()) return "the path is empty";
    // The parent_path of "trace.bin" is empty, so "." is checked instead; for "/tmp/t.bin" it is
    // "/tmp".
    std::string directory = std::filesystem::path(path).parent_path().string();
    if (directory.empty()) directory = ".";
    struct stat status {};
    if (stat(directory.c_str(), &status) != 0)
        return "the directory " + Quoted(directory) +
               (errno == ENOENT ? " does not exist" : ": " + std::string(std::strerror(errno)));
    if (!S_ISDIR(status.st_mode)) return Quoted(directory) + " is not a directory";
    return {};
}

}  // namespace cli
