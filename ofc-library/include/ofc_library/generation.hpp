// What the library routes ask of the background generator: its status object, starting a job and
// the control actions. Every call may come from the thread that serves library requests while it
// holds the active library's lock (the generator's own lock is only ever taken inside that one).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ofc_library/result.hpp"

namespace ofc_library::generate {

// The status object: phase flags, database, policy, counters, log tail, error, end time, exit code
// and the four "can" keys, with its keys in ascending byte order.
nlohmann::json generation_status();

// Starts a job from the request body (restart: the last started request again). `processors` is
// the number of logical processors the job's thread limit is based on.
Result<nlohmann::json> start_generation(const std::filesystem::path& folder,
                                        const nlohmann::json& body, bool restart,
                                        uint32_t processors);

// "stop", "pause", "resume" or "restart".
Result<nlohmann::json> control_generation(std::string_view action);

}  // namespace ofc_library::generate
