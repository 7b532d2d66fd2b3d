/*
 * Plays out one sample of the solver step by step and sums many of them into statistics. The
 * sample's number and the seed fix the deck, from which opponents and then two boards are dealt;
 * the hero's candidate sets are all scored against that same deal. simulate_range adds the samples
 * up per set, and solve turns the sums into result rows. The entries of the set, total and
 * statistics lists match by position, so their order must not change between steps.
 */
#include <algorithm>
#include <map>
#include <string>

#include "jscompat/jscompat.hpp"
#include "reference/literal.hpp"

namespace taiwanese_engine::literal {

namespace {

using Pair = std::pair<int64_t, int64_t>;

// Reduces a hand to its score, which is all the row comparison needs, and passes an error through
// unchanged.
Result<int64_t> score_of(Result<HandValue> v) {
  if (auto* e = std::get_if<EngineError>(&v)) return *e;
  return std::get<HandValue>(v).score;
}

}  // namespace

Result<std::vector<SampleTotal>> simulate_sample(const SolveConfig& config, const std::vector<Set>& sets,
                                                 uint32_t sample) {
  // 1. The hero's hand.
  const int deck_size = 52 + std::min<int>(config.jokers, 2);
  bool valid = !config.hero.empty() && config.hero.size() == 7;
  // The range check depends on the joker count: code 52 is valid with one joker in the deck and
  // invalid with none. The inner loop rejects a card that appears twice.
  for (size_t i = 0; i < config.hero.size(); ++i) {
    if (config.hero[i] >= deck_size) valid = false;
    for (size_t j = 0; j < i; ++j)
      if (config.hero[i] == config.hero[j]) valid = false;
  }
  if (!valid)
    return EngineError{"Hero cards must be seven unique cards from the " + std::to_string(deck_size) + "-card deck"};

  // 2. The deck without the hero's cards, ascending.
  std::vector<uint8_t> deck;
  // At least 45 cards remain, from 52 - 7. The largest table, with five opponents and two boards,
  // needs 5 * 7 + 10 = 45, so the deck is just enough.
  for (uint8_t c : taiwanese_engine::deck_array(config.jokers))
    if (std::find(config.hero.begin(), config.hero.end(), c) == config.hero.end()) deck.push_back(c);

  // 3. The sample's generator and the shuffle.
  const uint32_t state = config.seed + (sample + 1u) * 0x9E3779B1u;
  jscompat::Mulberry32 rng(state);
  // Fisher-Yates from the last position down, with one draw per step and j between 0 and k. The
  // direction and the number of draws decide the deal, so changing either gives other cards for
  // the same seed.
  for (size_t k = deck.size() - 1; k >= 1; --k) {
    const size_t j = static_cast<size_t>(static_cast<double>(k + 1) * rng.next_f64());
    std::swap(deck[k], deck[j]);
  }

  // 4. Opponents.
  const int players = std::clamp<int>(config.players, 2, 6);
  const int opponents = players - 1;
  std::vector<Set> opponent_sets;
  for (int o = 0; o < opponents; ++o) {
    // Opponents take consecutive blocks of seven, so the second one gets positions 7 to 13.
    std::vector<uint8_t> hand(deck.begin() + 7 * o, deck.begin() + 7 * o + 7);
    Result<Set> s = literal::choose_opponent_set(hand, config.policy);
    if (auto* e = std::get_if<EngineError>(&s)) return *e;
    opponent_sets.push_back(std::get<Set>(s));
  }

  // 5. Boards.
  const std::vector<uint8_t> board_a(deck.begin() + 7 * opponents, deck.begin() + 7 * opponents + 5);
  const std::vector<uint8_t> board_b(deck.begin() + 7 * opponents + 5, deck.begin() + 7 * opponents + 10);

  // 6. Hero rows, each mask once.
  std::map<uint8_t, Pair> top_map, mid_map, bot_map;
  std::vector<std::vector<int64_t>> hero_scores;
  for (const Set& set : sets) {
    struct Row {
      std::map<uint8_t, Pair>* map;
      uint8_t mask;
      const std::vector<uint8_t>* cards;
      bool omaha;
    };
    const Row rows[3] = {{&top_map, set.top_mask, &set.top, false},
                         {&mid_map, set.mid_mask, &set.mid, false},
                         {&bot_map, set.bot_mask, &set.bot, true}};
    for (const Row& row : rows) {
      if (row.map->count(row.mask)) continue;
      Result<int64_t> a = score_of(row.omaha ? best_omaha(*row.cards, board_a) : best_holdem(*row.cards, board_a));
      if (auto* e = std::get_if<EngineError>(&a)) return *e;
      Result<int64_t> b = score_of(row.omaha ? best_omaha(*row.cards, board_b) : best_holdem(*row.cards, board_b));
      if (auto* e = std::get_if<EngineError>(&b)) return *e;
      (*row.map)[row.mask] = {std::get<int64_t>(a), std::get<int64_t>(b)};
    }
    // Top, middle and bottom on board A, then the same on board B. The opponents' lists below use
    // this order too, and the scoring loop relies on it.
    hero_scores.push_back({top_map[set.top_mask].first, mid_map[set.mid_mask].first, bot_map[set.bot_mask].first,
                           top_map[set.top_mask].second, mid_map[set.mid_mask].second,
                           bot_map[set.bot_mask].second});
  }

  // 7. Opponent rows.
  std::vector<std::vector<int64_t>> opponent_scores;
  for (const Set& s : opponent_sets) {
    std::vector<int64_t> six;
    for (const std::vector<uint8_t>* board : {&board_a, &board_b}) {
      for (int kind = 0; kind < 3; ++kind) {
        Result<int64_t> v = kind == 0   ? score_of(best_holdem(s.top, *board))
                            : kind == 1 ? score_of(best_holdem(s.mid, *board))
                                        : score_of(best_omaha(s.bot, *board));
        if (auto* e = std::get_if<EngineError>(&v)) return *e;
        six.push_back(std::get<int64_t>(v));
      }
    }
    opponent_scores.push_back(six);
  }

  // 8. Scoring.
  std::vector<SampleTotal> totals(sets.size());
  for (size_t i = 0; i < sets.size(); ++i) {
    SampleTotal& t = totals[i];
    for (const auto& opp : opponent_scores) {
      int row_net[3] = {0, 0, 0}, wins[3] = {0, 0, 0}, ties[3] = {0, 0, 0};
      int won = 0, lost = 0;
      for (int k = 0; k < 6; ++k) {
        // Index 4 is the middle row on board B, as 4 % 3 = 1, and is worth 2 points.
        const int row = k % 3;
        const int points = row + 1;
        if (hero_scores[i][k] > opp[k]) {
          row_net[row] += points;
          wins[row] += 1;
          won += 1;
        } else if (hero_scores[i][k] < opp[k]) {
          row_net[row] -= points;
          lost += 1;
        } else {
          ties[row] += 1;
        }
      }
      int bonus = 0;
      // Needs all six comparisons won, so a single tie rules the bonus out. The rows alone give 2
      // * (1 + 2 + 3) = 12 points, and the bonus makes it 20.
      if (won == 6) {
        bonus = 8;
        t.home_runs += 1;
      }
      if (lost == 6) {
        bonus = -8;
        t.home_runs_against += 1;
      }
      // Only the total includes the bonus. The three row nets below leave it out, so they add up
      // to less than net after a sweep.
      t.net += row_net[0] + row_net[1] + row_net[2] + bonus;
      t.top_net += row_net[0];
      t.mid_net += row_net[1];
      t.bot_net += row_net[2];
      t.top_wins += wins[0];
      t.mid_wins += wins[1];
      t.bot_wins += wins[2];
      t.top_ties += ties[0];
      t.mid_ties += ties[1];
      t.bot_ties += ties[2];
    }
  }
  return totals;
}

Result<std::pair<std::vector<Set>, std::vector<Stat>>> simulate_range(const SolveConfig& config,
                                                                      uint32_t start, uint32_t end,
                                                                      uint32_t step) {
  Result<std::vector<Set>> sets = enumerate_sets(config.hero);
  if (auto* e = std::get_if<EngineError>(&sets)) return *e;
  const std::vector<Set>& all = std::get<std::vector<Set>>(sets);
  std::vector<Stat> stats(all.size());
  // A zero step would never advance the loop.
  if (step == 0) step = 1;
  // Covers start up to but not including end. The 64-bit counter keeps i += step from wrapping
  // when end is near the 32-bit limit.
  for (uint64_t i = start; i < end; i += step) {
    Result<std::vector<SampleTotal>> r = literal::simulate_sample(config, all, static_cast<uint32_t>(i));
    if (auto* e = std::get_if<EngineError>(&r)) return *e;
    const std::vector<SampleTotal>& totals = std::get<std::vector<SampleTotal>>(r);
    for (size_t s = 0; s < all.size(); ++s) {
      const SampleTotal& t = totals[s];
      Stat& st = stats[s];
      // Counts samples and not opponents: t already sums over the whole table.
      st.count += 1;
      st.sum_net += t.net;
      // Squares the sample's net over all opponents together. The factors are converted first, so
      // the product is formed in double.
      st.sum_net_sq += static_cast<double>(t.net) * static_cast<double>(t.net);
      st.sum_top += t.top_net;
      st.sum_mid += t.mid_net;
      st.sum_bot += t.bot_net;
      st.top_wins += t.top_wins;
      st.mid_wins += t.mid_wins;
      st.bot_wins += t.bot_wins;
      st.top_ties += t.top_ties;
      st.mid_ties += t.mid_ties;
      st.bot_ties += t.bot_ties;
      st.home_runs += t.home_runs;
      st.home_runs_against += t.home_runs_against;
    }
  }
  return std::pair{all, stats};
}

Result<std::vector<CandidateView>> solve(const SolveConfig& config) {
  auto r = literal::simulate_range(config, 0, config.samples, 1);
  if (auto* e = std::get_if<EngineError>(&r)) return *e;
  const auto& [sets, stats] = std::get<0>(r);
  // The opponent count must use the same clamp as simulate_sample, or the rows would be worked out
  // for a different table size.
  return taiwanese_engine::views(sets, stats, std::clamp<int>(config.players, 2, 6) - 1);
}

}  // namespace taiwanese_engine::literal
