// What the solve's answer and the saved detail build alike.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "ofc_library/fantasyland.hpp"

namespace ofc_library::api::fantasyland_detail {

// A stored card list: a NULL, a text that is not JSON and JSON that is not an array read as [].
nlohmann::json stored_list(const std::optional<std::string>& text);

// A rows object of the three stored row texts, each through stored_list.
nlohmann::json stored_rows(const std::optional<std::string>& top,
                           const std::optional<std::string>& mid,
                           const std::optional<std::string>& bot);

// The five keys of the presentation: expectedRowPoints, stayReason, continuationValue, exact,
// search.
void put_presented(nlohmann::json& answer, const FlPresented& p);

}  // namespace ofc_library::api::fantasyland_detail
