#include "shell.hpp"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

#include "corvane_lib/app_state.hpp"
#include "corvane_lib/commands.hpp"
#include "event_pump.hpp"
#include "export_file.hpp"
#include "pages.hpp"
#include "window_look.hpp"

namespace corvane_shell {
namespace {

constexpr const char* kProductName = "Corvane";
// The application id on the session bus, also the name of the desktop entry.
constexpr const char* kApplicationId = "org.corvane.Corvane";
constexpr const char* kWindowLabel = "main";
constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 840;
constexpr const char* kScheme = "corvane";
constexpr const char* kStartPage = "corvane://app/index.html";
constexpr const char* kChannel = "corvane";
constexpr const char* kFailureText = "Corvane could not open its screens.";
// A page whose process ends again within this many seconds of its last reload stays as it is.
constexpr gint64 kCrashReloadGapSeconds = 10;
// The longest the window waits for its first screen before it shows anyway.
constexpr guint kFirstScreenWaitMs = 3000;

struct Shell {
  ShellOptions options;
  std::unique_ptr<corvane_lib::AppState> state;
  std::optional<PageStore> pages;
  std::string bridge_source;
  std::string hook_source;
  EventPump pump;
  WebKitWebContext* context = nullptr;
  WebKitUserContentManager* content = nullptr;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool gtk_ready = false;
  bool closing = false;
  bool shown = false;  // the window has been shown once
};

// Created once by run_shell and kept until the process ends.
Shell* g_shell = nullptr;

// The start-up failure box. Without a display there is no box to show, so the text goes to
// stderr as well, with the reason when one is known.
void native_alert(const char* reason) {
  if (reason)
    std::fprintf(stderr, "%s (%s)\n", kFailureText, reason);
  else
    std::fprintf(stderr, "%s\n", kFailureText);
  std::fflush(stderr);
  if (!g_shell || !g_shell->gtk_ready) return;
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                          GTK_BUTTONS_OK, "%s", kFailureText);
  gtk_window_set_title(GTK_WINDOW(box), kProductName);
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
}

// A failure once the window loop runs: no box, the process ends.
[[noreturn]] void fatal(const char* what) {
  std::fprintf(stderr, "Corvane: %s\n", what);
  std::fflush(stderr);
  _exit(1);
}

bool is_app_uri(const char* uri) { return uri && corvane_shell::is_app_uri(std::string_view(uri)); }

void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
  try {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    const Page* page = is_app_uri(uri) && path ? g_shell->pages->find(path) : nullptr;
    static const std::string kNotFound = "Not found";
    const std::string& body = page ? page->body : kNotFound;
    // The page texts live until the process ends, so the stream borrows them.
    GInputStream* stream = g_memory_input_stream_new_from_data(body.data(),
                                                                static_cast<gssize>(body.size()), nullptr);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
    webkit_uri_scheme_response_set_status(response, page ? 200 : 404, page ? "OK" : "Not Found");
    const char* type = page ? page->content_type.c_str() : "text/plain; charset=utf-8";
    webkit_uri_scheme_response_set_content_type(response, type);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy",
                                std::string(kContentSecurityPolicy).c_str());
    soup_message_headers_append(headers, "Content-Type", type);
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
  } catch (...) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "The page could not be served.");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  }
}

// Navigation never leaves the embedded pages, and no page opens another window.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  if (is_app_uri(webkit_uri_request_get_uri(request))) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Reads {command, args} as sent by the bridge script: two strings.
bool read_message(JSCValue* value, std::string& command, std::string& args) {
  if (!value || !jsc_value_is_object(value)) return false;
  auto text_of = [&](const char* key, std::string& out) {
    JSCValue* v = jsc_value_object_get_property(value, key);
    bool ok = v && jsc_value_is_string(v);
    if (ok) {
      char* s = jsc_value_to_string(v);
      out = s ? s : "";
      g_free(s);
    }
    if (v) g_object_unref(v);
    return ok;
  };
  return text_of("command", command) && text_of("args", args);
}

// Where the folder of the last export is kept between runs.
std::filesystem::path last_folder_file() {
  return std::filesystem::path(g_get_user_config_dir()) / "Corvane" / "last-export-folder";
}

// One open save dialog: what it writes once the user has chosen, and whom it answers.
struct PendingExport {
  GtkFileChooserNative* dialog = nullptr;
  std::string content;
  std::unique_ptr<corvane_lib::Responder> responder;
};

constexpr const char* kExportFailedText = "The file could not be exported.";

// The write runs on a thread of its own, so a large export never holds the window; the answer
// goes back through the pump. A thread that cannot be started writes in place.
void write_export_off_window(std::filesystem::path path, std::string content,
                             std::unique_ptr<corvane_lib::Responder> responder) {
  auto job = std::make_shared<std::tuple<std::filesystem::path, std::string,
                                         std::unique_ptr<corvane_lib::Responder>>>(
      std::move(path), std::move(content), std::move(responder));
  auto run = [job] {
    auto& [file, text, answer_to] = *job;
    try {
      answer_to->answer(write_export(file, text));
    } catch (...) {
      answer_to->answer({corvane_lib::Reply::Kind::PlainText, kExportFailedText});
    }
  };
  try {
    std::thread(run).detach();
  } catch (const std::system_error&) {
    run();
  }
}

void on_export_response(GtkNativeDialog*, gint response, gpointer data) {
  std::unique_ptr<PendingExport> pending(static_cast<PendingExport*>(data));
  try {
    char* file = response == GTK_RESPONSE_ACCEPT
                     ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(pending->dialog))
                     : nullptr;
    if (file) {
      std::filesystem::path path(file);
      g_free(file);
      // The folder chosen is where the next save dialog opens.
      write_last_folder(last_folder_file(), path.parent_path());
      write_export_off_window(std::move(path), std::move(pending->content),
                              std::move(pending->responder));
    } else {
      pending->responder->answer(export_not_saved());
    }
  } catch (...) {
    if (pending->responder)
      pending->responder->answer({corvane_lib::Reply::Kind::PlainText, kExportFailedText});
  }
  g_object_unref(pending->dialog);
}

// export_file {fileName, content}: the desktop's save dialog over the window, opened with the
// suggested name; the answer comes once the user has chosen or closed it. The test build writes
// into its export folder instead.
void export_file(std::string_view args, std::unique_ptr<corvane_lib::Responder>& responder) {
  auto read = read_export_request(args);
  if (auto* refused = std::get_if<corvane_lib::Reply>(&read)) {
    responder->answer(std::move(*refused));
    return;
  }
  ExportRequest& request = std::get<ExportRequest>(read);
  std::string name = plain_file_name(request.file_name);
  const std::filesystem::path& folder = g_shell->options.export_folder;
  if (!folder.empty()) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    write_export_off_window(folder / name, std::move(request.content), std::move(responder));
    return;
  }
  auto pending = std::make_unique<PendingExport>();
  pending->dialog = gtk_file_chooser_native_new("Export", GTK_WINDOW(g_shell->window),
                                                GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(pending->dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  const std::filesystem::path start = export_start_folder(
      read_last_folder(last_folder_file()), documents ? documents : "", g_get_home_dir());
  gtk_file_chooser_set_current_folder(chooser, start.c_str());
  gtk_file_chooser_set_current_name(chooser, name.c_str());
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot + 1 < name.size()) {
    std::string pattern(1, '*');
    pattern.append(name, dot);
    std::string label(name, dot + 1);
    label.append(" files");
    GtkFileFilter* same = gtk_file_filter_new();
    gtk_file_filter_set_name(same, label.c_str());
    gtk_file_filter_add_pattern(same, pattern.c_str());
    gtk_file_chooser_add_filter(chooser, same);
    GtkFileFilter* all = gtk_file_filter_new();
    gtk_file_filter_set_name(all, "All files");
    gtk_file_filter_add_pattern(all, "*");
    gtk_file_chooser_add_filter(chooser, all);
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(pending->dialog), TRUE);
  pending->content = std::move(request.content);
  pending->responder = std::move(responder);
  PendingExport* handed = pending.release();
  g_signal_connect(handed->dialog, "response", G_CALLBACK(on_export_response), handed);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(handed->dialog));
}

// Window-thread commands run inside this handler and hold the window thread until they answer.
gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer) {
  std::unique_ptr<corvane_lib::Responder> responder;
  try {
    // The reply's value is made later, in the context this message came in.
    JSCContext* context = value ? jsc_value_get_context(value) : nullptr;
    responder = g_shell->pump.responder(webkit_script_message_reply_ref(reply),
                                        context ? JSC_CONTEXT(g_object_ref(context)) : nullptr);
    std::string command, args;
    if (!read_message(value, command, args)) {
      responder->answer({corvane_lib::Reply::Kind::PlainText, "The host bridge could not read the request."});
      return TRUE;
    }
    if (command == kExportCommand) {
      export_file(args, responder);
      return TRUE;
    }
    if (g_shell->options.extra_command &&
        g_shell->options.extra_command(g_shell->pump, command, args, responder))
      return TRUE;
    corvane_lib::dispatch(*g_shell->state, g_shell->pump, command, args, std::move(responder));
  } catch (...) {
    if (responder)
      responder->answer({corvane_lib::Reply::Kind::PlainText, "The host bridge could not run the request."});
  }
  return TRUE;
}

// How long a closing window waits for its page to take the page hide.
constexpr guint kPageHideWaitMs = 1000;

// The page hide a browser gives a page it closes: the pages write their pending saves on it
// (the trainer's session history, for one), which the program's end would otherwise drop.
constexpr char kPageHideScript[] =
    "window.dispatchEvent(new PageTransitionEvent('pagehide', {persisted: false}));";

void destroy_window() {
  if (g_shell->window) gtk_widget_destroy(g_shell->window);
}

void on_page_hidden(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value) g_object_unref(value);
  if (error) g_error_free(error);  // no page, or one that threw: it had its turn either way
  destroy_window();
}

gboolean on_page_hide_timeout(gpointer) {
  destroy_window();  // a page that does not answer does not hold the window open
  return G_SOURCE_REMOVE;
}

// Every close (the user's, or a driver's) first lets the page take its page hide, then ends
// the window; a second request while that runs changes nothing.
void close_window() {
  if (!g_shell->window || g_shell->closing) return;
  g_shell->closing = true;
  webkit_web_view_evaluate_javascript(g_shell->view, kPageHideScript, -1, nullptr, nullptr, nullptr,
                                      on_page_hidden, nullptr);
  g_timeout_add(kPageHideWaitMs, on_page_hide_timeout, nullptr);
}

// The user closes the window: it goes once the page has saved.
gboolean on_window_delete(GtkWidget*, GdkEvent*, gpointer) {
  close_window();
  return TRUE;
}

// The web view asks to close (a driver closing its window, for one): close the window.
void on_view_close(WebKitWebView*, gpointer) { close_window(); }

// The page's process ended under it (it crashed, or the system's memory limit ended it): the
// window would stay blank. It says so on stderr and loads the page again, and the screens come
// back with the work they keep. A page whose process ends again within seconds of the last
// reload is left as it is, so a page that cannot start never reloads in a loop.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "was ended at its memory limit" : "crashed";
  static gint64 last_reload = 0;
  const gint64 now = g_get_monotonic_time();
  if (last_reload != 0 && now - last_reload < kCrashReloadGapSeconds * G_USEC_PER_SEC) {
    g_printerr("Corvane: the page's process %s again at once; the page is not loaded again.\n", why);
    return;
  }
  last_reload = now;
  g_printerr("Corvane: the page's process %s; loading the page again.\n", why);
  webkit_web_view_reload(view);
}

// A page's alert, confirm or prompt, in a dialog of the application over the window.
gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer) {
  return show_script_dialog(view, dialog, GTK_WINDOW(g_shell->window));
}

void on_window_destroy(GtkWidget*, gpointer) {
  // The window's end ends the program at once: running solves and jobs are not awaited (the
  // page had its page hide before the window went).
  std::fflush(stdout);
  _exit(0);
}

// The window's icons, largest last; a picture that cannot be read is left out.
GList* load_icons() {
  GList* icons = nullptr;
  auto store = PageStore::unpack({&window_icons}, nullptr);
  if (!store) return nullptr;
  for (std::size_t i = 0; i < window_icons.count; ++i) {
    const Page* png = store->find(window_icons.files[i].path);
    if (!png) continue;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) continue;
    bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png->body.data()), png->body.size(), nullptr);
    ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
    GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf) icons = g_list_append(icons, g_object_ref(pixbuf));
    g_object_unref(loader);
  }
  return icons;
}

// The window is shown once its first screen has loaded (the start page forwards to it at once),
// so a start never shows an empty window for the seconds the web view takes to start; a screen
// that fails to load, or takes longer than kFirstScreenWaitMs, still gets its window.
void show_window() {
  Shell& s = *g_shell;
  if (s.shown || !s.window) return;
  s.shown = true;
  gtk_widget_show_all(s.window);
  gtk_widget_grab_focus(GTK_WIDGET(s.view));
}

void on_first_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (uri && std::string_view(uri) == kStartPage) return;
  show_window();
}

gboolean on_first_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer) {
  show_window();
  return FALSE;  // the view's own error page
}

gboolean on_first_screen_timeout(gpointer) {
  show_window();
  return G_SOURCE_REMOVE;
}

WebKitWebView* open_window(bool automated) {
  Shell& s = *g_shell;
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, s.options.console_to_stdout);
  GtkWidget* view_widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", s.context,
                                                   "user-content-manager", s.content, "settings", settings,
                                                   "is-controlled-by-automation", automated ? TRUE : FALSE,
                                                   nullptr));
  g_object_unref(settings);
  if (!view_widget) fatal("the web view could not be created");
  WebKitWebView* view = WEBKIT_WEB_VIEW(view_widget);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
  // A driven window leaves the page's dialogs to WebKit, which hands them to the driver.
  if (!automated) g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);

  s.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!s.window) fatal("the window could not be created");
  gtk_widget_set_name(s.window, kWindowLabel);
  gtk_window_set_role(GTK_WINDOW(s.window), kWindowLabel);
  gtk_window_set_title(GTK_WINDOW(s.window), kProductName);
  gtk_window_set_default_size(GTK_WINDOW(s.window), kWindowWidth, kWindowHeight);
  if (GList* icons = load_icons()) {
    gtk_window_set_icon_list(GTK_WINDOW(s.window), icons);
    g_list_free_full(icons, g_object_unref);
  }
  paint_page_background(s.window, view);
  gtk_container_add(GTK_CONTAINER(s.window), view_widget);
  g_signal_connect(s.window, "delete-event", G_CALLBACK(on_window_delete), nullptr);
  g_signal_connect(s.window, "destroy", G_CALLBACK(on_window_destroy), nullptr);
  s.view = view;

  s.pump.attach(view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_first_load_changed), nullptr);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_first_load_failed), nullptr);
  g_timeout_add(kFirstScreenWaitMs, on_first_screen_timeout, nullptr);
  webkit_web_view_load_uri(view, kStartPage);

  // The set-up hook runs once the window "main" exists.
  corvane_lib::on_window_ready(s.pump);
  return view;
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer) {
  // The one window is the automated one; a second browsing context is refused.
  if (g_shell->window) return nullptr;
  try {
    return open_window(true);
  } catch (...) {
    fatal("the window could not be opened");
  }
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, kProductName);
  webkit_application_info_set_version(info, 0, 1, 0);  // 0.1.0
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), nullptr);
}

gboolean on_loop_ready(gpointer) {
  try {
    // A driven test build opens its window when the driver asks for it.
    if (!(g_shell->options.automation && g_getenv("WEBKIT_INSPECTOR_SERVER"))) open_window(false);
  } catch (...) {
    fatal("the window could not be opened");
  }
  return G_SOURCE_REMOVE;
}

// The text of a table that holds exactly one script.
bool single_script(const EmbeddedTable& table, std::string& out) {
  auto store = PageStore::unpack({&table}, nullptr);
  if (!store || store->size() != 1 || table.count != 1) return false;
  out = store->find(table.files[0].path)->body;
  return true;
}

void add_start_script(WebKitUserContentManager* content, const std::string& source) {
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

// Everything that can fail before the loop starts; false shows the failure box.
bool build_shell(Shell& s) {
  std::string error;
  s.pages = PageStore::unpack({&product_pages, s.options.extra_pages}, &error);
  if (!s.pages || !s.pages->find("/index.html")) return false;
  if (!single_script(bridge_script, s.bridge_source)) return false;
  if (s.options.test_hook && !single_script(*s.options.test_hook, s.hook_source)) return false;

  // The pages' local storage lives beside the library files; the cache in the user's cache
  // folder. Both persist between runs.
  std::string data_dir = (s.state->library_folder / "webview").string();
  std::string cache_dir = (std::filesystem::path(g_get_user_cache_dir()) / "Corvane" / "webview").string();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  if (!data) return false;
  s.context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  if (!s.context) return false;

  webkit_web_context_register_uri_scheme(s.context, kScheme, on_scheme_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(s.context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

  if (s.options.automation) {
    webkit_web_context_set_automation_allowed(s.context, TRUE);
    g_signal_connect(s.context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
  }

  s.content = webkit_user_content_manager_new();
  // Scripts run in the order they were added: the test hook sees the page before the bridge.
  if (!s.hook_source.empty()) add_start_script(s.content, s.hook_source);
  add_start_script(s.content, s.bridge_source);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(s.content, kChannel, nullptr))
    return false;
  g_signal_connect(s.content, "script-message-with-reply-received::corvane", G_CALLBACK(on_script_message),
                   nullptr);
  return true;
}

}  // namespace

// A second start raises the window of the first.
void on_activate(GApplication*, gpointer) {
  if (g_shell && g_shell->window) gtk_window_present(GTK_WINDOW(g_shell->window));
}

// How long a second start waits for the running window to take its activation.
constexpr auto kHandOverWait = std::chrono::seconds(5);
constexpr const char* kNoAnswerText =
    "Corvane is already running, but its window does not answer; this start ends.";

// Ends the process with status 1 and says why when the hand-over to the running window has not
// finished in time: a window that is stopped or hangs never holds a second start. The bus calls
// of the hand-over wait on their own, so the watch is a thread of its own.
class HandOverWatch {
 public:
  HandOverWatch()
      : thread_([this] {
          std::unique_lock lock(mutex_);
          if (done_changed_.wait_for(lock, kHandOverWait, [this] { return done_; })) return;
          std::fprintf(stderr, "%s\n", kNoAnswerText);
          std::fflush(stderr);
          _exit(1);
        }) {}
  HandOverWatch(const HandOverWatch&) = delete;
  HandOverWatch& operator=(const HandOverWatch&) = delete;
  ~HandOverWatch() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_changed_.notify_one();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_changed_;
  bool done_ = false;
  std::thread thread_;
};

// The window runs once per user: the program registers as the application kApplicationId on the
// session bus. When another process holds that name, it is asked to show its window and this
// start ends (true). Without a session bus the program runs on its own. The test build stays
// outside (its tests start many windows side by side). Should the running window not answer
// within kHandOverWait (stopped, or hanging), this start says so and ends with status 1.
bool hand_over_to_running_instance() {
  if (g_shell->options.automation) return false;
  HandOverWatch watch;
  GtkApplication* app = gtk_application_new(kApplicationId, G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), nullptr);
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(app), nullptr, &error)) {
    g_clear_error(&error);
    g_object_unref(app);
    return false;
  }
  if (!g_application_get_is_remote(G_APPLICATION(app))) return false;  // kept: we are the first
  // Run on a remote instance: sends the activation, waits until it is out, and returns.
  (void)g_application_run(G_APPLICATION(app), 0, nullptr);
  g_object_unref(app);
  return true;
}

int run_shell(const ShellOptions& options) {
  try {
    g_shell = new Shell();
    g_shell->options = options;
    g_shell->state = corvane_lib::make_app_state();
    g_set_prgname("corvane");
    g_set_application_name(kProductName);

    // No command line reaches the toolkit.
    g_shell->gtk_ready = gtk_init_check(nullptr, nullptr);
    // GTK takes the user's locale for its texts; numbers are always written the C way.
    std::setlocale(LC_NUMERIC, "C");
    if (!g_shell->gtk_ready) {
      native_alert("no display could be opened");
      return 1;
    }
    if (hand_over_to_running_instance()) return 0;
    if (!build_shell(*g_shell)) {
      native_alert(nullptr);
      return 1;
    }
    g_idle_add(on_loop_ready, nullptr);
    gtk_main();
    return 0;
  } catch (...) {
    native_alert(nullptr);
    return 1;
  }
}

}  // namespace corvane_shell
