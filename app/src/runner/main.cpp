// corvane-run: runs one command without a window.
//
//   corvane-run [--processors N] <command> [<arguments as a JSON object>]
//
// The arguments default to {}. --processors pins the logical processor count that the program
// reads from the system at start-up (the library's thread hints, the generator's thread limit),
// so replies that carry it repeat on every machine. The data folder comes from the environment,
// as in the program (APPDATA first).
// The command goes through the same table, the same window-thread rules and the same blocking
// pool as in the program: the main thread plays the window thread. The reply (or the error
// record) is printed as JSON on stdout, a bridge rejection as a JSON string; every event is one
// JSON line {"event":...,"payload":...} on stderr. Exit status: 0 reply, 1 error record,
// 2 bridge rejection, 3 wrong usage.
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "corvane_lib/commands.hpp"
#include "corvane_lib/json_text.hpp"

namespace {

using corvane_lib::Reply;

// The window thread's queue: replies and events are delivered through it in posting order, as
// the window shell delivers them to the page.
class WindowLoop final : public corvane_lib::Executor {
 public:
  void post(std::function<void()> work) override {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(work));
    }
    wake_.notify_one();
  }

  // Runs posted work until stop() is called by one of them.
  void run() {
    std::unique_lock lock(mutex_);
    while (!stopped_) {
      wake_.wait(lock, [&] { return !queue_.empty(); });
      auto work = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      try {
        work();
      } catch (...) {
        // A failed print must not end the loop before the reply.
      }
      lock.lock();
    }
  }

  void stop() { stopped_ = true; }  // called on the loop's own thread

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopped_ = false;
};

void write_line(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

class StderrHost final : public corvane_lib::Host {
 public:
  explicit StderrHost(WindowLoop& loop) : loop_(loop) {}
  void emit(std::string_view event, std::string payload_json) noexcept override {
    try {
      std::string line = "{\"event\":";
      corvane_lib::append_json(nlohmann::json(std::string(event)), line);
      line.append(",\"payload\":");
      line.append(payload_json);
      line.push_back('}');
      loop_.post([line = std::move(line)] { write_line(stderr, line); });
    } catch (...) {
      // An event that cannot be queued is dropped.
    }
  }

 private:
  WindowLoop& loop_;
};

class PrintingResponder final : public corvane_lib::Responder {
 public:
  PrintingResponder(WindowLoop& loop, int& status) : loop_(loop), status_(status) {}
  // The responder may be gone when the loop prints: the closure keeps only what it needs.
  void answer(Reply reply) override {
    WindowLoop* loop = &loop_;
    int* status = &status_;
    loop_.post([loop, status, reply = std::move(reply)] {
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
      loop->stop();
    });
  }

 private:
  WindowLoop& loop_;
  int& status_;
};

}  // namespace

int main(int argc, char** argv) {
  std::optional<uint32_t> processors;
  int first = 1;
  if (argc >= 3 && std::string_view(argv[1]) == "--processors") {
    std::string_view text = argv[2];
    uint32_t n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || n == 0) {
      write_line(stderr, "corvane-run: --processors needs a positive whole number");
      return 3;
    }
    processors = n;
    first = 3;
  }
  if (argc - first < 1 || argc - first > 2) {
    write_line(stderr,
               "usage: corvane-run [--processors N] <command> [<arguments as a JSON object>]");
    return 3;
  }
  std::string command = argv[first];
  std::string args = argc - first == 2 ? argv[first + 1] : "{}";

  // Owned for the whole process: pool threads may still let go of their closures after the
  // reply, and the process ends without tearing anything down, as the program does.
  auto* state = corvane_lib::make_app_state().release();
  if (processors) state->processor_count = *processors;
  auto* loop = new WindowLoop();
  auto* host = new StderrHost(*loop);
  static int status = 2;

  loop->post([=] {
    corvane_lib::dispatch(*state, *host, command, args,
                          std::make_unique<PrintingResponder>(*loop, status));
  });
  loop->run();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}
