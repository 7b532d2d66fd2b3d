#include "library_command.hpp"

#include <mutex>

#include "command_steps.hpp"
#include "corvane_lib/json_text.hpp"
#include "ofc_library/library_file.hpp"

namespace corvane_lib {

BodyResult library_api(AppState& state, const LibraryRequest& request,
                       const LibraryRouter& router) {
  std::string method = begin_library_request(state, request);
  std::lock_guard lock(state.active_database_lock);
  ofc_library::api::Site site{state.library_folder, state.active_database, state.processor_count};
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
                   return [&state, router, request = std::move(request)]() -> BodyResult {
                     return library_api(state, request, router);
                   };
                 }));
}

}  // namespace corvane_lib
