/*
 * Runs the generation job's life cycle against a fake pipeline: start, pause, resume, stop,
 * restart and end. The job runs the pipeline on its own thread, and the pipeline's scoring threads
 * ask a shared Control gate before each sample, which is how an action reaches them. Status
 * changes go to a listener that records them, so tests can compare what was published with what
 * generation_status answers. The job record, the pipeline, the thread starter and the listener are
 * process-wide, so the fixture installs its own and must put everything back once its job threads
 * have ended.
 */
#include "ofc_library/generation.hpp"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "job_record.hpp"
#include "temp_folder.hpp"

namespace ofc_library::generate {
namespace {

using nlohmann::json;
using ofc_library_test::TempFolder;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Polls about every millisecond instead of sleeping for a fixed time, so passing tests stay quick
// and slow machines get the full limit. The condition is tested before the clock, so it is tried
// at least once.
template <class F>
bool wait_until(F done, std::chrono::milliseconds limit = 10s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A pipeline that samples through the job's gate on `threads` scoring threads until the gate
// answers stop (stopped, or `stop_error` when set) or the test sets `finish` (finished).
class FakePipeline final : public Pipeline {
 public:
  // Plain fields such as this one are set before a job starts, because the job thread reads them
  // without a lock. The atomics below may change during a run.
  int threads = 1;
  int log_lines = 0;
  bool throws = false;
  std::optional<std::string> error;       // answered at once
  std::optional<std::string> stop_error;  // answered instead of "stopped"
  std::atomic<bool> finish{false};
  // While set, a stopped run waits before it returns (so that actions can land in between).
  std::atomic<bool> hold_return{false};
  std::atomic<int> runs{0};
  std::atomic<uint64_t> samples{0};

  Result<RunEnd> run(const ValidatedGenerate& request, const std::shared_ptr<Control>& control,
                     const LogSink& log) override {
    {
      // The request is stored before the run is counted, so a test that has seen runs reach 2 will
      // find both requests.
      std::lock_guard hold(mutex_);
      requests_.push_back(request);
    }
    ++runs;
    for (int i = 1; i <= log_lines; ++i) log("line " + std::to_string(i));
    // Log lines come first, then the exception, then the immediate error. A failing run can
    // therefore still leave lines in the log.
    if (throws) throw std::runtime_error("boom");
    if (error) return fail(*error);
    // One gate serves all the scoring threads, and each thread calls it for itself, so a pause has
    // to park every one of them.
    auto gate = sample_gate(control);
    std::atomic<bool> stopped{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&] {
        // A thread that sees finish leaves without marking the run stopped. If a stop was
        // requested but no thread asked the gate again, the run therefore counts as finished.
        while (!finish) {
          if (!gate()) {
            stopped = true;
            return;
          }
          ++samples;
          std::this_thread::sleep_for(20us);
        }
      });
    }
    // The threads use the gate and the stopped flag of this call by reference, so they must end
    // before it returns.
    for (auto& w : workers) w.join();
    while (stopped && hold_return) std::this_thread::sleep_for(1ms);
    // Lets a stopped run answer an error instead of a plain stop, as a run that was cut off in the
    // middle might.
    if (stopped && stop_error) return fail(*stop_error);
    return stopped ? RunEnd::Stopped : RunEnd::Finished;
  }

  std::vector<ValidatedGenerate> requests() {
    // The job thread may be adding a request while the test reads, so a copy is made under the
    // lock.
    std::lock_guard hold(mutex_);
    return requests_;
  }

 private:
  std::mutex mutex_;
  std::vector<ValidatedGenerate> requests_;
};

// Every published status, and whether two calls ever overlapped.
class Recorder {
 public:
  void operator()(const json& status) {
    // exchange returns the previous value: true means another call is still inside. The finding is
    // kept in its own flag, because inside_ is cleared again when the call ends.
    if (inside_.exchange(true)) overlapped_ = true;
    {
      std::lock_guard hold(mutex_);
      statuses_.push_back(status);
    }
    // Stretches each call so that two publishers without proper ordering would be likely to meet
    // here.
    std::this_thread::sleep_for(50us);
    inside_ = false;
  }
  std::vector<json> statuses() {
    std::lock_guard hold(mutex_);
    return statuses_;
  }
  size_t count() { return statuses().size(); }
  bool overlapped() const { return overlapped_; }

 private:
  std::mutex mutex_;
  std::vector<json> statuses_;
  std::atomic<bool> inside_{false};
  std::atomic<bool> overlapped_{false};
};

std::vector<std::string> tail_of(const json& status) {
  return status.at("tail").get<std::vector<std::string>>();
}

class Job : public ::testing::Test {
 protected:
  TempFolder tmp;
  // The fake, the recorder and the counters are shared because lambdas handed to process-wide
  // slots and detached threads keep their own references. None of them may depend on the fixture
  // object staying alive.
  std::shared_ptr<FakePipeline> fake = std::make_shared<FakePipeline>();
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  std::shared_ptr<std::atomic<int>> threads_started = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::atomic<int>> threads_done = std::make_shared<std::atomic<int>>(0);

  void SetUp() override {
    set_generation_pipeline(fake);
    // Job threads as the program makes them, counted so that each test can wait for its own.
    set_job_thread_starter([started = threads_started, done = threads_done](std::function<void()> body) {
      // The thread is detached, so it cannot be joined; the done counter takes the place of a
      // join. It goes up after the body has returned, which means the job's own work on that
      // thread is over.
      std::thread([body = std::move(body), done] {
        body();
        ++*done;
      }).detach();
      // Counted after the thread was created, so a creation that throws leaves both counters
      // equal.
      ++*started;
    });
    set_generation_status_listener([r = recorder](const json& s) { (*r)(s); });
  }

  void TearDown() override {
    // The fake is released first: a run that is held back or still sampling would keep the wait
    // below from ever succeeding. The stop also frees a paused job, whose threads would not see
    // finish while parked.
    fake->finish = true;
    fake->hold_return = false;
    // The job may end by itself between the two calls, so a refusal of the stop is ignored.
    if (status()["running"].get<bool>()) (void)control_generation("stop");
    EXPECT_TRUE(wait_until([&] { return *threads_done == *threads_started; }));
    // The slots are cleared only after the job threads have ended, since a running job may still
    // publish or use the pipeline.
    set_generation_status_listener(nullptr);
    set_job_thread_starter(nullptr);
    set_generation_pipeline(nullptr);
    EXPECT_FALSE(recorder->overlapped());
    // Later tests in this process start from a fresh program's record.
    std::lock_guard hold(job_lock());
    // The record belongs to the process, not to the fixture. Without this reset the last request
    // would stay restartable in the next test, and BeforeAnyJob would fail depending on test
    // order.
    job_status() = Status{};
  }

  // The body goes through the same validation as a real request; only a missing name is filled in.
  // Eight is the thread limit the checks see.
  Result<json> start(json body = json::object()) {
    if (!body.contains("name")) body["name"] = "lib";
    return start_generation(tmp.path(), body, false, 8);
  }
  json status() { return generation_status(); }
  std::shared_ptr<Control> control() {
    // The lock covers the copy of the pointer. The returned pointer keeps the gate usable after
    // the job has moved on.
    std::lock_guard hold(job_lock());
    return job_status().control;
  }
  // A status that is no longer running is not enough: the job thread may still be on its way out,
  // holding the fake or the library's lock. Equal counters show that it has returned.
  bool ended() { return !status()["running"].get<bool>() && *threads_done == *threads_started; }
  void wait_samples(uint64_t more) {
    // The goal is relative to the present count, so the helper also proves that sampling goes on
    // after a resume or a restart.
    uint64_t goal = fake->samples + more;
    ASSERT_TRUE(wait_until([&] { return fake->samples >= goal; }));
  }
};

TEST_F(Job, BeforeAnyJob) {
  // JSON objects here keep their keys sorted, so the dump is stable and the whole set of fields
  // can be compared as one text.
  EXPECT_EQ(status().dump(),
            R"({"canPause":false,"canRestart":false,"canResume":false,"canStop":false,)"
            R"("completed":0,"completedAfter":0,"completedBlind":0,"database":null,"error":null,)"
            R"("exitCode":null,"finishedAt":null,"paused":false,"policy":null,"restarting":false,)"
            R"("running":false,"stopping":false,"tail":[]})");
  // Restart has its own message, because it is the one action that can also apply when no job
  // runs.
  EXPECT_EQ(control_generation("restart").error(), kNoRestartMessage);
  // The unknown actions "halt" and the empty text get the same answer as the known ones: with no
  // job running, the name of the action does not matter.
  for (const char* action : {"stop", "pause", "resume", "halt", ""}) {
    EXPECT_EQ(control_generation(action).error(), kNotRunningMessage) << action;
  }
  EXPECT_EQ(recorder->count(), 0u);
}

TEST_F(Job, StartPublishesAndAnswersTheRunningJob) {
  auto reply = start({{"name", "mylib"}, {"policy", "V3"}});
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_TRUE((*reply)["running"]);
  EXPECT_EQ((*reply)["database"], "mylib.sqlite");
  EXPECT_EQ((*reply)["policy"], "v3");
  EXPECT_TRUE((*reply)["canPause"]);
  EXPECT_TRUE((*reply)["canStop"]);
  EXPECT_TRUE((*reply)["canRestart"]);
  EXPECT_FALSE((*reply)["canResume"]);
  ASSERT_GE(recorder->count(), 1u);
  // The first publication already shows the job running, before the pipeline has reported
  // anything.
  EXPECT_TRUE(recorder->statuses()[0]["running"]);
  // The pipeline runs the checked request.
  ASSERT_TRUE(wait_until([&] { return fake->runs == 1; }));
  EXPECT_EQ(fake->requests()[0].path, tmp / "mylib.sqlite");
  EXPECT_EQ(fake->requests()[0].policy, "v3");

  // A second start leaves the running job alone.
  auto second = start({{"name", "other"}});
  EXPECT_EQ(second.error(), kGenerationRunningMessage);
  EXPECT_EQ(failure_code(second.error()), "busy");
  // This body has no name and would fail the checks, yet the answer is that a job runs: that rule
  // comes first.
  EXPECT_EQ(start_generation(tmp.path(), json::object(), true, 8).error(), kGenerationRunningMessage);
  EXPECT_EQ(status()["database"], "mylib.sqlite");
  // The refused start must not leave a new library behind, which opening it would have done.
  EXPECT_FALSE(fs::exists(tmp / "other.sqlite"));

  fake->finish = true;
  ASSERT_TRUE(wait_until([&] { return ended(); }));
  json end = status();
  EXPECT_EQ(end["exitCode"], 0);
  EXPECT_EQ(end["error"], nullptr);
  // The last publication equals the final status, so a listener that only follows publications
  // ends up with the right picture.
  EXPECT_EQ(recorder->statuses().back(), end);
  EXPECT_EQ(end["database"], "mylib.sqlite") << "the end keeps the job's database";
  EXPECT_EQ(end["policy"], "v3");
  EXPECT_TRUE(end["canRestart"]);
}

TEST_F(Job, ACheckFailureTouchesNothing) {
  fake->finish = true;
  ASSERT_TRUE(start({{"name", "first"}}));
  ASSERT_TRUE(wait_until([&] { return ended(); }));
  // An ended job's record stays visible until a new job really begins. A refused request must not
  // clear its exit code, log or end time, nor publish anything.
  json before = status();
  size_t published = recorder->count();
  EXPECT_EQ(start({{"policy", "v4"}}).error(), "Solution policy must be v3 or v5.");
  EXPECT_EQ(start({{"name", "!"}}).error(), kBadNameMessage);
  EXPECT_EQ(status(), before);
  EXPECT_EQ(recorder->count(), published);
}

TEST_F(Job, PauseHoldsEveryScoringThreadUntilResume) {
  fake->threads = 4;
  ASSERT_TRUE(start());
  wait_samples(8);
  auto paused = control_generation("pause");
  ASSERT_TRUE(paused);
  EXPECT_TRUE((*paused)["paused"]);
  EXPECT_FALSE((*paused)["canPause"]);
  EXPECT_TRUE((*paused)["canResume"]);
  EXPECT_EQ(tail_of(*paused).back(), "Generation paused.");
  EXPECT_EQ(recorder->statuses().back(), *paused);

  std::shared_ptr<Control> gate = control();
  // Pause only closes the gate. A thread that had already passed it can still add one sample, so
  // the count is read only when all four threads are parked.
  ASSERT_TRUE(wait_until([&] { return gate->parked() == 4; }));
  uint64_t held = fake->samples;
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(fake->samples, held) << "no sample may run while paused";

  auto resumed = control_generation("resume");
  ASSERT_TRUE(resumed);
  EXPECT_FALSE((*resumed)["paused"]);
  EXPECT_TRUE((*resumed)["canPause"]);
  EXPECT_FALSE((*resumed)["canResume"]);
  auto tail = tail_of(*resumed);
  ASSERT_GE(tail.size(), 2u);
  // Both actions leave a line in the log, in the order they were made.
  EXPECT_EQ(tail[tail.size() - 2], "Generation paused.");
  EXPECT_EQ(tail.back(), "Generation resumed.");
  EXPECT_TRUE(wait_until([&] { return gate->parked() == 0; }));
  wait_samples(8);

  // The actions do not look at the flags: pausing twice logs twice.
  ASSERT_TRUE(control_generation("pause"));
  ASSERT_TRUE(control_generation("pause"));
  auto twice = tail_of(status());
  EXPECT_EQ(twice[twice.size() - 1], "Generation paused.");
  EXPECT_EQ(twice[twice.size() - 2], "Generation paused.");
  ASSERT_TRUE(control_generation("resume"));
}

TEST_F(Job, StopWhilePausedReleasesTheGate) {
  fake->threads = 2;
  ASSERT_TRUE(start());
  wait_samples(4);
  ASSERT_TRUE(control_generation("pause"));
  std::shared_ptr<Control> gate = control();
  ASSERT_TRUE(wait_until([&] { return gate->parked() == 2; }));

  // The end time is published as text in whole seconds since the epoch. Both marks are cut to
  // seconds the same way, so a job that ends within the same second still satisfies the
  // comparison.
  int64_t before = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // The threads are parked at this point, so a stop that only set a flag without waking them would
  // leave the job hanging.
  auto stopping = control_generation("stop");
  ASSERT_TRUE(stopping);
  // At once, before the run has returned.
  EXPECT_FALSE((*stopping)["paused"]);
  EXPECT_TRUE((*stopping)["stopping"]);
  EXPECT_FALSE((*stopping)["canStop"]);
  EXPECT_FALSE((*stopping)["canPause"]);
  EXPECT_FALSE((*stopping)["canResume"]);
  // Restart is not offered while a plain stop is under way; it comes back once the job has ended.
  EXPECT_FALSE((*stopping)["canRestart"]);
  EXPECT_EQ(tail_of(*stopping).back(), "Stopping generation safely.");

  ASSERT_TRUE(wait_until([&] { return ended(); }));
  int64_t after = std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  json end = status();
  EXPECT_FALSE(end["running"]);
  EXPECT_FALSE(end["stopping"]);
  // The exit codes tell the ends apart: 0 for a finished run, 1 for an error and 2 for a stop,
  // which carries no error text.
  EXPECT_EQ(end["exitCode"], 2);
  EXPECT_EQ(end["error"], nullptr);
  ASSERT_TRUE(end["finishedAt"].is_string());
  int64_t finished = std::stoll(end["finishedAt"].get<std::string>());
  EXPECT_GE(finished, before);
  EXPECT_LE(finished, after);
  EXPECT_TRUE(end["canRestart"]);
  EXPECT_EQ(recorder->statuses().back(), end);
  EXPECT_EQ(control_generation("stop").error(), kNotRunningMessage);
}

TEST_F(Job, RestartWhileRunningContinuesTheSameJob) {
  fake->log_lines = 2;
  ASSERT_TRUE(start());
  wait_samples(4);
  // Stands for a solution the pipeline has saved, so that the restart has a counter to preserve.
  count_commit(tmp / "lib.sqlite", "blind");
  auto restarting = control_generation("restart");
  ASSERT_TRUE(restarting);
  EXPECT_TRUE((*restarting)["restarting"]);
  // A restart during a run begins as a stop: the current run has to return before the next one can
  // start on the same file.
  EXPECT_TRUE((*restarting)["stopping"]);
  EXPECT_FALSE((*restarting)["paused"]);
  EXPECT_EQ(tail_of(*restarting).back(), "Restarting from completed solutions.");

  ASSERT_TRUE(wait_until([&] { return fake->runs == 2; }));
  // The flag is cleared when the job goes on, so waiting for it separates the second run from the
  // stop that led to it.
  ASSERT_TRUE(wait_until([&] { return !status()["restarting"].get<bool>(); }));
  json again = status();
  EXPECT_TRUE(again["running"]);
  EXPECT_FALSE(again["stopping"]);
  EXPECT_FALSE(again["paused"]);
  EXPECT_EQ(again["completed"], 1) << "the counters are kept";
  EXPECT_EQ(again["completedBlind"], 1);
  auto tail = tail_of(again);
  // The log is kept; the second run's lines follow the continuation line.
  EXPECT_EQ(tail, (std::vector<std::string>{"line 1", "line 2", "Restarting from completed solutions.",
                                            "Continuing from completed solutions.", "line 1",
                                            "line 2"}));
  auto requests = fake->requests();
  ASSERT_EQ(requests.size(), 2u);
  // The continuation uses the same file, which is what lets the new run pick up completed
  // solutions.
  EXPECT_EQ(requests[1].path, requests[0].path);

  fake->finish = true;
  ASSERT_TRUE(wait_until([&] { return ended(); }));
  EXPECT_EQ(status()["exitCode"], 0);
}

TEST_F(Job, AnErrorOfARestartedRunIsDiscarded) {
  fake->stop_error = "the run was cut short";
  ASSERT_TRUE(start());
  wait_samples(2);
  // The first run answers stop_error because of this restart. Since the stop was wanted, the job
  // must go on rather than end as failed.
  ASSERT_TRUE(control_generation("restart"));
  ASSERT_TRUE(wait_until([&] { return fake->runs == 2; }));
  wait_samples(2);
  EXPECT_TRUE(status()["running"]);
  EXPECT_EQ(status()["error"], nullptr);
  // A stop of the continued run does end it, with that run's error.
  ASSERT_TRUE(control_generation("stop"));
  ASSERT_TRUE(wait_until([&] { return ended(); }));
  // Same error, but with no restart pending it decides the end: code 1 instead of the 2 of a clean
  // stop.
  EXPECT_EQ(status()["exitCode"], 1);
  EXPECT_EQ(status()["error"], "the run was cut short");
}

TEST_F(Job, AStopDuringARestartDoesNotCancelIt) {
  // The run holds its return, so both actions land before it ends.
  fake->hold_return = true;
  ASSERT_TRUE(start());
  wait_samples(2);
  ASSERT_TRUE(control_generation("restart"));
  auto stopping = control_generation("stop");
  ASSERT_TRUE(stopping);
  // The stop is accepted and logged, yet the pending restart stays set and decides what happens
  // when the run returns.
  EXPECT_TRUE((*stopping)["restarting"]);
  EXPECT_EQ(tail_of(*stopping).back(), "Stopping generation safely.");
  fake->hold_return = false;
  ASSERT_TRUE(wait_until([&] { return fake->runs == 2; }));
  ASSERT_TRUE(wait_until([&] { return !status()["stopping"].get<bool>(); }));
  EXPECT_TRUE(status()["running"]);
  EXPECT_FALSE(status()["restarting"]);
  EXPECT_EQ(tail_of(status()).back(), "Continuing from completed solutions.");
}

TEST_F(Job, RestartAfterTheEndStartsTheLastRequestAfresh) {
  fake->log_lines = 3;
  fake->finish = true;
  ASSERT_TRUE(start({{"name", "again"}, {"blind", "7"}}));
  ASSERT_TRUE(wait_until([&] { return ended(); }));
  // The job's file matches, but commits count only while a job runs, so the counter must stay at
  // 0.
  count_commit(tmp / "again.sqlite", "blind");  // not counted: no job runs
  EXPECT_EQ(status()["completed"], 0);

  // Both settings change before the restart: the new run has to keep sampling so that it can be
  // seen running, and must write no lines so that the empty log can be checked.
  fake->finish = false;
  fake->log_lines = 0;
  auto restarted = control_generation("restart");
  ASSERT_TRUE(restarted) << restarted.error();
  EXPECT_TRUE((*restarted)["running"]);
  // Unlike a restart during a run, this is a new job: counters, log, exit code and end time all
  // begin again.
  EXPECT_EQ((*restarted)["completed"], 0);
  EXPECT_TRUE(tail_of(*restarted).empty()) << "a new job starts with an empty log";
  EXPECT_EQ((*restarted)["exitCode"], nullptr);
  EXPECT_EQ((*restarted)["finishedAt"], nullptr);
  ASSERT_TRUE(wait_until([&] { return fake->runs == 2; }));
  auto requests = fake->requests();
  EXPECT_EQ(requests[1].path, tmp / "again.sqlite");
  // The stored request is the validated one, in which the text "7" has already become a number.
  EXPECT_EQ(requests[1].blind, 7);
  // Restarting this way does not check the request again: the file may have gone meanwhile.
  fake->finish = true;
  ASSERT_TRUE(wait_until([&] { return ended(); }));
}

TEST_F(Job, ALibraryLockedByAnotherGeneratorIsBusyAndUntouched) {
  // Another process's job holds the library's lock; a second open of the lock file in this
  // process stands for it (flock locks of separate opens exclude each other).
  auto other = GenerationLock::take(tmp / "lib.sqlite");
  ASSERT_TRUE(other) << other.error();
  auto refused = start({{"mode", "pineapple"}});
  EXPECT_EQ(refused.error(), kGenerationRunningMessage);
  EXPECT_EQ(failure_code(refused.error()), "busy");
  // A missing file shows that the lock is taken before the library is opened. Checking first could
  // create or alter a file that another generator is working on.
  EXPECT_FALSE(fs::exists(tmp / "lib.sqlite")) << "the checks must not even open the file";
  EXPECT_FALSE(status()["running"]);
  EXPECT_EQ(recorder->count(), 0u);
  // Another library is free, and a bad name still answers the name rule.
  fake->finish = true;
  // The lock belongs to one library, so the generator holding lib.sqlite does not block this one.
  ASSERT_TRUE(start({{"name", "free"}}));
  ASSERT_TRUE(wait_until([&] { return ended(); }));
  EXPECT_EQ(start({{"name", "!"}}).error(), kBadNameMessage);

  // Let go of by its holder: the start goes ahead, and the job holds the lock until it ends.
  other = fail("released");
  fake->finish = false;
  ASSERT_TRUE(start());
  // The job took the lock when it started, so a further attempt is refused for as long as it runs.
  EXPECT_EQ(GenerationLock::take(tmp / "lib.sqlite").error(), kGenerationRunningMessage);
  fake->finish = true;
  ASSERT_TRUE(wait_until([&] { return ended(); }));
  // The lock taken here is a temporary and is let go at the end of the statement, so the next one
  // can be taken.
  EXPECT_TRUE(GenerationLock::take(tmp / "lib.sqlite"));

  // A restart of the last request takes the lock again, and is refused while it is held.
  auto held = GenerationLock::take(tmp / "lib.sqlite");
  ASSERT_TRUE(held);
  EXPECT_EQ(control_generation("restart").error(), kGenerationRunningMessage);
  EXPECT_FALSE(status()["running"]);
}

TEST_F(Job, FinishGenerationStopsTheJobAndWaitsForItsEnd) {
  finish_generation();  // no job: answers at once
  fake->hold_return = true;
  ASSERT_TRUE(start());
  wait_samples(2);
  // A pending restart would carry the job into another run; the finish ends it anyway.
  ASSERT_TRUE(control_generation("restart"));
  // finish_generation blocks until the job has ended, so the run has to be released from another
  // thread. The short delay gives the finish time to make its request while the run is still held.
  std::thread release([&] {
    std::this_thread::sleep_for(20ms);
    fake->hold_return = false;
  });
  finish_generation();
  release.join();
  EXPECT_FALSE(status()["running"]);
  // The pending restart was dropped and the job ended as stopped. A plain stop in the same place
  // would have let the second run begin, as AStopDuringARestartDoesNotCancelIt shows.
  EXPECT_EQ(status()["exitCode"], 2);
  EXPECT_TRUE(GenerationLock::take(tmp / "lib.sqlite")) << "the job let go of the file";
}

TEST_F(Job, TheLogKeepsTheNewestHundredLinesAndTheTailThirty) {
  fake->log_lines = 150;
  fake->finish = true;
  ASSERT_TRUE(start());
  ASSERT_TRUE(wait_until([&] { return ended(); }));
  {
    // The full log is not part of the status, so it is read from the record under its lock. Of 150
    // lines the first 50 are dropped, leaving 51 to 150; the tail then shows the last 30 of those,
    // 121 to 150.
    std::lock_guard hold(job_lock());
    const auto& log = job_status().log;
    ASSERT_EQ(log.size(), 100u);
    EXPECT_EQ(log.front(), "line 51");
    EXPECT_EQ(log.back(), "line 150");
  }
  auto tail = tail_of(status());
  ASSERT_EQ(tail.size(), 30u);
  EXPECT_EQ(tail.front(), "line 121");
  EXPECT_EQ(tail.back(), "line 150");
}

TEST_F(Job, CommitsCountForTheJobsOwnFileAndSaturate) {
  ASSERT_TRUE(start({{"name", "counted"}}));
  size_t published = recorder->count();
  count_commit(tmp / "counted.sqlite", "blind");
  count_commit(tmp / "counted.sqlite", "after");
  count_commit(tmp / "./counted.sqlite", "blind");  // another spelling of another path
  // A commit to another file is ignored, and so is the line above: paths are compared as written,
  // not resolved.
  count_commit(tmp / "other.sqlite", "blind");
  json s = status();
  EXPECT_EQ(s["completed"], 2);
  EXPECT_EQ(s["completedBlind"], 1);
  EXPECT_EQ(s["completedAfter"], 1);
  EXPECT_EQ(recorder->count(), published + 2) << "each counted commit publishes";

  {
    std::lock_guard hold(job_lock());
    // 4294967295 is the largest 32-bit unsigned value. The after counter starts one below it, so
    // its first commit reaches the limit and its second must stay there instead of wrapping to 0.
    job_status().completed = job_status().completed_blind = 4294967295u;
    job_status().completed_after = 4294967294u;
  }
  count_commit(tmp / "counted.sqlite", "blind");
  count_commit(tmp / "counted.sqlite", "after");
  count_commit(tmp / "counted.sqlite", "after");
  s = status();
  EXPECT_EQ(s["completed"], 4294967295u);
  EXPECT_EQ(s["completedBlind"], 4294967295u);
  EXPECT_EQ(s["completedAfter"], 4294967295u);
}

// The progress plan comes from the job's first run on its own file and stays for the job; the
// status carries it, with the time since the job's start, only while the job runs, so a page
// opened during a job can show how far it is.
TEST_F(Job, TheFirstRunsPlanIsTheJobsProgressPlanWhileItRuns) {
  ASSERT_TRUE(start({{"name", "planned"}}));
  EXPECT_FALSE(status().contains("plan")) << "no plan before the run has said one";
  const size_t published = recorder->count();
  // The arguments are the file, the total and the number already held before the run. A plan for
  // another file is neither stored nor published.
  plan_job(tmp / "other.sqlite", 9, 1);
  EXPECT_FALSE(status().contains("plan")) << "another file's plan";
  EXPECT_EQ(recorder->count(), published);

  plan_job(tmp / "planned.sqlite", 18, 5);
  EXPECT_EQ(recorder->count(), published + 1) << "a plan is published";
  EXPECT_EQ(recorder->statuses().back()["plan"]["total"], 18);
  std::this_thread::sleep_for(20ms);
  json s = status();
  ASSERT_TRUE(s.contains("plan")) << s.dump();
  EXPECT_EQ(s["plan"]["before"], 5);
  EXPECT_EQ(s["plan"]["total"], 18);
  EXPECT_GE(s["plan"]["elapsedMs"].get<int64_t>(), 20);
  EXPECT_EQ(s["plan"].size(), 3u);

  // A later run of the same job (a restart while it runs) leaves it: the counters go on.
  plan_job(tmp / "planned.sqlite", 18, 7);
  // Commits of the first run are already in the counters, so taking over 7 as the starting point
  // would count them twice. The first value, 5, stays.
  EXPECT_EQ(status()["plan"]["before"], 5);
  EXPECT_EQ(recorder->count(), published + 1);

  // The plan's time counts only the time the job worked: frozen while it is paused, and the
  // pause left out once it goes on.
  ASSERT_TRUE(control_generation("pause"));
  const int64_t frozen = status()["plan"]["elapsedMs"].get<int64_t>();
  // The pause lasts 500 ms so that counting it would be unmistakable: the time after the resume
  // must stay below the frozen value plus 500.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(status()["plan"]["elapsedMs"].get<int64_t>(), frozen);
  ASSERT_TRUE(control_generation("pause")) << "a second pause changes nothing";
  ASSERT_TRUE(control_generation("resume"));
  const int64_t resumed = status()["plan"]["elapsedMs"].get<int64_t>();
  EXPECT_GE(resumed, frozen);
  EXPECT_LT(resumed, frozen + 500) << "the pause is not counted";
  // The clock has to move again after the resume, not merely show the right value once.
  ASSERT_TRUE(wait_until([&] { return status()["plan"]["elapsedMs"].get<int64_t>() > resumed; }));

  fake->finish = true;
  ASSERT_TRUE(wait_until([&] { return ended(); }));
  EXPECT_FALSE(status().contains("plan")) << "an ended job shows no plan";
  EXPECT_FALSE(recorder->statuses().back().contains("plan"));
  plan_job(tmp / "planned.sqlite", 18, 5);
  EXPECT_FALSE(status().contains("plan")) << "no job runs";

  // A new job starts without one; held hands beyond the total count as the total.
  fake->finish = false;
  ASSERT_TRUE(start({{"name", "planned"}}));
  EXPECT_FALSE(status().contains("plan"));
  plan_job(tmp / "planned.sqlite", 6, 9);
  // Nine held hands of a total of six would put progress above the whole, so the starting point is
  // limited to 6.
  EXPECT_EQ(status()["plan"]["before"], 6);
}

TEST_F(Job, PipelineErrorsEndTheJobAsFailed) {
  fake->error = "No hands matched the selected include/exclude filters.";
  // The start itself succeeds. An error the pipeline answers appears only in the status, since the
  // caller already has its reply by then.
  ASSERT_TRUE(start());
  ASSERT_TRUE(wait_until([&] { return ended(); }));
  EXPECT_EQ(status()["exitCode"], 1);
  EXPECT_EQ(status()["error"], "No hands matched the selected include/exclude filters.");
  EXPECT_TRUE(status()["finishedAt"].is_string());
}

TEST_F(Job, AnExceptionFromThePipelineFailsTheJobNotTheProgram) {
  fake->throws = true;
  fake->log_lines = 1;
  ASSERT_TRUE(start());
  ASSERT_TRUE(wait_until([&] { return ended(); }));
  EXPECT_EQ(status()["exitCode"], 1);
  // The exception's own text, "boom", is not shown; a fixed message takes its place. The line
  // logged before the throw is kept.
  EXPECT_EQ(status()["error"], kUnexpectedErrorMessage);
  EXPECT_EQ(tail_of(status()), std::vector<std::string>{"line 1"});
}

TEST_F(Job, AJobThreadThatCannotStartEndsTheJobAtOnce) {
  // Throws the kind of error std::thread raises when the system has no thread to give.
  set_job_thread_starter([](std::function<void()>) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  auto reply = start({{"name", "nothread"}});
  EXPECT_EQ(reply.error(), kThreadFailedMessage);
  json s = status();
  EXPECT_FALSE(s["running"]);
  EXPECT_EQ(s["exitCode"], 1);
  EXPECT_EQ(s["error"], kThreadFailedMessage);
  EXPECT_TRUE(s["finishedAt"].is_string());
  EXPECT_TRUE(s["canRestart"]);
  auto published = recorder->statuses();
  // The job was already published as running when the thread failed, so a second publication must
  // take that back. Otherwise followers would show a job that never ends.
  ASSERT_EQ(published.size(), 2u);
  EXPECT_TRUE(published[0]["running"]);
  EXPECT_EQ(published[1], s);
  EXPECT_EQ(fake->runs, 0);
}

TEST_F(Job, WithoutAPipelineTheJobFails) {
  set_generation_pipeline(nullptr);
  // A missing pipeline is noticed on the job thread, so the start is accepted and the job then
  // ends as failed.
  ASSERT_TRUE(start());
  ASSERT_TRUE(wait_until([&] { return ended(); }));
  EXPECT_EQ(status()["exitCode"], 1);
  EXPECT_EQ(status()["error"], "The generation pipeline is not available.");
}

TEST_F(Job, WithoutAListenerPublishingDoesNothing) {
  set_generation_status_listener(nullptr);
  publish_status(json{{"x", 1}});
  fake->finish = true;
  ASSERT_TRUE(start());
  ASSERT_TRUE(wait_until([&] { return ended(); }));
  EXPECT_EQ(status()["exitCode"], 0);
  EXPECT_EQ(recorder->count(), 0u);
}

TEST(StatusListener, CallsNeverOverlapAndAReplacedListenerIsReleased) {
  auto recorder = std::make_shared<Recorder>();
  set_generation_status_listener([r = recorder](const json& s) { (*r)(s); });
  std::vector<std::thread> publishers;
  for (int t = 0; t < 4; ++t) {
    // Four publishers with 50 statuses each must give 200 calls: calls are made one after another,
    // and none is dropped or merged.
    publishers.emplace_back([t] {
      for (int i = 0; i < 50; ++i) publish_status(json{{"t", t}, {"i", i}});
    });
  }
  for (auto& p : publishers) p.join();
  EXPECT_EQ(recorder->count(), 200u);
  EXPECT_FALSE(recorder->overlapped());
  set_generation_status_listener([](const json&) { throw std::runtime_error("ignored"); });
  // Only the test's own pointer remains, so the replaced listener was destroyed together with what
  // it captured.
  EXPECT_EQ(recorder.use_count(), 1) << "the slot let go of the previous listener";
  publish_status(json::object());  // a throwing listener is contained
  set_generation_status_listener(nullptr);
}

TEST(ControlGate, Operations) {
  Control c;
  EXPECT_FALSE(c.checkpoint());
  c.pause();
  std::atomic<bool> answered{false};
  std::atomic<bool> stop{false};
  // checkpoint blocks while the gate is paused, so it needs a thread of its own. A parked count of
  // 1 proves that the thread is really waiting before the gate is opened.
  std::thread waiter([&] {
    stop = c.checkpoint();
    answered = true;
  });
  ASSERT_TRUE(wait_until([&] { return c.parked() == 1; }));
  EXPECT_FALSE(answered);
  c.resume();
  waiter.join();
  // Released by a resume, the waiter is told to go on; in the next part it is released by a stop
  // and told to end.
  EXPECT_FALSE(stop);

  c.pause();
  std::thread stopped([&] { stop = c.checkpoint(); });
  ASSERT_TRUE(wait_until([&] { return c.parked() == 1; }));
  c.request_stop();
  stopped.join();
  EXPECT_TRUE(stop);
  EXPECT_TRUE(c.checkpoint()) << "a stop holds until the run ends";
  c.pause();
  EXPECT_TRUE(c.checkpoint()) << "a stopped gate never waits";
  // Answers whether another run should follow. It also clears the stop and the pause made just
  // before; a remaining pause would block the next checkpoint for good.
  EXPECT_FALSE(c.end_run());
  EXPECT_FALSE(c.checkpoint());

  c.request_restart();
  // A restart request reads as a stop at the gate; the difference shows only in the answer of
  // end_run.
  EXPECT_TRUE(c.checkpoint());
  // The sample gate answers the opposite of checkpoint: true means take the next sample, false
  // means stop.
  EXPECT_TRUE(sample_gate(std::make_shared<Control>())());
  auto stopped_gate = std::make_shared<Control>();
  stopped_gate->request_stop();
  EXPECT_FALSE(sample_gate(stopped_gate)());
  // The restart requested above is reported once, and the second call finds it cleared, so one
  // request leads to one further run.
  EXPECT_TRUE(c.end_run());
  EXPECT_FALSE(c.end_run()) << "ending a run clears the restart";
}

}  // namespace
}  // namespace ofc_library::generate
