#pragma once
// What a second start asks of the running window over its local socket, and the answer.
// A request is "show\n", or "open <length>\n" followed by that many bytes of an absolute
// path; the window answers "ok\n" or "refused: <problem>\n" and hangs up. The length comes
// first so that any path, line feeds included, travels as it is, and a request never takes
// more than kLongestInstanceRequest bytes.
#include <cstddef>
#include <string>
#include <string_view>

namespace app {

// PATH_MAX less the NUL that ends a path.
inline constexpr size_t kLongestRequestedPath = 4095;
inline constexpr size_t kLongestInstanceRequest = sizeof "open 4095\n" - 1 + kLongestRequestedPath;

struct InstanceRequest {
    enum class Kind { Incomplete, Show, Open, Refused };
    Kind kind = Kind::Incomplete;
    std::string path;     // Open
    std::string problem;  // Refused
};

// The request at the start of bytes; Incomplete while more bytes may still make it whole.
// Bytes after a whole request are not looked at.
InstanceRequest ParseInstanceRequest(std::string_view bytes);

std::string ShowRequest();
std::string OpenRequest(std::string_view absolutePath);

inline constexpr std::string_view kRequestDoneReply = "ok\n";
std::string RefusalReply(std::string_view problem);
// The problem named in a refusal; empty for any other reply.
std::string RefusalProblem(std::string_view reply);

}  // namespace app
