// The saved Fantasyland solutions of the active library: the newest as a list, one in full.
#include "connect_detail.hpp"
#include "ofc_library/fantasyland.hpp"
#include "ofc_library/router.hpp"
#include "routes_detail.hpp"
#include "fantasyland_detail.hpp"

namespace ofc_library::api {
namespace {

using nlohmann::json;

// Both uses of ?1 take the one bound value, so a request without a mode lists every format. The
// limit applies after sorting, which keeps the 100 most recently updated; rows with equal times
// come in no fixed order. list_fl reads the columns by position, so their order must match its
// indices 0 to 11.
constexpr const char* kListSql =
    "SELECT id, mode, cards_json, card_count, stay_value, precision, score, royalties, stay, "
    "forced_foul, exact, updated_at FROM fantasyland_solutions WHERE (?1 = '' OR mode = ?1) "
    "ORDER BY updated_at DESC LIMIT 100";

// load_fl reads these columns by position, 0 to 14; a column added or moved here must be changed
// there too.
constexpr const char* kDetailSql =
    "SELECT mode, cards_json, card_count, stay_value, precision, top_json, mid_json, bot_json, "
    "discard_json, score, royalties, stay, forced_foul, calibration_hands, elapsed_ms FROM "
    "fantasyland_solutions WHERE id=?1";

json number_or_null(const std::optional<double>& v) { return v ? json(*v) : json(nullptr); }

// The rules of a stored format key; none for a text that names no format.
std::optional<ofc_engine::Rules> rules_of(const std::string& mode) {
  auto m = ofc_engine::Mode::parse(mode);
  if (!m) return std::nullopt;
  return ofc_engine::Rules::for_mode(*m);
}

}  // namespace

// Returns the rows as an array, empty when none match. A failure to open or to read comes back as
// the Result's failure.
Result<json> list_fl(const std::filesystem::path& folder, std::string_view library,
                     std::string_view query) {
  const std::string mode = query_param(query, "mode").value_or("");
  auto open = connect(folder, library);
  if (!open) return std::move(open).failure();
  return db::attempt([&] {
    db::Statement st(open->db, kListSql);
    st.bind(1, mode);
    json items = json::array();
    while (st.step()) {
      json item = json::object();
      item["id"] = st.integer(0);
      std::string stored_mode = st.text(1);
      // A row whose mode names no known format is still listed, with a null format; load_fl
      // refuses the same row. The lookup must precede the move of stored_mode below.
      auto rules = rules_of(stored_mode);
      item["format"] = rules ? json(rules->full_name) : json(nullptr);
      item["mode"] = std::move(stored_mode);
      item["cards"] = card_list_column(st.text(2));
      item["cardCount"] = st.integer(3);
      item["stayValue"] = st.real(4);
      item["precision"] = st.text(5);
      item["score"] = number_or_null(st.optional_real(6));
      item["royalties"] = number_or_null(st.optional_real(7));
      // A NULL stay compares unequal to 1 and so reads as false.
      item["stay"] = st.optional_integer(8) == 1;
      item["forcedFoul"] = st.integer(9) == 1;
      item["exact"] = st.integer(10) == 1;
      item["updatedAt"] = st.text(11);
      items.push_back(std::move(item));
    }
    return items;
  });
}

// Reads the whole row first, then rebuilds the presentation from it with the same helpers the
// solve uses. It goes through connect and not connect_to_write because nothing is written here.
Result<json> load_fl(const std::filesystem::path& folder, std::string_view library, int64_t id) {
  auto open = connect(folder, library);
  if (!open) return std::move(open).failure();
  // Holds its own copy of the row, so the statement can end before the answer is built. The
  // optional fields keep a NULL column distinct from a zero or an empty text.
  struct Stored {
    std::string mode, cards_json, precision;
    int64_t card_count = 0;
    double stay_value = 0;
    std::optional<std::string> top_json, mid_json, bot_json;
    std::string discard_json;
    std::optional<double> score, royalties;
    std::optional<int64_t> stay;
    int64_t forced_foul = 0;
    std::optional<int64_t> calibration_hands, elapsed_ms;
  };
  // Three outcomes: a database failure, a successful read with no such id, or the row. The two
  // tests after the read tell them apart in that order, and only then may the value be
  // dereferenced twice.
  auto read = db::attempt([&]() -> std::optional<Stored> {
    db::Statement st(open->db, kDetailSql);
    st.bind(1, id);
    if (!st.step()) return std::nullopt;
    Stored s;
    s.mode = st.text(0);
    s.cards_json = st.text(1);
    s.card_count = st.integer(2);
    s.stay_value = st.real(3);
    s.precision = st.text(4);
    s.top_json = st.optional_text(5);
    s.mid_json = st.optional_text(6);
    s.bot_json = st.optional_text(7);
    s.discard_json = st.text(8);
    s.score = st.optional_real(9);
    s.royalties = st.optional_real(10);
    s.stay = st.optional_integer(11);
    s.forced_foul = st.integer(12);
    s.calibration_hands = st.optional_integer(13);
    s.elapsed_ms = st.optional_integer(14);
    return s;
  });
  if (!read) return std::move(read).failure();
  if (!*read) return fail(std::string(kFlNotFoundMessage));
  const Stored& s = **read;

  auto rules = rules_of(s.mode);
  if (!rules) return fail(std::string(kUnknownFormatMessage));
  // A stored label other than the two named ones reads as the default.
  auto precision = ofc_engine::fl_precision(s.precision).value_or(kDefaultFlPrecision);
  // Worked out again from the stored precision, because the finalist counts are not among the
  // selected columns. The answer's exact flag and search text follow from this, while the list
  // reads its exact flag from the row.
  ofc_engine::FlEffort effort = fl_search_effort(*rules, precision);
  bool forced_foul = s.forced_foul == 1;
  bool stay = s.stay == 1;
  // A forced foul has no arrangement, so rows becomes null and fl_presentation gets a null pointer
  // instead of a board. The object is moved into the answer only after that call has read it.
  json rows = forced_foul ? json(nullptr)
                         : fantasyland_detail::stored_rows(s.top_json, s.mid_json, s.bot_json);
  FlPresented p = fl_presentation(*rules, forced_foul ? nullptr : &rows, s.score, s.royalties,
                                  stay, s.stay_value, effort.bottoms, effort.mids, effort.exact);

  json d = json::object();
  d["id"] = id;
  d["mode"] = s.mode;
  d["format"] = rules->full_name;
  d["cards"] = card_list_column(s.cards_json);
  d["cardCount"] = s.card_count;
  d["stayValue"] = s.stay_value;
  d["precision"] = ofc_engine::fl_precision_label(precision);
  d["rows"] = std::move(rows);
  d["discard"] = card_list_column(s.discard_json);
  // A NULL score or royalties figure becomes 0 here, whereas the list and the cached solve answer
  // keep it null.
  d["score"] = s.score.value_or(0.0);
  d["royalties"] = s.royalties.value_or(0.0);
  fantasyland_detail::put_presented(d, p);
  d["stay"] = stay;
  d["forcedFoul"] = forced_foul;
  d["calibrationHands"] = s.calibration_hands.value_or(0);
  d["elapsedMs"] = s.elapsed_ms.value_or(0);
  // Both flags are constant because this answer is only built from a stored row.
  d["cached"] = true;
  d["saved"] = true;
  return d;
}

}  // namespace ofc_library::api
