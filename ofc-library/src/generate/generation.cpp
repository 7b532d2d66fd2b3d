#include "ofc_library/generation.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <limits>
#include <optional>
#include <thread>
#include <utility>

#include "job_record.hpp"
#include "ofc_library/library_file.hpp"
#include "text_detail.hpp"

namespace ofc_library::generate {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// ---- the process-wide slots. Never destroyed: the job thread is detached and may still be
// running, or parked on its gate, when the process ends.

struct ListenerSlot {
  std::mutex lock;
  std::shared_ptr<const StatusListener> listener;
};
ListenerSlot& listener_slot() {
  static auto* slot = new ListenerSlot();
  return *slot;
}

class MissingPipeline final : public Pipeline {
 public:
  Result<RunEnd> run(const ValidatedGenerate&, const std::shared_ptr<Control>&,
                     const LogSink&) override {
    return fail("The generation pipeline is not available.");
  }
};

void start_detached(std::function<void()> body) { std::thread(std::move(body)).detach(); }

// What a start hands its job: the pipeline and the way its thread is made.
struct Setup {
  std::mutex lock;
  std::shared_ptr<Pipeline> pipeline = std::make_shared<MissingPipeline>();
  ThreadStarter starter = start_detached;
};
Setup& setup() {
  static auto* s = new Setup();
  return *s;
}

// ---- the record

void append_log(Status& s, std::string line) {
  s.log.push_back(std::move(line));
  while (s.log.size() > kLogLines) s.log.pop_front();
}

void saturating_increment(uint32_t& counter) {
  if (counter != std::numeric_limits<uint32_t>::max()) ++counter;
}

std::string seconds_now() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::max<int64_t>(seconds, 0));
  (void)ec;
  return std::string(buf, end);
}

bool valid_utf8(std::string_view bytes) {
  for (size_t at = 0; at < bytes.size();) {
    Utf8Step step = utf8_step(bytes, at);
    if (!step.valid) return false;
    at += step.length;
  }
  return true;
}

// The library's file name as the status shows it.
std::string database_text(const fs::path& path) {
  std::string name = path.filename().native();
  return valid_utf8(name) ? name : std::string("library");
}

json text_or_null(const std::string& text) { return text.empty() ? json(nullptr) : json(text); }

template <class T>
json value_or_null(const std::optional<T>& value) {
  return value ? json(*value) : json(nullptr);
}

// Ends the job on the record: idle, with the end time and the outcome of its last run.
void end_job(Status& s, const Result<RunEnd>& outcome) {
  s.file_lock.reset();
  job_ended().notify_all();
  set_paused(s, false);
  s.running = s.stopping = s.restarting = false;
  s.finished_at = seconds_now();
  if (outcome) {
    s.exit_code = *outcome == RunEnd::Finished ? 0 : 2;
  } else {
    s.exit_code = 1;
    s.error = outcome.error();
  }
}

Result<RunEnd> run_once(Pipeline& pipeline, const ValidatedGenerate& request,
                        const std::shared_ptr<Control>& control, const LogSink& log) {
  try {
    return pipeline.run(request, control, log);
  } catch (...) {
    return fail(std::string(kUnexpectedErrorMessage));
  }
}

// The job thread: runs the pipeline, again after every restart, then ends the job.
void worker(const ValidatedGenerate& request, const std::shared_ptr<Control>& control,
            const std::shared_ptr<Pipeline>& pipeline) {
  const LogSink log = [](std::string line) {
    std::lock_guard hold(job_lock());
    append_log(job_status(), std::move(line));
  };
  for (;;) {
    Result<RunEnd> outcome = run_once(*pipeline, request, control, log);
    const bool restart = control->end_run();
    json published;
    {
      std::lock_guard hold(job_lock());
      Status& s = job_status();
      if (restart) {
        // The run's own outcome, an error too, gives way to the restart.
        set_paused(s, false);
        s.stopping = s.restarting = false;
        append_log(s, "Continuing from completed solutions.");
      } else {
        end_job(s, outcome);
      }
      published = status_value(s);
    }
    publish_status(published);
    if (!restart) return;
  }
}

void job_thread(const ValidatedGenerate& request, const std::shared_ptr<Control>& control,
                const std::shared_ptr<Pipeline>& pipeline) noexcept {
  try {
    worker(request, control, pipeline);
  } catch (...) {
    // Only running out of memory gets here. The job must not read "running" forever.
    try {
      std::lock_guard hold(job_lock());
      Status& s = job_status();
      if (s.control == control && s.running) {
        end_job(s, Failure{std::string(kUnexpectedErrorMessage)});
      }
    } catch (...) {
    }
  }
}

enum class Action : uint8_t { Stop, Pause, Resume, Restart };

std::optional<Action> action_of(std::string_view text) {
  if (text == "stop") return Action::Stop;
  if (text == "pause") return Action::Pause;
  if (text == "resume") return Action::Resume;
  if (text == "restart") return Action::Restart;
  return std::nullopt;
}

}  // namespace

// ---- Control

void Control::publish_hold() { held_.store(paused_ || stop_, std::memory_order_release); }

bool Control::checkpoint() {
  // Nothing pending: go on without the lock. A pause or stop set a moment ago is seen at the
  // next sample.
  if (!held_.load(std::memory_order_acquire)) return false;
  std::unique_lock hold(lock_);
  if (paused_ && !stop_) {
    ++parked_;
    wake_.wait(hold, [&] { return !paused_ || stop_; });
    --parked_;
  }
  return stop_;
}

void Control::request_stop() {
  {
    std::lock_guard hold(lock_);
    paused_ = false;
    stop_ = true;
    publish_hold();
  }
  wake_.notify_all();
}

void Control::request_restart() {
  {
    std::lock_guard hold(lock_);
    restart_ = true;
    paused_ = false;
    stop_ = true;
    publish_hold();
  }
  wake_.notify_all();
}

void Control::pause() {
  {
    std::lock_guard hold(lock_);
    paused_ = true;
    publish_hold();
  }
  wake_.notify_all();
}

void Control::resume() {
  {
    std::lock_guard hold(lock_);
    paused_ = false;
    publish_hold();
  }
  wake_.notify_all();
}

bool Control::end_run() {
  bool restart;
  {
    std::lock_guard hold(lock_);
    restart = restart_;
    paused_ = stop_ = restart_ = false;
    publish_hold();
  }
  wake_.notify_all();
  return restart;
}

int Control::parked() const {
  std::lock_guard hold(lock_);
  return parked_;
}

std::function<bool()> sample_gate(std::shared_ptr<Control> control) {
  return [control = std::move(control)] { return !control->checkpoint(); };
}

// ---- the record

std::mutex& job_lock() {
  static auto* lock = new std::mutex();
  return *lock;
}

Status& job_status() {
  static auto* status = new Status();
  return *status;
}

std::condition_variable& job_ended() {
  static auto* ended = new std::condition_variable();
  return *ended;
}

void set_paused(Status& s, bool paused) {
  const auto now = std::chrono::steady_clock::now();
  if (paused && !s.held_since) s.held_since = now;
  if (!paused && s.held_since) {
    s.held += now - *s.held_since;
    s.held_since.reset();
  }
  s.paused = paused;
}

json status_value(const Status& s) {
  json tail = json::array();
  size_t skip = s.log.size() > kTailLines ? s.log.size() - kTailLines : 0;
  for (auto it = s.log.begin() + static_cast<std::ptrdiff_t>(skip); it != s.log.end(); ++it) {
    tail.push_back(*it);
  }
  // nlohmann::json keeps its members in ascending byte order of their keys.
  json o = json::object();
  o["running"] = s.running;
  o["paused"] = s.paused;
  o["stopping"] = s.stopping;
  o["restarting"] = s.restarting;
  o["database"] = text_or_null(s.database);
  o["policy"] = text_or_null(s.policy);
  o["completed"] = s.completed;
  o["completedBlind"] = s.completed_blind;
  o["completedAfter"] = s.completed_after;
  o["tail"] = std::move(tail);
  o["error"] = value_or_null(s.error);
  o["finishedAt"] = value_or_null(s.finished_at);
  o["exitCode"] = value_or_null(s.exit_code);
  o["canPause"] = s.running && !s.paused && !s.stopping;
  o["canResume"] = s.running && s.paused && !s.stopping;
  o["canStop"] = s.running && !s.stopping;
  o["canRestart"] = s.last_request.has_value() && !s.stopping;
  if (s.running && s.plan) {
    // Frozen while the job is held.
    const auto until = s.held_since ? *s.held_since : std::chrono::steady_clock::now();
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - s.started_at - s.held);
    o["plan"] = json{{"before", s.plan->before},
                     {"elapsedMs", std::max<int64_t>(elapsed.count(), 0)},
                     {"total", s.plan->total}};
  }
  return o;
}

// ---- set-up

void set_generation_pipeline(std::shared_ptr<Pipeline> pipeline) {
  Setup& s = setup();
  std::lock_guard hold(s.lock);
  s.pipeline = pipeline ? std::move(pipeline) : std::make_shared<MissingPipeline>();
}

void set_job_thread_starter(ThreadStarter starter) {
  Setup& s = setup();
  std::lock_guard hold(s.lock);
  s.starter = starter ? std::move(starter) : ThreadStarter(start_detached);
}

void set_generation_status_listener(StatusListener listener) {
  auto next = listener ? std::make_shared<const StatusListener>(std::move(listener)) : nullptr;
  ListenerSlot& slot = listener_slot();
  std::unique_lock hold(slot.lock);
  slot.listener.swap(next);
  hold.unlock();
  // `next` now holds the previous listener, released here outside the lock.
}

void publish_status(const json& status) {
  ListenerSlot& slot = listener_slot();
  std::lock_guard hold(slot.lock);
  if (!slot.listener) return;
  try {
    (*slot.listener)(status);
  } catch (...) {
    // A status nobody could take is dropped; the job goes on.
  }
}

// ---- the routes' entry points

// Why a start is refused while a job runs; call under the job lock. A job with a pipeline of its
// own is an opening book.
static std::string running_message(const Status& s) {
  return std::string(s.last_pipeline ? kBookRunningMessage : kGenerationRunningMessage);
}

json generation_status() {
  std::lock_guard hold(job_lock());
  return status_value(job_status());
}

Result<json> start_generation(const fs::path& folder, const json& body, bool restart,
                              uint32_t processors) {
  ValidatedGenerate request;
  std::shared_ptr<Pipeline> pipeline;
  std::optional<GenerationLock> file_lock;
  {
    std::lock_guard hold(job_lock());
    Status& s = job_status();
    if (s.running) return fail(running_message(s));
    if (restart) {
      if (!s.last_request) return fail(std::string(kNoRestartMessage));
      request = *s.last_request;
      pipeline = s.last_pipeline;
      auto locked = GenerationLock::take(request.path,
                                         pipeline ? LockHolder::Book : LockHolder::Generation);
      if (!locked) return std::move(locked).failure();
      file_lock.emplace(std::move(*locked));
    } else {
      int32_t parallelism = processors == 0 ? 1
                            : static_cast<int32_t>(std::min<uint32_t>(
                                  processors, std::numeric_limits<int32_t>::max()));
      GenerateRequest read = GenerateRequest::from_json(body, parallelism);
      // The file lock comes before the checks read the file: while another process generates
      // into it, nothing of it is looked at here. A bad name is left to the checks' own order.
      if (auto path = database_path(folder, read.name)) {
        auto locked = GenerationLock::take(*path);
        if (!locked) return std::move(locked).failure();
        file_lock.emplace(std::move(*locked));
      }
      // Under the job lock: a status read waits while the library file is opened.
      auto checked = prepare_generation(folder, std::move(read));
      if (!checked) return std::move(checked).failure();
      request = std::move(*checked);
    }
  }
  return start_job(std::move(request), std::move(pipeline), std::move(file_lock));
}

Result<json> start_job(ValidatedGenerate request, std::shared_ptr<Pipeline> pipeline,
                       std::optional<GenerationLock> file_lock) {
  const bool own_pipeline = pipeline != nullptr;
  ThreadStarter starter;
  {
    Setup& s = setup();
    std::lock_guard hold(s.lock);
    if (!pipeline) pipeline = s.pipeline;
    starter = s.starter;
  }
  auto control = std::make_shared<Control>();
  json started;
  {
    std::lock_guard hold(job_lock());
    Status& s = job_status();
    // A start that came in while the lock was let go wins.
    if (s.running) return fail(running_message(s));
    s.running = true;
    s.paused = s.stopping = s.restarting = false;
    s.held = {};
    s.held_since.reset();
    s.database = database_text(request.path);
    s.path = request.path;
    s.policy = request.policy;
    s.completed = s.completed_blind = s.completed_after = 0;
    s.plan.reset();
    s.started_at = std::chrono::steady_clock::now();
    s.log.clear();
    s.error.reset();
    s.finished_at.reset();
    s.exit_code.reset();
    s.control = control;
    s.last_request = request;
    s.last_pipeline = own_pipeline ? pipeline : nullptr;
    s.file_lock = std::move(file_lock);
    started = status_value(s);
  }
  publish_status(started);

  try {
    starter([request = std::move(request), control, pipeline] {
      job_thread(request, control, pipeline);
    });
  } catch (...) {
    // No thread, so nothing else would ever end this job.
    json ended;
    bool ours = false;
    {
      std::lock_guard hold(job_lock());
      Status& s = job_status();
      if (s.running && s.control == control) {
        end_job(s, Failure{std::string(kThreadFailedMessage)});
        ended = status_value(s);
        ours = true;
      }
    }
    if (ours) publish_status(ended);
    return fail(std::string(kThreadFailedMessage));
  }
  return generation_status();
}

Result<json> control_generation(std::string_view text) {
  std::optional<Action> action = action_of(text);
  bool running;
  std::shared_ptr<Control> control;
  void (Control::*tell)() = nullptr;  // how the run hears of the action
  json status;
  {
    std::lock_guard hold(job_lock());
    Status& s = job_status();
    running = s.running;
    control = s.control;
    // The status takes the action before the run is told of it: a stop can end the run at
    // once, and its end must come after "Stopping generation safely." in the log and in the
    // statuses published.
    if (action && running && control) {
      switch (*action) {
        case Action::Stop:
          set_paused(s, false);
          s.stopping = true;
          append_log(s, "Stopping generation safely.");
          tell = &Control::request_stop;
          break;
        case Action::Pause:
          set_paused(s, true);
          append_log(s, "Generation paused.");
          tell = &Control::pause;
          break;
        case Action::Resume:
          set_paused(s, false);
          append_log(s, "Generation resumed.");
          tell = &Control::resume;
          break;
        case Action::Restart:
          s.restarting = true;
          set_paused(s, false);
          s.stopping = true;
          append_log(s, "Restarting from completed solutions.");
          tell = &Control::request_restart;
          break;
      }
      status = status_value(s);
    }
  }
  if (action == Action::Restart && !running) return start_generation({}, json::object(), true, 1);
  if (!tell) return fail(std::string(kNotRunningMessage));

  publish_status(status);
  ((*control).*tell)();
  return status;
}

void finish_generation() {
  std::unique_lock hold(job_lock());
  while (job_status().running) {
    hold.unlock();
    // A stop that meets a pending restart lets the job go on into its next run, so stop again
    // until it has ended.
    (void)control_generation("stop");
    hold.lock();
    job_ended().wait_for(hold, std::chrono::milliseconds(50),
                         [] { return !job_status().running; });
  }
}

void plan_job(const fs::path& path, uint32_t total, uint32_t before) {
  json published;
  {
    std::lock_guard hold(job_lock());
    Status& s = job_status();
    if (!s.running || s.path != path || s.plan) return;
    s.plan = Status::Plan{total, std::min(before, total)};
    published = status_value(s);
  }
  publish_status(published);
}

void count_commit(const fs::path& written, std::string_view scenario_type) {
  json published;
  {
    std::lock_guard hold(job_lock());
    Status& s = job_status();
    // Paths compare component by component.
    if (!s.running || s.path != written) return;
    saturating_increment(s.completed);
    saturating_increment(scenario_type == "after" ? s.completed_after : s.completed_blind);
    published = status_value(s);
  }
  publish_status(published);
}

}  // namespace ofc_library::generate
