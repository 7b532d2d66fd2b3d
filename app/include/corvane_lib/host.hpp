// What the command core needs from the program around it: a way to answer one
// invocation, a way to send events to every page, and places to run work.
// The window shell, the headless runner and the tests each provide these.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace corvane_lib {

// The answer to one invocation.
//   Ok:        `text` is the reply as JSON text (a command without a value answers "null").
//   ApiError:  `text` is the error record {"code","message"} as JSON text; the page's promise is
//              rejected with that object.
//   PlainText: `text` is the bridge's own rejection message (unknown command, argument that
//              cannot be read); the page's promise is rejected with that string.
struct Reply {
  enum class Kind { Ok, ApiError, PlainText };
  Kind kind = Kind::Ok;
  std::string text;
};

// One per invocation. The core calls answer() exactly once, possibly from another thread than
// the one that dispatched the invocation.
class Responder {
 public:
  virtual void answer(Reply reply) = 0;
  virtual ~Responder() = default;
};

// The application handle. emit() is called from any thread, must never block (it is called while
// other locks are held) and ignores failures: an event nobody receives is dropped. The payload is
// JSON text. The host must outlive every command it is handed to.
class Host {
 public:
  virtual void emit(std::string_view event, std::string payload_json) noexcept = 0;
  virtual ~Host() = default;
};

// Runs closures elsewhere (the window thread's loop, the pool for blocking work). post() may throw
// when the work cannot be accepted; the closure is then dropped without running.
class Executor {
 public:
  virtual void post(std::function<void()> work) = 0;
  virtual ~Executor() = default;
};

}  // namespace corvane_lib
