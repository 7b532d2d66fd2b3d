#include "event_pump.hpp"

#include <utility>
#include <vector>

#include "bridge_text.hpp"

namespace corvane_shell {
namespace {

class PumpResponder final : public corvane_lib::Responder {
 public:
  PumpResponder(EventPump& pump, WebKitScriptMessageReply* reply, JSCContext* context)
      : pump_(pump), reply_(reply), context_(context) {}
  void answer(corvane_lib::Reply reply) override {
    if (!reply_) return;
    std::string envelope;
    try {
      envelope = reply_envelope(reply);
    } catch (...) {
      envelope = R"({"ok":false,"error":"The reply could not be written."})";
    }
    pump_.answer(std::exchange(reply_, nullptr), std::exchange(context_, nullptr), std::move(envelope));
  }
  ~PumpResponder() override {
    // Every page promise must settle, even if a command forgot to answer.
    if (reply_) pump_.answer(reply_, context_, R"({"ok":false,"error":"The command ended without a reply."})");
  }

 private:
  EventPump& pump_;
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

}  // namespace

void EventPump::attach(WebKitWebView* view) { view_ = view; }

std::unique_ptr<corvane_lib::Responder> EventPump::responder(WebKitScriptMessageReply* reply,
                                                            JSCContext* context) {
  return std::make_unique<PumpResponder>(*this, reply, context);
}

void EventPump::emit(std::string_view event, std::string payload_json) noexcept {
  try {
    push(Item{nullptr, nullptr, std::string(event), std::move(payload_json)});
  } catch (...) {
    // Out of memory: the event is dropped, as one nobody listens to.
  }
}

void EventPump::answer(WebKitScriptMessageReply* reply, JSCContext* context, std::string envelope) noexcept {
  push(Item{reply, context, {}, std::move(envelope)});
}

void EventPump::push(Item item) noexcept {
  bool wake = false;
  try {
    std::lock_guard<std::mutex> g(lock_);
    queue_.push_back(std::move(item));
    wake = !scheduled_;
    scheduled_ = true;
  } catch (...) {
    return;
  }
  // g_idle_add is safe from any thread and wakes the window thread's loop.
  if (wake) g_idle_add_full(G_PRIORITY_DEFAULT, &EventPump::drain_cb, this, nullptr);
}

gboolean EventPump::drain_cb(gpointer self) {
  auto* pump = static_cast<EventPump*>(self);
  try {
    pump->drain();
  } catch (...) {
    // The failed share is lost; the rest is handed over as usual.
  }
  return pump->finish_turn() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

bool EventPump::finish_turn() {
  std::lock_guard<std::mutex> g(lock_);
  // While a batch is still being handed to the page, its completion drains again; otherwise
  // the source stays only while items wait, so the loop never spins.
  scheduled_ = in_flight_ > 0 || !queue_.empty();
  return in_flight_ == 0 && !queue_.empty();
}

void EventPump::on_delivered(GObject* view, GAsyncResult* result, gpointer self) {
  auto* pump = static_cast<EventPump*>(self);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value) g_object_unref(value);
  if (error) g_error_free(error);  // the page went away or was busy navigating: dropped
  if (--pump->in_flight_ == 0) g_idle_add_full(G_PRIORITY_DEFAULT, &EventPump::drain_cb, pump, nullptr);
}

void EventPump::drain() {
  // A bounded share per turn of the loop, and no new share while the page is still taking the
  // last one: a flood of events never starves input, drawing or a close request, nor piles up
  // work in the page.
  std::deque<Item> items;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (in_flight_ > 0) return;
    std::size_t n = std::min(queue_.size(), kItemsPerTurn);
    auto end = queue_.begin() + static_cast<std::ptrdiff_t>(n);
    items.assign(std::make_move_iterator(queue_.begin()), std::make_move_iterator(end));
    queue_.erase(queue_.begin(), end);
  }
  std::vector<std::pair<std::string, std::string>> events;
  auto flush_events = [&] {
    if (events.empty()) return;
    if (view_) {
      std::string script = delivery_script(events);
      ++in_flight_;
      webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                          nullptr, nullptr, nullptr, &EventPump::on_delivered, this);
    }
    events.clear();
  };
  for (Item& item : items) {
    if (!item.reply) {
      events.emplace_back(std::move(item.name), std::move(item.text));
      continue;
    }
    flush_events();
    // The envelope travels as a string; the bridge script parses it.
    // (JSON text holds no raw NUL, so the C string is the whole envelope.)
    // The value must belong to the context the message came in (the web view's own): a value
    // of any other script context is outside what the reply accepts and corrupts the
    // process's memory, so this process never makes a context of its own.
    if (item.context) {
      JSCValue* value = jsc_value_new_string(item.context, item.text.c_str());
      webkit_script_message_reply_return_value(item.reply, value);
      g_object_unref(value);
      g_object_unref(item.context);
    } else {
      webkit_script_message_reply_return_error_message(item.reply, "The host bridge could not answer.");
    }
    webkit_script_message_reply_unref(item.reply);
  }
  flush_events();
}

}  // namespace corvane_shell
