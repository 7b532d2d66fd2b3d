// The library_api command: one library request, routed by the library package under the lock on
// the active library's name.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "corvane_lib/app_state.hpp"
#include "command_table.hpp"
#include "requests.hpp"
#include "ofc_library/result.hpp"
#include "ofc_library/router.hpp"

namespace corvane_lib {

// The library's router as the command calls it (tests put their own in its place).
using LibraryRouter = std::function<ofc_library::Result<nlohmann::json>(
    const ofc_library::api::Site&, std::string_view method, std::string_view url,
    const std::optional<nlohmann::json>& body)>;

// A saved position's request checked as solve_trainer_lines checks its body, with the same
// messages: the bridge's rejection when it cannot be read, then the format and the input checks.
std::optional<std::string> check_lines_request(const nlohmann::json& request);

// The body: the request's method ("GET" when absent; a POST to /api/generate/stop first stops
// every solve), then the route under the lock on the active name, held until the reply is built
// and released on every way out. A route's error text becomes {code: failure_code(text),
// message: text}.
BodyResult library_api(AppState& state, const LibraryRequest& request,
                       const LibraryRouter& router = ofc_library::api::dispatch);

// Registers library_api with its router.
void add_library_command(CommandTable& table,
                         LibraryRouter router = ofc_library::api::dispatch);

}  // namespace corvane_lib
