// One invocation as the command fuzz target and its regression table make it: the input's first
// line is the command name, the rest its argument text; it runs through the given table on the
// real blocking pool, and the caller waits for the answer.
#pragma once

#include <stdlib.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "api_error.hpp"
#include "blocking_pool.hpp"
#include "corvane_lib/app_state.hpp"
#include "corvane_lib/commands.hpp"
#include "command_table.hpp"
#include "ofc_library/generation.hpp"

namespace corvane_fuzz {

struct Invocation {
  std::string command;
  std::string args;
};

inline Invocation split_input(std::string_view input) {
  size_t end = input.find('\n');
  if (end == std::string_view::npos) return {std::string(input), ""};
  return {std::string(input.substr(0, end)), std::string(input.substr(end + 1))};
}

// The application state each invocation starts from: every token 0, the active library
// "Library", and a library folder of its own (in memory where the system offers one), put back
// before each invocation so that no input depends on the ones before it. It starts empty, or as
// a copy of the folder `prepare` wrote once (the fuzz target's libraries of solved hands, so the
// routes that read them have rows to read).
class ScratchState {
 public:
  explicit ScratchState(uint32_t processors = 2,
                        const std::function<void(const std::filesystem::path&)>& prepare = {}) {
    std::error_code ec;
    std::filesystem::path base = "/dev/shm";
    if (!std::filesystem::is_directory(base, ec)) base = std::filesystem::temp_directory_path();
    std::string pattern = (base / "corvane-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    folder_ = pattern;
    state_.library_folder = folder_ / "Corvane";
    state_.processor_count = processors;
    if (prepare) {
      template_ = folder_ / "template";
      prepare(template_);
    }
  }
  ~ScratchState() { remove(); }
  void remove() noexcept {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  ScratchState(const ScratchState&) = delete;
  ScratchState& operator=(const ScratchState&) = delete;

  // The pool the invocations run on: the harness's own, so that it can wait for it.
  corvane_lib::BlockingPool& pool() { return pool_; }

  // Ends what an invocation left running (solves go on after a cancelled answer, a generation
  // job after its start) and waits until the pool's threads have let go of all of it. After
  // this no work of the input runs concurrently with what follows: a leak check that runs
  // while another thread is between an allocation and the store that keeps it would report a
  // leak that is none.
  void settle() {
    state_.cancel_solvers();
    // A generation job an earlier input started would still be writing into the folder.
    ofc_library::generate::finish_generation();
    pool_.wait_idle();
  }

  corvane_lib::AppState& fresh() {
    settle();
    std::lock_guard lock(state_.active_database_lock);
    state_.active_database = "Library";
    // libFuzzer's timer signal can cut a copy short ("Interrupted system call"): such a copy
    // is done again from the start.
    std::error_code ec;
    for (int attempt = 0; attempt < 100; ++attempt) {
      ec.clear();
      std::filesystem::remove_all(state_.library_folder, ec);
      if (ec) continue;
      if (!template_.empty()) {
        std::filesystem::copy(template_, state_.library_folder,
                              std::filesystem::copy_options::recursive, ec);
      }
      if (ec != std::errc::interrupted) break;
    }
    if (ec) {
      // A harness that cannot set its stage up would test nothing.
      std::fprintf(stderr, "cannot put the library folder back: %s\n", ec.message().c_str());
      std::abort();
    }
    return state_;
  }

 private:
  std::filesystem::path template_;
  std::filesystem::path folder_;
  corvane_lib::AppState state_;
  // Never destroyed before its work ends: the destructor waits for it.
  corvane_lib::BlockingPool pool_{64};
};

struct Answered {
  int count = 0;
  corvane_lib::Reply reply;
};

// Dispatches and waits, without a limit, for the first answer; `count` is the number of answers
// seen by then.
inline Answered invoke_and_wait(const corvane_lib::CommandTable& table,
                                corvane_lib::AppState& state, corvane_lib::Host& host,
                                const Invocation& invocation,
                                corvane_lib::Executor& pool = corvane_lib::blocking_pool()) {
  struct Slot {
    std::mutex mutex;
    std::condition_variable cv;
    Answered answered;
  };
  class SlotResponder final : public corvane_lib::Responder {
   public:
    explicit SlotResponder(std::shared_ptr<Slot> slot) : slot_(std::move(slot)) {}
    void answer(corvane_lib::Reply reply) override {
      {
        std::lock_guard lock(slot_->mutex);
        ++slot_->answered.count;
        slot_->answered.reply = std::move(reply);
      }
      slot_->cv.notify_all();
    }

   private:
    std::shared_ptr<Slot> slot_;
  };

  auto slot = std::make_shared<Slot>();
  corvane_lib::dispatch(table, state, host, pool, invocation.command,
                        invocation.args, std::make_unique<SlotResponder>(slot));
  std::unique_lock lock(slot->mutex);
  slot->cv.wait(lock, [&] { return slot->answered.count > 0; });
  return slot->answered;
}

// What is wrong with an answer; empty when it is one of the answers a page may get: a JSON
// reply, an error record "invalid_input" or "cancelled", or a plain-text rejection. "internal"
// means a body failed, which no request should make happen.
inline std::string answer_fault(const Answered& a) {
  using Kind = corvane_lib::Reply::Kind;
  if (a.count != 1) return "answered " + std::to_string(a.count) + " times";
  const corvane_lib::Reply& r = a.reply;
  switch (r.kind) {
    case Kind::Ok:
      return nlohmann::json::accept(r.text) ? "" : "a reply that is not JSON: " + r.text;
    case Kind::ApiError: {
      nlohmann::json e = nlohmann::json::parse(r.text, nullptr, false);
      if (!e.is_object() || e.size() != 2 || !e.contains("code") || !e.contains("message") ||
          !e["code"].is_string() || !e["message"].is_string() ||
          e["message"].get<std::string>().empty()) {
        return "a malformed error record: " + r.text;
      }
      std::string code = e["code"];
      if (code == corvane_lib::kInvalidInput || code == corvane_lib::kCancelled) return "";
      return "the error record " + r.text;
    }
    case Kind::PlainText:
      return r.text.empty() ? "an empty rejection" : "";
  }
  return "an answer of no known kind";
}

}  // namespace corvane_fuzz
