#include <atomic>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "blocking_pool.hpp"
#include "command_table.hpp"
#include "corvane_lib/commands.hpp"
#include "corvane_lib/json_text.hpp"
#include "ofc_library/generation.hpp"
#include "ofc_library/pipeline.hpp"

namespace corvane_lib {
namespace {

using nlohmann::json;

// Deeper argument trees are refused before they are built: the pages never nest more than a few
// levels, and copying or writing a very deep tree would recurse without bound.
constexpr int kMaxArgumentDepth = 256;

// Guarantees the one answer: later answers are dropped, and a responder dropped without an answer
// answers with a plain text, so no page ever waits forever.
class OnceResponder {
 public:
  explicit OnceResponder(std::unique_ptr<Responder> inner) : inner_(std::move(inner)) {}
  OnceResponder(const OnceResponder&) = delete;
  OnceResponder& operator=(const OnceResponder&) = delete;
  ~OnceResponder() {
    answer(Reply{Reply::Kind::PlainText, "The command ended without a reply."});
  }

  void answer(Reply reply) noexcept {
    if (answered_.exchange(true)) return;
    if (!inner_) return;
    try {
      inner_->answer(std::move(reply));
    } catch (...) {
      // The platform could not deliver the answer; there is nobody left to tell.
    }
  }

 private:
  std::unique_ptr<Responder> inner_;
  std::atomic<bool> answered_{false};
};

Reply to_reply(BodyResult result) {
  if (auto* text = std::get_if<JsonText>(&result)) {
    return Reply{Reply::Kind::Ok, std::move(text->text)};
  }
  return Reply{Reply::Kind::ApiError, to_json_text(std::get<ApiError>(result))};
}

Reply internal(std::string_view message) {
  return Reply{Reply::Kind::ApiError, to_json_text(api_error(kInternal, std::string(message)))};
}

Reply plain(std::string text) { return Reply{Reply::Kind::PlainText, std::move(text)}; }

std::string command_label(std::string_view command) {
  return "Command " + std::string(command);
}

// Parses the argument object; none with `error` set when the text is not JSON, holds a number
// too large for a double, or nests too deep.
std::optional<json> parse_arguments(std::string_view text, std::string& error) {
  struct TooDeep {};
  try {
    return json::parse(text, [](int depth, json::parse_event_t, json&) {
      if (depth > kMaxArgumentDepth) throw TooDeep{};
      return true;
    });
  } catch (const json::parse_error& e) {
    error = std::string("its arguments are not valid JSON (") + e.what() + ")";
  } catch (const json::out_of_range& e) {
    // Valid JSON that no 64-bit float can hold (1e999): unreadable like any other misfit.
    error = std::string("its arguments hold a number out of range (") + e.what() + ")";
  } catch (const TooDeep&) {
    error = "its arguments are nested too deeply";
  }
  return std::nullopt;
}

bool dispatch_inner(const CommandTable& table, AppState& state, Host& host, Executor& pool,
                    std::string_view command, std::string_view args_json,
                    const std::shared_ptr<OnceResponder>& once) {
  const CommandEntry* entry = table.find(command);
  if (entry == nullptr) {
    once->answer(plain(command_label(command) + " is not available."));
    return false;
  }

  if (args_json.size() > kMaxArgumentBytes) {
    once->answer(plain(arguments_too_long_text(command)));
    return true;
  }
  std::string parse_error;
  std::optional<json> args = parse_arguments(args_json, parse_error);
  if (!args) {
    once->answer(plain(command_label(command) + ": " + parse_error + "."));
    return true;
  }
  if (!args->is_object()) {
    once->answer(plain(command_label(command) + ": its arguments must be a JSON object (with the key " +
                       entry->argument_key + ")."));
    return true;
  }
  const json* argument = nullptr;
  auto it = args->find(entry->argument_key);
  if (it != args->end()) argument = &*it;
  if (argument == nullptr) {
    once->answer(plain(command_label(command) + ": the argument " + entry->argument_key +
                       " is missing."));
    return true;
  }

  auto start = [&]() -> std::optional<Work> {
    auto started = entry->start(state, host, *argument);
    if (auto* error = std::get_if<ArgumentError>(&started)) {
      once->answer(plain(unreadable_argument_text(command, entry->argument_key, error->message)));
      return std::nullopt;
    }
    return std::move(std::get<Work>(started));
  };

  switch (entry->runs_on) {
    case RunsOn::WindowThreadUncaptured:
      // Nothing in these bodies can fail; should it anyway, the outer capture still answers.
      if (auto work = start()) once->answer(to_reply((*work)()));
      return true;
    case RunsOn::WindowThread:
      try {
        if (auto work = start()) once->answer(to_reply((*work)()));
      } catch (...) {
        once->answer(internal(kWindowPanicMessage));
      }
      return true;
    case RunsOn::Long: {
      std::optional<Work> work;
      try {
        work = start();
      } catch (...) {
        once->answer(internal(kThreadPanicMessage));
        return true;
      }
      if (!work) return true;
      try {
        // Not noexcept: should even the failure answer fail, the pool swallows the exception and
        // the responder, once released, still answers.
        pool.post([once, work = std::move(*work)]() {
          Reply reply;
          try {
            reply = to_reply(work());
          } catch (...) {
            reply = internal(kThreadPanicMessage);
          }
          once->answer(std::move(reply));
        });
      } catch (...) {
        once->answer(internal(kThreadPanicMessage));
      }
      return true;
    }
  }
  return true;
}

}  // namespace

std::string unreadable_argument_text(std::string_view command, std::string_view key,
                                     std::string_view message) {
  return command_label(command) + ": the argument " + std::string(key) + " cannot be read: " +
         std::string(message) + ".";
}

std::string arguments_too_long_text(std::string_view command) {
  return command_label(command) + ": its arguments are longer than " +
         std::to_string(kMaxArgumentBytes >> 20) + " MB.";
}

Executor& blocking_pool() {
  // Never destroyed: solves may still run when the process ends, and nothing waits for them.
  static BlockingPool* pool = new BlockingPool(64);
  return *pool;
}

bool dispatch(const CommandTable& table, AppState& state, Host& host, Executor& pool,
              std::string_view command, std::string_view args_json,
              std::unique_ptr<Responder> responder) {
  std::shared_ptr<OnceResponder> once;
  try {
    once = std::make_shared<OnceResponder>(std::move(responder));
  } catch (...) {
    return false;  // out of memory before anything could be answered
  }
  try {
    return dispatch_inner(table, state, host, pool, command, args_json, once);
  } catch (...) {
    once->answer(internal(kWindowPanicMessage));
    return true;
  }
}

bool dispatch(AppState& state, Host& host, std::string_view command, std::string_view args_json,
              std::unique_ptr<Responder> responder) {
  return dispatch(builtin_commands(), state, host, blocking_pool(), command, args_json,
                  std::move(responder));
}

void on_window_ready(Host& host) {
  // Jobs started from now on solve with the rollout engine.
  ofc_library::generate::set_generation_pipeline(
      ofc_library::generate::engine_pipeline(ofc_library::generate::engine_search()));
  // Every generator status goes to the pages as it is. emit() never blocks, so the generator's
  // job thread never waits for the window thread here.
  ofc_library::generate::set_generation_status_listener([&host](const nlohmann::json& status) {
    host.emit("generation-status", json_text(status));
  });
}

}  // namespace corvane_lib
