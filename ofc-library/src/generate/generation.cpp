// The generator is not built yet: no job can exist, so the status is always the one before any
// job, and the routes that would start or steer one are not available.
#include "ofc_library/generation.hpp"

#include "ofc_library/library_file.hpp"

namespace ofc_library::generate {

nlohmann::json generation_status() {
  nlohmann::json status = nlohmann::json::object();
  for (const char* flag : {"running", "paused", "stopping", "restarting", "canPause", "canResume",
                           "canStop", "canRestart"}) {
    status[flag] = false;
  }
  for (const char* text : {"database", "policy", "error", "finishedAt", "exitCode"}) {
    status[text] = nullptr;
  }
  for (const char* counter : {"completed", "completedBlind", "completedAfter"}) {
    status[counter] = 0u;
  }
  status["tail"] = nlohmann::json::array();
  return status;
}

Result<nlohmann::json> start_generation(const std::filesystem::path&, const nlohmann::json&, bool,
                                        uint32_t) {
  return fail(std::string(kNotAvailableMessage));
}

Result<nlohmann::json> control_generation(std::string_view) {
  return fail(std::string(kNotAvailableMessage));
}

}  // namespace ofc_library::generate
