/*
 * Sets the background colour of the web view and its window, and turns a page's script dialogs
 * into GTK message boxes. A script dialog is answered in two steps: show_script_dialog builds the
 * box, takes a reference to the page's request and returns at once, and on_dialog_response later
 * passes the user's choice back and frees what was kept. Between the two, the state lives in a
 * heap-allocated PendingDialog handed over as signal data.
 */
#include "window_look.hpp"

namespace corvane_shell {
namespace {

constexpr const char* kDialogTitle = "Corvane";

// The window's own background, behind the web view while it maps.
constexpr const char* kWindowCss = "window { background-color: #0b0b10; }";

// One exists per open box. It holds a reference to the request, released by on_dialog_response;
// the entry belongs to the box and dies with it.
struct PendingDialog {
  WebKitScriptDialog* dialog;
  GtkWidget* entry;  // the prompt's text field, else null
};

void on_dialog_response(GtkDialog* box, gint response, gpointer data) {
  auto* pending = static_cast<PendingDialog*>(data);
  WebKitScriptDialog* dialog = pending->dialog;
  // Any response other than OK, including the box being closed by its frame, counts as a refusal.
  bool accepted = response == GTK_RESPONSE_OK;
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, accepted);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      // A prompt left without OK answers null: no text is set.
      if (accepted && pending->entry)
        webkit_script_dialog_prompt_set_text(dialog, gtk_entry_get_text(GTK_ENTRY(pending->entry)));
      break;
    // An alert has no answer to set; closing it is enough to let the page go on.
    default:
      break;
  }
  // The answer must be set before this, since closing releases the waiting script. The box goes
  // last because the entry's text is read from inside it.
  webkit_script_dialog_close(dialog);
  webkit_script_dialog_unref(dialog);
  delete pending;
  gtk_widget_destroy(GTK_WIDGET(box));
}

}  // namespace

void paint_page_background(GtkWidget* window, WebKitWebView* view) {
  webkit_web_view_set_background_color(view, &kPageBackground);
  GtkCssProvider* css = gtk_css_provider_new();
  if (gtk_css_provider_load_from_data(css, kWindowCss, -1, nullptr))
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The style context holds its own reference once the provider is added, so this one is dropped
  // whether or not the CSS loaded.
  g_object_unref(css);
}

gboolean show_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, GtkWindow* parent) {
  WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  bool asks = type != WEBKIT_SCRIPT_DIALOG_ALERT;
  const char* message = webkit_script_dialog_get_message(dialog);
  // The page's text goes through "%s", so a percent sign in it is shown and not read as a format.
  GtkWidget* box = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                          asks ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                                          asks ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
                                          message ? message : "");
  gtk_window_set_title(GTK_WINDOW(box), kDialogTitle);
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  GtkWidget* entry = nullptr;
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    entry = gtk_entry_new();
    const char* initial = webkit_script_dialog_prompt_get_default_text(dialog);
    gtk_entry_set_text(GTK_ENTRY(entry), initial ? initial : "");
    // Enter in the field triggers the default response, set to OK above.
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_container_add(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box))), entry);
  }
  // The page waits for its answer while the window goes on: the dialog answers later.
  auto* pending = new PendingDialog{webkit_script_dialog_ref(dialog), entry};
  g_signal_connect(box, "response", G_CALLBACK(on_dialog_response), pending);
  gtk_widget_show_all(box);
  return TRUE;
}

}  // namespace corvane_shell
