#pragma once
// How a core reaches its fleet: the NATS servers, the credentials, the machine's name in the
// subjects, and the limits of the stream that keeps the lines.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fleet {

struct StreamLimits {
    int64_t maxBytes = 1LL << 30;  // oldest lines go first beyond this many bytes
    int64_t maxAgeSeconds = 0;     // 0: lines are kept until maxBytes pushes them out
    int replicas = 1;              // copies kept in a cluster
};

// The machines whose modules a core imports (--watch), and how.
struct WatchOptions {
    bool everyMachine = false;                // '*': every machine but this one
    std::vector<std::string> machines;        // else these
    std::map<std::string, std::string> tags;  // machine -> the short name its proxies begin with
    std::optional<int64_t> since;             // UTC nanoseconds to replay history from
    std::optional<uint32_t> lastLines;        // or: replay each module's last lines, this many
    bool Any() const { return everyMachine || !machines.empty(); }
    bool Replays() const { return since || lastLines; }
    bool Watches(std::string_view machine) const;
};

struct FleetOptions {
    std::vector<std::string> servers;  // nats://[user:password@|token@]host:port, ...
    std::string name;                  // the machine's subject token
    std::string credsFile;             // a NATS credentials file, or empty
    std::string caFile;                // the CA certificates to trust for TLS, or empty
    StreamLimits limits;
    WatchOptions watch;
    bool allowControl = false;  // other machines may switch this core's modules
};

// Takes "URL[,URL...]". Returns what is wrong, or empty. Messages never show credentials.
std::string ParseServerList(std::string_view value, std::vector<std::string>* servers);

// Whether name can stand as one token of a subject; empty when it can, else why not.
std::string CheckSubjectToken(std::string_view name);

// Takes "NAME[=TAG][,NAME[=TAG]...]" or "*"; empty when it is right, else what is wrong.
std::string ParseWatchList(std::string_view value, WatchOptions* watch);

// The most lines of each module a watching core replays: a monitor's list holds no more.
inline constexpr uint32_t kMostReplayedLines = 99999;

// Takes what --watch-since names: a number of lines (1 to kMostReplayedLines) or a time as
// ParseTimeArgument takes it. Empty when it is right, else what is wrong.
std::string ParseWatchSince(std::string_view value, int64_t nowUtcNanoseconds, WatchOptions* watch);

// Whether tag can begin the short names of a machine's proxy modules (1 to 4 letters, digits,
// '_' or '-'); empty when it can, else why not.
std::string CheckMachineTag(std::string_view tag);

// The host name up to its first dot, the default machine name; "localhost" when there is none.
std::string DefaultFleetName();

// url with any user, password or token replaced by "***", for messages.
std::string RedactUrl(std::string_view url);

// text with every server URL of servers replaced by its redacted form.
std::string RedactServers(std::string text, const std::vector<std::string>& servers);

}  // namespace fleet
