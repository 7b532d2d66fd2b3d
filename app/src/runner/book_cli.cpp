/*
 * Runs the book and book-merge commands from their arguments to an exit status. A book run turns
 * its flags into a JSON request, has it checked, takes the file's lock, sets up signal handling
 * and only then starts the engine, printing a line for each step the library reports. A merge
 * reads its file names and leaves the work to the library. Both report failures as a JSON line on
 * stdout, while wrong usage goes to stderr.
 */
#include "book_cli.hpp"
#include "merge_args.hpp"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ofc_library/book.hpp"
#include "ofc_library/library_file.hpp"

namespace corvane_runner {
namespace {

namespace fs = std::filesystem;
namespace gen = ofc_library::generate;
using nlohmann::json;

// The newline is part of the same write and the stream is flushed each time, so a program reading
// through a pipe gets every line as soon as it is made.
void print(const json& line) {
  std::string text = line.dump();
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

int failed(const std::string& message) {
  print(json{{"error", message}});
  return 1;
}

int usage() {
  std::fputs(
      "usage: corvane-run book --out FILE --mode KEY [--policy v3|v5] [--samples N] "
      "[--screen-samples N] [--stage-samples N] [--threads N] [--fl-value X] [--stack-depth X] "
      "[--max-refantasy N] [--limit N] [--shard I --shards N]\n"
      "       corvane-run book-merge --out FILE SHARD_FILE...\n",
      stderr);
  return 3;
}

// A whole number as a JSON integer, another number as a JSON number, anything else as text (the
// request's checks then name the field).
json value_of(std::string_view text) {
  // Both attempts must use up the whole text. "12" becomes the integer 12; "1.5" stops the integer
  // parse at the point and becomes the number 1.5; "12x" fails both and stays text. Digits too
  // large for 64 bits fail the first attempt and become a floating-point number.
  const char* end = text.data() + text.size();
  int64_t whole = 0;
  if (auto r = std::from_chars(text.data(), end, whole); r.ec == std::errc() && r.ptr == end) {
    return whole;
  }
  double number = 0;
  if (auto r = std::from_chars(text.data(), end, number); r.ec == std::errc() && r.ptr == end) {
    return number;
  }
  return std::string(text);
}

// Blocks SIGINT and SIGTERM in every thread made from now on and stops the run when one comes.
void stop_on_signal(std::shared_ptr<gen::Control> control) {
  // Threads inherit the signal mask of the thread that makes them, so this must run before other
  // threads are started. A thread made earlier could still receive the signal and end the process
  // at once.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // The thread is detached and may outlive the run, so it shares ownership of the control. It
  // waits for one signal, passes on the stop request and ends.
  std::thread([set, control = std::move(control)] {
    int signal = 0;
    if (sigwait(&set, &signal) == 0) control->request_stop();
  }).detach();
}

int run_book(const std::vector<std::string_view>& args, unsigned processors) {
  // Flag names as the request's keys.
  static const std::pair<std::string_view, const char*> kFlags[] = {
      {"--mode", "mode"},
      {"--policy", "policy"},
      {"--samples", "samples"},
      {"--screen-samples", "screenSamples"},
      {"--stage-samples", "stageSamples"},
      {"--threads", "threads"},
      {"--fl-value", "flValue"},
      {"--stack-depth", "stackDepth"},
      {"--max-refantasy", "maxRefantasy"},
      {"--limit", "limit"},
      {"--shard", "shard"},
      {"--shards", "shards"},
  };
  json body = json::object();
  std::optional<fs::path> out;
  // Arguments are read as flag and value pairs, so a flag without a value is wrong usage. When a
  // flag is repeated, its last value counts.
  for (size_t i = 0; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return usage();
    if (args[i] == "--out") {
      out = fs::path(std::string(args[i + 1]));
      continue;
    }
    const char* key = nullptr;
    for (const auto& [flag, name] : kFlags) {
      if (args[i] == flag) key = name;
    }
    if (!key) return usage();
    // Mode and policy stay text even when they look like numbers; the other values get the JSON
    // type their text suggests.
    body[key] = key == std::string_view("mode") || key == std::string_view("policy")
                    ? json(std::string(args[i + 1]))
                    : value_of(args[i + 1]);
  }
  // An empty name is no file: it would put the lock file in the working folder.
  if (!out || out->empty() || !body.contains("mode")) return usage();

  // The processor count can be 0 when the system does not tell it, hence the floor of 1. The
  // request is checked before the lock is taken, so a bad one never holds up another writer.
  auto request = gen::prepare_book(*out, body, static_cast<int32_t>(std::max(processors, 1u)));
  if (!request) return failed(request.error());
  // One writer per book file, as for a generation, whichever process it is.
  auto lock = ofc_library::GenerationLock::take(*out, ofc_library::LockHolder::Book);
  if (!lock) return failed(lock.error());
  auto control = std::make_shared<gen::Control>();
  // Signals are set up before the engine is made, so that any threads it starts inherit the
  // blocked mask.
  stop_on_signal(control);
  auto engine = gen::engine_search();
  auto end = gen::book_into(
      *engine, *request, control, [](std::string) {},
      [](const gen::BookStep& step) {
        json line = json::object();
        line["index"] = step.index;
        line["key"] = step.key;
        line["skipped"] = step.skipped;
        // A skipped hand was not solved in this run, so its value is null and not a misleading
        // number.
        line["ev"] = step.skipped ? json(nullptr) : json(step.best_value);
        line["done"] = step.done;
        line["total"] = step.total;
        print(line);
      });
  if (!end) return failed(end.error());
  // A stopped run is not a failure: it still prints its end line, but exits with 2 so that a
  // script can tell it from a complete one.
  const bool finished = *end == gen::RunEnd::Finished;
  print(json{{"end", finished ? "finished" : "stopped"},
             {"shard", request->shard},
             {"shards", request->shards}});
  return finished ? 0 : 2;
}

int run_merge(const std::vector<std::string_view>& args) {
  std::optional<MergeArgs> merge = read_merge_args(args);
  if (!merge) return usage();
  auto report = gen::book_merge(merge->out, merge->shards);
  if (!report) return failed(report.error());
  print(report->to_json());
  // The report is printed even when hands are missing; the status then tells that the merge is
  // incomplete.
  return report->missing.empty() ? 0 : 1;
}

}  // namespace

// An empty result means the arguments are not for this function, and the caller goes on to try its
// other commands.
std::optional<int> run_book_command(int argc, char** argv, unsigned processors) {
  if (argc < 2) return std::nullopt;
  std::string_view command = argv[1];
  if (command != "book" && command != "book-merge") return std::nullopt;
  std::vector<std::string_view> args(argv + 2, argv + argc);
  return command == "book" ? run_book(args, processors) : run_merge(args);
}

}  // namespace corvane_runner
