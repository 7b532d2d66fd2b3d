// Carries replies and events from any thread to the window thread, in one queue so that a
// reply never overtakes an event sent before it by the same thread.
#pragma once

#include <webkit2/webkit2.h>

#include <algorithm>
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
  // Takes over the references on `reply` and on `context`, the script context the message
  // arrived in, in which the reply's value is made.
  void answer(WebKitScriptMessageReply* reply, JSCContext* context, std::string envelope) noexcept;

  // A responder for one invocation that answers through this pump; takes over both references.
  std::unique_ptr<corvane_lib::Responder> responder(WebKitScriptMessageReply* reply, JSCContext* context);

 private:
  struct Item {
    WebKitScriptMessageReply* reply;  // null: an event
    JSCContext* context;              // a reply's
    std::string name;
    std::string text;
  };
  void push(Item item) noexcept;
  static gboolean drain_cb(gpointer self);
  static void on_delivered(GObject* view, GAsyncResult* result, gpointer self);
  // Hands over up to kItemsPerTurn items (window thread).
  void drain();
  // True when the idle source must run again at once.
  bool finish_turn();
  static constexpr std::size_t kItemsPerTurn = 256;

  std::mutex lock_;
  std::deque<Item> queue_;
  bool scheduled_ = false;
  WebKitWebView* view_ = nullptr;  // window thread only
  int in_flight_ = 0;              // window thread only: event batches the page has not finished
};

}  // namespace corvane_shell
