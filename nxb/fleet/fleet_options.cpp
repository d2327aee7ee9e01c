/*
 * Checks and parses the option values that name the fleet: server URL lists, machine names that
 * must be NATS subject tokens, watch lists with short tags, and the watch-since argument. Each
 * function returns empty text on success or says why not, and leaves its target unchanged on
 * failure. It also hides the user part of credentialed URLs, both in a single URL and wherever
 * such a URL appears in a text. It picks a default fleet name from the host name.
 */
#include "fleet/fleet_options.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>

#include "fleet/time_text.h"

namespace fleet {

namespace {

// A server URL names a host after an optional scheme; nothing else is checked here, the NATS
// client says what else it refuses when it connects.
std::string CheckServerUrl(std::string_view url) {
    if (url.empty()) return "an empty server URL";
    if (url.find_first_of(" \t\r\n") != std::string_view::npos)
        return "a server URL with white space: '" + RedactUrl(url) + "'";
    const size_t scheme = url.find("://");
    if (scheme != std::string_view::npos) {
        const std::string_view name = url.substr(0, scheme);
        if (name != "nats" && name != "tls")
            return "'" + RedactUrl(url) + "' is neither a nats:// nor a tls:// URL";
        if (url.size() == scheme + 3) return "'" + RedactUrl(url) + "' names no host";
    }
    return {};
}

}  // namespace

// The value is split at every comma, so an empty value, "a,,b" or a trailing comma fails as an
// empty server URL.
std::string ParseServerList(std::string_view value, std::vector<std::string>* servers) {
    std::vector<std::string> parsed;
    size_t start = 0;
    while (true) {
        const size_t comma = value.find(',', start);
        // When no comma is left, comma - start is huge and substr takes the rest.
        const std::string_view url = value.substr(start, comma - start);
        std::string problem = CheckServerUrl(url);
        if (!problem.empty()) return problem;
        parsed.emplace_back(url);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    *servers = std::move(parsed);
    return {};
}

std::string CheckSubjectToken(std::string_view name) {
    if (name.empty()) return "the name is empty";
    for (const unsigned char c : name) {
        if (c == '.' || c == '*' || c == '>')
            return "'" + std::string(name) + "' holds '" + std::string(1, char(c)) +
                   "', which a NATS subject token cannot";
        // c <= ' ' covers space and every control byte below it. Bytes above 0x7f, as in UTF-8
        // names, pass.
        if (c <= ' ' || c == 0x7f)
            return "'" + std::string(name) + "' holds white space or a control character";
    }
    return {};
}

bool WatchOptions::Watches(std::string_view machine) const {
    // A name that could not be a subject token never matches, even under "*".
    if (!CheckSubjectToken(machine).empty()) return false;
    if (everyMachine) return true;
    for (const std::string& name : machines)
        if (name == machine) return true;
    return false;
}

std::string CheckMachineTag(std::string_view tag) {
    constexpr size_t kMostTagChars = 4;
    if (tag.empty() || tag.size() > kMostTagChars)
        return "the short name '" + std::string(tag) + "' does not have 1 to 4 characters";
    // isalnum takes the byte as unsigned char and follows the current locale.
    for (const unsigned char c : tag)
        if (!std::isalnum(c) && c != '_' && c != '-')
            return "the short name '" + std::string(tag) +
                   "' holds more than letters, digits, '_' and '-'";
    return {};
}

std::string ParseWatchList(std::string_view value, WatchOptions* watch) {
    WatchOptions parsed;
    // since and lastLines carry over, so --watch-since holds whichever option comes first.
    parsed.since = watch->since;
    parsed.lastLines = watch->lastLines;
    // Only "*" alone means every machine; "a,*" fails on the '*'.
    if (value == "*") {
        parsed.everyMachine = true;
        *watch = std::move(parsed);
        return {};
    }
    // Clamping comma to size ends the loop after the last item. "a=W1,b" gives machines a and b
    // with tag W1 for a, while an empty value yields an empty name and fails. A repeated machine
    // is listed twice, and its later tag wins.
    for (size_t start = 0; start <= value.size();) {
        const size_t comma = std::min(value.find(',', start), value.size());
        const std::string_view item = value.substr(start, comma - start);
        const size_t equals = item.find('=');
        const std::string_view machine = item.substr(0, equals);
        std::string problem = CheckSubjectToken(machine);
        if (problem.empty() && equals != std::string_view::npos)
            problem = CheckMachineTag(item.substr(equals + 1));
        if (!problem.empty()) return problem;
        parsed.machines.emplace_back(machine);
        if (equals != std::string_view::npos)
            parsed.tags[std::string(machine)] = std::string(item.substr(equals + 1));
        start = comma + 1;
    }
    *watch = std::move(parsed);
    return {};
}

std::string DefaultFleetName() {
    char host[HOST_NAME_MAX + 1] = {};
    // Leaving the last byte out keeps a NUL terminator when a long host name is cut short.
    if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return "localhost";
    std::string name(host);
    // Only the first label is kept: "web1.example.org" becomes "web1". A name that is no subject
    // token falls back to "localhost".
    name.resize(name.find('.') == std::string::npos ? name.size() : name.find('.'));
    if (!CheckSubjectToken(name).empty()) return "localhost";
    return name;
}

std::string RedactUrl(std::string_view url) {
    const size_t scheme = url.find("://");
    const size_t hostStart = scheme == std::string_view::npos ? 0 : scheme + 3;
    const size_t at = url.rfind('@');
    if (at == std::string_view::npos || at < hostStart) return std::string(url);
    return std::string(url.substr(0, hostStart)) + "***" + std::string(url.substr(at));
}

std::string RedactServers(std::string text, const std::vector<std::string>& servers) {
    for (const std::string& url : servers) {
        const std::string shown = RedactUrl(url);
        if (shown == url) continue;
        // The search resumes after the inserted text, which no longer matches, so each occurrence
        // is replaced once. Only the whole URL text is found.
        for (size_t at = text.find(url); at != std::string::npos;
             at = text.find(url, at + shown.size()))
            text.replace(at, url.size(), shown);
    }
    return text;
}

// A plain number counts lines; anything else is a time.
std::string ParseWatchSince(std::string_view value, int64_t nowUtcNanoseconds,
                            WatchOptions* watch) {
    const bool number =
        !value.empty() && std::all_of(value.begin(), value.end(),
                                      [](unsigned char c) { return std::isdigit(c) != 0; });
    if (!number) {
        std::string problem;
        std::optional<int64_t> since = ParseTimeArgument(value, nowUtcNanoseconds, &problem);
        if (!since) return problem;
        // since and lastLines exclude each other, so setting one resets the other.
        watch->since = since;
        watch->lastLines.reset();
        return {};
    }
    uint32_t lines = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), lines);
    // from_chars reports overflow for a value too big for uint32_t, such as "99999999999", and 0
    // is refused.
    if (error != std::errc() || end != value.data() + value.size() || lines == 0 ||
        lines > kMostReplayedLines)
        return "a number of lines from 1 to " + std::to_string(kMostReplayedLines) + ", not '" +
               std::string(value) + "'";
    watch->lastLines = lines;
    watch->since.reset();
    return {};
}

}  // namespace fleet
