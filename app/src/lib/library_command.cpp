/*
 * Answers library requests and supplies the check for saved line requests. The registered handler
 * only packs a request into a Work closure; running the closure calls library_api, which routes
 * the request under the state's lock and returns the reply as text or an error. The router
 * receives check_lines_request through the Site.
 */
#include "library_command.hpp"

#include <mutex>

#include "command_steps.hpp"
#include "corvane_lib/json_text.hpp"
#include "input_checks.hpp"
#include "ofc_library/library_file.hpp"

namespace corvane_lib {

std::optional<std::string> check_lines_request(const nlohmann::json& request) {
  ReadResult<LinesBody> read = read_record<LinesBody>(request);
  if (auto* error = std::get_if<ReadError>(&read)) {
    return unreadable_argument_text("solve_trainer_lines", "body", error->message);
  }
  const LinesBody& body = std::get<LinesBody>(read);
  std::optional<ofc_engine::Rules> rules = request_rules(body.mode, body.fl_multipliers);
  // The rules must exist before check_lines, which takes them dereferenced.
  if (!rules) return std::string(kUnknownFormatMessage);
  if (Check failed = check_lines(*rules, body)) return failed->message;
  return std::nullopt;
}

BodyResult library_api(AppState& state, const LibraryRequest& request,
                       const LibraryRouter& router) {
  // Done before the lock is taken, so this step does not wait here for a route that holds it.
  std::string method = begin_library_request(state, request);
  std::lock_guard lock(state.active_database_lock);
  ofc_library::api::Site site{state.library_folder, state.active_database, state.processor_count,
                              check_lines_request};
  auto reply = router(site, method, request.url, request.body);
  if (!reply) {
    return api_error(ofc_library::failure_code(reply.error()), reply.error());
  }
  return JsonText{json_text(*reply)};
}

void add_library_command(CommandTable& table, LibraryRouter router) {
  table.add_body("library_api", reading<LibraryRequest>([router = std::move(router)](
                                                            AppState& state, Host&,
                                                            LibraryRequest request) -> Work {
                   // state is held by reference and must outlive the closure; the router is
                   // copied, since the handler can run again, and the request moves in.
                   return [&state, router, request = std::move(request)]() -> BodyResult {
                     return library_api(state, request, router);
                   };
                 }));
}

}  // namespace corvane_lib
