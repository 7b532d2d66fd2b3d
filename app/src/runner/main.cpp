// corvane-run: runs one command without a window.
//
//   corvane-run [--processors N] [--follow] <command> [<arguments as a JSON object>]
//
// The arguments default to {}. --processors pins the logical processor count that the program
// reads from the system at start-up (the library's thread hints, the generator's thread limit),
// so replies that carry it repeat on every machine. The data folder comes from the environment,
// as in the program (APPDATA first).
// The command goes through the same table, the same window-thread rules and the same blocking
// pool as in the program: the main thread plays the window thread, and the set-up hook runs
// first, as it does once the window is open (so generator statuses arrive as events). The reply
// (or the error record) is printed as JSON on stdout, a bridge rejection as a JSON string; every
// event is one JSON line {"event":...,"payload":...} on stderr. Exit status: 0 reply, 1 error
// record, 2 bridge rejection, 3 wrong usage.
//
// corvane-run book ... and corvane-run book-merge ... run the opening book in this process
// instead (book_cli.hpp), and so do corvane-run match ... and match-merge ... (match_cli.hpp).
//
// --follow: after the reply, stay while a library generation job runs, printing each of its
// status events, and end once the status of the job's end is printed. Without a job the runner
// ends with the reply.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "book_cli.hpp"
#include "match_cli.hpp"

#include "corvane_lib/commands.hpp"
#include "corvane_lib/json_text.hpp"
#include "corvane_lib/serial_loop.hpp"

namespace {

using corvane_lib::Reply;

// The window thread's queue: replies and events are delivered through it in posting order, as
// the window shell delivers them to the page.
using WindowLoop = corvane_lib::SerialLoop;

void write_line(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

// When the runner may end: with the reply, or with --follow once no generation job is left
// running. Used on the loop's thread only.
class Ending {
 public:
  Ending(WindowLoop& loop, bool follow) : loop_(loop), follow_(follow) {}

  void replied() {
    replied_ = true;
    check();
  }
  // A generation status was printed. A job started by the command published its start before
  // the reply was queued, so after the reply the last printed status tells whether one runs.
  void generation_status(bool running) {
    job_running_ = running;
    check();
  }

 private:
  void check() {
    if (replied_ && (!follow_ || !job_running_)) loop_.stop();
  }

  WindowLoop& loop_;
  const bool follow_;
  bool replied_ = false;
  bool job_running_ = false;
};

class StderrHost final : public corvane_lib::Host {
 public:
  StderrHost(WindowLoop& loop, Ending& ending) : loop_(loop), ending_(ending) {}
  void emit(std::string_view event, std::string payload_json) noexcept override {
    try {
      std::string line = "{\"event\":";
      corvane_lib::append_json(nlohmann::json(std::string(event)), line);
      line.append(",\"payload\":");
      line.append(payload_json);
      line.push_back('}');
      std::optional<bool> running;
      if (event == "generation-status") {
        auto status = nlohmann::json::parse(payload_json, nullptr, false);
        running = status.is_object() && status.value("running", false);
      }
      Ending* ending = &ending_;
      loop_.post([line = std::move(line), running, ending] {
        write_line(stderr, line);
        if (running) ending->generation_status(*running);
      });
    } catch (...) {
      // An event that cannot be queued is dropped.
    }
  }

 private:
  WindowLoop& loop_;
  Ending& ending_;
};

class PrintingResponder final : public corvane_lib::Responder {
 public:
  PrintingResponder(WindowLoop& loop, Ending& ending, int& status)
      : loop_(loop), ending_(ending), status_(status) {}
  // The responder may be gone when the loop prints: the closure keeps only what it needs.
  void answer(Reply reply) override {
    Ending* ending = &ending_;
    int* status = &status_;
    loop_.post([ending, status, reply = std::move(reply)] {
      switch (reply.kind) {
        case Reply::Kind::Ok:
          write_line(stdout, reply.text);
          *status = 0;
          break;
        case Reply::Kind::ApiError:
          write_line(stdout, reply.text);
          *status = 1;
          break;
        case Reply::Kind::PlainText:
          write_line(stdout, corvane_lib::json_text(nlohmann::json(reply.text)));
          *status = 2;
          break;
      }
      ending->replied();
    });
  }

 private:
  WindowLoop& loop_;
  Ending& ending_;
  int& status_;
};

}  // namespace

int main(int argc, char** argv) {
  if (auto status = corvane_runner::run_book_command(argc, argv, std::thread::hardware_concurrency())) {
    return *status;
  }
  if (auto status = corvane_runner::run_match_command(argc, argv)) return *status;
  constexpr const char* kUsage =
      "usage: corvane-run [--processors N] [--follow] <command> [<arguments as a JSON object>]";
  std::optional<uint32_t> processors;
  bool follow = false;
  int first = 1;
  for (;;) {
    std::string_view option = first < argc ? argv[first] : "";
    if (option == "--follow") {
      follow = true;
      first += 1;
    } else if (option == "--processors" && first + 1 < argc) {
      std::string_view text = argv[first + 1];
      uint32_t n = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
      if (ec != std::errc() || end != text.data() + text.size() || n == 0) {
        write_line(stderr, "corvane-run: --processors needs a positive whole number");
        return 3;
      }
      processors = n;
      first += 2;
    } else {
      break;
    }
  }
  if (argc - first < 1 || argc - first > 2) {
    write_line(stderr, kUsage);
    return 3;
  }
  std::string command = argv[first];
  std::string args = argc - first == 2 ? argv[first + 1] : "{}";

  // Owned for the whole process: pool threads may still let go of their closures after the
  // reply, and the process ends without tearing anything down, as the program does.
  auto* state = corvane_lib::make_app_state().release();
  if (processors) state->processor_count = *processors;
  auto* loop = new WindowLoop();
  auto* ending = new Ending(*loop, follow);
  auto* host = new StderrHost(*loop, *ending);
  static int status = 2;

  loop->post([=] {
    corvane_lib::on_window_ready(*host);
    corvane_lib::dispatch(*state, *host, command, args,
                          std::make_unique<PrintingResponder>(*loop, *ending, status));
  });
  loop->run();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}
