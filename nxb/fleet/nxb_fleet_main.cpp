// nxb-fleet hosts|tail|export: reads back what the fleet's cores sent to NATS JetStream.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <variant>

#include "cli/command_line.h"
#include "fleet/fleet_command_options.h"
#include "fleet/fleet_exporter.h"
#include "fleet/fleet_reader.h"
#include "fleet/line_pattern.h"
#include "fleet/row_export.h"
#include "fleet/time_text.h"

namespace {

constexpr int kFailureStatus = 1;

// Option values as typed; since and until stay text until CheckArguments parses them into query.
struct Arguments {
    fleet::FleetOptions fleet;
    std::string command;
    std::string since;
    std::string until;
    std::string grep;
    std::string output;
    fleet::LineQuery query;
};

// Set by the signal handlers and handed to ReadLines, so Ctrl-C or SIGTERM ends a --follow read in
// an orderly way.
std::atomic<bool> stopRequested = false;

void RequestStop(int) {
    stopRequested = true;
}

// Like Store, returns an empty string when the value is accepted and the message otherwise.
std::string TakeCommand(const std::string& value, std::string* command) {
    if (value != "hosts" && value != "tail" && value != "export")
        return "'" + value + "' is neither hosts, tail nor export";
    *command = value;
    return {};
}

// A setter for an option that takes any value; the empty string it returns tells the parser the
// value is accepted.
std::function<std::string(const std::string&)> Store(std::string* target) {
    return [target](const std::string& value) {
        *target = value;
        return std::string();
    };
}

// The lambdas keep pointers into *arguments, so arguments must outlive the returned command line,
// as it does in main.
cli::CommandLine FleetCommandLine(Arguments* arguments) {
    std::vector<cli::Option> options = fleet::ConnectionOptions(&arguments->fleet);
    const std::vector<cli::Option> reading = {
        {"--host", "NAME", "tail, export: only this machine's lines",
         Store(&arguments->query.machine)},
        {"--module", "NAME", "tail, export: only this module's lines",
         Store(&arguments->query.module)},
        {"--since", "TIME",
         "tail, export: lines from TIME on (2026-12-17 18:20[:05[.123]][Z], 15m, 2h, 1d, @SECONDS)",
         Store(&arguments->since)},
        {"--until", "TIME", "tail, export: lines before TIME", Store(&arguments->until)},
        {"--grep", "REGEX", "tail, export: only lines whose text matches REGEX",
         Store(&arguments->grep)},
        {"--follow", "", "tail: go on printing new lines until interrupted",
         cli::SetFlag(&arguments->query.follow)},
        {"-o", "FILE", "export: the row file to write", Store(&arguments->output)},
    };
    // The reading options are appended after the connection options.
    options.insert(options.end(), reading.begin(), reading.end());
    return cli::CommandLine(
        {"nxb-fleet",
         "Reads back what the fleet's cores sent to NATS JetStream. hosts: the machines, their\n"
         "modules and when each last traced. tail: the lines as rows of local date and time,\n"
         "machine, module and text. export: the lines as a row file for the monitor's File, Open.\n"
         "Without --fleet the server is nats://127.0.0.1:4222.",
         "nxb-fleet --fleet nats://fleet.example:4222 tail --host rig1 --since 15m"},
        std::move(options),
        cli::Operand{"hosts|tail|export", [arguments](const std::string& value) {
                         return TakeCommand(value, &arguments->command);
                     }});
}

// Checks what only makes sense together; empty when all fits.
std::string CheckArguments(Arguments* arguments) {
    // The command is checked first because the checks after it compare against it.
    if (arguments->command.empty()) return "no command: hosts, tail or export";
    if (arguments->query.follow && arguments->command != "tail") return "--follow is for tail";
    if (!arguments->output.empty() && arguments->command != "export") return "-o is for export";
    if (arguments->command == "export" && arguments->output.empty()) return "export needs -o FILE";
    // Taken once, so --since 15m and --until 5m count from the same instant: since becomes now
    // minus 900 s, until now minus 300 s.
    const int64_t now = fleet::UtcNanosecondsNow();
    std::string problem;
    if (!arguments->since.empty()) {
        arguments->query.since = fleet::ParseTimeArgument(arguments->since, now, &problem);
        if (!arguments->query.since) return "--since: " + problem;
    }
    if (!arguments->until.empty()) {
        arguments->query.until = fleet::ParseTimeArgument(arguments->until, now, &problem);
        if (!arguments->query.until) return "--until: " + problem;
    }
    // The default server is set only after parsing, so any --fleet given wins.
    if (arguments->fleet.servers.empty()) arguments->fleet.servers = {"nats://127.0.0.1:4222"};
    arguments->fleet.name = "nxb-fleet";
    return {};
}

int Hosts(fleet::FleetReader& reader) {
    std::vector<fleet::ModuleSighting> modules;
    const std::string problem = reader.Modules(&modules);
    if (!problem.empty()) {
        std::fprintf(stderr, "nxb-fleet: cannot read the module table: %s\n", problem.c_str());
        return kFailureStatus;
    }
    // Sorted by machine, then module name, so each machine's modules print together.
    std::sort(modules.begin(), modules.end(), [](const auto& a, const auto& b) {
        return std::tie(a.module.machine, a.module.name) <
               std::tie(b.module.machine, b.module.name);
    });
    for (const fleet::ModuleSighting& sighting : modules) {
        // A module known from its record but with no line read yet shows "no lines".
        const std::string seen =
            sighting.lastLine ? fleet::FormatLocal(*sighting.lastLine) : "no lines";
        std::printf("%s\t%s\t%s\t%s\n", sighting.module.machine.c_str(),
                    sighting.module.name.c_str(), seen.c_str(),
                    sighting.module.description.c_str());
    }
    return 0;
}

// Hands each line the query and the pattern let through to onLine.
int ReadRows(fleet::FleetReader& reader, const Arguments& arguments,
             const std::function<void(const fleet::LineBatch&, const fleet::FleetLine&)>& onLine) {
    std::optional<fleet::LinePattern> pattern;
    if (!arguments.grep.empty()) {
        // main has already compiled this expression once in ValidPattern and exited on failure, so
        // the variant holds a pattern here and std::get does not throw.
        pattern = std::get<fleet::LinePattern>(fleet::LinePattern::Make(arguments.grep));
    }
    const std::string problem = reader.ReadLines(
        arguments.query,
        [&](const fleet::LineBatch& batch) {
            for (const fleet::FleetLine& line : batch.lines)
                if (!pattern || pattern->Finds(line.text)) onLine(batch, line);
            // stdout is fully buffered when it is a pipe or file, so with --follow each batch is
            // flushed to show lines as they arrive.
            if (arguments.query.follow) std::fflush(stdout);
        },
        &stopRequested);
    // ReadLines reports success with an empty problem.
    if (problem.empty()) return 0;
    std::fprintf(stderr, "nxb-fleet: cannot read the lines: %s\n", problem.c_str());
    return kFailureStatus;
}

int Tail(fleet::FleetReader& reader, const Arguments& arguments) {
    return ReadRows(
        reader, arguments, [](const fleet::LineBatch& batch, const fleet::FleetLine& line) {
            // Each row is local time, machine, module and text, TAB-separated; the time uses
            // FormatLocal, so it carries the zone offset.
            std::printf("%s\t%s\t%s\t%s\n", fleet::FormatLocal(line.utcNanoseconds).c_str(),
                        batch.machine.c_str(), batch.module.c_str(), line.text.c_str());
        });
}

int Export(fleet::FleetReader& reader, const Arguments& arguments) {
    fleet::RowFileExport file;
    if (!file.Open(arguments.output)) {
        std::fprintf(stderr, "nxb-fleet: cannot write '%s': %s\n", arguments.output.c_str(),
                     std::strerror(errno));
        return kFailureStatus;
    }
    // The file is closed even when reading failed, so rows already written reach the disk.
    const int status = ReadRows(
        reader, arguments, [&file](const fleet::LineBatch& batch, const fleet::FleetLine& line) {
            file.Add(batch.machine, batch.module, line);
        });
    // A failed write or close makes the export fail whatever the read returned.
    if (!file.Close()) {
        std::fprintf(stderr, "nxb-fleet: cannot write '%s'\n", arguments.output.c_str());
        return kFailureStatus;
    }
    std::fprintf(stderr, "nxb-fleet: %lld rows written to %s\n",
                 static_cast<long long>(file.Rows()), arguments.output.c_str());
    // After a clean close the read status decides, so a broken read still exits 1 and leaves a
    // partial file.
    return status;
}

// Compiles only to report a bad expression; the pattern is dropped and ReadRows compiles it again.
bool ValidPattern(const std::string& grep, std::string* problem) {
    auto made = fleet::LinePattern::Make(grep);
    if (const auto* reason = std::get_if<std::string>(&made)) {
        *problem = "--grep: '" + grep + "' is no regular expression: " + *reason;
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    const cli::CommandLine commandLine = FleetCommandLine(&arguments);
    // A status here means parsing itself ended the run, for help or a parse error, and main exits
    // with it.
    if (auto status = commandLine.Parse(argc, argv, stdout, stderr)) return *status;
    std::string problem = CheckArguments(&arguments);
    // The pattern is checked only when the other arguments pass, so at most one problem is
    // reported.
    if (problem.empty()) ValidPattern(arguments.grep, &problem);
    if (!problem.empty()) return commandLine.UsageError(problem, stderr);
    // Handlers are installed after parsing, so an interrupt during argument errors keeps the
    // default behaviour.
    signal(SIGINT, RequestStop);
    signal(SIGTERM, RequestStop);
    // Ignoring SIGPIPE turns a closed reader, such as a pipe into head, into a write error instead
    // of ending the process.
    signal(SIGPIPE, SIG_IGN);

    fleet::FleetConnection connection(arguments.fleet);
    // Fails if the server is not reached within five seconds; the connection is opened for reading
    // only.
    problem = connection.Open(std::chrono::seconds(5), fleet::FleetConnection::Use::kRead);
    if (!problem.empty()) {
        std::fprintf(stderr, "nxb-fleet: cannot reach the fleet: %s\n", problem.c_str());
        return kFailureStatus;
    }
    fleet::FleetReader reader(connection);
    if (arguments.command == "hosts") return Hosts(reader);
    if (arguments.command == "tail") return Tail(reader, arguments);
    // TakeCommand admits only three commands, so anything left here is export.
    return Export(reader, arguments);
}
