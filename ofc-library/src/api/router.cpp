/*
 * Answers an API call given as a method, a URL and an optional JSON body. dispatch splits the URL
 * at the question mark, takes the first entry of kRoutes that matches the method and path, reads
 * the id from the path where the route has one, and passes everything to the handler in a Call.
 * The handlers forward to the functions that do the work, and the query travels undecoded until
 * query_param is asked for a value. Because the first match wins, an entry that overlaps an
 * earlier one is not reached for the paths they share.
 */
#include "ofc_library/router.hpp"

#include <algorithm>
#include <array>

#include "ofc_library/book.hpp"
#include "ofc_library/fantasyland.hpp"
#include "ofc_library/generation.hpp"
#include "ofc_library/library_file.hpp"
#include "ofc_library/study.hpp"
#include "numbers_detail.hpp"
#include "routes_detail.hpp"
#include "text_detail.hpp"

namespace ofc_library::api {
namespace {

using nlohmann::json;

// Borrows the site, the query text and the body from dispatch's caller, so a Call must not be kept
// after the handler returns. dispatch fills it by position, so the order of the fields counts.
struct Call {
  const Site& site;
  std::string_view query;
  int64_t id = 0;
  const std::optional<json>& body;

  // The body as the routes that need one read it: an absent body is an empty object.
  json body_or_empty() const { return body ? *body : json::object(); }
};

using Handler = Result<json> (*)(const Call&);

// The table fills the fields by position; tail and one_segment stand last with defaults so that an
// entry can leave them out.
struct Route {
  std::string_view method;
  std::string_view path;
  // Id routes match every path that begins with `path` (and ends with `tail`); the id is the
  // segment before `tail` (the last segment when there is none), and one that does not read is
  // `not_found`.
  std::string_view not_found;
  Handler handler;
  std::string_view tail = {};
  // The id is the one segment between `path` and `tail`: a path with more segments is no route
  // (the saved positions' routes). Otherwise any text between them, and the id its last segment.
  bool one_segment = false;
};

constexpr std::string_view kExact;

// The size must equal the number of entries: one more entry fails to compile, while a spare slot
// would be an empty Route with a null handler.
const std::array<Route, 31> kRoutes = {{
    {"GET", "/api/summary", kExact, [](const Call& c) { return summary(c.site); }},
    {"GET", "/api/databases", kExact, [](const Call& c) { return databases(c.site); }},
    {"GET", "/api/solutions", kExact,
     [](const Call& c) { return list_solutions(c.site, c.query); }},
    {"GET", "/api/solution/", kSolutionNotFoundMessage,
     [](const Call& c) { return solution_detail(c.site, c.id); }},
    {"GET", "/api/practice/next", kExact,
     [](const Call& c) { return practice_next(c.site, c.query); }},
    {"GET", "/api/trainer/random", kExact,
     [](const Call& c) { return practice_next(c.site, c.query); }},
    {"GET", "/api/generate/status", kExact,
     [](const Call&) -> Result<json> { return generate::generation_status(); }},
    {"GET", "/api/book/answer", kExact,
     [](const Call& c) { return book_answer(c.site, c.query); }},
    {"GET", "/api/fantasyland/solutions", kExact,
     [](const Call& c) { return list_fl(c.site.folder, c.site.active, c.query); }},
    {"GET", "/api/fantasyland/solution/", kFlNotFoundMessage,
     [](const Call& c) { return load_fl(c.site.folder, c.site.active, c.id); }},
    {"POST", "/api/databases/new", kExact,
     [](const Call& c) { return new_database(c.site, c.body); }},
    {"POST", "/api/databases/load", kExact,
     [](const Call& c) { return load_database(c.site, c.body); }},
    {"POST", "/api/practice/", kSolutionNotFoundMessage,
     [](const Call& c) { return record_practice(c.site, c.id, c.body_or_empty()); }},
    {"POST", "/api/generate", kExact,
     [](const Call& c) {
       return generate::start_generation(c.site.folder, c.body_or_empty(), false,
                                         c.site.processors);
     }},
    {"POST", "/api/book", kExact,
     [](const Call& c) -> Result<json> {
       // start_book takes the file itself and not the folder and name, so the active library is
       // resolved first and a failure there is the answer.
       auto path = database_path(c.site.folder, c.site.active);
       if (!path) return std::move(path).failure();
       return generate::start_book(*path, c.body_or_empty(), c.site.processors);
     }},
    {"POST", "/api/generate/stop", kExact,
     [](const Call&) { return generate::control_generation("stop"); }},
    {"POST", "/api/generate/pause", kExact,
     [](const Call&) { return generate::control_generation("pause"); }},
    {"POST", "/api/generate/resume", kExact,
     [](const Call&) { return generate::control_generation("resume"); }},
    {"POST", "/api/generate/restart", kExact,
     [](const Call&) { return generate::control_generation("restart"); }},
    {"POST", "/api/fantasyland/solve", kExact,
     [](const Call& c) { return solve_fl(c.site.folder, c.site.active, c.body_or_empty()); }},
    {"GET", "/api/positions", kExact,
     [](const Call& c) { return list_positions(c.site, c.query); }},
    {"GET", "/api/positions/", kPositionNotFoundMessage,
     [](const Call& c) { return load_position(c.site, c.id); }, {}, true},
    {"POST", "/api/positions/save", kExact,
     [](const Call& c) { return save_position(c.site, c.body_or_empty()); }},
    {"POST", "/api/positions/", kPositionNotFoundMessage,
     [](const Call& c) { return delete_position(c.site, c.id); }, "/delete", true},
    // The study record lives beside the libraries, whichever is active.
    {"POST", "/api/study/decisions", kExact,
     [](const Call& c) {
       return study::record_decision(c.site.folder, c.body_or_empty(),
                                     study::request_now(c.query, c.body));
     }},
    {"GET", "/api/study/due", kExact,
     [](const Call& c) {
       return study::due_cards(c.site.folder, c.query, study::request_now(c.query, c.body));
     }},
    {"GET", "/api/study/cards", kExact,
     [](const Call& c) {
       return study::list_cards(c.site.folder, c.query, study::request_now(c.query, c.body));
     }},
    {"POST", "/api/study/cards/", study::kCardNotFoundMessage,
     [](const Call& c) {
       return study::answer_card(c.site.folder, c.id, c.body_or_empty(),
                                 study::request_now(c.query, c.body));
     }, "/answer"},
    {"GET", "/api/study/decision/", study::kDecisionNotFoundMessage,
     [](const Call& c) { return study::decision_detail(c.site.folder, c.id); }},
    {"GET", "/api/study/report", kExact,
     [](const Call& c) {
       return study::report(c.site.folder, c.query, study::request_now(c.query, c.body));
     }},
    {"GET", "/api/study/export", kExact,
     [](const Call& c) {
       return study::export_study(c.site.folder, c.query, study::request_now(c.query, c.body));
     }},
}};

int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes in one pass from left to right and keeps anything that is not a full escape as it
// stands: "%zz" and a closing "%4" come out unchanged, and a plus sign stays a plus.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    bool escape = text[i] == '%' && i + 2 < text.size();
    int high = escape ? hex_value(text[i + 1]) : -1;
    // The second digit is read only when the first is good, so low >= 0 alone proves both.
    int low = high >= 0 ? hex_value(text[i + 2]) : -1;
    if (low >= 0) {
      out.push_back(static_cast<char>(high * 16 + low));
      // With the loop's own step this passes the whole escape, so decoded output is not read
      // again: "%2541" gives "%41", not "A".
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

// Returns the first value under this name, or none; "mode=" gives an empty value, while a piece
// without an equals sign is passed over. The query is split before decoding, so a %26 inside a
// value becomes an ampersand without ending it. Names are compared undecoded.
std::optional<std::string> query_param(std::string_view query, std::string_view name) {
  while (true) {
    size_t amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    size_t eq = piece.find('=');
    if (eq != std::string_view::npos && piece.substr(0, eq) == name) {
      return lossy_utf8(percent_decode(piece.substr(eq + 1)));
    }
    if (amp == std::string_view::npos) return std::nullopt;
    query.remove_prefix(amp + 1);
  }
}

ThreadHints thread_hints(uint32_t processors) noexcept {
  ThreadHints hints;
  hints.max_worker_threads = std::max<uint32_t>(processors, 1);
  // Leaves one processor free, up to 8 threads: 4 gives 3 and 16 gives 8. The case below 2 is set
  // apart because 1 - 1 would recommend no thread.
  hints.recommended_worker_threads =
      hints.max_worker_threads < 2 ? 1 : std::min<uint32_t>(hints.max_worker_threads - 1, 8);
  return hints;
}

Result<json> dispatch(const Site& site, std::string_view method, std::string_view url,
                      const std::optional<json>& body) {
  size_t question = url.find('?');
  std::string_view path = url.substr(0, question);
  // Without a question mark, question + 1 would wrap to 0 and make the whole URL the query.
  std::string_view query = question == std::string_view::npos ? std::string_view()
                                                              : url.substr(question + 1);
  auto matches = [&](const Route& r) {
    if (r.method != method) return false;
    if (r.not_found.empty()) return path == r.path;
    // The size test keeps path and tail from sharing a slash: "/api/positions/delete" has 21
    // characters, less than 15 + 7, and is refused. Without it the length of between would wrap
    // below zero.
    if (!path.starts_with(r.path) || path.size() < r.path.size() + r.tail.size() ||
        !path.ends_with(r.tail))
      return false;
    const std::string_view between =
        path.substr(r.path.size(), path.size() - r.path.size() - r.tail.size());
    return !r.one_segment || between.find('/') == std::string_view::npos;
  };
  auto route = std::find_if(kRoutes.begin(), kRoutes.end(), matches);
  if (route == kRoutes.end()) return fail(std::string(kNotAvailableMessage));

  Call call{site, query, 0, body};
  if (!route->not_found.empty()) {
    // For "/api/positions/7/delete" the cut leaves "/api/positions/7" and the id text "7". rfind
    // finds a slash in each case, since the id routes' paths end with one.
    std::string_view segment = path.substr(0, path.size() - route->tail.size());
    auto id = parse_int64(segment.substr(segment.rfind('/') + 1));
    if (!id) return fail(std::string(route->not_found));
    call.id = *id;
  }
  return route->handler(call);
}

}  // namespace ofc_library::api
