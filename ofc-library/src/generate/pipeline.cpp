// Hand scoring, the solution commit, and one run with its blind phase.
#include "ofc_library/pipeline.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <mutex>
#include <unordered_set>

#include "jscompat/jscompat.hpp"
#include "ofc_engine/candidates.hpp"
#include "ofc_engine/policy.hpp"
#include "ofc_library/keys.hpp"
#include "ofc_library/library_file.hpp"
#include "numbers_detail.hpp"

namespace ofc_library::generate {
namespace {

using nlohmann::json;

// Adapts the rollout engine to the SearchEngine interface by translating the settings on each
// call. It holds no state, and an empty optional from the engine is passed through, which
// score_hand reports as a stopped search.
class RolloutSearch final : public SearchEngine {
 public:
  std::optional<std::vector<StoredLine>> stage_opening(const Rules& rules,
                                                       std::span<const Card> cards,
                                                       const SearchSettings& search) override {
    return ofc_engine::rollout::stage_opening(rules, cards, table(search), plan(search));
  }
  std::optional<std::vector<StoredLine>> stage_conditioned(
      const Rules& rules, std::span<const Card> cards, const Board& opponent,
      std::optional<size_t> pinned, const SearchSettings& search) override {
    return ofc_engine::rollout::stage_conditioned(rules, cards, opponent, pinned, table(search),
                                                  plan(search));
  }
  // Lists the placements of the cards on an empty board. Their order matters: score_hand passes a
  // position in this list to stage_conditioned as the pinned placement.
  std::vector<Board> opening_candidates(std::span<const Card> cards) override {
    std::vector<Board> boards;
    for (auto& c : ofc_engine::opening_candidates(Board{}, cards)) {
      boards.push_back(std::move(c.board));
    }
    return boards;
  }

 private:
  static ofc_engine::rollout::TableSettings table(const SearchSettings& s) {
    ofc_engine::rollout::TableSettings t;
    t.fl = s.fl_value;
    t.policy = ofc_engine::policy_of(s.policy);
    t.stack = s.stack;
    return t;
  }
  static ofc_engine::rollout::StagePlan plan(const SearchSettings& s) {
    ofc_engine::rollout::StagePlan p;
    p.seed = s.seed;
    // Negative counts become 0 before the cast; -1 would otherwise turn into 4294967295 samples.
    p.samples = {static_cast<uint32_t>(std::max(s.plan.samples1, 0)),
                 static_cast<uint32_t>(std::max(s.plan.samples2, 0)),
                 static_cast<uint32_t>(std::max(s.plan.samples3, 0))};
    p.keep1 = s.plan.keep1;
    p.keep2 = s.plan.keep2;
    p.threads = s.threads;
    // Made from the job's control in score_hand; this is how the control reaches a running search.
    p.gate = s.gate;
    return p;
  }
};

// Binds a search engine to generate_into. The engine is shared, so it lives at least as long as
// the pipeline does.
class EnginePipeline final : public Pipeline {
 public:
  explicit EnginePipeline(std::shared_ptr<SearchEngine> engine) : engine_(std::move(engine)) {}
  Result<RunEnd> run(const ValidatedGenerate& request, const std::shared_ptr<Control>& control,
                     const LogSink& log) override {
    return generate_into(*engine_, request, control, log);
  }

 private:
  std::shared_ptr<SearchEngine> engine_;
};

// Compact JSON of the codes in the order held: "[0,12,18,38,50]".
std::string cards_json(std::span<const Card> cards) {
  std::string out = "[";
  for (size_t i = 0; i < cards.size(); ++i) {
    if (i > 0) out.push_back(',');
    out += std::to_string(cards[i]);  // integers only: no locale reaches this
  }
  out.push_back(']');
  return out;
}

// Used for the solution's best set, its candidates and the opponent's best set, so these keys can
// be compared with each other.
std::string line_set_key(const StoredLine& line) {
  return set_key(line.top, line.mid, line.bot, line.discard);
}

// Writing a key that exists replaces its value, which lets a later run on the same library update
// its settings and its run state.
constexpr const char* kMetadataSql =
    "INSERT INTO metadata(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = "
    "excluded.value";

// commit_solution binds ?1 to ?26 by position, so a change to the column order must be made there
// too. The last three columns are written as 0; the same figures are stored per candidate.
constexpr const char* kSolutionSql =
    "INSERT INTO solutions(scenario_type, hero_key, hero_cards_json, opponent_key, "
    "opponent_cards_json, opponent_top_json, opponent_mid_json, opponent_bot_json, "
    "opponent_policy, opponent_samples, opponent_seed, opponent_best_set_key, opponent_best_ev, "
    "opponent_best_ci95, archetype, features_json, samples, screen_samples, seed, policy, "
    "fl_value, effective_stack, max_refantasy, best_set_key, best_ev, best_ci95, foul_pct, "
    "fantasyland_pct, avg_royalties) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, "
    "?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, 0, 0, 0)";

constexpr const char* kCandidateSql =
    "INSERT INTO candidates(solution_id, rank, set_key, top_json, mid_json, bot_json, ev, ci95, "
    "ev_loss, loss_ci95, samples, foul_pct, opponent_foul_pct, fantasyland_pct, avg_royalties, "
    "row_points, royalty_net, fantasyland_net) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
    "?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18)";

// The literal 1 fills action_changed: a row is written only when the caller passes a removal
// effect, and its reason text states that the best set changed.
constexpr const char* kRemovalSql =
    "INSERT INTO removal_effects(solution_id, blind_solution_id, blind_set_key, "
    "blind_action_conditioned_ev, knowledge_gain, gain_ci95, action_changed, significance_score, "
    "significance_reason) VALUES(?1, ?2, ?3, ?4, ?5, ?6, 1, ?7, ?8)";

// The shortest decimal text that reads back as the value, never in exponent form.
std::string plain_number(double value) {
  // In fixed form the largest double has 309 digits before the point and the smallest ones need
  // fewer than 340 characters, so the buffer holds any finite value and the error code can be
  // ignored.
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  (void)ec;
  return std::string(buf, end);
}

// jscompat::shuffle_in_place in integers: the partner of index i is floor((i + 1) * x / 2^32)
// for the generator's next output x, which the shared shuffle computes in doubles where every
// step is exact ((i + 1) * x stays below 2^53), so both give the same order. The generator's
// outputs depend only on how far its state has stepped, so they are computed first in a loop the
// compiler vectorises (an AVX2 copy where the processor has it, chosen at load time: its 32-bit
// multiplies make the generator eight lanes wide). The draw loop shuffles a whole deck for each
// of up to millions of draws; this is its cost.
[[gnu::target_clones("avx2", "default")]] void shuffle_deck(std::vector<Card>& deck, jscompat::Mulberry32& gen) {
  constexpr uint32_t kStep = 0x6D2B79F5u;
  // Room for 64 outputs, where a 54-card deck needs 53. The deck must hold between 1 and 65 cards,
  // as an empty one would wrap the step count.
  std::array<uint32_t, 64> out;
  const size_t steps = deck.size() - 1;  // decks of 52 or 54 cards
  const uint32_t base = gen.state;
  for (size_t k = 0; k < steps; ++k) {
    // The state after k + 1 steps, computed from the base instead of the previous round. No round
    // depends on another, which is what allows several to run side by side.
    const uint32_t a = base + kStep * static_cast<uint32_t>(k + 1);
    uint32_t t = (a ^ (a >> 15)) * (a | 1u);
    t = (t + (t ^ (t >> 7)) * (t | 61u)) ^ t;
    out[k] = t ^ (t >> 14);
  }
  // Leaves the generator where one-by-one draws would have left it, so the next shuffle continues
  // the same stream.
  gen.state = base + kStep * static_cast<uint32_t>(steps);
  for (size_t k = 0; k < steps; ++k) {
    // Runs from the last index down to 1, and j never exceeds i because the output is below 2^32.
    // With i = 51 and an output of 2^31, j is 52 / 2 = 26.
    const size_t i = deck.size() - 1 - k;
    const size_t j = static_cast<size_t>((uint64_t{i + 1} * out[k]) >> 32);
    std::swap(deck[i], deck[j]);
  }
}

// Which hands share a canonical key: two hands do exactly when a relabelling of the suits maps
// one onto the other, that is when their suits hold the same sets of ranks, counted with repeats,
// and they hold the same jokers. So the sorted rank sets of the four suits and the joker codes
// name the key without computing it: a few operations per draw instead of 24 relabellings, which
// matters when a filter rejects nearly every hand and millions of draws are made.
uint64_t suit_class(std::span<const Card> hand) {
  // One bit per rank for each suit. A hand is expected to hold each card at most once, since a
  // repeated card would set the same bit again.
  std::array<uint64_t, 4> ranks{};
  uint64_t jokers = 0;
  for (Card c : hand) {
    if (c >= 52) {
      jokers |= uint64_t{1} << (c - 52);
    } else {
      ranks[c / 13] |= uint64_t{1} << (c % 13);
    }
  }
  // Sorting drops which suit held which set, so hands that differ only by suit names end up equal.
  std::sort(ranks.begin(), ranks.end());
  // Each set takes 13 bits, filling bits 0 to 51; the jokers 52 and 53 take bits 52 and 53. The
  // fields never overlap, so different classes give different numbers.
  return ranks[0] | ranks[1] << 13 | ranks[2] << 26 | ranks[3] << 39 | jokers << 52;
}

}  // namespace

// Writes the rows in one transaction that commits only after the last of them, so settings and run
// state passed together appear together. The callers here wrap it in db::attempt to turn a
// database error into a result.
void write_metadata(db::Connection& connection,
                    std::span<const std::pair<std::string, std::string>> rows) {
  db::Transaction tx(connection);
  db::Statement st(connection, kMetadataSql);
  for (const auto& [key, value] : rows) {
    st.reset();
    st.bind(1, key);
    st.bind(2, value);
    st.run();
  }
  tx.commit();
}

std::shared_ptr<SearchEngine> engine_search() { return std::make_shared<RolloutSearch>(); }

std::shared_ptr<Pipeline> engine_pipeline(std::shared_ptr<SearchEngine> engine) {
  return std::make_shared<EnginePipeline>(std::move(engine));
}

// Compares as multisets: order is ignored, repeats count. Sorting is done on copies because the
// callers' order must stay as it is.
bool same_cards(std::span<const Card> a, std::span<const Card> b) {
  if (a.size() != b.size()) return false;
  std::vector<Card> x(a.begin(), a.end()), y(b.begin(), b.end());
  std::sort(x.begin(), x.end());
  std::sort(y.begin(), y.end());
  return x == y;
}

bool same_rows(const StoredLine& line, const Board& board) {
  return same_cards(line.top, board.top) && same_cards(line.mid, board.mid) &&
         same_cards(line.bot, board.bot);
}

// Solves one hand, blind when opponent is empty and otherwise against the opponent's own best
// opening, which is solved first. There are three outcomes: a failure, an empty optional when a
// search was stopped, or the solved hand. Nothing is written to the library here; commit_solution
// does that.
Result<std::optional<SolvedHand>> score_hand(SearchEngine& engine, const Rules& rules,
                                             std::span<const Card> hero,
                                             std::span<const Card> opponent,
                                             const std::optional<Board>& pinned,
                                             const ValidatedGenerate& request,
                                             const StagePlan& plan, uint32_t seed,
                                             const std::shared_ptr<Control>& control) {
  SearchSettings search;
  search.fl_value = request.fl_value;
  search.policy = request.policy;
  search.stack = request.stack_depth;
  search.seed = seed;
  search.plan = plan;
  search.threads = static_cast<uint32_t>(std::max(request.threads, 1));
  search.gate = sample_gate(control);

  SolvedHand solved;
  std::optional<std::vector<StoredLine>> lines;
  if (opponent.empty()) {
    lines = engine.stage_opening(rules, hero, search);
  } else {
    SearchSettings theirs = search;
    // Gives the opponent's search a random stream of its own, still derived from the hand's seed
    // so that a rerun repeats it. The derived seed is stored with the solution.
    theirs.seed = seed ^ kOpponentSeedMask;
    auto opp = engine.stage_opening(rules, opponent, theirs);
    if (!opp) return std::optional<SolvedHand>();
    if (opp->empty()) return fail(std::string(kNoOpponentOpeningMessage));
    // The engine's first line is taken as the best, here and for the hero below.
    const StoredLine& best = opp->front();
    OpponentSolve o;
    o.board = Board{best.top, best.mid, best.bot};
    o.best_set_key = line_set_key(best);
    o.value = best.ev;
    o.half_width = best.ci95;
    o.seed = theirs.seed;
    o.samples = static_cast<uint32_t>(plan.samples3);
    // Stays empty when no placement was pinned or when the pinned one is not among the candidates;
    // the search then runs without a pin.
    std::optional<size_t> pin;
    if (pinned) {
      std::vector<Board> placements = engine.opening_candidates(hero);
      for (size_t i = 0; i < placements.size(); ++i) {
        const Board& b = placements[i];
        // Rows are compared without regard to card order, since a stored board may list the same
        // cards differently.
        if (same_cards(b.top, pinned->top) && same_cards(b.mid, pinned->mid) &&
            same_cards(b.bot, pinned->bot)) {
          pin = i;
          break;
        }
      }
    }
    lines = engine.stage_conditioned(rules, hero, o.board, pin, search);
    solved.opponent = std::move(o);
  }
  if (!lines) return std::optional<SolvedHand>();
  if (lines->empty()) return fail(std::string(kNoOpeningMessage));
  // The best value is read from solved.lines after the move, because the local lines no longer
  // hold the data.
  solved.lines = std::move(*lines);
  solved.best_value = solved.lines.front().ev;
  solved.best_half_width = solved.lines.front().ci95;
  return std::optional<SolvedHand>(std::move(solved));
}

// Stores a solved hand, its candidate lines and, if given, its removal effect in one transaction,
// and returns the new solution's id. A reader therefore never finds a solution without its
// candidates.
Result<int64_t> commit_solution(db::Connection& connection, const ValidatedGenerate& request,
                                std::string_view scenario_type, std::span<const Card> hero,
                                std::span<const Card> opponent, uint32_t seed,
                                const SolvedHand& solved, const RemovalEffect* removal) {
  const std::string hero_key = canonical_hand_key(hero);
  const std::vector<std::string_view> tags = hand_tags(hero);
  std::string archetype;
  json features_tags = json::array();
  for (std::string_view t : tags) {
    // Joins the tags for display, as in "1 joker · pair"; the features column keeps the same tags
    // as a JSON list.
    if (!archetype.empty()) archetype += " · ";
    archetype += t;
    features_tags.push_back(std::string(t));
  }
  if (archetype.empty()) archetype = "unpaired";
  // Has to come before the writes, which read the first line for the best set key.
  if (solved.lines.empty()) return fail(std::string(kNoOpeningMessage));
  json features = json::object();
  features["tags"] = std::move(features_tags);

  auto written = db::attempt([&] {
    db::Transaction tx(connection);
    db::Statement st(connection, kSolutionSql);
    st.bind(1, scenario_type);
    st.bind(2, hero_key);
    st.bind(3, cards_json(hero));
    st.bind(4, opponent.empty() ? std::string() : card_key(opponent));
    // Clears all opponent columns first and fills them only where there is data, so a blind
    // solution keeps them null. Its opponent_key, bound above, is an empty string instead.
    for (int i = 5; i <= 14; ++i) st.bind_null(i);
    if (!opponent.empty()) {
      st.bind(5, cards_json(opponent));
      st.bind(9, request.policy);
    }
    if (const auto& o = solved.opponent) {
      st.bind(6, cards_json(o->board.top));
      st.bind(7, cards_json(o->board.mid));
      st.bind(8, cards_json(o->board.bot));
      st.bind(10, static_cast<int64_t>(o->samples));
      st.bind(11, static_cast<int64_t>(o->seed));
      st.bind(12, o->best_set_key);
      st.bind(13, o->value);
      st.bind(14, o->half_width);
    }
    st.bind(15, archetype);
    st.bind(16, features.dump());
    st.bind(17, request.samples);
    st.bind(18, request.screen_samples);
    st.bind(19, static_cast<int64_t>(seed));
    st.bind(20, request.policy);
    st.bind(21, request.fl_value);
    st.bind(22, request.stack_depth);
    st.bind(23, request.max_refantasy);
    st.bind(24, line_set_key(solved.lines.front()));
    st.bind(25, solved.best_value);
    st.bind(26, solved.best_half_width);
    st.run();
    // Read before the candidates are inserted, because each insert changes the connection's last
    // row id.
    const int64_t id = connection.last_insert_rowid();

    db::Statement cand(connection, kCandidateSql);
    for (size_t i = 0; i < solved.lines.size(); ++i) {
      const StoredLine& l = solved.lines[i];
      cand.reset();
      cand.bind(1, id);
      // Rank starts at 1 and follows the engine's order, so rank 1 is the line whose key is stored
      // as best_set_key.
      cand.bind(2, static_cast<int64_t>(i + 1));
      cand.bind(3, line_set_key(l));
      cand.bind(4, cards_json(l.top));
      cand.bind(5, cards_json(l.mid));
      cand.bind(6, cards_json(l.bot));
      cand.bind(7, l.ev);
      cand.bind(8, l.ci95);
      cand.bind(9, l.evLoss);
      cand.bind(10, l.lossCi95);
      cand.bind(11, request.samples);
      cand.bind(12, l.foulPct);
      cand.bind(13, l.opponentFoulPct);
      cand.bind(14, l.fantasylandPct);
      cand.bind(15, l.avgRoyalties);
      cand.bind(16, l.rowPoints);
      cand.bind(17, l.royaltyNet);
      cand.bind(18, l.fantasylandNet);
      cand.run();
    }

    if (removal) {
      db::Statement rm(connection, kRemovalSql);
      rm.bind(1, id);
      rm.bind(2, removal->blind_solution_id);
      rm.bind(3, removal->blind_set_key);
      rm.bind(4, removal->conditioned_value);
      rm.bind(5, removal->gain);
      rm.bind(6, removal->gain_half_width);
      rm.bind(7, removal->gain / std::max(removal->gain_half_width, 0.01));
      // The score is the gain in units of its half width: a gain of 0.3 with a half width of 0.1
      // scores 3. The floor of 0.01 prevents division by zero; the same gain with a half width of
      // 0 scores 30.
      rm.bind(8, "Best set changed; conditioning gains " + fixed3(removal->gain) +
                     " pts/hand (95% ±" + fixed3(removal->gain_half_width) + ").");
      rm.run();
    }
    tx.commit();
    return id;
  });
  if (!written) return written;
  // Counted only after the commit succeeded, so the job's progress never includes a hand that was
  // not stored.
  count_commit(request.path, scenario_type);
  return written;
}

// The query sets no order, so use the result for membership tests only, as generate_into does.
Result<std::vector<std::string>> stored_keys(db::Connection& connection,
                                             std::string_view scenario_type) {
  return db::attempt([&] {
    std::vector<std::string> keys;
    db::Statement st(connection, "SELECT hero_key FROM solutions WHERE scenario_type = ?1");
    st.bind(1, scenario_type);
    while (st.step()) keys.push_back(st.text(0));
    return keys;
  });
}

std::vector<Card> format_deck(Format format) {
  // Card codes equal their index. The 54-card deck adds 52 and 53, the two codes that the rest of
  // the code treats as jokers.
  std::vector<Card> deck(format == Format::Upj27 ? 54 : 52);
  for (size_t i = 0; i < deck.size(); ++i) deck[i] = static_cast<Card>(i);
  return deck;
}

// Draws random five-card hands until enough distinct ones pass the filter. The generator starts
// from a fixed seed, so the same deck, count and filters give the same pool in the same order,
// which resuming a run depends on. A strict filter can leave the pool short or empty.
std::vector<PoolEntry> draw_pool(std::span<const Card> deck, int32_t blind,
                                 std::span<const std::string> include,
                                 std::span<const std::string> exclude, uint32_t* draws) {
  // At least 300 hands, or 30 for each one wanted: 5 wanted gives 300 and at most 150000 draws,
  // 250 wanted gives 7500 and at most 3750000.
  const size_t target = std::max<size_t>(300, 30 * static_cast<size_t>(std::max(blind, 0)));
  const size_t limit = target * 500;
  jscompat::Mulberry32 gen(kBaseSeed);
  std::vector<PoolEntry> pool;
  std::unordered_set<uint64_t> seen;
  std::vector<Card> shuffled(deck.size());
  size_t made = 0;
  do {
    ++made;
    // Every draw starts from the ordered deck, so it depends on the generator's state alone and
    // not on the previous shuffle.
    std::copy(deck.begin(), deck.end(), shuffled.begin());
    shuffle_deck(shuffled, gen);
    // The shuffle settles positions from the end towards the front, so the first five are final
    // only once it has run through the whole deck.
    const std::span<const Card> hand(shuffled.data(), std::min<size_t>(5, shuffled.size()));
    // The class is recorded before the filter runs, so a rejected hand is not filtered again when
    // it recurs. In a do-while loop, continue goes on to the condition, so repeats still count
    // towards the limit.
    if (!seen.insert(suit_class(hand)).second) continue;
    // The tags, and so the filter, do not change when the suits are relabelled.
    if (!hand_filter_accepts(include, exclude, hand, hand_tags(hand))) continue;
    CanonicalHand c = canonical_hand(hand);
    // Must come before the push, which moves the cards out of c.
    HandVector features = hand_vector(c.cards);
    pool.push_back(PoolEntry{std::move(c.key), std::move(c.cards), features});
  } while (pool.size() < target && made < limit);
  if (draws) *draws = static_cast<uint32_t>(made);
  return pool;
}

std::vector<std::pair<std::string, std::string>> run_metadata(const ValidatedGenerate& request) {
  // implied_run_state reads these members back by name and type, so a renamed or retyped one makes
  // it give up on the library.
  json options = json::object();  // keys in byte order
  options["after"] = request.after;
  options["blind"] = request.blind;
  options["flValue"] = request.fl_value;
  options["maxRefantasy"] = request.max_refantasy;
  options["mode"] = std::string(request.format.key());
  options["policy"] = request.policy;
  options["removalAttempts"] = request.removal_attempts;
  options["samples"] = request.samples;
  options["screenSamples"] = request.screen_samples;
  options["stackDepth"] = request.stack_depth;
  options["stageSamples"] = request.stage_samples;
  options["threads"] = request.threads;
  return {
      {"mode", std::string(request.format.key())},
      {"format", std::string(request.format.label()) + " · heads-up"},
      {"policy", request.policy},
      {"fl_value", plain_number(request.fl_value)},
      {"stack_depth", plain_number(request.stack_depth)},
      {"generator_options", options.dump()},
  };
}

// generate_into stores this with finished false before any work and with true at the very end. A
// run that stops or fails in between leaves the library marked unfinished. The hand-type rules and
// the scope are kept here because the generator options do not include them.
std::string run_state(const ValidatedGenerate& request, bool finished) {
  json state = json::object();  // keys in byte order
  state["excludeTypes"] = request.exclude_types;
  state["finished"] = finished;
  state["includeTypes"] = request.include_types;
  state["scope"] = request.scope == Scope::Blind   ? "blind"
                   : request.scope == Scope::After ? "after"
                                                   : "both";
  return state.dump();
}

namespace {

// The hero keys of the blind hands a run with these settings and no hand-type rules selects, in
// its order. The last answer is kept: a summary asks again on every refresh, and 250 hands take
// some 30 ms to select.
std::vector<std::string> unfiltered_target_keys(Format format, int32_t blind) {
  // Holds one answer only, replaced when another format or count is asked for.
  struct Kept {
    std::mutex lock;
    std::optional<std::pair<Format::Value, int32_t>> asked;
    std::vector<std::string> keys;
  };
  static auto* kept = new Kept();  // never destroyed: a detached thread may still ask
  const std::pair<Format::Value, int32_t> asked{format.value(), blind};
  {
    // The lock is let go before the slow selection, so other callers are not held up by it. Two
    // threads may then compute the same answer, which does no harm because the selection is
    // deterministic.
    std::lock_guard hold(kept->lock);
    if (kept->asked == asked) return kept->keys;
  }
  const std::vector<Card> deck = format_deck(format);
  const std::vector<PoolEntry> pool = draw_pool(deck, blind, {}, {});
  std::vector<std::string> keys;
  for (const Target& target : select_hands(pool, blind, kBaseSeed)) {
    keys.push_back(canonical_hand_key(target.cards));
  }
  std::lock_guard hold(kept->lock);
  kept->asked = asked;
  kept->keys = keys;
  return keys;
}

// A whole number member within [low, high].
bool whole_in(const json& options, const char* key, int64_t low, int64_t high) {
  // False when the member is absent or is not an integer in the JSON: 5.0 is refused even though
  // its value is whole.
  auto it = options.find(key);
  return it != options.end() && it->is_number_integer() && it->get<int64_t>() >= low &&
         it->get<int64_t>() <= high;
}

// The job's progress plan at the start of a run: the hands it asks, and how many of them the
// library already holds.
void announce_plan(const ValidatedGenerate& request, const SolutionCounts& held) {
  int64_t total = 0, before = 0;
  const auto part = [&](int32_t asked, int64_t have) {
    total += std::max(asked, 0);
    // Never more than was asked: with 60 hands stored and 50 asked, 50 count as done and the
    // progress cannot pass its total.
    before += std::clamp<int64_t>(have, 0, std::max(asked, 0));
  };
  if (request.scope != Scope::After) part(request.blind, held.blind);
  // Follows the same conditions as the two phases of generate_into, so the plan counts only the
  // hands that the run will work on.
  if (request.scope != Scope::Blind && request.after >= 1) part(request.after, held.after);
  plan_job(request.path, static_cast<uint32_t>(std::min<int64_t>(total, UINT32_MAX)),
           static_cast<uint32_t>(std::min<int64_t>(before, UINT32_MAX)));
}

}  // namespace

// Recognises an interrupted run from the library's contents alone. If the stored blind hands are
// exactly the first ones that an unfiltered run with these options would select, and some are
// still to come, the result is an unfinished run state marked as implied. Whatever does not fit
// gives no state.
std::optional<json> implied_run_state(db::Connection& connection, const json& options) {
  if (!options.is_object()) return std::nullopt;
  for (const char* key : {"maxRefantasy", "removalAttempts", "samples", "screenSamples",
                          "stageSamples", "threads"}) {
    // The type and range are checked before any conversion, so malformed options end here instead
    // of throwing or overflowing later.
    if (!whole_in(options, key, 0, INT32_MAX)) return std::nullopt;
  }
  for (const char* key : {"flValue", "stackDepth"}) {
    auto it = options.find(key);
    if (it == options.end() || !it->is_number()) return std::nullopt;
  }
  auto policy = options.find("policy");
  auto mode = options.find("mode");
  if (policy == options.end() || !policy->is_string() || mode == options.end() ||
      !mode->is_string()) {
    return std::nullopt;
  }
  const std::optional<Format> format = Format::parse(mode->get<std::string>());
  if (!format || !whole_in(options, "blind", 1, 250) || !whole_in(options, "after", 0, 100)) {
    return std::nullopt;
  }
  const auto blind = options.at("blind").get<int32_t>();
  auto stored = db::attempt([&] {
    const SolutionCounts counts = count_solutions(connection);
    std::vector<std::string> keys;
    // Rules out libraries with any after hands, with no blind hands, or with as many as were
    // asked; the empty list ends the check below.
    if (counts.after != 0 || counts.blind < 1 || counts.blind >= blind) return keys;
    // Ids follow the order of the commits, which is needed because the list is compared with the
    // selection position by position.
    db::Statement st(connection,
                     "SELECT hero_key FROM solutions WHERE scenario_type = 'blind' ORDER BY id");
    while (st.step()) keys.push_back(st.text(0));
    return keys;
  });
  if (!stored || stored->empty()) return std::nullopt;
  const std::vector<std::string> targets = unfiltered_target_keys(*format, blind);
  // The size test comes first because std::equal reads as many targets as there are stored keys. A
  // run with hand-type rules would normally differ from this unfiltered list, hence the empty
  // lists below.
  if (stored->size() >= targets.size() ||
      !std::equal(stored->begin(), stored->end(), targets.begin())) {
    return std::nullopt;
  }
  json state = json::object();  // keys in byte order
  state["excludeTypes"] = json::array();
  state["finished"] = false;
  state["implied"] = true;
  state["includeTypes"] = json::array();
  state["scope"] = "both";
  return state;
}

// Runs one generation: it records the settings, solves the blind hands that are not yet stored,
// scans for removal effects, then marks the library finished. Each blind hand is committed by
// itself, so a stop or failure keeps the earlier ones, and a new run with the same request goes on
// from there.
Result<RunEnd> generate_into(SearchEngine& engine, const ValidatedGenerate& request,
                             const std::shared_ptr<Control>& control, const LogSink& log) {
  auto opened = open_database(request.path);
  if (!opened) return std::move(opened).failure();
  db::Connection& connection = *opened;
  // Settings and the unfinished mark go in together before the first search, so a run that is cut
  // off at any later point can be recognised.
  if (auto meta = db::attempt([&] {
        auto rows = run_metadata(request);
        rows.emplace_back(std::string(kRunStateKey), run_state(request, false));
        write_metadata(connection, rows);
      });
      !meta) {
    return std::move(meta).failure();
  }
  // A library that cannot be counted just shows no progress plan.
  if (auto held = db::attempt([&] { return count_solutions(connection); })) {
    announce_plan(request, *held);
  }
  // Each format key must also be an engine mode key, as the parsed mode is used directly.
  const Rules rules =
      Rules::for_mode(*ofc_engine::Mode::parse(request.format.key()));
  const std::vector<Card> deck = format_deck(request.format);

  if (request.scope != Scope::After) {
    const std::vector<PoolEntry> pool =
        draw_pool(deck, request.blind, request.include_types, request.exclude_types);
    if (pool.empty()) return fail(std::string(kNoFilterMatchMessage));
    const std::vector<Target> targets = select_hands(pool, request.blind, kBaseSeed);
    // Read once and not updated in the loop: the pool holds each suit class once, so no target can
    // repeat a hand committed earlier in this run.
    auto stored = stored_keys(connection, "blind");
    if (!stored) return std::move(stored).failure();
    // Each sample count is raised to at least 1, so no stage runs without samples.
    const StagePlan plan{28, 7, std::max(request.screen_samples, 1),
                         std::max(request.stage_samples, 1), std::max(request.samples, 1)};
    for (const Target& target : targets) {
      const std::string key = canonical_hand_key(target.cards);
      // Skipping does not shift the later hands' seeds, because select_hands fixed them by
      // position. A resumed run therefore solves the rest with the same seeds as an uninterrupted
      // one.
      if (std::find(stored->begin(), stored->end(), key) != stored->end()) {
        log("Skipping stored blind hand " + key + ".");
        continue;
      }
      log("Solving blind hand " + key + ".");
      auto solved = score_hand(engine, rules, target.cards, {}, std::nullopt, request, plan,
                               target.seed, control);
      if (!solved) return std::move(solved).failure();
      // An empty result is a stop, not an error. Returning here bypasses the final write, so the
      // library stays marked unfinished.
      if (!*solved) {
        log("Generation stopped before the next hand was committed.");
        return RunEnd::Stopped;
      }
      auto id = commit_solution(connection, request, "blind", target.cards, {}, target.seed,
                                **solved);
      if (!id) return std::move(id).failure();
      log("Committed blind hand " + key + " at EV " + fixed3((*solved)->best_value) + ".");
    }
  }

  if (request.scope != Scope::Blind && request.after >= 1) {
    auto scanned = scan_removals(engine, connection, rules, static_cast<int>(deck.size()),
                                 request, control, log);
    // Both a failure and a stop leave before the finished mark is written.
    if (!scanned || *scanned == RunEnd::Stopped) return scanned;
  }
  // A run that ends here has done all it was asked: the library shows no unfinished job.
  if (auto done = db::attempt([&] {
        const std::pair<std::string, std::string> row{std::string(kRunStateKey),
                                                      run_state(request, true)};
        // Only the run state row is written again; the settings from the start of the run stay as
        // they are.
        write_metadata(connection, std::span(&row, 1));
      });
      !done) {
    return std::move(done).failure();
  }
  log("Generation finished.");
  return RunEnd::Finished;
}

}  // namespace ofc_library::generate
