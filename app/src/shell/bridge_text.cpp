/*
 * Builds JSON and JavaScript by joining strings: text that is already JSON goes in as it stands,
 * and json_string quotes the rest, including both halves of each event.
 */
#include "bridge_text.hpp"

#include <nlohmann/json.hpp>

namespace corvane_shell {

std::string json_string(std::string_view s) {
  return nlohmann::json(std::string(s)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string reply_envelope(const corvane_lib::Reply& reply) {
  using Kind = corvane_lib::Reply::Kind;
  switch (reply.kind) {
    case Kind::Ok:
      // An empty text becomes null, since "value": with nothing after it would not parse.
      return "{\"ok\":true,\"value\":" + (reply.text.empty() ? std::string("null") : reply.text) + "}";
    case Kind::ApiError:
      return "{\"ok\":false,\"error\":" + reply.text + "}";
    case Kind::PlainText:
      break;
  }
  return "{\"ok\":false,\"error\":" + json_string(reply.text) + "}";
}

std::string delivery_script(const std::vector<std::pair<std::string, std::string>>& events) {
  // The && makes the script do nothing on a page where the bridge function is not defined.
  std::string s = "window.__corvaneDeliver&&window.__corvaneDeliver([";
  bool first = true;
  for (const auto& [event, payload] : events) {
    if (!first) s += ',';
    first = false;
    s += '[';
    s += json_string(event);
    s += ',';
    s += json_string(payload);
    s += ']';
  }
  s += "]);";
  return s;
}

}  // namespace corvane_shell
