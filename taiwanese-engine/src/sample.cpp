/*
 * Deals a numbered sample and reduces it to row scores that any hero set can be read from. The
 * Sampler constructor fixes the undealt cards; deal shuffles them, scores the hero's rows on both
 * boards and lets each opponent pick a set; score_splits then compares all hero sets with the
 * opponents' rows. It reads what the latest deal left behind, so deal must come first. hero_error
 * checks the hand that the constructor takes for granted.
 */
#include "sample_detail.hpp"

#include <algorithm>
#include <string>

#include "jscompat/jscompat.hpp"
#include "policy_detail.hpp"

namespace taiwanese_engine::detail {

// Must run before one or two, which only extend the partial hands stored here: five with one board
// card left out and ten with three board cards.
void BoardParts::build(const uint8_t* c) noexcept {
  Acc all;
  for (int i = 0; i < 5; ++i) all.add(c[i]);
  board = score(all);
  for (int skip = 0; skip < 5; ++skip) {
    Acc a;
    for (int i = 0; i < 5; ++i)
      if (i != skip) a.add(c[i]);
    quads[skip] = a;
  }
  int n = 0;
  for (int i = 0; i < 5; ++i)
    for (int j = i + 1; j < 5; ++j)
      for (int k = j + 1; k < 5; ++k) {
        Acc a;
        a.add(c[i]);
        a.add(c[j]);
        a.add(c[k]);
        triples[n++] = a;
      }
}

int32_t BoardParts::one(uint8_t c) const noexcept {
  int32_t best = 0;
  for (const Acc& q : quads) best = std::max(best, score(q.plus(c)));
  return best;
}

int32_t BoardParts::two(uint8_t a, uint8_t b) const noexcept { return two(add_to_triples(a), b); }

int32_t BoardParts::two(const std::array<Acc, 10>& with_a, uint8_t b) noexcept {
  int32_t best = 0;
  for (const Acc& t : with_a) best = std::max(best, score(t.plus(b)));
  return best;
}

// Adding the first card once lets all pairs that share it reuse the ten results.
std::array<Acc, 10> BoardParts::add_to_triples(uint8_t a) const noexcept {
  std::array<Acc, 10> out;
  for (int k = 0; k < 10; ++k) out[k] = triples[k].plus(a);
  return out;
}

// A row is worth 1, 2 or 3 points per board for Top, Middle and Bottom. Winning all six gives 12
// plus the bonus of 8, so net grows by 20 while the row nets grow by 12 together; a single tie
// rules the bonus out. Values are added to `t`, so the caller supplies it zeroed for a fresh
// total.
void add_matchup(const Six& hero, const Six& opp, SampleTotal& t) noexcept {
  int32_t* net[3] = {&t.top_net, &t.mid_net, &t.bot_net};
  int32_t* wins[3] = {&t.top_wins, &t.mid_wins, &t.bot_wins};
  int32_t* ties[3] = {&t.top_ties, &t.mid_ties, &t.bot_ties};
  int won = 0, lost = 0, points = 0;
  for (int k = 0; k < 6; ++k) {
    const int row = k % 3;
    if (hero[k] > opp[k]) {
      ++won;
      points += row + 1;
      *net[row] += row + 1;
      ++*wins[row];
    } else if (hero[k] < opp[k]) {
      ++lost;
      points -= row + 1;
      *net[row] -= row + 1;
    } else {
      ++*ties[row];
    }
  }
  if (won == 6) {
    points += 8;
    ++t.home_runs;
  }
  if (lost == 6) {
    points -= 8;
    ++t.home_runs_against;
  }
  t.net += points;
}

Sampler::Sampler(const SolveConfig& config)
    : seed_(config.seed), policy_(config.policy), opponents_(opponents_of(config.players)) {
  std::copy_n(config.hero.begin(), 7, hero_cards_.begin());
  for (uint8_t c : deck_array(config.jokers))
    if (std::find(hero_cards_.begin(), hero_cards_.end(), c) == hero_cards_.end()) base_.push_back(c);
  // Sized once so that deal need not allocate. Without jokers 45 cards remain, exactly what five
  // opponents and two boards take (5 * 7 + 10).
  deck_.resize(base_.size());
}

void Sampler::deal(uint32_t sample) noexcept {
  // Starting from the same order each time makes the deal depend on seed and sample number alone,
  // not on earlier deals.
  std::copy(base_.begin(), base_.end(), deck_.begin());
  // The arithmetic wraps at 32 bits; as the multiplier is odd, different sample numbers still give
  // different generator seeds.
  jscompat::Mulberry32 rng(seed_ + (sample + 1u) * 0x9E3779B1u);
  jscompat::shuffle_in_place(deck_, rng);

  const uint8_t* boards = deck_.data() + 7 * opponents_;
  BoardParts parts[2];
  parts[0].build(boards);
  parts[1].build(boards + 5);

  for (int b = 0; b < 2; ++b) {
    const BoardParts& p = parts[b];
    int32_t one[7];
    for (int h = 0; h < 7; ++h) {
      one[h] = p.one(hero_cards_[h]);
      hero_.top[h][b] = std::max(p.board, one[h]);
    }
    // Pairs in lexicographic order: the first card's triples serve all its pairs.
    int32_t two[21];
    // k numbers the pairs (0,1) = 0, (0,2) = 1, up to (5,6) = 20, and has to agree with the pair
    // numbers in kSplits.
    int k = 0;
    for (int i = 0; i < 7; ++i) {
      const std::array<Acc, 10> with_i = p.add_to_triples(hero_cards_[i]);
      for (int j = i + 1; j < 7; ++j, ++k) {
        two[k] = BoardParts::two(with_i, hero_cards_[j]);
        hero_.mid[k][b] = std::max({p.board, one[i], one[j], two[k]});
      }
    }
    for (int q = 0; q < 35; ++q) {
      // The board's own score is left out here, because a Bottom row must use two hole cards.
      int32_t best = 0;
      for (uint8_t k : kSplits.quad_pairs[q]) best = std::max(best, two[k]);
      hero_.bot[q][b] = best;
    }
  }

  for (int o = 0; o < opponents_; ++o) {
    const uint8_t* c = deck_.data() + 7 * o;
    // The choice is made from the seven cards alone; the boards are not passed in.
    opponent_splits_[o] = choose_split(c, policy_);
    const Split& s = kSplits.splits[opponent_splits_[o]];
    const uint8_t top = c[s.top], m0 = c[s.mid[0]], m1 = c[s.mid[1]];
    for (int b = 0; b < 2; ++b) {
      const BoardParts& p = parts[b];
      opponent_rows_[o][3 * b] = std::max(p.board, p.one(top));
      opponent_rows_[o][3 * b + 1] = std::max({p.board, p.one(m0), p.one(m1), p.two(m0, m1)});
      int32_t best = 0;
      for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) best = std::max(best, p.two(c[s.bot[i]], c[s.bot[j]]));
      opponent_rows_[o][3 * b + 2] = best;
    }
  }
}

void Sampler::score_splits(SampleTotal* totals) const noexcept {
  // Totals are added to, not reset, and need room for 105 entries.
  for (int s = 0; s < 105; ++s) {
    const Six h = hero_.of(kSplits.splits[s]);
    for (int o = 0; o < opponents_; ++o) add_matchup(h, opponent_rows_[o], totals[s]);
  }
}

std::optional<EngineError> hero_error(const SolveConfig& config) {
  const unsigned deck = 52u + std::min<unsigned>(config.jokers, 2u);
  uint64_t seen = 0;
  bool ok = config.hero.size() == 7;
  for (uint8_t c : config.hero) {
    // Skipping the code here also keeps the shifts below within 64 bits. Code 52 passes with one
    // joker in the deck (53 cards) and fails with none.
    if (c >= deck) {
      ok = false;
      continue;
    }
    if (seen >> c & 1u) ok = false;
    seen |= uint64_t{1} << c;
  }
  if (ok) return std::nullopt;
  return EngineError{"Hero cards must be seven unique cards from the " + std::to_string(deck) + "-card deck"};
}

}  // namespace taiwanese_engine::detail
