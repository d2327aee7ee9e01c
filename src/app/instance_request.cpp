/*
 * Builds and parses the requests and replies that travel over the instance socket.
 * ParseInstanceRequest first checks for a partial prefix, so a client that is still sending is not
 * refused, and then dispatches to show or open. ParseOpen checks the length header before it waits
 * for the path bytes.
 */
#include "app/instance_request.h"

#include <algorithm>

namespace app {
namespace {

constexpr std::string_view kShow = "show\n";
constexpr std::string_view kOpen = "open ";
constexpr std::string_view kRefused = "refused: ";
// Four digits are enough for kLongestRequestedPath, 4095, so a longer run of digits is refused at
// once instead of waiting for more bytes.
constexpr size_t kMostLengthDigits = 4;

bool IsPrefixOf(std::string_view bytes, std::string_view whole) {
    return bytes.size() < whole.size() && whole.starts_with(bytes);
}

bool AllDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

InstanceRequest Refused(std::string problem) {
    return {InstanceRequest::Kind::Refused, {}, std::move(problem)};
}

InstanceRequest BadLength() {
    return Refused("the path length is no number from 1 to " +
                   std::to_string(kLongestRequestedPath));
}

// What follows "open ": the length, a line feed and the path.
InstanceRequest ParseOpen(std::string_view rest) {
    const size_t feed = rest.find('\n');
    const std::string_view digits = rest.substr(0, feed);
    if (digits.size() > kMostLengthDigits || !AllDigits(digits)) return BadLength();
    // With no line feed yet, up to four digits could still grow into a valid length, so the
    // request stays incomplete.
    if (feed == std::string_view::npos) return {};
    // Empty digits, as in "open \n", give 0, which is refused just below.
    const size_t length = digits.empty() ? 0 : std::stoul(std::string(digits));
    if (length < 1 || length > kLongestRequestedPath) return BadLength();
    const std::string_view path = rest.substr(feed + 1);
    // In "open 5\n/tmp" only four of the five path bytes have come, so the request stays
    // incomplete until the fifth arrives.
    if (path.size() < length) return {};
    const std::string_view chosen = path.substr(0, length);
    if (chosen.front() != '/') return Refused("the path is not absolute");
    if (chosen.find('\0') != std::string_view::npos) return Refused("the path holds a NUL byte");
    return {InstanceRequest::Kind::Open, std::string(chosen), {}};
}

}  // namespace

InstanceRequest ParseInstanceRequest(std::string_view bytes) {
    // A strict prefix such as "sh" or "open" could still become a whole request. A full "show\n"
    // is not shorter than kShow, so IsPrefixOf is false for it.
    if (IsPrefixOf(bytes, kShow) || IsPrefixOf(bytes, kOpen)) return {};
    if (bytes.starts_with(kShow)) return {InstanceRequest::Kind::Show, {}, {}};
    if (bytes.starts_with(kOpen)) return ParseOpen(bytes.substr(kOpen.size()));
    return Refused("unknown request");
}

std::string ShowRequest() {
    return std::string(kShow);
}

std::string OpenRequest(std::string_view absolutePath) {
    return std::string(kOpen) + std::to_string(absolutePath.size()) + "\n" +
           std::string(absolutePath);
}

std::string RefusalReply(std::string_view problem) {
    return std::string(kRefused) + std::string(problem) + "\n";
}

std::string RefusalProblem(std::string_view reply) {
    if (!reply.starts_with(kRefused)) return {};
    reply.remove_prefix(kRefused.size());
    if (reply.ends_with('\n')) reply.remove_suffix(1);
    return std::string(reply);
}

}  // namespace app
