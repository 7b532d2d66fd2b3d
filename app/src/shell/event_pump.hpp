// Carries replies and events from any thread to the window thread, in one queue so that a
// reply never overtakes an event sent before it by the same thread.
#pragma once

#include <webkit2/webkit2.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "corvane_lib/host.hpp"

namespace corvane_shell {

class EventPump final : public corvane_lib::Host {
 public:
  // The page that receives events from now on; null drops them.
  void attach(WebKitWebView* view);

  // Never waits for the window thread: the item is queued and the window thread's loop is
  // woken to hand it over.
  void emit(std::string_view event, std::string payload_json) noexcept override;
  // Takes over the reference on `reply`.
  void answer(WebKitScriptMessageReply* reply, std::string envelope) noexcept;

  // A responder for one invocation that answers through this pump.
  std::unique_ptr<corvane_lib::Responder> responder(WebKitScriptMessageReply* reply);

 private:
  struct Item {
    WebKitScriptMessageReply* reply;  // null: an event
    std::string name;
    std::string text;
  };
  void push(Item item) noexcept;
  static gboolean drain_cb(gpointer self);
  void drain();

  std::mutex lock_;
  std::deque<Item> queue_;
  bool scheduled_ = false;
  WebKitWebView* view_ = nullptr;  // window thread only
  JSCContext* context_ = nullptr;  // window thread only; makes the reply values
};

}  // namespace corvane_shell
