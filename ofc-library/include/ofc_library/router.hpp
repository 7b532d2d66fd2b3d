// The library's request router: one web-style call (method, URL under "/api/", optional JSON
// body) becomes one route's JSON answer or its error text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ofc_library/result.hpp"

namespace ofc_library::api {

// The check a saved position's request must pass: none when the request is one the line
// valuation would take, else the message the line valuation would answer.
using RequestCheck = std::function<std::optional<std::string>(const nlohmann::json& request)>;

// What every route may use: the library folder, the active library's name (held for writing by
// the caller for the whole request; only creating and switching a library replace it), the
// logical processor count the thread hints and the generator's thread limit are based on, and the
// command layer's check of a line-valuation request (without one, a saved position's request needs
// only an object whose "mode" is a format key).
struct Site {
  const std::filesystem::path& folder;
  std::string& active;
  uint32_t processors = 1;
  RequestCheck check_request = {};
};

// Routes on the exact method ("GET" or "POST") and the path (the URL before its first "?"), with
// the query after it. The id routes take the path's last segment as a signed 64-bit id. Any other
// call is kNotAvailableMessage.
Result<nlohmann::json> dispatch(const Site& site, std::string_view method, std::string_view url,
                                const std::optional<nlohmann::json>& body);

// The first "name=value" piece of the query ("&"-separated; pieces without "=" are skipped) whose
// name matches exactly, its value percent-decoded ("%" and two hex digits; any other "%" stays as
// written, "+" stays "+") and read as UTF-8 with each ill-formed part replaced by U+FFFD. None when
// no piece matches; a present value may be empty.
std::optional<std::string> query_param(std::string_view query, std::string_view name);

// The worker-thread hints: the processor count (at least 1), and one fewer but at most 8 (1 below
// two processors).
struct ThreadHints {
  uint32_t max_worker_threads = 1;
  uint32_t recommended_worker_threads = 1;
};
ThreadHints thread_hints(uint32_t processors) noexcept;

}  // namespace ofc_library::api
