// The after-opponent phase: scan stored blind heroes against opponent deals that overlap them,
// refine the most promising deals with the full plan, commit the ones that hold up.
#include <algorithm>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "jscompat/jscompat.hpp"
#include "ofc_library/keys.hpp"
#include "numbers_detail.hpp"
#include "ofc_library/pipeline.hpp"

namespace ofc_library::generate {
namespace {

// The inner join drops a blind solution that has no rank 1 candidate. blind_rows reads these
// columns by position, so their order here is part of its contract. Sorting by id fixes the scan
// order, and with it the counter that seeds each scan.
constexpr const char* kBlindRowsSql =
    "SELECT s.id, s.hero_key, s.hero_cards_json, c.top_json, c.mid_json, c.bot_json, c.set_key "
    "FROM solutions s JOIN candidates c ON c.solution_id = s.id AND c.rank = 1 WHERE "
    "s.scenario_type = 'blind' ORDER BY s.id";
constexpr const char* kAfterCountsSql =
    "SELECT hero_key, COUNT(*) FROM solutions WHERE scenario_type = 'after' GROUP BY hero_key";
constexpr const char* kAfterTotalSql =
    "SELECT COUNT(*) FROM solutions WHERE scenario_type = 'after'";

// Higher than kRefineGain on purpose of the filter: a deal scanned at a loss of 0.36 may fall to
// 0.26 under the refine plan and still be committed.
constexpr double kScanLoss = 0.35;
constexpr double kRefineGain = 0.25;
// Caps the deals for one hero. With one blind row and 500 attempts, 120 scans run, not 500.
constexpr size_t kMaxPerHero = 120;

struct BlindRow {
  int64_t id = 0;
  std::string hero_key;
  std::vector<Card> hero;
  Board best;
  std::string set_key;
};

// The scan seed is kept because the refine seed is derived from it later, after sorting has
// changed the order.
struct ScanCandidate {
  double loss = 0;
  size_t row = 0;  // into the blind rows
  std::vector<Card> opponent;
  uint32_t scan_seed = 0;
};

// A stored card list; the JSON reader's message when the text is not a list of integers.
std::vector<int64_t> parse_codes(const std::string& text) {
  try {
    return nlohmann::json::parse(text).get<std::vector<int64_t>>();
  } catch (const nlohmann::json::exception& e) {
    // Rethrown as the type that Statement's reads throw, so a malformed list leaves blind_rows'
    // lambda the same way as a failed read.
    throw db::Error(e.what());
  }
}

// A hand the engines can take: five distinct codes of the deck, the best set's rows at most
// 3/5/5 cards taken from them without repeats.
std::optional<BlindRow> checked_row(int64_t id, std::string key, const std::vector<int64_t>& hero,
                                    const std::array<std::vector<int64_t>, 3>& rows,
                                    std::string set_key, int deck_size) {
  if (hero.size() != 5) return std::nullopt;
  std::set<int64_t> held;
  // Codes are still 64-bit here, so with a deck of 54 a stored 256 is refused instead of wrapping
  // to card 0 when narrowed to Card below.
  for (int64_t c : hero) {
    if (c < 0 || c >= deck_size || !held.insert(c).second) return std::nullopt;
  }
  const size_t room[3] = {3, 5, 5};
  // One set spans all three rows, so a card cannot sit in two of them. Nothing requires all five
  // cards to be placed: rows of 1, 2 and 1 cards pass.
  std::set<int64_t> placed;
  for (size_t r = 0; r < 3; ++r) {
    if (rows[r].size() > room[r]) return std::nullopt;
    for (int64_t c : rows[r]) {
      if (!held.count(c) || !placed.insert(c).second) return std::nullopt;
    }
  }
  auto codes = [](const std::vector<int64_t>& v) { return std::vector<Card>(v.begin(), v.end()); };
  BlindRow row;
  row.id = id;
  row.hero_key = std::move(key);
  row.hero = codes(hero);
  row.best = Board{codes(rows[0]), codes(rows[1]), codes(rows[2])};
  row.set_key = std::move(set_key);
  return row;
}

Result<std::vector<BlindRow>> blind_rows(db::Connection& connection, int deck_size) {
  // Set from inside the lambda to tell a row that was read but is no valid hand from a read that
  // failed.
  std::optional<int64_t> bad;
  auto rows = db::attempt([&] {
    std::vector<BlindRow> out;
    db::Statement st(connection, kBlindRowsSql);
    while (st.step()) {
      const int64_t id = st.integer(0);
      std::vector<int64_t> hero = parse_codes(st.text(2));
      std::array<std::vector<int64_t>, 3> board{parse_codes(st.text(3)), parse_codes(st.text(4)),
                                                parse_codes(st.text(5))};
      auto row = checked_row(id, st.text(1), hero, board, st.text(6), deck_size);
      if (!row) {
        bad = id;
        break;
      }
      out.push_back(std::move(*row));
    }
    return out;
  });
  // A single invalid row fails the whole load; it is not skipped. A read failure is returned as it
  // is.
  if (rows && bad) {
    return fail("Stored blind solution " + std::to_string(*bad) + " is not a valid hand.");
  }
  return rows;
}

uint32_t pool_seed(int64_t id) {
  // XOR with a constant is one-to-one, so ids within 32 bits get distinct seeds; ids outside that
  // range share one. The seed hangs on the id, not on the row's place in the scan.
  return id >= 0 && id <= 4294967295LL ? static_cast<uint32_t>(id) ^ kBaseSeed : 20260802u;
}

// The first line holding the board's rows.
const StoredLine* line_of(const SolvedHand& solved, const Board& board) {
  // The result points into solved.lines and is valid only while solved lives. Callers must handle
  // null, for a board that is not among the lines.
  for (const StoredLine& l : solved.lines) {
    if (same_rows(l, board)) return &l;
  }
  return nullptr;
}

// The front line is taken as the best one. With no lines at all, nothing counts as changed.
bool best_changed(const SolvedHand& solved, const Board& board) {
  return !solved.lines.empty() && !same_rows(solved.lines.front(), board);
}

}  // namespace

// Samples more distinct deals than needed, scores each by how much it overlaps the hero's ranks
// and suits, and returns the n highest. The same arguments give the same pool, since the seed
// drives all the sampling.
std::vector<std::vector<Card>> opponent_pool(int deck_size, std::span<const Card> hero, size_t n,
                                             uint32_t seed) {
  std::vector<Card> remaining;
  for (int c = 0; c < deck_size; ++c) {
    if (std::find(hero.begin(), hero.end(), static_cast<Card>(c)) == hero.end()) {
      remaining.push_back(static_cast<Card>(c));
    }
  }
  uint16_t hero_ranks = 0;
  int suit_counts[4] = {0, 0, 0, 0};
  for (Card c : hero) {
    // Codes above 51 have no rank or suit here; 52 / 13 is 4, which would index past suit_counts.
    // For the rest, 27 gives rank 1 and suit 2.
    if (c > 51) continue;
    hero_ranks |= static_cast<uint16_t>(1u << (c % 13));
    ++suit_counts[c / 13];
  }
  // For n = 3 this is max(24, 43) = 43 deals; for n = 120 it is 960. The loop below ends only at
  // that many distinct deals, so the remaining cards must allow them; 47 cards give 1,533,939.
  const size_t wanted = std::max(8 * n, n + 40);
  struct Deal {
    double score;
    std::string text;
    std::vector<Card> cards;
  };
  std::vector<Deal> deals;
  std::set<std::string> seen;
  jscompat::Mulberry32 gen(seed);
  std::vector<Card> shuffled(remaining.size());
  while (deals.size() < wanted) {
    // Each shuffle starts from the same ordered cards, so a deal depends on the generator's state
    // and not on the previous arrangement.
    std::copy(remaining.begin(), remaining.end(), shuffled.begin());
    jscompat::shuffle_in_place(std::span<uint8_t>(shuffled), gen);
    std::vector<Card> deal(shuffled.begin(),
                           shuffled.begin() + static_cast<std::ptrdiff_t>(
                                                  std::min<size_t>(5, shuffled.size())));
    // Sorted first, so the same five cards drawn in another order give the same identity and are
    // dropped as a repeat.
    std::sort(deal.begin(), deal.end());
    std::string identity;
    for (Card c : deal) {
      if (!identity.empty()) identity.push_back(' ');
      identity += card_label(c);
    }
    if (!seen.insert(identity).second) continue;
    // A card of the hero's rank, in a suit the hero holds twice, with rank 10 or more scores 2.5 +
    // 1 + 0.25 = 3.75. A code above 51 scores 4, more than any other card can.
    double score = 0;
    for (Card c : deal) {
      if (c > 51) {
        score += 4;
        continue;
      }
      if (hero_ranks & (1u << (c % 13))) score += 2.5;
      if (suit_counts[c / 13] >= 2) score += 1;
      if (c % 13 >= 10) score += 0.25;
    }
    // Braced initialisers run left to right, so card_key reads the deal before it is moved away.
    deals.push_back(Deal{score, card_key(deal), std::move(deal)});
  }
  std::sort(deals.begin(), deals.end(), [](const Deal& a, const Deal& b) {
    // Ties fall back to the key text, because std::sort leaves the order of equal elements
    // unspecified.
    if (a.score != b.score) return a.score > b.score;
    return a.text < b.text;
  });
  std::vector<std::vector<Card>> out;
  for (size_t i = 0; i < std::min(n, deals.size()); ++i) out.push_back(std::move(deals[i].cards));
  return out;
}

// Scans cheaply first, then refines the candidates from the largest loss down, committing until
// the target is met or the candidates run out. Solutions committed before a stop or a failure are
// not undone here.
Result<RunEnd> scan_removals(SearchEngine& engine, db::Connection& connection, const Rules& rules,
                             int deck_size, const ValidatedGenerate& request,
                             const std::shared_ptr<Control>& control, const LogSink& log) {
  auto rows = blind_rows(connection, deck_size);
  if (!rows) return std::move(rows).failure();
  // Also keeps the division by the row count below from dividing by zero.
  if (rows->empty()) return fail(std::string(kAfterNeedsBlindMessage));
  auto total_read = db::attempt([&] {
    db::Statement st(connection, kAfterTotalSql);
    st.step();
    return st.integer(0);
  });
  if (!total_read) return std::move(total_read).failure();
  // Solutions already stored count towards request.after: with a target of 10 and 7 stored, at
  // most 3 are added.
  int64_t total = *total_read;
  if (total >= request.after) return RunEnd::Finished;

  const uint32_t attempts = static_cast<uint32_t>(std::max(request.removal_attempts, 1));
  // Rounds up: 100 attempts over 30 heroes give (100 + 29) / 30 = 4 deals each, so the attempts
  // are used up after 25 heroes.
  const size_t per_hero =
      std::min<size_t>((attempts + rows->size() - 1) / rows->size(), kMaxPerHero);
  // The request can lower these sample counts but not raise them past the caps; the refine plan
  // has only the lower bound of 1.
  const StagePlan scan_plan{20, 5, std::clamp(request.screen_samples, 1, 35),
                            std::clamp(request.stage_samples, 1, 90),
                            std::clamp(request.samples, 1, 300)};
  const StagePlan refine_plan{28, 7, std::max(request.screen_samples, 1),
                              std::max(request.stage_samples, 1), std::max(request.samples, 1)};

  std::vector<ScanCandidate> found;
  uint32_t counter = 0;
  for (size_t r = 0; r < rows->size() && counter < attempts; ++r) {
    const BlindRow& row = (*rows)[r];
    for (std::vector<Card>& opponent :
         opponent_pool(deck_size, row.hero, per_hero, pool_seed(row.id))) {
      // The outer loop tests the limit only between heroes, so it must be tested within a pool
      // too.
      if (counter == attempts) break;
      ++counter;
      log("Removal scan " + std::to_string(counter) + "/" + std::to_string(attempts) + " for " +
          row.hero_key + ".");
      // The counter starts at 1, and multiplying by an odd number modulo 2^32 is one-to-one, so no
      // two scans of a run share a seed.
      const uint32_t scan_seed = (counter * 99991u) ^ kBaseSeed;
      auto solved = score_hand(engine, rules, row.hero, opponent, row.best, request, scan_plan,
                               scan_seed, control);
      if (!solved) return std::move(solved).failure();
      if (!*solved) return RunEnd::Stopped;
      const StoredLine* blind = line_of(**solved, row.best);
      if (blind && blind->evLoss >= kScanLoss && best_changed(**solved, row.best)) {
        found.push_back(ScanCandidate{blind->evLoss, r, std::move(opponent), scan_seed});
      }
    }
  }
  // Stable, so equal losses keep their scan order and the choice of commits stays repeatable.
  std::stable_sort(found.begin(), found.end(),
                   [](const ScanCandidate& a, const ScanCandidate& b) { return a.loss > b.loss; });

  auto counts_read = db::attempt([&] {
    std::map<std::string, int64_t> counts;
    db::Statement st(connection, kAfterCountsSql);
    while (st.step()) counts[st.text(0)] = st.integer(1);
    return counts;
  });
  if (!counts_read) return std::move(counts_read).failure();
  std::map<std::string, int64_t>& counts = *counts_read;

  for (const ScanCandidate& candidate : found) {
    if (total == request.after) break;
    const BlindRow& row = (*rows)[candidate.row];
    // One after solution per hero key, whether stored earlier or committed in this run. A
    // rejection leaves the count alone, so the hero's next candidate still gets its turn.
    if (auto it = counts.find(row.hero_key); it != counts.end() && it->second >= 1) continue;
    log("Refining removal for " + row.hero_key + ".");
    const uint32_t refine_seed = candidate.scan_seed ^ kRefineSeedMask;
    auto solved = score_hand(engine, rules, row.hero, candidate.opponent, row.best, request,
                             refine_plan, refine_seed, control);
    if (!solved) return std::move(solved).failure();
    if (!*solved) return RunEnd::Stopped;
    const StoredLine* blind = line_of(**solved, row.best);
    const double gain = blind ? blind->evLoss : 0, half_width = blind ? blind->lossCi95 : 0;
    // The negated comparisons also reject NaN. The half width must stay below the gain so that the
    // interval excludes zero: 0.30 with 0.20 passes, 0.30 with 0.35 does not.
    if (!blind || !best_changed(**solved, row.best) || !(gain >= kRefineGain) ||
        !(half_width < gain)) {
      log("Rejected removal for " + row.hero_key + ".");
      continue;
    }
    const RemovalEffect effect{row.id, row.set_key, blind->ev, gain, half_width};
    auto id = commit_solution(connection, request, "after", row.hero, candidate.opponent,
                              refine_seed, **solved, &effect);
    if (!id) return std::move(id).failure();
    ++counts[row.hero_key];
    log("Committed a significant removal at gain " + fixed3(gain) + ".");
    ++total;
  }
  return RunEnd::Finished;
}

}  // namespace ofc_library::generate
