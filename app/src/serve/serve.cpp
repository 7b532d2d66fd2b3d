#include "serve.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <charconv>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "bridge_text.hpp"
#include "command_table.hpp"
#include "corvane_lib/app_state.hpp"
#include "corvane_lib/commands.hpp"
#include "corvane_lib/serial_loop.hpp"
#include "pages.hpp"
#include "serve_guard.hpp"
#include "shell.hpp"

extern char** environ;

namespace corvane_serve {
namespace {

using corvane_lib::Reply;
namespace fs = std::filesystem;

constexpr int kDefaultPort = 7420;
constexpr const char* kDefaultListen = "127.0.0.1";
// The largest request body read. Arguments over the window's cap (2 MB) are refused by the
// command core unparsed, with the window's answer, once read: a browser whose request is
// answered before its body is taken may see the connection fail instead of the answer. A body
// stated longer than this is not read at all. Exports stay in the browser.
constexpr size_t kMaxBodyBytes = size_t{32} * corvane_lib::kMaxArgumentBytes;
// Long commands (solves on the pool) running at once for one page by default
// (ServeOptions::max_long_per_client): one per panel and a little room for a stopped solve that
// is still winding down.
// Events kept for a page that does not read its stream; later ones are dropped.
constexpr size_t kMaxQueuedEvents = 100000;
// How often an idle event stream is written to, so a closed tab is noticed (and its work
// cancelled) within about this time.
constexpr auto kStreamBeat = std::chrono::milliseconds(1000);
// Request threads: every open page holds one for its event stream, and one per command that
// is waiting for its reply.
constexpr size_t kRequestThreads = 96;

constexpr std::string_view kInvokePrefix = "/bridge/invoke/";

constexpr const char* kForbiddenText =
    "Open the address that corvane serve printed when it started (it carries the token).";

// The window thread of the window: every command is dispatched on it, one at a time, in
// arrival order, and the window-thread commands run on it.
class CoreLoop {
 public:
  CoreLoop() { std::thread([this] { loop_.run(); }).detach(); }
  void post(std::function<void()> work) { loop_.post(std::move(work)); }

 private:
  corvane_lib::SerialLoop loop_;
};

// One page load: its own six panel tokens (its own application state), its own event stream,
// its own count of long commands.
class Client final : public corvane_lib::Host {
 public:
  Client(std::string id, int max_long)
      : id_(std::move(id)), state_(corvane_lib::make_app_state()), max_long_(max_long) {}

  const std::string& id() const { return id_; }
  corvane_lib::AppState& state() { return *state_; }

  void emit(std::string_view event, std::string payload_json) noexcept override {
    try {
      std::string line = "data: [" + corvane_shell::json_string(event) + "," +
                         corvane_shell::json_string(payload_json) + "]\n\n";
      std::lock_guard lock(mutex_);
      if (closed_ || queue_.size() >= kMaxQueuedEvents) return;
      queue_.push_back(std::move(line));
      ++emitted_;
    } catch (...) {
      return;  // out of memory: dropped like an event nobody reads
    }
    wake_.notify_one();
  }

  // The events queued for the page so far, counted from its first.
  uint64_t emitted() {
    std::lock_guard lock(mutex_);
    return emitted_;
  }

  // Waits up to `beat` for events; the text to write (empty: none came).
  std::string take(std::chrono::milliseconds beat) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, beat, [&] { return !queue_.empty() || closed_; });
    std::string out;
    for (std::string& line : queue_) out += line;
    queue_.clear();
    return out;
  }

  // The page went away: its running commands stop at their next check.
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      queue_.clear();
    }
    wake_.notify_all();
    state_->cancel_solvers();
  }

  bool claim_long() {
    int now = long_running_.load();
    while (now < max_long_)
      if (long_running_.compare_exchange_weak(now, now + 1)) return true;
    return false;
  }
  void end_long() { --long_running_; }

 private:
  std::string id_;
  std::unique_ptr<corvane_lib::AppState> state_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> queue_;
  uint64_t emitted_ = 0;
  bool closed_ = false;
  int max_long_;
  std::atomic<int> long_running_{0};
};

// The HTTP request waiting for one command's reply.
struct Waiter {
  std::mutex mutex;
  std::condition_variable done_cv;
  bool done = false;
  std::string envelope;
  uint64_t events_before = 0;
};

class HttpResponder final : public corvane_lib::Responder {
 public:
  HttpResponder(std::shared_ptr<Client> client, std::shared_ptr<Waiter> waiter, bool long_command)
      : client_(std::move(client)), waiter_(std::move(waiter)), long_(long_command) {}
  void answer(Reply reply) override {
    if (answered_) return;
    answered_ = true;
    std::string envelope;
    try {
      envelope = corvane_shell::reply_envelope(reply);
    } catch (...) {
      envelope = R"({"ok":false,"error":"The reply could not be written."})";
    }
    // Every event this command sent was queued before its answer: the page hands the reply
    // over only once it has taken that many events, as the window does.
    uint64_t before = client_->emitted();
    if (long_) client_->end_long();
    {
      std::lock_guard lock(waiter_->mutex);
      waiter_->envelope = std::move(envelope);
      waiter_->events_before = before;
      waiter_->done = true;
    }
    waiter_->done_cv.notify_all();
  }
  ~HttpResponder() override {
    if (!answered_) answer({Reply::Kind::PlainText, "The command ended without a reply."});
  }

 private:
  std::shared_ptr<Client> client_;
  std::shared_ptr<Waiter> waiter_;
  bool long_;
  bool answered_ = false;
};

// generation-status and any other event without an owner: to every open page.
class EveryPage final : public corvane_lib::Host {
 public:
  void emit(std::string_view event, std::string payload_json) noexcept override;
};

struct Server {
  ServeOptions options;
  std::string token;
  std::string cookie_name;
  HostRule hosts;
  fs::path data;
  std::optional<corvane_shell::PageStore> pages;
  std::optional<corvane_shell::PageStore> icons;  // the window's, the tab's icon here
  std::vector<std::string> page_scripts;
  std::map<std::string, std::string> injected;  // path -> page with the scripts
  CoreLoop core;
  EveryPage every_page;
  std::mutex clients_lock;
  std::map<std::string, std::shared_ptr<Client>> clients;
  // The active library, shared by every page as in the window; read and written on the core
  // loop only.
  std::string active_database = "Library";
};

Server* g_server = nullptr;

void EveryPage::emit(std::string_view event, std::string payload_json) noexcept {
  std::vector<std::shared_ptr<Client>> all;
  try {
    std::lock_guard lock(g_server->clients_lock);
    for (auto& [id, client] : g_server->clients) all.push_back(client);
  } catch (...) {
    return;
  }
  for (auto& client : all) client->emit(event, payload_json);
}

std::shared_ptr<Client> find_client(const std::string& id) {
  std::lock_guard lock(g_server->clients_lock);
  auto it = g_server->clients.find(id);
  return it == g_server->clients.end() ? nullptr : it->second;
}

void plain_status(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text + "\n", "text/plain; charset=utf-8");
}

void common_headers(httplib::Response& res) {
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Referrer-Policy", "no-referrer");
}

// The checks every request passes before anything else sees it. A refused request runs nothing.
httplib::Server::HandlerResponse guard(const httplib::Request& req, httplib::Response& res) {
  common_headers(res);
  Server& s = *g_server;
  if (!host_allowed(req.get_header_value("Host"), s.hosts)) {
    plain_status(res, 421, "This server does not answer to that host name.");
    return httplib::Server::HandlerResponse::Handled;
  }
  bool reads = req.method == "GET" || req.method == "HEAD";
  if (!reads && !same_origin(req.get_header_value("Origin"), req.get_header_value("Host"),
                             req.get_header_value("Sec-Fetch-Site"))) {
    plain_status(res, 403, "A request from another site is refused.");
    return httplib::Server::HandlerResponse::Handled;
  }
  if (!reads && req.method != "POST") {
    plain_status(res, 405, "Method not allowed.");
    return httplib::Server::HandlerResponse::Handled;
  }
  // A body is read only when its length is given and within the cap (checked before any of it
  // is read).
  if (!reads) {
    const std::string length = req.get_header_value("Content-Length");
    size_t bytes = 0;
    auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), bytes);
    if (req.has_header("Transfer-Encoding") || length.empty() || ec != std::errc() ||
        end != length.data() + length.size()) {
      plain_status(res, 411, "A request body needs its length.");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (bytes > kMaxBodyBytes) {
      // Refused unread, with the window's answer to arguments that long.
      std::string command = req.path.rfind(kInvokePrefix, 0) == 0 ? req.path.substr(kInvokePrefix.size()) : "";
      res.status = 413;
      res.set_header("Connection", "close");
      res.set_content(corvane_shell::reply_envelope(
                          {Reply::Kind::PlainText, corvane_lib::arguments_too_long_text(command)}),
                      "application/json");
      res.set_header("X-Corvane-Events", "0");
      return httplib::Server::HandlerResponse::Handled;
    }
  }
  // The printed address: its token becomes the cookie, and the address bar loses it.
  if (reads && req.has_param("token")) {
    if (!same_secret(req.get_param_value("token"), s.token)) {
      plain_status(res, 403, kForbiddenText);
      return httplib::Server::HandlerResponse::Handled;
    }
    res.status = 303;
    res.set_header("Location", req.path.empty() ? "/" : req.path);
    res.set_header("Set-Cookie", s.cookie_name + "=" + s.token + "; Path=/; HttpOnly; SameSite=Strict");
    return httplib::Server::HandlerResponse::Handled;
  }
  auto cookie = cookie_value(req.get_header_value("Cookie"), s.cookie_name);
  if (!cookie || !same_secret(*cookie, s.token)) {
    plain_status(res, 403, kForbiddenText);
    return httplib::Server::HandlerResponse::Handled;
  }
  return httplib::Server::HandlerResponse::Unhandled;
}

void serve_page(const httplib::Request& req, httplib::Response& res) {
  Server& s = *g_server;
  std::string path = req.path.empty() || req.path == "/" ? "/index.html" : req.path;
  const corvane_shell::Page* page = s.pages->find(path);
  if (!page && path == "/favicon.ico" && s.icons) page = s.icons->find("/icons/32x32.png");
  if (!page) {
    plain_status(res, 404, "Not found");
    return;
  }
  res.set_header("Content-Security-Policy", served_content_security_policy());
  auto it = s.injected.find(path);
  res.set_content(it != s.injected.end() ? it->second : page->body, page->content_type.c_str());
}

// GET /bridge/events: a new client and its stream. The first message names the client; each
// later one is [event, payload text]; a comment line now and then shows whether the tab is
// still there.
void serve_events(const httplib::Request&, httplib::Response& res) {
  auto client = std::make_shared<Client>(make_token().substr(0, 32), g_server->options.max_long_per_client);
  client->state().library_folder = g_server->data;
  {
    std::lock_guard lock(g_server->clients_lock);
    g_server->clients.emplace(client->id(), client);
  }
  res.set_header("X-Accel-Buffering", "no");
  auto first = std::make_shared<bool>(true);
  res.set_chunked_content_provider(
      "text/event-stream",
      [client, first](size_t, httplib::DataSink& sink) {
        std::string text;
        if (*first) {
          *first = false;
          text = "event: client\ndata: " + client->id() + "\n\n";
        } else {
          text = client->take(kStreamBeat);
          if (text.empty()) text = ":\n\n";
        }
        return sink.write(text.data(), text.size());
      },
      [client](bool) {
        client->close();
        std::lock_guard lock(g_server->clients_lock);
        g_server->clients.erase(client->id());
      });
}

// POST /bridge/invoke/<command>, the client in X-Corvane-Client, the argument object as the
// body: answered with the envelope the window's bridge gets, and in X-Corvane-Events the
// number of the client's events that come before the reply.
void serve_invoke(const httplib::Request& req, httplib::Response& res) {
  std::string command = req.matches.size() > 1 ? std::string(req.matches[1]) : std::string();
  auto client = find_client(req.get_header_value("X-Corvane-Client"));
  if (!client) {
    plain_status(res, 410, "This page is no longer connected to Corvane; load it again.");
    return;
  }
  if (!plain_command_name(command)) {
    plain_status(res, 404, "Not found");
    return;
  }
  auto waiter = std::make_shared<Waiter>();
  const corvane_lib::CommandInfo* info = corvane_lib::command_info(command);
  bool long_command = info && info->runs_on == corvane_lib::RunsOn::Long;
  if (long_command && !client->claim_long()) {
    res.set_content(corvane_shell::reply_envelope(
                        {Reply::Kind::PlainText,
                         "Too many solves are running for this page; wait for one to end."}),
                    "application/json");
    res.set_header("X-Corvane-Events", "0");
    return;
  }
  // Held through a shared pointer only so that the closure can be copied.
  auto held = std::make_shared<std::unique_ptr<corvane_lib::Responder>>(
      std::make_unique<HttpResponder>(client, waiter, long_command));
  g_server->core.post([client, command, args = req.body, held] {
    Server& s = *g_server;
    std::unique_ptr<corvane_lib::Responder> own = std::move(*held);
    // The active library is the server's: every page sees the one the last request chose.
    corvane_lib::AppState& state = client->state();
    state.active_database = s.active_database;
    if (!(s.options.extra_command && s.options.extra_command(*client, command, args, own)))
      corvane_lib::dispatch(state, *client, command, args, std::move(own));
    s.active_database = state.active_database;
  });
  std::unique_lock lock(waiter->mutex);
  waiter->done_cv.wait(lock, [&] { return waiter->done; });
  res.set_content(waiter->envelope, "application/json");
  res.set_header("X-Corvane-Events", std::to_string(waiter->events_before));
}

// The data folder is served by one server at a time: an exclusive lock on a file in it, held
// until the process ends (however it ends). False when another server holds it.
std::optional<bool> lock_data_folder(const fs::path& folder, std::string& error) {
  std::error_code made;
  fs::create_directories(folder, made);
  if (made) {
    error = made.message();
    return std::nullopt;
  }
  int fd = ::open((folder / "serve.lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    bool busy = errno == EWOULDBLOCK;
    error = std::strerror(errno);
    ::close(fd);
    if (busy) return false;
    return std::nullopt;
  }
  return true;  // the descriptor stays open, and with it the lock
}

// The user's browser, through the desktop's opener; said on stderr when there is none.
void open_browser(const std::string& url) {
  const char* argv[] = {"xdg-open", url.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int failed = posix_spawnp(&pid, "xdg-open", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    std::fprintf(stderr, "Corvane: no browser could be opened (xdg-open is missing); open the address above.\n");
    return;
  }
  // The opener ends once it has handed the address on; nothing is left of it.
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
}

struct Arguments {
  int port = kDefaultPort;
  std::string listen = kDefaultListen;
  bool open = false;
  std::optional<fs::path> data;
};

std::optional<Arguments> read_arguments(int argc, const char* const* argv) {
  Arguments a;
  for (int i = 0; i < argc; ++i) {
    std::string_view arg = argv[i];
    bool has_value = i + 1 < argc;
    if (arg == "--open") {
      a.open = true;
    } else if (arg == "--port" && has_value) {
      std::string_view text = argv[++i];
      int port = -1;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
      if (ec != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535)
        return std::nullopt;
      a.port = port;
    } else if (arg == "--listen" && has_value) {
      a.listen = argv[++i];
      if (a.listen.empty()) return std::nullopt;
    } else if (arg == "--data" && has_value) {
      a.data = fs::path(argv[++i]);
      if (a.data->empty()) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return a;
}

std::string url_host(const std::string& listen) {
  std::string address = listen == "0.0.0.0" ? "127.0.0.1" : listen == "::" ? "::1" : listen;
  return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

bool prepare_pages(Server& s, std::string& error) {
  s.pages = corvane_shell::PageStore::unpack({&corvane_shell::product_pages, s.options.extra_pages}, &error);
  if (!s.pages || !s.pages->find("/index.html")) return false;
  s.icons = corvane_shell::PageStore::unpack({&corvane_shell::window_icons}, nullptr);
  auto script_of = [&](const corvane_shell::EmbeddedTable& table) -> std::optional<std::string> {
    auto store = corvane_shell::PageStore::unpack({&table}, &error);
    if (!store || table.count != 1) return std::nullopt;
    return store->find(table.files[0].path)->body;
  };
  // In order: the transport, the test hook (which wraps the transport) and the window's own
  // bridge script, which the pages talk to.
  auto transport = script_of(corvane_shell::browser_transport);
  auto bridge = script_of(corvane_shell::bridge_script);
  if (!transport || !bridge) return false;
  s.page_scripts.push_back(*transport);
  if (s.options.test_hook) {
    auto hook = script_of(*s.options.test_hook);
    if (!hook) return false;
    s.page_scripts.push_back(*hook);
  }
  s.page_scripts.push_back(*bridge);
  for (const std::string& path : s.pages->paths()) {
    const corvane_shell::Page* page = s.pages->find(path);
    if (page->content_type.rfind("text/html", 0) != 0) continue;
    auto with = with_scripts(page->body, s.page_scripts);
    if (!with) {
      error = "a bridge script cannot be put into a page";
      return false;
    }
    s.injected.emplace(path, std::move(*with));
  }
  return true;
}

}  // namespace

int run_serve(int argc, const char* const* argv, const ServeOptions& options) {
  auto args = read_arguments(argc, argv);
  if (!args) {
    std::fprintf(stderr, "%s\n", std::string(kUsage).c_str());
    return 2;
  }
  std::setlocale(LC_NUMERIC, "C");
  // A tab that closes its connection mid-write must not end the server.
  ::signal(SIGPIPE, SIG_IGN);
  try {
    g_server = new Server();
    Server& s = *g_server;
    s.options = options;
    s.data = args->data ? fs::absolute(*args->data) : corvane_lib::library_dir();
    std::string error;
    if (!prepare_pages(s, error)) {
      std::fprintf(stderr, "Corvane: the pages could not be prepared (%s).\n", error.c_str());
      return 1;
    }
    auto locked = lock_data_folder(s.data, error);
    if (!locked) {
      std::fprintf(stderr, "Corvane: the data folder %s cannot be used (%s).\n", s.data.c_str(), error.c_str());
      return 1;
    }
    if (!*locked) {
      std::fprintf(stderr, "Corvane: another corvane serve already serves the data folder %s.\n", s.data.c_str());
      return 1;
    }
    s.token = make_token();

    static httplib::Server http;
    http.new_task_queue = [] { return new httplib::ThreadPool(kRequestThreads); };
    http.set_payload_max_length(kMaxBodyBytes);
    http.set_keep_alive_max_count(1000);
    // The library's default also sets SO_REUSEPORT, which would let a second server bind the
    // same port and take half its connections: only a quick restart's reuse is wanted.
    // Replies are small and each waits for the one before: no delay for coalescing them
    // (which would cost each reply a delayed acknowledgement, about 40 ms).
    http.set_tcp_nodelay(true);
    http.set_socket_options([](int sock) {
      int yes = 1;
      ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    http.set_pre_routing_handler(guard);
    http.Get("/bridge/events", serve_events);
    http.Post(R"(/bridge/invoke/(.*))", serve_invoke);
    http.Get(R"(/.*)", serve_page);
    int port = args->port;
    if (port == 0) {
      port = http.bind_to_any_port(args->listen);
      if (port <= 0) port = -1;
    } else if (!http.bind_to_port(args->listen, port)) {
      port = -1;
    }
    if (port < 0) {
      std::fprintf(stderr, "Corvane: cannot listen on %s port %d (in use, or not an address of this computer).\n",
                   args->listen.c_str(), args->port);
      return 1;
    }
    s.cookie_name = token_cookie_name(port);
    char host_name[256] = {};
    if (::gethostname(host_name, sizeof host_name - 1) != 0) host_name[0] = '\0';
    s.hosts = host_rule(args->listen, port, host_name);

    // The generator's statuses go to every page; jobs solve with the rollout engine.
    s.core.post([] { corvane_lib::on_window_ready(g_server->every_page); });

    std::string url = "http://" + url_host(args->listen) + ":" + std::to_string(port) + "/?token=" + s.token;
    std::printf("%s\n", url.c_str());
    std::fflush(stdout);
    if (!is_loopback(args->listen)) {
      std::fprintf(stderr,
                   "Corvane: listening on %s, beyond this computer. The token in the address is the only "
                   "guard, and the connection is not encrypted: put a reverse proxy with TLS in front of it "
                   "for anything but a network you trust.\n",
                   args->listen.c_str());
    }
    if (args->open) open_browser(url);
    http.listen_after_bind();
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Corvane: the server stopped (%s).\n", e.what());
    return 1;
  } catch (...) {
    std::fprintf(stderr, "Corvane: the server stopped.\n");
    return 1;
  }
}

}  // namespace corvane_serve
