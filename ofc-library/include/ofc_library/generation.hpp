// The background generator around its pipeline: the one job of the program, its control gate
// (pause, resume, stop, restart), its status object and the listener that status goes to.
//
// Locks: the job lock guards the job record; the listener slot and every job's gate have their
// own. No thread holds two of them at once: a status is built under the job lock and published
// after it is released, and the control actions let go of the job lock before they touch the gate.
// The library routes call in here while they hold the active library's lock, which is only ever
// taken outside the job lock.
//
// Known races, kept on purpose:
//   - A stop that arrives while a restart is pending does not cancel the restart: the run
//     returns, the job continues from its completed solutions.
//   - Statuses built on different threads (a control action on the request thread, a commit or
//     the end on the job thread) may reach the listener in another order than they were built.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ofc_library/generate_request.hpp"
#include "ofc_library/library_file.hpp"
#include "ofc_library/result.hpp"

namespace ofc_library::generate {

inline constexpr std::string_view kNoRestartMessage = "No generation to restart.";
inline constexpr std::string_view kNotRunningMessage = "Generation is not running.";
inline constexpr std::string_view kThreadFailedMessage =
    "The generation thread could not be started.";
inline constexpr std::string_view kUnexpectedErrorMessage =
    "The generator hit an unexpected error.";

// The control gate of one job, shared by the job record, the job thread and every scoring thread
// of its pipeline.
class Control {
 public:
  // Called before every sample: while paused (and not stopped) it waits; then it answers whether
  // the run must stop. Safe from any number of threads at once; allocates nothing. When neither
  // a pause nor a stop is pending it answers from one atomic load.
  bool checkpoint();
  void request_stop();     // clears a pause, sets stop, wakes every waiter
  void request_restart();  // sets restart and stop, clears a pause, wakes every waiter
  void pause();
  void resume();

  // After a pipeline run: whether a restart was asked for; clears pause, stop and restart.
  bool end_run();
  // Threads waiting in checkpoint right now.
  int parked() const;

 private:
  void publish_hold();  // under the lock

  mutable std::mutex lock_;
  std::condition_variable wake_;
  bool paused_ = false;
  bool stop_ = false;
  bool restart_ = false;
  int parked_ = 0;
  // paused_ || stop_, readable without the lock.
  std::atomic<bool> held_{false};
};

// The sample gate the rollout engine's drivers take: true to go on, false to stop.
std::function<bool()> sample_gate(std::shared_ptr<Control> control);

// Takes one log line; the job keeps the newest 100.
using LogSink = std::function<void(std::string line)>;

enum class RunEnd : uint8_t { Finished, Stopped };

// What a job runs: the generation pipeline. A run uses `control` for the sample gates of its
// searches, writes its progress lines to `log` and answers finished, stopped (a gate answered
// stop) or an error text. It may throw; the job then fails with kUnexpectedErrorMessage.
class Pipeline {
 public:
  virtual ~Pipeline() = default;
  virtual Result<RunEnd> run(const ValidatedGenerate& request,
                             const std::shared_ptr<Control>& control, const LogSink& log) = 0;
};

// The pipeline every job started from now on runs (a job keeps the one it started with). Until
// one is set, a run fails with "The generation pipeline is not available.".
void set_generation_pipeline(std::shared_ptr<Pipeline> pipeline);

// Starts the job's thread with `body`; throws (std::system_error) when no thread can be made.
// Replaceable so that a failure to make one can be shown; by default a detached std::thread.
using ThreadStarter = std::function<void(std::function<void()> body)>;
void set_job_thread_starter(ThreadStarter starter);

// The status object: "running", "paused", "stopping", "restarting", "database", "policy",
// "completed", "completedBlind", "completedAfter", "tail" (the last 30 log lines), "error",
// "finishedAt", "exitCode", "canPause", "canResume", "canStop", "canRestart"; keys in ascending
// byte order. While a job runs that has a progress plan (see plan_job) it also carries "plan":
// {"before", "elapsedMs", "total"}, the milliseconds counted from the job's start.
nlohmann::json generation_status();

// Starts a job from the request body, or with `restart` the last started request again (not
// checked again). `processors` is the number of logical processors the process may use, 0 when
// unknown; it bounds the request's thread count. Answers the status object, or an error text:
// kGenerationRunningMessage while a job runs, kNoRestartMessage, a check's message, or
// kThreadFailedMessage (the job then ends at once as failed).
Result<nlohmann::json> start_generation(const std::filesystem::path& folder,
                                        const nlohmann::json& body, bool restart,
                                        uint32_t processors);

// Starts a job on a checked request with `pipeline` (the generation pipeline when null), which a
// restart runs again, holding `file_lock` (the request's file) while it runs. Answers as
// start_generation.
Result<nlohmann::json> start_job(ValidatedGenerate request, std::shared_ptr<Pipeline> pipeline,
                                 std::optional<GenerationLock> file_lock);

// "stop", "pause", "resume" while a job runs, "restart" at any time; anything else, and the first
// three while no job runs, is kNotRunningMessage. Answers the status object, which is published
// too.
Result<nlohmann::json> control_generation(std::string_view action);

// Receives every published status, on the publishing thread, one call at a time. It must not
// block and must not call back into the generator.
using StatusListener = std::function<void(const nlohmann::json& status)>;
void set_generation_status_listener(StatusListener listener);
// Hands the status to the listener, if one is set.
void publish_status(const nlohmann::json& status);

// Stops the running job, if any, and waits until its thread has let go of the library file: its
// pipeline run has returned and the job reads as ended. Answers at once when no job runs.
void finish_generation();

// The pipeline's start of a run into `path`: the job is to make `total` hands, of which the
// library holds `before` already. When a job runs on that file and has no plan yet, this becomes
// its plan and the status is published; a later run of the same job (a restart while it runs)
// leaves it, since the job's counters go on from its start.
void plan_job(const std::filesystem::path& path, uint32_t total, uint32_t before);

// The pipeline's commit step, after a solution was written to `written`: when a job runs on that
// file, counts it (an "after" solution as after, anything else as blind; each counter stops at
// 4294967295) and publishes the status.
void count_commit(const std::filesystem::path& written, std::string_view scenario_type);

}  // namespace ofc_library::generate
