// The solution list, the solution detail and the removal record.
#include <algorithm>
#include <charconv>

#include "ofc_library/card_text.hpp"
#include "connect_detail.hpp"
#include "ofc_library/keys.hpp"
#include "ofc_library/library_file.hpp"
#include "numbers_detail.hpp"
#include "routes_detail.hpp"
#include "text_detail.hpp"

namespace ofc_library::api {
namespace {

using nlohmann::json;

// Deeper than any record the library stores; a deeper tree would only cost stack when written.
constexpr int kMaxJsonDepth = 64;

// Has the same three fields as a real removal record, so the reader of the answer needs no special
// case.
json fallback_removal() {
  return json{{"knowledgeGain", 0}, {"gainCi95", 0}, {"reason", kNoRemovalReason}};
}

// Completes a fragment ending in "?" to a numbered SQLite parameter: " LIMIT ?" and 3 give " LIMIT
// ?3".
std::string numbered(std::string_view fragment, int number) {
  // A 32-bit int needs at most 11 characters with its sign, so to_chars cannot run out of room and
  // its error code can be ignored.
  char digits[12];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, number);
  (void)ec;
  return std::string(fragment) + std::string(digits, end);
}

json rows_json(std::string_view top, std::string_view mid, std::string_view bot) {
  return json{{"top", card_list_column(top)},
              {"mid", card_list_column(mid)},
              {"bot", card_list_column(bot)}};
}

struct Filters {
  std::string scenario;
  std::string archetype;
  std::string q;
  int64_t limit = 100;
};

Filters read_filters(std::string_view query) {
  Filters f;
  // Anything but "after", a missing parameter included, selects the blind solutions.
  f.scenario = query_param(query, "scenario") == "after" ? "after" : "blind";
  f.archetype = query_param(query, "archetype").value_or("");
  f.q = query_param(query, "q").value_or("");
  auto limit = query_param(query, "limit");
  auto number = limit ? parse_int64(*limit) : std::nullopt;
  // A limit of 0 becomes 1, 1000 becomes 250, and an unreadable one becomes 100. The lower bound
  // matters because SQLite takes a negative LIMIT as no limit.
  f.limit = number ? std::clamp<int64_t>(*number, 1, 250) : 100;
  return f;
}

// Reads columns by position, so the numbers must follow the order of the candidates SELECT in
// solution_detail; change the two together.
json candidate(const db::Statement& st) {
  return json{{"rank", st.integer(0)},
              {"setKey", st.text(1)},
              {"rows", rows_json(st.text(2), st.text(3), st.text(4))},
              {"ev", st.real(5)},
              {"ci95", st.real(6)},
              {"evLoss", st.real(7)},
              {"lossCi95", st.real(8)},
              {"samples", st.integer(9)},
              {"foulPct", st.real(10)},
              {"opponentFoulPct", st.real(11)},
              {"fantasylandPct", st.real(12)},
              {"avgRoyalties", st.real(13)},
              {"rowPoints", st.real(14)},
              {"royaltyNet", st.real(15)},
              {"fantasylandNet", st.real(16)}};
}

}  // namespace

// None stands for malformed, empty or too deeply nested text. Syntax errors come back as a
// discarded value, while excessive depth is thrown from the callback: returning false there would
// only drop the nested value and let the parse go on.
std::optional<json> parse_json_column(std::string_view text) {
  struct TooDeep {};
  try {
    json value = json::parse(
        text.begin(), text.end(),
        [](int depth, json::parse_event_t, json&) {
          if (depth > kMaxJsonDepth) throw TooDeep{};
          return true;
        },
        /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    return value;
  } catch (const TooDeep&) {
    return std::nullopt;
  }
}

// Text that does not read as a JSON array becomes an empty list, so one bad column does not fail
// the whole answer. The elements are not checked here.
json card_list_column(std::string_view text) {
  auto value = parse_json_column(text);
  return value && value->is_array() ? std::move(*value) : json::array();
}

// Cannot report an error: a failed query and a solution without a removal effect both answer the
// fallback record.
json removal_record(db::Connection& connection, int64_t solution_id) {
  auto record = db::attempt([&]() -> std::optional<json> {
    db::Statement st(connection,
                     "SELECT e.knowledge_gain, e.gain_ci95, e.significance_reason, "
                     "s.opponent_policy, s.opponent_samples, s.opponent_best_ev, "
                     "s.opponent_best_ci95 FROM removal_effects e JOIN solutions s ON s.id = "
                     "e.solution_id WHERE e.solution_id = ?1");
    st.bind(1, solution_id);
    if (!st.step()) return std::nullopt;
    std::string reason = st.text(2);
    std::optional<std::string> policy = st.optional_text(3);
    // Only a solution with an opponent policy gets the sentence about the opponent's opening, put
    // before the stored reason. Its missing figures are shown as 0, and the two escaped bytes are
    // the plus-minus sign in UTF-8.
    if (policy && !policy->empty()) {
      reason = "Opponent opening independently solved blind with " + ascii_upper(*policy) + " (" +
               grouped(st.optional_integer(4).value_or(0)) + " samples, EV " +
               fixed3(st.optional_real(5).value_or(0)) + " \xC2\xB1" +
               fixed3(st.optional_real(6).value_or(0)) + "). " + reason;
    }
    return json{{"knowledgeGain", st.real(0)}, {"gainCi95", st.real(1)}, {"reason", reason}};
  });
  return record && *record ? std::move(**record) : fallback_removal();
}

Result<json> list_solutions(const Site& site, std::string_view query) {
  Filters f = read_filters(query);
  auto library = connect(site.folder, site.active);
  if (!library) return std::move(library).failure();
  db::Connection& db = library->db;

  // Only literal fragments and parameter numbers go into the text; every value is bound.
  std::string sql =
      "SELECT s.id, s.scenario_type, s.hero_key, s.hero_cards_json, s.archetype, s.best_ev, "
      "s.samples, s.seed FROM solutions s LEFT JOIN removal_effects r ON r.solution_id = s.id "
      "WHERE s.scenario_type = ?1";
  // texts[i] is bound as parameter i + 1, so a fragment must take its number from texts.size()
  // before its value is pushed. With an archetype and a five-card search, the scenario is ?1, the
  // archetype ?2, the hand keys ?3 and ?4, and the limit ?5.
  std::vector<std::string> texts = {f.scenario};
  if (!f.archetype.empty()) {
    sql += numbered(" AND s.archetype LIKE ?", static_cast<int>(texts.size()) + 1);
    texts.push_back("%" + f.archetype + "%");
  }
  auto cards = parse_cards(f.q);
  std::string_view trimmed = trim_white_space(f.q);
  // Exactly five valid, different cards are looked up as a hand. Other input, such as four cards
  // or a word, is searched as text, and white space alone adds no condition.
  if (cards && cards->size() == 5) {
    // The two jokers are one card to a player: a hand with one joker is found whichever of the
    // two it was stored with (a hand with both has one key either way).
    std::vector<Card> swapped = *cards;
    for (auto& c : swapped) {
      if (c == 52 || c == 53) c = c == 52 ? 53 : 52;  // J1 and J2 (keys.hpp)
    }
    const int n = static_cast<int>(texts.size()) + 1;
    // Without a joker both keys are the same, which IN accepts without repeating a row.
    sql += numbered(" AND s.hero_key IN (?", n) + numbered(", ?", n + 1) + ")";
    texts.push_back(canonical_hand_key(*cards));
    texts.push_back(canonical_hand_key(swapped));
  } else if (!trimmed.empty()) {
    int n = static_cast<int>(texts.size()) + 1;
    // The parentheses are needed because AND binds tighter than OR; without them a match in
    // hero_cards_json would bring in solutions of the other scenario.
    sql += numbered(" AND (s.archetype LIKE ?", n) + numbered(" OR s.hero_cards_json LIKE ?", n + 1) + ")";
    std::string like = "%" + std::string(trimmed) + "%";
    texts.push_back(like);
    texts.push_back(like);
  }
  // Blind solutions all score 0 here and so sort by archetype and hand key. Among the "after" ones
  // the highest significance comes first, and those without a removal row come last, since SQLite
  // sorts NULL below every number.
  sql += numbered(
      " ORDER BY CASE WHEN s.scenario_type = 'after' THEN r.significance_score ELSE 0 END DESC, "
      "s.archetype, s.hero_key LIMIT ?",
      static_cast<int>(texts.size()) + 1);

  auto items = db::attempt([&] {
    db::Statement st(db, sql);
    for (size_t i = 0; i < texts.size(); ++i) st.bind(static_cast<int>(i) + 1, texts[i]);
    st.bind(static_cast<int>(texts.size()) + 1, f.limit);
    json list = json::array();
    while (st.step()) {
      list.push_back(json{{"id", st.integer(0)},
                          {"scenarioType", st.text(1)},
                          {"heroKey", st.text(2)},
                          {"heroCards", card_list_column(st.text(3))},
                          {"archetype", st.text(4)},
                          {"bestEv", st.real(5)},
                          {"samples", st.integer(6)},
                          {"seed", st.integer(7)},
                          {"removal", nullptr}});
    }
    return list;
  });
  if (!items) return std::move(items).failure();
  if (f.scenario == "after") {
    // Runs after the list statement is finished, with one more query per item; the limit keeps
    // that to 250 at most.
    for (json& item : *items) item["removal"] = removal_record(db, item["id"].get<int64_t>());
  }
  return std::move(*items);
}

Result<json> solution_detail(const Site& site, int64_t id) {
  auto library = connect(site.folder, site.active);
  if (!library) return std::move(library).failure();
  db::Connection& db = library->db;

  auto detail = db::attempt([&]() -> std::optional<json> {
    db::Statement st(db,
                     "SELECT scenario_type, hero_key, hero_cards_json, opponent_cards_json, "
                     "opponent_top_json, opponent_mid_json, opponent_bot_json, archetype, policy, "
                     "samples, seed, best_ev, best_ci95, fl_value, effective_stack, max_refantasy "
                     "FROM solutions WHERE id=?1");
    st.bind(1, id);
    // No row is kept apart from a database error: it leaves the inner optional empty, which
    // becomes the not-found message below.
    if (!st.step()) return std::nullopt;
    json out{{"id", id},
             {"scenarioType", st.text(0)},
             {"heroKey", st.text(1)},
             {"heroCards", card_list_column(st.text(2))},
             {"archetype", st.text(7)},
             {"policy", st.text(8)},
             {"samples", st.integer(9)},
             {"seed", st.integer(10)},
             {"bestEv", st.real(11)},
             {"bestCi95", st.real(12)},
             {"flValue", st.real(13)},
             {"effectiveStack", st.real(14)},
             {"maxRefantasy", st.integer(15)},
             {"databaseName", site.active}};
    auto opponent = st.optional_text(3);
    // A NULL column answers null, while a column that holds an unreadable list answers an empty
    // array.
    out["opponentCards"] = opponent ? card_list_column(*opponent) : json(nullptr);
    auto top = st.optional_text(4);
    auto mid = st.optional_text(5);
    auto bot = st.optional_text(6);
    // The top column alone decides whether there are opponent rows; a NULL middle or bottom then
    // shows as an empty row.
    out["opponentRows"] = top ? rows_json(*top, mid.value_or("[]"), bot.value_or("[]")) : json(nullptr);

    db::Statement rows(db,
                       "SELECT rank, set_key, top_json, mid_json, bot_json, ev, ci95, ev_loss, "
                       "loss_ci95, samples, foul_pct, opponent_foul_pct, fantasyland_pct, "
                       "avg_royalties, row_points, royalty_net, fantasyland_net FROM candidates "
                       "WHERE solution_id=?1 ORDER BY rank");
    rows.bind(1, id);
    json candidates = json::array();
    while (rows.step()) candidates.push_back(candidate(rows));
    out["candidates"] = std::move(candidates);
    return out;
  });
  if (!detail) return std::move(detail).failure();
  if (!*detail) return fail(std::string(kSolutionNotFoundMessage));
  json& out = **detail;
  auto mode = metadata_mode(db);
  // A mode that is absent or cannot be read becomes null and does not fail the detail.
  out["mode"] = mode && *mode ? json(**mode) : json(nullptr);
  out["removal"] = out["scenarioType"] == "after" ? removal_record(db, id) : json(nullptr);
  // out is a reference into detail, so a plain return would copy the whole JSON tree.
  return std::move(out);
}

}  // namespace ofc_library::api
