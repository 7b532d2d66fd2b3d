// A value or the error text that explains why there is none. Every library operation answers one;
// the error text goes unchanged to the page, which is why it is plain text and not a code.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace ofc_library {

// The error side, as its own type so that a Result<std::string> stays unambiguous.
struct Failure {
  std::string message;
};

inline Failure fail(std::string message) { return Failure{std::move(message)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : v_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const noexcept { return v_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const std::string& error() const& { return std::get<1>(v_).message; }
  Failure failure() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Failure> v_;
};

// For operations that answer nothing but may fail.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : failure_(std::move(failure)), ok_(false) {}

  bool ok() const noexcept { return ok_; }
  explicit operator bool() const noexcept { return ok_; }
  const std::string& error() const& { return failure_.message; }
  Failure failure() && { return std::move(failure_); }

 private:
  Failure failure_;
  bool ok_ = true;
};

}  // namespace ofc_library
