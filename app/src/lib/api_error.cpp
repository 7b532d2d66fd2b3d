/*
 * Builds error records and turns them into JSON text. The cancelled and invalid-input helpers both
 * go through api_error, which copies the code, so a record never depends on the caller's view.
 */
#include "api_error.hpp"

#include <nlohmann/json.hpp>

#include "corvane_lib/json_text.hpp"

namespace corvane_lib {

ApiError api_error(std::string_view code, std::string message) {
  return ApiError{std::string(code), std::move(message)};
}

ApiError cancelled() { return api_error(kCancelled, std::string(kCancelledMessage)); }

ApiError invalid_input(std::string_view message) {
  return api_error(kInvalidInput, std::string(message));
}

std::string to_json_text(const ApiError& error) {
  nlohmann::ordered_json j;
  j["code"] = error.code;
  j["message"] = error.message;
  return json_text(j);
}

}  // namespace corvane_lib
