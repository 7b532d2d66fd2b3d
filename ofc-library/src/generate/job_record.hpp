// The job record behind the status object; private to the generator and its tests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "ofc_library/generation.hpp"
#include "ofc_library/library_file.hpp"

namespace ofc_library::generate {

inline constexpr size_t kLogLines = 100;
inline constexpr size_t kTailLines = 30;

struct Status {
  std::string database;  // file name of the job's library; empty before the first job
  std::filesystem::path path;
  std::string policy;
  std::deque<std::string> log;  // the newest kLogLines
  std::optional<std::string> error;
  std::optional<std::string> finished_at;  // whole seconds since 1970 UTC
  std::optional<ValidatedGenerate> last_request;
  // The pipeline the last request was started with when it was not the generation pipeline (an
  // opening book); a restart runs it again.
  std::shared_ptr<Pipeline> last_pipeline;
  std::optional<int32_t> exit_code;  // 0 finished, 1 failed, 2 stopped
  std::shared_ptr<Control> control;  // kept after the job ends
  // Held from the start until the job ends; let go of before the record reads "not running",
  // so a start that sees the job ended never finds the file still locked by it.
  std::optional<GenerationLock> file_lock;
  uint32_t completed = 0, completed_blind = 0, completed_after = 0;
  // What the job is to make, in hands, and how many of them its library held when it began;
  // set by its first run, so a page opened while it runs can show how far it is.
  struct Plan {
    uint32_t total = 0, before = 0;
  };
  std::optional<Plan> plan;
  // The job's start, and the time it has been held by a pause, so far and since when: the
  // plan's time counts only the time the job worked.
  std::chrono::steady_clock::time_point started_at{};
  std::chrono::steady_clock::duration held{};
  std::optional<std::chrono::steady_clock::time_point> held_since;
  bool running = false, paused = false, stopping = false, restarting = false;
};

// The one record and its lock. Never destroyed: a detached job thread may still use both while
// the process ends.
std::mutex& job_lock();
Status& job_status();
// Notified, under the job lock, whenever a job ends.
std::condition_variable& job_ended();

// Pauses or resumes the record, counting the time it is held. Call under the job lock.
void set_paused(Status& status, bool paused);

// The status object of the record; call under the job lock.
nlohmann::json status_value(const Status& status);

}  // namespace ofc_library::generate
