// Runs the window's look in a real web view on a display: the page background shows before a
// page paints its own, and a page's alert, confirm and prompt open the application's dialog,
// titled "Corvane" with the page's own text, and get the user's answer back. Exit 0 when all
// hold; each failure is printed.
#include <cairo.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <functional>
#include <string>

#include "window_look.hpp"

namespace {

int failures = 0;

// A failed check is printed and counted but stops nothing, so one run reports as many failures as
// it can reach. main turns the count into the exit code.
void check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
  if (!ok) ++failures;
}

// Runs the loop until `done` holds or about 20 s pass.
bool wait_for(const std::function<bool()>& done) {
  // The monotonic clock keeps the limit true when the wall clock is set. It counts microseconds,
  // so the end lies 20 * 1,000,000 ahead.
  gint64 end = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  while (!done()) {
    if (g_get_monotonic_time() > end) return false;
    // FALSE makes the iteration return at once when nothing is pending. A blocking one could sleep
    // past the deadline; the 1 ms pause below keeps the loop from spinning.
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

// show_script_dialog hands back no widget, so its box has to be found among the toolkit's
// top-level windows. Hidden ones are skipped, the last visible match wins, and null means none is
// open yet. Freeing the list leaves the widgets alone.
GtkMessageDialog* open_dialog() {
  GList* all = gtk_window_list_toplevels();
  GtkMessageDialog* found = nullptr;
  for (GList* w = all; w; w = w->next)
    if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
      found = GTK_MESSAGE_DIALOG(w->data);
  g_list_free(all);
  return found;
}

struct Evaluation {
  bool finished = false;
  std::string text;
};

void on_evaluated(GObject* view, GAsyncResult* result, gpointer data) {
  auto* e = static_cast<Evaluation*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value) {
    // The string is a fresh allocation owned here, so it is copied into the result and freed,
    // apart from the value itself.
    char* s = jsc_value_to_string(value);
    e->text = s ? s : "";
    g_free(s);
    g_object_unref(value);
  } else {
    // A script that throws yields text starting with "error: ", which matches none of the expected
    // answers and so fails the caller's check.
    e->text = std::string("error: ") + (error ? error->message : "?");
  }
  if (error) g_error_free(error);
  e->finished = true;
}

// Evaluates `script`, which opens a dialog; checks the dialog, answers it with `response`
// (typing `typed` first into a prompt's field) and answers what the script returned.
std::string answer_dialog(WebKitWebView* view, const char* script, const char* expected_text,
                          gint response, const char* typed = nullptr) {
  Evaluation e;
  // This only starts the script. The result arrives in on_evaluated while wait_for turns the loop,
  // and is written through the pointer to the local `e`.
  webkit_web_view_evaluate_javascript(view, script, -1, nullptr, nullptr, nullptr, on_evaluated, &e);
  GtkMessageDialog* dialog = nullptr;
  // The wait also ends when the script finishes, so a script that opens no dialog fails at once
  // instead of after 20 s. The last test tells the two endings apart.
  if (!wait_for([&] { return (dialog = open_dialog()) != nullptr || e.finished; }) || !dialog) {
    check(false, std::string("a dialog opens for ") + script);
    return "";
  }
  const char* title = gtk_window_get_title(GTK_WINDOW(dialog));
  check(title && std::string(title) == "Corvane", std::string("the dialog is titled Corvane (got ") +
                                                       (title ? title : "none") + ")");
  gchar* text = nullptr;
  // g_object_get returns a copy of the text, hence the g_free below.
  g_object_get(dialog, "text", &text, nullptr);
  check(text && std::string(text) == expected_text, std::string("the dialog says \"") + expected_text + "\"");
  g_free(text);
  check(gtk_window_get_modal(GTK_WINDOW(dialog)), "the dialog is modal");
  if (typed) {
    GtkWidget* area = gtk_message_dialog_get_message_area(dialog);
    GList* children = gtk_container_get_children(GTK_CONTAINER(area));
    // The field is not exposed, so it is found by type among the message area's children. Setting
    // its text replaces the prompt's default.
    for (GList* c = children; c; c = c->next)
      if (GTK_IS_ENTRY(c->data)) gtk_entry_set_text(GTK_ENTRY(c->data), typed);
    g_list_free(children);
  }
  // The response handler runs inside this call and destroys the box, so `dialog` must not be used
  // after it. The title, text and modal checks therefore come first.
  gtk_dialog_response(GTK_DIALOG(dialog), response);
  if (!wait_for([&] { return e.finished; })) check(false, "the page gets its answer");
  return e.text;
}

// Set once and not reset, which is enough for the single page this program loads.
bool loaded = false;
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_FINISHED) loaded = true;
}

struct Snapshot {
  bool finished = false;
  cairo_surface_t* surface = nullptr;
};

void on_snapshot(GObject* view, GAsyncResult* result, gpointer data) {
  auto* s = static_cast<Snapshot*>(data);
  // The error is dropped: a failed snapshot leaves the surface null, and main reports that. A
  // surface that does arrive belongs to main, which destroys it.
  s->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  s->finished = true;
}

}  // namespace

int main() {
  // gtk_init would end the process itself without a display; the checking form lets the probe
  // print its own failure line.
  if (!gtk_init_check(nullptr, nullptr)) {
    std::printf("FAILED: no display could be opened\n");
    return 1;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 320, 240);
  WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  corvane_shell::paint_page_background(window, view);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  // The unary plus turns the captureless lambda into a plain function pointer, which G_CALLBACK
  // can cast. The window travels as user data, and the TRUE passed back tells the view that the
  // dialog is handled, so it shows none of its own.
  g_signal_connect(view, "script-dialog",
                   G_CALLBACK(+[](WebKitWebView* v, WebKitScriptDialog* d, gpointer w) {
                     return corvane_shell::show_script_dialog(v, d, GTK_WINDOW(w));
                   }),
                   window);
  gtk_widget_show_all(window);

  // A page with no background of its own shows what the view paints before any page does.
  webkit_web_view_load_html(view, "<!DOCTYPE html><html><body></body></html>", "about:blank");
  check(wait_for([] { return loaded; }), "a blank page loads");
  Snapshot shot;
  webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                               on_snapshot, &shot);
  wait_for([&] { return shot.finished; });
  // A null surface must be ruled out before its width is read. The width test also rejects an
  // image too small to have a meaningful middle.
  if (shot.surface && cairo_image_surface_get_width(shot.surface) > 10) {
    // Pending drawing has to reach memory before the pixels are read directly.
    cairo_surface_flush(shot.surface);
    const unsigned char* data = cairo_image_surface_get_data(shot.surface);
    int stride = cairo_image_surface_get_stride(shot.surface);
    int x = cairo_image_surface_get_width(shot.surface) / 2, y = cairo_image_surface_get_height(shot.surface) / 2;
    // Rows are `stride` bytes apart, which may be more than width * 4, and each pixel takes 4
    // bytes. In a 320 by 240 image the middle is x = 160, y = 120, at byte 120 * stride + 640. The
    // mask drops the top byte, leaving red, green and blue as 0xRRGGBB.
    uint32_t pixel = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4) & 0xffffff;
    char hex[16];
    std::snprintf(hex, sizeof hex, "%06x", pixel);
    check(pixel == 0x0b0b10, std::string("the view paints the pages' background #0b0b10 (got #") + hex + ")");
  } else {
    check(false, "the view gives a snapshot");
  }
  if (shot.surface) cairo_surface_destroy(shot.surface);

  // String() makes the boolean comparable as text. The dialogs run one after another, each
  // destroyed by its response before the next script starts, so open_dialog cannot pick up an old
  // one.
  check(answer_dialog(view, "String(confirm('Restart the generator?'))", "Restart the generator?",
                      GTK_RESPONSE_OK) == "true",
        "OK on a confirm answers true");
  check(answer_dialog(view, "String(confirm('Stop the generator?'))", "Stop the generator?",
                      GTK_RESPONSE_CANCEL) == "false",
        "Cancel on a confirm answers false");
  // GTK sends this response when the user closes the window by its frame. It is not OK, so it
  // counts as a refusal.
  check(answer_dialog(view, "String(confirm('Stop?'))", "Stop?", GTK_RESPONSE_DELETE_EVENT) == "false",
        "closing a confirm's dialog answers false");
  // The script's value is its last expression, 'after', which is reached only once alert returns.
  check(answer_dialog(view, "alert('disk I/O error'); 'after'", "disk I/O error", GTK_RESPONSE_OK) == "after",
        "an alert holds the script until it is closed");
  // The typed "second" differs from the default "first", so an answer that ignored the field would
  // show.
  check(answer_dialog(view, "String(prompt('Label', 'first'))", "Label", GTK_RESPONSE_OK, "second") == "second",
        "a prompt answers the typed text");
  check(answer_dialog(view, "String(prompt('Label', 'first'))", "Label", GTK_RESPONSE_CANCEL) == "null",
        "a cancelled prompt answers null");
  return failures == 0 ? 0 : 1;
}
