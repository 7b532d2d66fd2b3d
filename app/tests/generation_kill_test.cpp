// The generator under SIGKILL: corvane-run generates a small library and is killed at random
// moments. Whatever the moment, every stored solution is whole (its candidates, and for an
// "after" solution its removal row), and a last run completes the library, skipping what was
// committed, with exactly the rows of a run that was never interrupted.
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Table = std::vector<std::vector<std::string>>;

// Three blind hands, then twelve scan deals of which the scan accepts one: four solutions. The
// sanitizer build plays a smaller library in fewer rounds.
#ifdef CORVANE_SMALL_SUITES
#define KILL_PLAN R"("blind":2,"after":1,"removalAttempts":2,)"
constexpr const char* kSolutions = nullptr;
constexpr int kRounds = 4;
#else
#define KILL_PLAN R"("blind":3,"after":3,"removalAttempts":12,)"
constexpr const char* kSolutions = "4";
constexpr int kRounds = 12;
#endif
const char* const kStart =
    R"({"request":{"url":"/api/generate","method":"POST","body":{"name":"Kill","mode":"pineapple",)"
    KILL_PLAN R"("samples":50,"screenSamples":10,"stageSamples":20,"threads":1,"restart":true}}})";

fs::path fresh_folder(const std::string& name) {
  fs::path p = fs::temp_directory_path() / ("corvane-kill-" + std::to_string(::getpid()) + name);
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

// Starts the runner with its data folder in `data`, its error stream into `errors`: by default
// the kill plan's start, followed to its end, with the reply thrown away.
pid_t spawn_runner(const fs::path& data, const fs::path& errors, const char* start = kStart,
                   bool follow_job = true, const fs::path& out = "/dev/null") {
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    std::string_view v(*e);
    if (v.rfind("APPDATA=", 0) == 0 || v.rfind("XDG_DATA_HOME=", 0) == 0) continue;
    env_text.emplace_back(v);
  }
  env_text.push_back("APPDATA=" + data.string());
  std::vector<char*> env;
  for (auto& s : env_text) env.push_back(s.data());
  env.push_back(nullptr);
  std::string runner = CORVANE_RUNNER, follow = "--follow", command = "library_api", arg = start;
  std::vector<char*> argv = {runner.data(), follow.data(), command.data(), arg.data(), nullptr};
  if (!follow_job) argv.erase(argv.begin() + 1);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, runner.c_str(), &files, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&files);
  return rc == 0 ? pid : -1;
}

int wait_exit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

Table query(const fs::path& file, const std::string& sql) {
  SQLite::Database db(file.string(), SQLite::OPEN_READONLY);
  SQLite::Statement st(db, sql);
  Table out;
  while (st.executeStep()) {
    std::vector<std::string> row;
    for (int i = 0; i < st.getColumnCount(); ++i) {
      row.push_back(st.getColumn(i).isNull() ? "NULL" : st.getColumn(i).getString());
    }
    out.push_back(std::move(row));
  }
  return out;
}

// The rows, or none while the file or its table cannot be read yet.
Table query_or_empty(const fs::path& file, const std::string& sql) {
  try {
    return query(file, sql);
  } catch (const SQLite::Exception&) {
    return {};
  }
}

Table library_rows(const fs::path& file) {
  Table all;
  for (const char* sql :
       {"SELECT id, scenario_type, hero_key, hero_cards_json, opponent_key, opponent_cards_json, "
        "opponent_seed, opponent_best_set_key, opponent_best_ev, seed, best_set_key, best_ev, "
        "best_ci95 FROM solutions ORDER BY id",
        "SELECT * FROM candidates ORDER BY id", "SELECT * FROM removal_effects ORDER BY 1"}) {
    for (auto& row : query(file, sql)) all.push_back(std::move(row));
  }
  return all;
}

// Every solution has a candidate; every "after" solution has its removal row.
void expect_whole(const fs::path& file) {
  EXPECT_EQ(query(file, "SELECT COUNT(*) FROM solutions s WHERE NOT EXISTS (SELECT 1 FROM "
                        "candidates c WHERE c.solution_id = s.id)")[0][0],
            "0");
  EXPECT_EQ(query(file, "SELECT COUNT(*) FROM solutions s WHERE s.scenario_type = 'after' AND "
                        "NOT EXISTS (SELECT 1 FROM removal_effects r WHERE r.solution_id = s.id)")
                [0][0],
            "0");
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(GenerationKill, EveryCommitIsWholeAndARerunCompletesTheLibrary) {
  // The run that is never interrupted, and how long it takes.
  const fs::path reference = fresh_folder("-ref");
  auto begin = std::chrono::steady_clock::now();
  pid_t pid = spawn_runner(reference, reference / "errors.txt");
  ASSERT_GT(pid, 0);
  int status = wait_exit(pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_text(reference / "errors.txt");
  const auto whole = std::chrono::steady_clock::now() - begin;
  const fs::path ref_file = reference / "Corvane" / "Kill.sqlite";
  const Table expected = library_rows(ref_file);
  if (kSolutions) {
    ASSERT_EQ(query(ref_file, "SELECT COUNT(*) FROM solutions")[0][0], kSolutions);
    ASSERT_EQ(query(ref_file, "SELECT COUNT(*) FROM removal_effects")[0][0], "1");
  }

  // The blind hands in the order they were stored: a killed run's are always the first of
  // these, which is how a library from before the run's state row tells a cut-off run.
  const std::string blind_sql =
      "SELECT hero_key FROM solutions WHERE scenario_type = 'blind' ORDER BY id";
  const Table ref_blind = query(ref_file, blind_sql);
  const std::string state_sql = "SELECT value FROM metadata WHERE key = 'generation_run'";
  ASSERT_EQ(query(ref_file, state_sql).size(), 1u);
  EXPECT_NE(query(ref_file, state_sql)[0][0].find("\"finished\":true"), std::string::npos);

  const fs::path killed = fresh_folder("-killed");
  const fs::path file = killed / "Corvane" / "Kill.sqlite";
  std::mt19937 rng(20260803);
  const auto span_us = std::chrono::duration_cast<std::chrono::microseconds>(whole).count();
  // Kills within the first third of a whole run, so most runs are cut short; the loop ends early
  // once a run completes the library on its own.
  std::uniform_int_distribution<int64_t> moment(0, std::max<int64_t>(span_us / 3, 1));
  int finished_alone = 0, rounds = 0;
  for (; rounds < kRounds && finished_alone == 0; ++rounds) {
    const int round = rounds;
    SCOPED_TRACE(round);
    pid = spawn_runner(killed, killed / "errors.txt");
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(moment(rng)));
    ::kill(pid, SIGKILL);
    status = wait_exit(pid);
    if (WIFEXITED(status)) ++finished_alone;
    if (fs::exists(file)) {
      expect_whole(file);
      const Table blind = query_or_empty(file, blind_sql);
      ASSERT_LE(blind.size(), ref_blind.size());
      EXPECT_TRUE(std::equal(blind.begin(), blind.end(), ref_blind.begin()))
          << "the stored blind hands are the run's first";
      // Whenever it was killed, the library never says its run finished before it holds all
      // the run makes.
      const Table state = query_or_empty(file, state_sql);
      if (!state.empty() && state[0][0].find("\"finished\":true") != std::string::npos) {
        EXPECT_EQ(library_rows(file), expected) << state[0][0];
      }
    }
  }
  EXPECT_GT(rounds, finished_alone) << "no run was cut short";

  // The last run skips every committed blind hand and ends with the reference's rows.
  const std::string committed = query(file, "SELECT COUNT(*) FROM solutions WHERE "
                                            "scenario_type = 'blind'")[0][0];
  pid = spawn_runner(killed, killed / "errors.txt");
  ASSERT_GT(pid, 0);
  status = wait_exit(pid);
  const std::string events = read_text(killed / "errors.txt");
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << events;
  EXPECT_NE(events.find("\"exitCode\":0"), std::string::npos) << events;
  // The tail of the last status lists every line of this short run.
  const std::string last = events.substr(events.rfind("{\"event\""));
  EXPECT_EQ(occurrences(last, "Skipping stored blind hand "), std::stoul(committed)) << last;
  expect_whole(file);
  EXPECT_EQ(library_rows(file), expected);
  std::cout << rounds << " runs, " << rounds - finished_alone << " killed, " << committed
            << " blind hands were stored before the last run, which ends with "
            << query(file, "SELECT COUNT(*) FROM solutions WHERE scenario_type = 'after'")[0][0]
            << " after solution(s)\n";

  fs::remove_all(reference);
  fs::remove_all(killed);
}

// Two processes on one library: while one generates into it, the other's start is refused as
// busy and changes nothing in it; once the first is killed, or has ended, a start goes ahead.
TEST(GenerationLock, OneGeneratorPerLibraryAcrossProcesses) {
  const fs::path data = fresh_folder("-two");
  const fs::path file = data / "Corvane" / "Two.sqlite";
  // Long enough to be running for the whole of the refusals.
  pid_t first = spawn_runner(
      data, data / "first.txt",
      R"({"request":{"url":"/api/generate","method":"POST","body":{"name":"Two","mode":"pineapple",)"
      R"("blind":250,"after":0,"samples":100000,"threads":1}}})");
  ASSERT_GT(first, 0);
  auto deadline = std::chrono::steady_clock::now() + 60s;
  // The pipeline's first log line is written after its metadata.
  while (query_or_empty(file, "SELECT value FROM metadata WHERE key = 'generator_options'")
             .empty()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << read_text(data / "first.txt");
    std::this_thread::sleep_for(20ms);
  }
  const Table metadata_before = query(file, "SELECT key, value FROM metadata ORDER BY key");

  const auto second_start = [&](const char* body, bool follow_job) {
    const std::string start = std::string(R"({"request":{"url":"/api/generate","method":"POST",)") +
                              R"("body":)" + body + "}}";
    pid_t second = spawn_runner(data, data / "second.txt", start.c_str(), follow_job,
                                data / "reply.txt");
    EXPECT_GT(second, 0);
    int status = wait_exit(second);
    return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                          read_text(data / "reply.txt"));
  };
  const std::string busy =
      R"({"code":"busy","message":"A database generation is already running."})" "\n";
  for (const char* body :
       {R"({"name":"Two","mode":"upj27","blind":1,"restart":true})",
        R"({"name":"Two","mode":"pineapple","blind":1,"samples":50,"restart":true})",
        R"({"name":"Two.sqlite","mode":"pineapple","policy":"v4"})"}) {
    SCOPED_TRACE(body);
    EXPECT_EQ(second_start(body, false), std::make_pair(1, busy));
  }
  EXPECT_EQ(query(file, "SELECT key, value FROM metadata ORDER BY key"), metadata_before);
  EXPECT_EQ(query(file, "SELECT COUNT(*) FROM solutions WHERE scenario_type <> 'blind'")[0][0],
            "0");

  // Killed: the system let go of its lock.
  ::kill(first, SIGKILL);
  wait_exit(first);
  const char* small =
      R"({"name":"Two","mode":"pineapple","blind":1,"after":0,"samples":50,"screenSamples":10,)"
      R"("stageSamples":20,"threads":1,"restart":true})";
  auto [code, reply] = second_start(small, true);
  EXPECT_EQ(code, 0) << reply << read_text(data / "second.txt");
  EXPECT_NE(read_text(data / "second.txt").find("\"exitCode\":0"), std::string::npos);
  // Ended: the next start goes ahead too.
  std::tie(code, reply) = second_start(small, true);
  EXPECT_EQ(code, 0) << reply << read_text(data / "second.txt");
  fs::remove_all(data);
}

}  // namespace
