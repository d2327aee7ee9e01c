/*
 * Builds three groups of command-line options that fill a FleetOptions. Connection options give
 * the servers and the credential and CA files. Export options give this machine's name and the
 * limits of a stream it creates. Import options choose machines to watch, from when to replay, and
 * whether control is allowed. Each callback returns an empty text when it takes the value and a
 * problem otherwise. The name and file options then leave their target unchanged.
 */
#include "fleet/fleet_command_options.h"

#include <unistd.h>

#include "cli/option_values.h"
#include "fleet/fleet_exporter.h"

namespace fleet {

namespace {

std::string TakeReadableFile(const std::string& path, std::string* target) {
    // Only checks that the path is readable now; the path is stored, not the file's contents.
    if (path.empty() || access(path.c_str(), R_OK) != 0) return "cannot read '" + path + "'";
    *target = path;
    return {};
}

}  // namespace

std::vector<cli::Option> ConnectionOptions(FleetOptions* options) {
    return {
        {"--fleet", "URL[,URL...]",
         "the fleet's NATS servers, nats://[USER:PASSWORD@|TOKEN@]HOST:PORT",
         [options](const std::string& value) { return ParseServerList(value, &options->servers); }},
        {"--fleet-creds", "FILE", "log in to the fleet with this NATS credentials file",
         [options](const std::string& value) {
             return TakeReadableFile(value, &options->credsFile);
         }},
        {"--fleet-ca", "FILE", "trust these CA certificates for TLS to the fleet",
         [options](const std::string& value) { return TakeReadableFile(value, &options->caFile); }},
    };
}

std::vector<cli::Option> ExportOptions(FleetOptions* options) {
    StreamLimits* limits = &options->limits;
    // --fleet-max-age is capped at INT64_MAX / 1000000000, about 9.2e9 seconds, so the seconds
    // times 10^9 still fit in 64 bits.
    return {
        {"--fleet-name", "NAME", "this machine's name in the fleet (default: the host name)",
         [options](const std::string& value) {
             std::string problem = CheckSubjectToken(value);
             // The name is stored only when it is a valid subject token, since it becomes part of
             // subjects such as nxb.control.<name>.
             if (problem.empty()) options->name = value;
             return problem;
         }},
        {"--fleet-max-bytes", "BYTES",
         "when the fleet's stream is created: the bytes it keeps at most (default 1 GiB)",
         cli::TakeWholeNumber(&limits->maxBytes, 1, INT64_MAX)},
        {"--fleet-max-age", "SECONDS",
         "when the fleet's stream is created: how long it keeps a line (default: no limit)",
         cli::TakeWholeNumber(&limits->maxAgeSeconds, 0, INT64_MAX / 1000000000)},
        {"--fleet-replicas", "N",
         "when the fleet's stream is created: the copies a cluster keeps, 1 to 5 (default 1)",
         cli::TakeWholeNumber(&limits->replicas, 1, 5)},
    };
}

}  // namespace fleet

namespace fleet {

std::vector<cli::Option> ImportOptions(FleetOptions* options) {
    return {
        {"--watch", "NAME[=TAG][,...]|*",
         "import the modules of these machines (or of every other machine) as proxy modules; "
         "TAG (1 to 4 characters) begins their short names",
         [options](const std::string& value) { return ParseWatchList(value, &options->watch); }},
        {"--watch-since", "TIME|N",
         "with --watch: first replay the lines since TIME (15m, 2h, 1d, a date or @SECONDS), "
         "or the last N lines of each module",
         [options](const std::string& value) {
             // Gets the current UTC time, so a relative value such as 15m counts back from the
             // moment of parsing.
             return ParseWatchSince(value, UtcNanosecondsNow(), &options->watch);
         }},
        {"--fleet-allow-control", "",
         "let other machines of the fleet switch this core's modules and run their actions",
         cli::SetFlag(&options->allowControl)},
    };
}

}  // namespace fleet
