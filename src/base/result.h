// Errors as values: every operation that can fail returns Result<T>, whose
// error carries one sentence for the user (Hebrew) or, for a few technical
// failures, the platform's own text.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace kolvane {

struct Error {
  std::string message;
};

template <typename T>
using Result = std::expected<T, Error>;

// Result of an operation that yields nothing but may fail.
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error{std::move(message)});
}

}  // namespace kolvane
