#pragma once
// What a step of the link came to: the request's result number (0, or the 9x core's result
// word, on success), and on a failure the text that says what failed, as the user reads it.
#include <string>
#include <string_view>
#include <utility>

#include "driverlink/protocol.h"

namespace driverlink {

class LinkResult {
  public:
    static LinkResult Success(int code = kResultOk) { return {code, false, {}}; }
    static LinkResult Failure(int code, std::string_view text) { return {code, true, text}; }

    bool Failed() const { return failed_; }
    int Code() const { return code_; }
    const std::string& Text() const { return text_; }

  private:
    LinkResult(int code, bool failed, std::string_view text)
        : code_(code), failed_(failed), text_(text) {}

    int code_;
    bool failed_;
    std::string text_;
};

}  // namespace driverlink
