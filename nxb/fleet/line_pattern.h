#pragma once
// What `nxb-fleet --grep` keeps: lines whose text a POSIX extended regular expression finds,
// as grep -E would. regcomp's matcher does not recurse per character, so a long line from a
// remote machine cannot exhaust the reader's stack.
#include <regex.h>

#include <memory>
#include <string>
#include <variant>

namespace fleet {

class LinePattern {
  public:
    // The pattern, or why the expression cannot be used.
    static std::variant<LinePattern, std::string> Make(const std::string& expression);
    // A std::string, whose terminating NUL the address sanitizer's regexec looks for.
    bool Finds(const std::string& text) const;

  private:
    struct Compiled {
        regex_t expression{};
        ~Compiled() { regfree(&expression); }
    };
    explicit LinePattern(std::shared_ptr<const Compiled> compiled)
        : compiled_(std::move(compiled)) {}

    std::shared_ptr<const Compiled> compiled_;
};

}  // namespace fleet
