// How the window looks before and around its pages: the background it paints before a page
// draws, and the dialogs it shows for a page's alert, confirm and prompt.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace corvane_shell {

// The pages' own background (#0b0b10). The window and the web view paint it from their first
// frame, so no white shows before a dark page is drawn.
inline constexpr GdkRGBA kPageBackground{0x0b / 255.0, 0x0b / 255.0, 0x10 / 255.0, 1.0};

// Paints the page background behind the web view and in the window around it.
void paint_page_background(GtkWidget* window, WebKitWebView* view);

// Shows a page's alert, confirm or prompt in a dialog of the application, titled with the
// program's name and carrying the page's own text, over `parent`. Answers the page when the
// user does; a dialog closed without an answer is a cancel. Always takes the dialog (TRUE).
gboolean show_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, GtkWindow* parent);

}  // namespace corvane_shell
