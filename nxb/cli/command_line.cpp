/*
 * Parses argv against a table of options and an optional operand, and prints help, version, usage
 * lines and value errors itself. Parse walks the arguments once and hands each value to its
 * option's or operand's take() through Take. It checks required options only at the end, and every
 * failure path writes to err and returns kUsageExitStatus. Usage, Help and HelpLine build their
 * texts from the same Option table that Find searches.
 */
#include "cli/command_line.h"

#include <algorithm>

namespace cli {
namespace {

// Help text starts at this column; after the two-space indent, a label of up to 27 characters fits
// before it.
constexpr size_t kHelpColumn = 30;

std::string OptionLabel(std::string_view name, std::string_view valueName) {
    std::string label(name);
    if (!valueName.empty()) label += " " + std::string(valueName);
    return label;
}

std::string HelpLine(std::string_view name, std::string_view valueName, std::string_view help) {
    const std::string label = "  " + OptionLabel(name, valueName);
    // A label too long for the column gets its help on a line of its own.
    const std::string gap = label.size() < kHelpColumn
                                ? std::string(kHelpColumn - label.size(), ' ')
                                : "\n" + std::string(kHelpColumn, ' ');
    return label + gap + std::string(help) + "\n";
}

// How an option shows in the usage line: "--name NAME", "[--rate N]", "[--category C]...".
std::string SynopsisPart(const Option& option) {
    const std::string label = OptionLabel(option.name, option.valueName);
    if (option.occurs == Occurs::kRequired) return label;
    return "[" + label + "]" + (option.occurs == Occurs::kRepeated ? "..." : "");
}

}  // namespace

CommandLine::CommandLine(ProgramText text, std::vector<Option> options,
                         std::optional<Operand> operand)
    : text_(text), options_(std::move(options)), operand_(std::move(operand)) {}

std::optional<int> CommandLine::Parse(int argc, const char* const* argv, std::FILE* out,
                                      std::FILE* err) const {
    std::vector<std::string_view> given;
    bool operandGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // --help and --version end parsing wherever they stand, but only if no earlier argument
        // has already failed.
        if (argument == "--help" || argument == "--version") {
            std::fputs((argument == "--help" ? Help() : Version() + "\n").c_str(), out);
            return 0;
        }
        // Without an operand, every argument goes through the option lookup, so a bare word is
        // reported as an unknown option.
        if (operand_ && !argument.starts_with('-')) {
            if (operandGiven) return UsageError("unexpected argument '" + argument + "'", err);
            operandGiven = true;
            if (auto status = Take(operand_->name, operand_->take, argument, err)) return status;
            continue;
        }
        // "--name=value" and "--name value" are the same.
        const size_t equals = argument.find('=');
        // Without '=', find gives npos and the whole argument is the name; "--rate=5" splits into
        // "--rate" and "5".
        const std::string name = argument.substr(0, equals);
        const Option* option = Find(name);
        if (option == nullptr) return UsageError("unknown option '" + name + "'", err);
        std::string value;
        if (equals != std::string::npos) {
            if (option->valueName.empty()) return UsageError(name + " takes no value", err);
            value = argument.substr(equals + 1);
        } else if (!option->valueName.empty()) {
            // The next argument is taken as the value whatever it looks like, so "--rate --help"
            // gives --rate the value "--help".
            if (i + 1 >= argc) return UsageError(name + " needs a value", err);
            value = argv[++i];
        }
        if (auto status = Take(option->name, option->take, value, err)) return status;
        // A name is recorded only after take() accepted its value; RequireOptions looks for names
        // in this list.
        given.push_back(option->name);
    }
    // Required options are checked only after every argument is read, so a bad value anywhere is
    // reported first.
    return RequireOptions(given, err);
}

std::optional<int> CommandLine::Take(std::string_view name,
                                     const std::function<std::string(const std::string&)>& take,
                                     const std::string& value, std::FILE* err) const {
    const std::string problem = take(value);
    if (problem.empty()) return std::nullopt;
    // The names are string_views that need not end in NUL, hence %.*s with explicit lengths, as in
    // "nxb-demo: --rate: ...".
    std::fprintf(err, "%.*s: %.*s: %s\n", int(text_.name.size()), text_.name.data(),
                 int(name.size()), name.data(), problem.c_str());
    return kUsageExitStatus;
}

std::optional<int> CommandLine::RequireOptions(const std::vector<std::string_view>& given,
                                               std::FILE* err) const {
    // Only the first missing required option, in table order, is reported.
    for (const Option& option : options_) {
        if (option.occurs == Occurs::kRequired &&
            std::find(given.begin(), given.end(), option.name) == given.end())
            return UsageError(std::string(option.name) + " is required", err);
    }
    return std::nullopt;
}

int CommandLine::UsageError(std::string_view problem, std::FILE* err) const {
    std::fprintf(err, "%.*s: %.*s\n%s", int(text_.name.size()), text_.name.data(),
                 int(problem.size()), problem.data(), Usage().c_str());
    return kUsageExitStatus;
}

std::string CommandLine::Usage() const {
    std::string usage = "usage: " + std::string(text_.name);
    for (const Option& option : options_) usage += " " + SynopsisPart(option);
    if (operand_) usage += " [" + std::string(operand_->name) + "]";
    return usage + "\n";
}

std::string CommandLine::Help() const {
    std::string help = Usage() + std::string(text_.summary) + "\n\nOptions:\n";
    for (const Option& option : options_)
        help += HelpLine(option.name, option.valueName, option.help);
    help += HelpLine("--help", "", "show this help and exit");
    help += HelpLine("--version", "", "show the version and exit");
    return help + "\nExample:\n  " + std::string(text_.example) + "\n";
}

std::string CommandLine::Version() const {
    // KORVIX_VERSION must expand to a string literal, which is joined to " " at compile time.
    return std::string(text_.name) + " " KORVIX_VERSION;
}

const Option* CommandLine::Find(std::string_view name) const {
    auto found = std::find_if(options_.begin(), options_.end(),
                              [name](const Option& option) { return option.name == name; });
    return found == options_.end() ? nullptr : &*found;
}

// The returned function ignores the value and keeps the pointer, so flag must stay valid for as
// long as the function may be called.
std::function<std::string(const std::string&)> SetFlag(bool* flag) {
    return [flag](const std::string&) {
        *flag = true;
        return std::string();
    };
}

}  // namespace cli
