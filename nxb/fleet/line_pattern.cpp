#include "fleet/line_pattern.h"

namespace fleet {

std::variant<LinePattern, std::string> LinePattern::Make(const std::string& expression) {
    auto compiled = std::make_shared<Compiled>();
    const int status = regcomp(&compiled->expression, expression.c_str(), REG_EXTENDED | REG_NOSUB);
    if (status != 0) {
        char reason[256];
        regerror(status, &compiled->expression, reason, sizeof reason);
        return std::string(reason);
    }
    return LinePattern(std::move(compiled));
}

// REG_STARTEND bounds the search, so the text needs no terminating NUL and may hold one.
bool LinePattern::Finds(const std::string& text) const {
    regmatch_t bounds{0, static_cast<regoff_t>(text.size())};
    return regexec(&compiled_->expression, text.c_str(), 1, &bounds, REG_STARTEND) == 0;
}

}  // namespace fleet
