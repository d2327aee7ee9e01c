#pragma once
// The command line of a program: its options, --help and --version, and the answers to mistakes.
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// What a program tells about itself in its --help.
struct ProgramText {
    std::string_view name;     // "nxb-demo"
    std::string_view summary;  // what the program does, in a sentence or two
    std::string_view example;  // one command line that shows a typical use
};

enum class Occurs { kOptional, kRequired, kRepeated };

// One option. An option with a value name takes a value ("--rate 5" or "--rate=5") and hands it
// to take(); a flag has an empty value name and take() gets an empty string. take() returns
// an empty string when the value is fine, else what is wrong with it.
struct Option {
    std::string_view name;       // "--rate"
    std::string_view valueName;  // "LINES_PER_SECOND"; empty for a flag
    std::string_view help;       // one line for --help
    std::function<std::string(const std::string& value)> take;
    Occurs occurs = Occurs::kOptional;
};

// The one argument a program takes that is no option, such as a file to open; it may be left
// out. take() works as an option's.
struct Operand {
    std::string_view name;  // "FILE"
    std::function<std::string(const std::string& value)> take;
};

class CommandLine {
  public:
    CommandLine(ProgramText text, std::vector<Option> options,
                std::optional<Operand> operand = std::nullopt);

    // Reads the arguments after the program name, handing each value to its option. Returns
    // nothing when the program goes on; otherwise the status to exit with at once, after:
    // --help or --version on out (0); an unknown option, a missing value, a required option
    // left out or an argument beyond the operand: the problem and the usage line on err (2);
    // a bad value: one line naming the option (or operand) and the problem on err (2).
    std::optional<int> Parse(int argc, const char* const* argv, std::FILE* out,
                             std::FILE* err) const;

    // A mistake in the arguments that the program finds after parsing: the problem and the
    // usage line on err. Returns the exit status for mistakes, 2.
    int UsageError(std::string_view problem, std::FILE* err) const;

    std::string Usage() const;
    std::string Help() const;
    std::string Version() const;

  private:
    const Option* Find(std::string_view name) const;
    // Hands a value to its option's or operand's take(); the status when it refuses it.
    std::optional<int> Take(std::string_view name,
                            const std::function<std::string(const std::string&)>& take,
                            const std::string& value, std::FILE* err) const;
    std::optional<int> RequireOptions(const std::vector<std::string_view>& given,
                                      std::FILE* err) const;

    ProgramText text_;
    std::vector<Option> options_;
    std::optional<Operand> operand_;
};

inline constexpr int kUsageExitStatus = 2;

// The take() of a flag that sets *flag.
std::function<std::string(const std::string&)> SetFlag(bool* flag);

}  // namespace cli
