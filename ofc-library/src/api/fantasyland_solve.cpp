// POST /api/fantasyland/solve: answered from the library's saved solutions when it can be, else
// solved and saved.
#include <algorithm>
#include <chrono>

#include "ofc_library/card_text.hpp"
#include "connect_detail.hpp"
#include "ofc_library/fantasyland.hpp"
#include "routes_detail.hpp"
#include "fantasyland_detail.hpp"

namespace ofc_library::api {
namespace {

using nlohmann::json;
using ofc_engine::Rules;
using fantasyland_detail::put_presented;
using fantasyland_detail::stored_rows;

// Forwards each step to the engine library and adds no state of its own. solve_fl works through
// the FlEngine interface, so a caller can pass another implementation.
class EngineFl final : public FlEngine {
 public:
  ofc_engine::Calibration calibrate(const Rules& rules, uint32_t hands, uint32_t seed,
                                    unsigned players) override {
    // Kept from the last solves that asked for the same: the same calibration, built once.
    return *ofc_engine::shared_calibration(rules, hands, seed, players);
  }
  // None means that no arrangement was found, which solve_fl records as a forced foul.
  std::optional<ofc_engine::FlSolution> solve(const Rules& rules, std::span<const Card> cards,
                                              double stay_value,
                                              const ofc_engine::Calibration& calibration,
                                              size_t bottoms, size_t mids) override {
    return ofc_engine::solve_fantasyland(rules, cards, stay_value, calibration, bottoms, mids);
  }
  std::optional<ofc_engine::FlSolution> solve_exact(const Rules& rules, std::span<const Card> cards,
                                                    double stay_value,
                                                    const ofc_engine::Calibration& calibration) override {
    return ofc_engine::solve_fantasyland_exact(rules, cards, stay_value, calibration);
  }
};

// The six tested columns are the upsert's conflict target, so at most one row can match. The seed
// is not among them: a request that differs only in its seed gets the stored row unless it asks
// for a refresh. The numeric columns must match exactly.
constexpr const char* kCachedSql =
    "SELECT cards_json, card_count, top_json, mid_json, bot_json, discard_json, score, "
    "royalties, stay, forced_foul, calibration_hands FROM fantasyland_solutions WHERE mode=?1 "
    "AND card_key=?2 AND stay_value=?3 AND effective_stack=?4 AND max_refantasy=?5 AND "
    "precision=?6";

// The conflict target must stay the same as the columns tested in kCachedSql. A repeated solve
// then updates the existing row, which keeps its id for load_fl, and the new updated_at moves it
// to the top of the list. The numbered parameters correspond to the bind calls in save.
constexpr const char* kUpsertSql =
    "INSERT INTO fantasyland_solutions (mode, card_key, cards_text, cards_json, card_count, "
    "stay_value, effective_stack, max_refantasy, precision, exact, forced_foul, top_json, "
    "mid_json, bot_json, discard_json, score, royalties, expected_row_points, stay, stay_reason, "
    "continuation_value, calibration_hands, calibration_foul_rate, search, elapsed_ms)\n"
    "         VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18,?19,?20,?21,"
    "?22,?23,?24,?25)\n"
    "         ON CONFLICT(mode, card_key, stay_value, effective_stack, max_refantasy, precision) "
    "DO UPDATE SET score=excluded.score, top_json=excluded.top_json, mid_json=excluded.mid_json, "
    "bot_json=excluded.bot_json, discard_json=excluded.discard_json, "
    "royalties=excluded.royalties, expected_row_points=excluded.expected_row_points, "
    "stay=excluded.stay, stay_reason=excluded.stay_reason, "
    "continuation_value=excluded.continuation_value, exact=excluded.exact, "
    "search=excluded.search, elapsed_ms=excluded.elapsed_ms, updated_at=CURRENT_TIMESTAMP";

json card_array(std::span<const Card> cards) {
  json a = json::array();
  for (Card c : cards) a.push_back(c);
  return a;
}

// Whole milliseconds, rounded down.
int64_t elapsed_ms(std::chrono::steady_clock::time_point start) {
  auto d = std::chrono::steady_clock::now() - start;
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// The keys the fresh and the cached answers share, from the request and the presentation.
json answer_frame(const Rules& rules, const FlRequest& request, const FlPresented& p) {
  json a = json::object();
  a["mode"] = rules.id;
  a["format"] = rules.full_name;
  put_presented(a, p);
  a["stackDepth"] = request.stack_depth;
  a["maxRefantasy"] = request.max_refantasy;
  a["precision"] = ofc_engine::fl_precision_label(request.precision);
  // True for both callers: a cached row came out of the library, and solve_fl builds the fresh
  // answer only after its save has committed.
  a["saved"] = true;
  return a;
}

// Recomputes the presentation from the stored figures instead of reading its stored columns. The
// request's stay value can be used because the lookup matched the row on it.
json cached_answer(const Rules& rules, const FlRequest& request, const ofc_engine::FlEffort& effort,
                   const CachedFl& row) {
  bool forced_foul = row.forced_foul == 1;
  bool stay = row.stay == 1;
  json rows = forced_foul ? json(nullptr) : stored_rows(row.top_json, row.mid_json, row.bot_json);
  // Needs rows intact, so the move into the answer comes later. For a forced foul it gets a null
  // pointer, not the address of a JSON null.
  FlPresented p = fl_presentation(rules, forced_foul ? nullptr : &rows, row.score, row.royalties,
                                  stay, request.stay_value, effort.bottoms, effort.mids,
                                  effort.exact);
  json a = answer_frame(rules, request, p);
  a["cards"] = card_list_column(row.cards_json);
  a["cardCount"] = row.card_count;
  a["rows"] = std::move(rows);
  a["discard"] = card_list_column(row.discard_json);
  a["stay"] = stay;
  a["forcedFoul"] = forced_foul;
  a["score"] = row.score ? json(*row.score) : json(nullptr);
  a["royalties"] = row.royalties ? json(*row.royalties) : json(nullptr);
  a["calibrationHands"] = row.calibration_hands;
  // Nothing was solved for this request, so the time the original solve took is not repeated.
  a["elapsedMs"] = 0;
  a["cached"] = true;
  return a;
}

// One solve's result, as saved and answered.
struct Solved {
  // Decides how the other fields read: without a solution, rows stays null, royalties stays empty
  // and discards holds the whole hand.
  std::optional<ofc_engine::FlSolution> solution;
  json rows = nullptr;
  std::optional<int32_t> royalties;
  std::vector<Card> discards;
  FlPresented presented;
  // Comes from the calibration, not from the solved hand, so it is set for a forced foul too.
  double foul_rate = 0;
};

// A JSON null becomes an SQL NULL; anything else is stored as its JSON text, which stored_list can
// read back.
std::optional<std::string> optional_text(const json& v) {
  if (v.is_null()) return std::nullopt;
  return v.dump();
}

// Writes one row and leaves the transaction to the caller. Mode, card key, stay value, stack
// depth, refantasy limit and precision label must be bound from the same values as the lookup key
// in solve_fl, or the row would not be found again.
void save(db::Connection& c, const FlHand& hand, const FlRequest& request, std::string_view card_key,
          const ofc_engine::FlEffort& effort, const Solved& s, int64_t elapsed) {
  std::string cards_text;
  for (size_t i = 0; i < hand.cards.size(); ++i) {
    if (i > 0) cards_text += ' ';
    cards_text += card_text(hand.cards[i]);
  }
  const bool arranged = s.solution.has_value();
  db::Statement st(c, kUpsertSql);
  st.bind(1, hand.rules.id);
  st.bind(2, card_key);
  st.bind(3, cards_text);
  st.bind(4, card_array(hand.cards).dump());
  st.bind(5, static_cast<int64_t>(hand.cards.size()));
  st.bind(6, request.stay_value);
  st.bind(7, request.stack_depth);
  st.bind(8, request.max_refantasy);
  st.bind(9, ofc_engine::fl_precision_label(request.precision));
  st.bind(10, int64_t{s.presented.exact ? 1 : 0});
  st.bind(11, int64_t{arranged ? 0 : 1});
  // The Solved is const, so indexing rows cannot add a key, and indexing a JSON null throws.
  // Testing arranged first ensures the three keys exist, since solve_fl fills them together.
  st.bind(12, arranged ? optional_text(s.rows["top"]) : std::nullopt);
  st.bind(13, arranged ? optional_text(s.rows["mid"]) : std::nullopt);
  st.bind(14, arranged ? optional_text(s.rows["bot"]) : std::nullopt);
  st.bind(15, card_array(s.discards).dump());
  if (arranged) {
    st.bind(16, s.solution->score);
    // The dereference holds because solve_fl sets royalties whenever there is a solution.
    st.bind(17, static_cast<double>(*s.royalties));
  } else {
    // Stored as NULL, so a forced foul stays distinct from a solved hand that scores 0.
    st.bind_null(16);
    st.bind_null(17);
  }
  st.bind(18, s.presented.expected_row_points);
  st.bind(19, int64_t{arranged && s.solution->stay ? 1 : 0});
  st.bind(20, s.presented.stay_reason);
  st.bind(21, s.presented.continuation_value);
  st.bind(22, effort.calibration_hands);
  st.bind(23, s.foul_rate);
  st.bind(24, s.presented.search);
  st.bind(25, elapsed);
  st.run();
}

}  // namespace

// One instance serves every caller; it is built on the first call, and the language makes that
// initialisation thread-safe.
FlEngine& fantasyland_engine() {
  static EngineFl engine;
  return engine;
}

// The outer Result carries a database failure and the inner optional a miss, so callers must test
// both. The connection stays the caller's.
Result<std::optional<CachedFl>> cached_fantasyland(db::Connection& connection,
                                                   const FlCacheKey& key) {
  return db::attempt([&]() -> std::optional<CachedFl> {
    db::Statement st(connection, kCachedSql);
    st.bind(1, key.mode);
    st.bind(2, key.card_key);
    st.bind(3, key.stay_value);
    st.bind(4, key.stack_depth);
    st.bind(5, key.max_refantasy);
    st.bind(6, key.precision);
    if (!st.step()) return std::nullopt;
    CachedFl row;
    row.cards_json = st.text(0);
    row.card_count = st.integer(1);
    row.top_json = st.optional_text(2);
    row.mid_json = st.optional_text(3);
    row.bot_json = st.optional_text(4);
    row.discard_json = st.text(5);
    row.score = st.optional_real(6);
    row.royalties = st.optional_real(7);
    row.stay = st.optional_integer(8);
    row.forced_foul = st.integer(9);
    row.calibration_hands = st.integer(10);
    return row;
  });
}

// Validates the body, looks for a saved solution, solves without a connection, saves, then
// answers. A failed open or save is returned in place of the solution, so a successful answer
// always has a stored row behind it.
Result<json> solve_fl(const std::filesystem::path& folder, std::string_view library,
                      const json& body, FlEngine& engine) {
  auto hand = read_fl_hand(body);
  if (!hand) return std::move(hand).failure();
  const Rules& rules = hand->rules;
  const FlRequest request = read_fl_request(body, rules);
  const ofc_engine::FlEffort effort = fl_search_effort(rules, request.precision);
  const std::string key = card_key(hand->cards);

  {
    // Opened even for a refresh, so a library that cannot be opened fails before the long solve
    // starts.
    auto open = connect(folder, library);
    if (!open) return std::move(open).failure();
    // A refresh skips only the lookup; its result is still saved and updates the row with the same
    // key.
    if (!request.refresh) {
      auto cached = cached_fantasyland(
          open->db, {rules.id, key, request.stay_value, request.stack_depth,
                     request.max_refantasy, ofc_engine::fl_precision_label(request.precision)});
      if (!cached) return std::move(cached).failure();
      if (*cached) return cached_answer(rules, request, effort, **cached);
    }
  }  // The solve holds no connection: the generator may write meanwhile.

  // Starts after the lookup, so the time covers calibration and solve. It is read twice: just
  // before the row is written and again after the commit, so the answer may show a little more
  // than the row.
  const auto start = std::chrono::steady_clock::now();
  ofc_engine::Calibration calibration = engine.calibrate(rules, effort.calibration_hands,
                                                          request.seed, 2);
  Solved s;
  s.foul_rate = calibration.foul_rate;
  // The exact solver takes no finalist counts; bottoms and mids limit only the other search.
  s.solution = effort.exact
                   ? engine.solve_exact(rules, hand->cards, request.stay_value, calibration)
                   : engine.solve(rules, hand->cards, request.stay_value, calibration,
                                  effort.bottoms, effort.mids);
  if (s.solution) {
    s.rows = json::object();
    s.rows["top"] = card_array(s.solution->top);
    s.rows["mid"] = card_array(s.solution->mid);
    s.rows["bot"] = card_array(s.solution->bot);
    // Goes through the same conversion that fl_presentation applies to the rows, so royalties and
    // stay reason are judged on the same board.
    const ofc_engine::Board placed = board_from_rows(s.rows);
    s.royalties = ofc_engine::score::analyze_board(rules, placed).royalties;
    auto in = [](const std::vector<Card>& row, Card c) {
      return std::find(row.begin(), row.end(), c) != row.end();
    };
    // Whatever the solution did not place is discarded, in the order of the hand: 14 cards with 13
    // placed leave one. Matching is by card code and relies on the hand holding no code twice,
    // since both copies would count as placed.
    for (Card c : hand->cards) {
      if (!in(placed.top, c) && !in(placed.mid, c) && !in(placed.bot, c)) s.discards.push_back(c);
    }
  } else {
    // A forced foul places nothing, so the whole hand counts as discarded.
    s.discards = hand->cards;
  }
  // Without a solution the rows pointer is null, both figures are empty and stay is false, so the
  // expected row points come to 0 and no reason is given.
  s.presented = fl_presentation(
      rules, s.solution ? &s.rows : nullptr,
      s.solution ? std::optional<double>(s.solution->score) : std::nullopt,
      s.royalties ? std::optional<double>(*s.royalties) : std::nullopt,
      s.solution && s.solution->stay, request.stay_value, effort.bottoms, effort.mids,
      effort.exact);

  // A second connection, because the first closed before the solve. The damage check runs now, on
  // the file as it is just before the write.
  auto open = connect_to_write(folder, library);
  if (!open) return std::move(open).failure();
  auto saved = db::attempt([&] {
    // The commit comes last, so a save that throws never reaches it.
    db::Transaction tx(open->db);
    save(open->db, *hand, request, key, effort, s, elapsed_ms(start));
    tx.commit();
  });
  if (!saved) return std::move(saved).failure();

  json a = answer_frame(rules, request, s.presented);
  // Built from the parsed hand, where the cached answer uses the stored card list.
  a["cards"] = card_array(hand->cards);
  a["cardCount"] = hand->cards.size();
  a["rows"] = s.rows;
  a["discard"] = card_array(s.discards);
  // The solution is tested first because a forced foul has none to read; it reports stay as false
  // and score and royalties as null.
  a["stay"] = s.solution && s.solution->stay;
  a["forcedFoul"] = !s.solution;
  a["score"] = s.solution ? json(s.solution->score) : json(nullptr);
  a["royalties"] = s.royalties ? json(*s.royalties) : json(nullptr);
  a["calibrationHands"] = effort.calibration_hands;
  a["elapsedMs"] = elapsed_ms(start);
  a["cached"] = false;
  return a;
}

// Same route with the process-wide engine; the overload above lets the caller choose one.
Result<json> solve_fl(const std::filesystem::path& folder, std::string_view library,
                      const json& body) {
  return solve_fl(folder, library, body, fantasyland_engine());
}

}  // namespace ofc_library::api
