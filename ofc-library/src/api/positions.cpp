// Saved positions of the active library: a line valuation's request with the merged result the
// solver screen showed for it, kept so that the screen can show it again without solving.
#include <cstdint>
#include <limits>
#include <utility>

#include "connect_detail.hpp"
#include "ofc_library/fantasyland.hpp"
#include "ofc_library/library_file.hpp"
#include "ofc_library/router.hpp"
#include "routes_detail.hpp"
#include "text_detail.hpp"

namespace ofc_library::api {
namespace {

using nlohmann::json;

// The column list leaves out id and created_at, so the table itself must supply both.
constexpr const char* kInsertSql =
    "INSERT INTO saved_positions(label, mode, request_json, result_json) VALUES (?1, ?2, ?3, ?4)";
// ?1 stands twice but is bound once, so one statement serves both the full list and the list of
// one mode. The id breaks ties between rows with the same created_at, which keeps the order fixed.
constexpr const char* kListSql =
    "SELECT id, label, mode, created_at FROM saved_positions WHERE (?1 = '' OR mode = ?1) "
    "ORDER BY created_at DESC, id DESC";
constexpr const char* kDetailSql =
    "SELECT label, mode, request_json, result_json, created_at FROM saved_positions WHERE id = ?1";
constexpr const char* kDeleteSql = "DELETE FROM saved_positions WHERE id = ?1";

// The keys of one valuation worker's share: a saved request is the whole valuation.
constexpr std::string_view kShareKeys[] = {"job", "worker"};

// True for a JSON integer from low to high; a fraction, even 3.0, is refused because it is held as
// a float. For an unsigned value only high is tested, so low must not be above zero.
bool integer_in(const json& v, int64_t low, uint64_t high) {
  // Tested first because is_number_integer also holds for unsigned values, and reading one above
  // the int64_t range as signed would turn it negative.
  if (v.is_number_unsigned()) return v.get<uint64_t>() <= high;
  if (v.is_number_integer()) {
    int64_t i = v.get<int64_t>();
    // The cast comes only after i < 0 is ruled out: -1 cast to uint64_t would be the largest value
    // and fail against high, although low may allow it.
    return i >= low && (i < 0 || static_cast<uint64_t>(i) <= high);
  }
  return false;
}

bool card_list(const json& v, size_t most) {
  if (!v.is_array() || v.size() > most) return false;
  for (const json& c : v) {
    if (!integer_in(c, 0, 255)) return false;
  }
  return true;
}

bool uint32_value(const json& v) { return integer_in(v, 0, std::numeric_limits<uint32_t>::max()); }

// One candidate line as the line valuation writes it (the page's merge keeps its members): the
// rows (of at most 3, 5 and 5 cards), the discard, the sample count and the two sums are required; the other statistics may be
// null (a number that went wrong is written so), and `dead` is a truth value.
bool line_row(const json& line) {
  if (!line.is_object()) return false;
  for (auto [row, most] : {std::pair{"top", 3}, {"mid", 5}, {"bot", 5}}) {
    auto it = line.find(row);
    if (it == line.end() || !card_list(*it, static_cast<size_t>(most))) return false;
  }
  // The whole int32_t range is allowed, so a negative discard such as -1 passes, unlike a card in
  // a row, which must be 0 to 255.
  auto discard = line.find("discard");
  if (discard == line.end() ||
      !integer_in(*discard, std::numeric_limits<int32_t>::min(),
                  std::numeric_limits<int32_t>::max()))
    return false;
  auto n = line.find("n");
  if (n == line.end() || !uint32_value(*n)) return false;
  for (const char* sum : {"sum", "sum2"}) {
    auto it = line.find(sum);
    if (it == line.end() || !it->is_number()) return false;
  }
  for (const char* stat : {"ev", "foul", "oppFoul", "flq", "roy", "rowPts", "royNet", "flNet",
                           "winT", "winM", "winB"}) {
    auto it = line.find(stat);
    // An absent statistic passes as a null one does; only a value of another type, such as a text,
    // refuses the line.
    if (it != line.end() && !it->is_number() && !it->is_null()) return false;
  }
  auto dead = line.find("dead");
  return dead == line.end() || dead->is_boolean();
}

// {lines: [line rows], samples?, pruned?}: the shape of the valuation's reply, with at least one
// line (a result without lines shows nothing again).
bool line_rows(const json& result) {
  if (!result.is_object()) return false;
  auto lines = result.find("lines");
  if (lines == result.end() || !lines->is_array() || lines->empty()) return false;
  for (const json& line : *lines) {
    if (!line_row(line)) return false;
  }
  auto samples = result.find("samples");
  if (samples != result.end() && !uint32_value(*samples)) return false;
  auto pruned = result.find("pruned");
  if (pruned == result.end()) return true;
  if (!pruned->is_array()) return false;
  for (const json& i : *pruned) {
    if (!uint32_value(i)) return false;
  }
  return true;
}

// Counts by stepping from the start of one character to the next, so a letter of two bytes adds 1
// here. The label limit is in characters, while kMaxPositionBytes is in bytes.
size_t code_points(std::string_view text) {
  size_t count = 0;
  for (size_t at = 0; at < text.size(); at += utf8_step(text, at).length) ++count;
  return count;
}

// Returns the refusal's text, or none when the request may be stored. A check set on the site
// decides alone; the fallback asks only for a mode that Format::parse reads.
std::optional<std::string> check_request(const Site& site, const json& request) {
  if (site.check_request) return site.check_request(request);
  // The order matters: contains must hold before request["mode"] is read, since that operator on a
  // const object requires the key to exist.
  bool known = request.is_object() && request.contains("mode") && request["mode"].is_string() &&
               Format::parse(request["mode"].get<std::string>());
  if (!known) return std::string(kUnknownFormatMessage);
  return std::nullopt;
}

}  // namespace

Result<json> save_position(const Site& site, const json& body) {
  static const json kAbsent;
  // Hands out a reference into body, or to the shared null when body is not an object or lacks the
  // key, so the checks below treat a missing member and a null one alike.
  auto member = [&](const char* key) -> const json& {
    auto it = body.is_object() ? body.find(key) : body.end();
    return body.is_object() && it != body.end() ? *it : kAbsent;
  };
  const json& label = member("label");
  if (!label.is_null() && !label.is_string()) return fail(std::string(kPositionLabelMessage));
  std::string label_text = label.is_string() ? label.get<std::string>() : std::string();
  if (code_points(label_text) > kMaxPositionLabel) return fail(std::string(kPositionLabelMessage));

  const json& request = member("request");
  if (auto refused = check_request(site, request)) return fail(std::move(*refused));
  // The site's own check may have other rules, so the mode is made sure of again here: the insert
  // dereferences this iterator, and erase below needs an object.
  auto mode = request.is_object() ? request.find("mode") : request.end();
  if (mode == request.end() || !mode->is_string()) return fail(std::string(kUnknownFormatMessage));
  const json& result = member("result");
  if (!line_rows(result)) return fail(std::string(kPositionResultMessage));

  json stored = request;
  for (std::string_view key : kShareKeys) stored.erase(std::string(key));
  std::string request_json = stored.dump();
  std::string result_json = result.dump();
  // Measured on the texts as stored, after the share is removed; a total of exactly 1,048,576
  // bytes still passes.
  if (label_text.size() + request_json.size() + result_json.size() > kMaxPositionBytes)
    return fail(std::string(kPositionTooLargeMessage));

  auto open = connect_to_write(site.folder, site.active);
  if (!open) return std::move(open).failure();
  return db::attempt([&] {
    db::Transaction tx(open->db);
    db::Statement st(open->db, kInsertSql);
    st.bind(1, label_text);
    st.bind(2, mode->get<std::string>());
    st.bind(3, request_json);
    st.bind(4, result_json);
    st.run();
    const int64_t id = open->db.last_insert_rowid();
    tx.commit();
    return json{{"id", id}};
  });
}

Result<json> list_positions(const Site& site, std::string_view query) {
  const std::string mode = query_param(query, "mode").value_or("");
  auto open = connect(site.folder, site.active);
  if (!open) return std::move(open).failure();
  return db::attempt([&] {
    db::Statement st(open->db, kListSql);
    st.bind(1, mode);
    // Starts as an array so that no matching rows answer [] and not null.
    json items = json::array();
    while (st.step()) {
      items.push_back({{"id", st.integer(0)},
                       {"label", st.text(1)},
                       {"mode", st.text(2)},
                       {"createdAt", st.text(3)}});
    }
    return items;
  });
}

Result<json> load_position(const Site& site, int64_t id) {
  auto open = connect(site.folder, site.active);
  if (!open) return std::move(open).failure();
  // Two layers keep the outcomes apart: a failed Result is a database error, while an empty
  // optional inside a good one means that no row has this id.
  auto read = db::attempt([&]() -> std::optional<json> {
    db::Statement st(open->db, kDetailSql);
    st.bind(1, id);
    if (!st.step()) return std::nullopt;
    // A column that no longer reads as JSON (written outside the program) reads as null.
    return json{{"id", id},
                {"label", st.text(0)},
                {"mode", st.text(1)},
                {"request", parse_json_column(st.text(2)).value_or(json())},
                {"result", parse_json_column(st.text(3)).value_or(json())},
                {"createdAt", st.text(4)}};
  });
  if (!read) return std::move(read).failure();
  if (!*read) return fail(std::string(kPositionNotFoundMessage));
  return std::move(**read);
}

Result<json> delete_position(const Site& site, int64_t id) {
  auto open = connect_to_write(site.folder, site.active);
  if (!open) return std::move(open).failure();
  auto removed = db::attempt([&] {
    db::Transaction tx(open->db);
    db::Statement st(open->db, kDeleteSql);
    st.bind(1, id);
    st.run();
    // The count of the DELETE tells a removed row from an id that was not there, so deleting the
    // same id twice answers not found the second time.
    const int64_t changed = open->db.changes();
    tx.commit();
    return changed;
  });
  if (!removed) return std::move(removed).failure();
  if (*removed == 0) return fail(std::string(kPositionNotFoundMessage));
  return json{{"deleted", true}};
}

}  // namespace ofc_library::api
