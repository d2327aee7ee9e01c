#pragma once
// What a step of the monitor came to: its value, or the text that says what went wrong, as the
// user reads it. The monitor's own code fails this one way; only the driver link's request
// results (0, 2, 12, 14, 16) and the errno of the POSIX layer stay as numbers, where they are
// made.
#include <string>
#include <utility>
#include <variant>

namespace korvix {

// Why a step failed; Fail makes one that a Result of any value type takes.
struct Failure {
    std::string text;
};

inline Failure Fail(std::string text) {
    return Failure{std::move(text)};
}

template <typename T>
class [[nodiscard]] Result {
  public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    bool Ok() const { return state_.index() == 0; }
    explicit operator bool() const { return Ok(); }

    // Only when Ok.
    T& Value() { return std::get<0>(state_); }
    const T& Value() const { return std::get<0>(state_); }
    T& operator*() { return Value(); }
    const T& operator*() const { return Value(); }
    T* operator->() { return &Value(); }
    const T* operator->() const { return &Value(); }

    // Only when failed.
    const std::string& Error() const { return std::get<1>(state_).text; }

  private:
    std::variant<T, Failure> state_;
};

// A step that yields nothing but may fail.
template <>
class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Failure failure) : failure_(std::move(failure)), failed_(true) {}

    bool Ok() const { return !failed_; }
    explicit operator bool() const { return Ok(); }
    // Only when failed.
    const std::string& Error() const { return failure_.text; }

  private:
    Failure failure_;
    bool failed_ = false;
};

}  // namespace korvix
