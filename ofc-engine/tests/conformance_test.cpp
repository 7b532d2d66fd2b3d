// What must hold in every format (the suite runs once per entry of Mode's list, so a new
// format is checked by adding it there):
// - a seeded deck deals boards that the engine analyses exactly as the literal rules do, and
//   fouled boards score nothing;
// - settlement is antisymmetric and matches the literal pair parts;
// - the shards of a run, summed in shard order, give the unsharded run;
// - the pruned and the staged drivers give the same result on 1, 2 and 3 threads;
// - a seeded deal repeats: the same seed deals the same boards and the same run;
// - a finished board is analysed alike by every path: the board and row analyses, the literal
//   rules, and the policies' reading of each complete row against the heuristic's scorers.
#include "ofc_engine/score.hpp"
#include "reference/literal.hpp"

#include "jscompat/jscompat.hpp"
#include "ofc_engine/heuristic.hpp"
#include "ofc_engine/rollout_pruned.hpp"
#include "ofc_engine/rollout_staged.hpp"
#include "policy_detail.hpp"
#include "rollout_test_util.hpp"

#include <gtest/gtest.h>

#include <numeric>

using namespace ofc_engine;
using rollout_test::bits;

namespace ofc_engine::rules {
// Test names and failure messages show the format key.
void PrintTo(Mode::Value v, std::ostream* os) { *os << Mode(v).key(); }
}  // namespace ofc_engine::rules

namespace {

class EveryFormat : public testing::TestWithParam<Mode::Value> {};

#if defined(__SANITIZE_ADDRESS__)
constexpr int kBoards = 8000;
#else
constexpr int kBoards = 40000;
#endif

// Complete boards (13 cards) and, every fourth one, a board cut short mid-hand.
std::vector<Board> deal(const Rules& rules, uint32_t seed, int count) {
  std::vector<Board> boards;
  jscompat::Mulberry32 rng(seed);
  std::vector<uint8_t> deck(rules.deck_size);
  for (int i = 0; i < count; ++i) {
    std::iota(deck.begin(), deck.end(), uint8_t{0});
    jscompat::shuffle_in_place(deck, rng);
    const size_t cut = i % 4 == 3 ? 13 - static_cast<size_t>(rng.next_f64() * 8) : 13;
    Board b;
    for (size_t c = 0; c < cut; ++c) {
      if (c < 3) b.top.push_back(deck[c]);
      else if (c < 8) b.mid.push_back(deck[c]);
      else b.bot.push_back(deck[c]);
    }
    boards.push_back(std::move(b));
  }
  return boards;
}

}  // namespace

TEST_P(EveryFormat, BoardsAnalyseAsTheLiteralRules) {
  const Rules rules = Rules::for_mode(GetParam());
  const auto boards = deal(rules, 1000u + GetParam(), kBoards);
  int fouls = 0, fantasylands = 0;
  for (const Board& b : boards) {
    const Analysis a = score::analyze_board(rules, b);
    ASSERT_EQ(a, literal::analyze_board(rules, b)) << rules.id;
    if (a.foul) {
      ++fouls;
      EXPECT_EQ(a.royalties, 0);
      EXPECT_EQ(a.fl_count, 0);
      EXPECT_FALSE(a.fl_qualifies || a.fl_double);
    }
    fantasylands += a.fl_qualifies;
    EXPECT_EQ(a.fl_qualifies, a.fl_count > 0);
    if (a.fl_count > 0) {
      EXPECT_GE(a.fl_count, rules.fl_min_cards);
      EXPECT_LE(a.fl_count, rules.fl_max_cards);
    }
  }
  // Random boards foul often and reach Fantasyland now and then.
  EXPECT_GT(fouls, kBoards / 4) << rules.id;
  EXPECT_GT(fantasylands, 0) << rules.id;
}

TEST_P(EveryFormat, SettlementIsAntisymmetric) {
  const Rules rules = Rules::for_mode(GetParam()).with_fl_multipliers(std::vector<FlMultiplier>{{15, 1.7}});
  const auto boards = deal(rules, 2000u + GetParam(), kBoards / 4);
  for (size_t i = 0; i + 1 < boards.size(); i += 2) {
    const Analysis h = score::analyze_board(rules, boards[i]);
    const Analysis o = score::analyze_board(rules, boards[i + 1]);
    const PairParts p = score::pair_parts(rules, h, o, 12.5);
    const PairParts q = score::pair_parts(rules, o, h, 12.5);
    ASSERT_EQ(p, literal::pair_parts(rules, h, o, 12.5));
    EXPECT_EQ(p.row_points, -q.row_points);
    EXPECT_EQ(p.royalty_net, -q.royalty_net);
    EXPECT_EQ(p.fl_net, -q.fl_net);
    EXPECT_EQ(score::score_analyzed(rules, h, o, 12.5), (p.row_points + p.royalty_net) + p.fl_net);
    EXPECT_EQ(score::fl_count_multiplier(rules, h.fl_count), literal::fl_count_multiplier(rules, h.fl_count));
  }
}

// Shards of one run, summed line by line in shard order, give the run itself.
// With integral nets (no Fantasyland value, no stacks) every sum is exact.
TEST_P(EveryFormat, ShardsMergeIntoTheUnshardedRun) {
  const Rules rules = Rules::for_mode(GetParam());
  const rollout::Position p = rollout_test::small_position(true);
  const auto whole = rollout::score_position_configured(rules, p, rollout::TableSettings{.policy = Policy::v1},
                                                        std::nullopt, rollout::SamplePlan{.samples = 7, .seed = 5});
  ASSERT_TRUE(whole);
  for (uint32_t k : {1u, 2u, 3u, 7u}) {
    SCOPED_TRACE(k);
    std::vector<rollout::CandidateScore> merged = *whole;
    for (auto& l : merged) {
      l.n = 0;
      l.sum = l.sum2 = l.foul = l.oppFoul = l.flq = l.roy = l.rowPts = l.royNet = l.flNet = 0;
      l.winT = l.winM = l.winB = 0;
    }
    for (uint32_t s = 0; s < k; ++s) {
      const auto part = rollout::score_position_configured(
          rules, p, rollout::TableSettings{.policy = Policy::v1}, std::nullopt,
          rollout::SamplePlan{.samples = 7, .seed = 5, .shard = s, .shards = k});
      ASSERT_TRUE(part);
      for (size_t c = 0; c < merged.size(); ++c) {
        const rollout::CandidateScore& q = (*part)[c];
        rollout::CandidateScore& m = merged[c];
        m.n += q.n;
        m.sum += q.sum, m.sum2 += q.sum2, m.foul += q.foul, m.oppFoul += q.oppFoul;
        m.flq += q.flq, m.roy += q.roy, m.rowPts += q.rowPts, m.royNet += q.royNet;
        m.flNet += q.flNet, m.winT += q.winT, m.winM += q.winM, m.winB += q.winB;
      }
    }
    for (auto& m : merged) m.ev = rollout::mean_of(m.sum, m.n);
    rollout_test::expect_same_scores(merged, *whole);
  }
}

// The pruned opening (bit for bit, its pruned lines too) and the staged search (every field of
// every kept line) on 2 and 3 threads are their one-thread runs.
TEST_P(EveryFormat, PrunedAndStagedDriversAgreeOnOneTwoAndThreeThreads) {
  const Rules rules = Rules::for_mode(GetParam());
  const std::vector<uint8_t> tray = test_cards::cards("As Kh 9c 6d 2s");
  const rollout::TableSettings table{.fl = 15.0, .policy = Policy::v4, .stack = 100.0};
  const auto pruned = [&](uint32_t threads) {
    return rollout::score_opening_pruned_until(rules, tray, table,
                                               rollout::SamplePlan{.samples = 60, .seed = 4242, .threads = threads});
  };
  const auto staged = [&](uint32_t threads) {
    return rollout::stage_opening(
        rules, tray, table,
        rollout::StagePlan{.seed = 77, .samples = {6, 8, 12}, .keep1 = 6, .keep2 = 3, .threads = threads});
  };
  const auto p1 = pruned(1);
  const auto s1 = staged(1);
  ASSERT_TRUE(p1 && s1);
  ASSERT_EQ(s1->size(), 3u);
  for (uint32_t threads : {2u, 3u}) {
    SCOPED_TRACE(::testing::Message() << threads << " threads");
    const auto pn = pruned(threads);
    ASSERT_TRUE(pn);
    rollout_test::expect_same_scores(pn->first, p1->first);
    EXPECT_EQ(pn->second, p1->second);
    const auto sn = staged(threads);
    ASSERT_TRUE(sn);
    ASSERT_EQ(sn->size(), s1->size());
    for (size_t i = 0; i < sn->size(); ++i) {
      const rollout::StagedScore& a = (*s1)[i];
      const rollout::StagedScore& b = (*sn)[i];
      EXPECT_EQ(a.top, b.top);
      EXPECT_EQ(a.mid, b.mid);
      EXPECT_EQ(a.bot, b.bot);
      EXPECT_EQ(a.discard, b.discard);
      const double x[] = {a.ev,      a.ci95,         a.evLoss,    a.lossCi95,      a.foulPct,       a.opponentFoulPct,
                          a.fantasylandPct, a.avgRoyalties, a.rowPoints, a.royaltyNet, a.fantasylandNet};
      const double y[] = {b.ev,      b.ci95,         b.evLoss,    b.lossCi95,      b.foulPct,       b.opponentFoulPct,
                          b.fantasylandPct, b.avgRoyalties, b.rowPoints, b.royaltyNet, b.fantasylandNet};
      for (size_t f = 0; f < std::size(x); ++f) EXPECT_EQ(bits(x[f]), bits(y[f])) << "line " << i << " field " << f;
    }
  }
}

// The same seed deals the same boards and plays the same run; another seed deals others.
TEST_P(EveryFormat, ASeededDealRepeats) {
  const Rules rules = Rules::for_mode(GetParam());
  EXPECT_EQ(deal(rules, 77, 64), deal(rules, 77, 64));
  EXPECT_NE(deal(rules, 77, 64), deal(rules, 78, 64));
  const rollout::Position p = rollout_test::small_position(true);
  const auto run = [&](uint32_t seed) {
    return rollout::score_position_configured(rules, p, rollout::TableSettings{.fl = 10.0, .policy = Policy::v5},
                                              std::nullopt, rollout::SamplePlan{.samples = 6, .seed = seed});
  };
  const auto a = run(11), b = run(11), c = run(12);
  ASSERT_TRUE(a && b && c);
  rollout_test::expect_same_scores(*a, *b);
  EXPECT_NE(rollout_test::checksum(*a), rollout_test::checksum(*c));
}

// A finished board reads the same through the board analysis, the row analysis and the literal
// rules; each of its complete rows without jokers reads the same through the policies' last
// step (finished_row_reading, from the row's key) as through the heuristic's row scorers.
TEST_P(EveryFormat, AFinishedBoardIsAnalysedAlikeByEveryPath) {
  const Rules rules = Rules::for_mode(GetParam());
  const HeuristicWeights w = weights_for(rules);
  const bool jokers = rules.jokers != 0;
  int rows_read = 0;
  for (const Board& b : deal(rules, 3000u + GetParam(), kBoards / 40)) {
    if (b.top.size() + b.mid.size() + b.bot.size() != 13) continue;
    const Analysis a = score::analyze_board(rules, b);
    ASSERT_EQ(a, score::analyze_rows(rules, b.top, b.mid, b.bot));
    ASSERT_EQ(a, literal::analyze_board(rules, b));
    for (int row = 0; row < 3; ++row) {
      const std::vector<Card>& cs = row == 0 ? b.top : row == 1 ? b.mid : b.bot;
      if (std::any_of(cs.begin(), cs.end(), [](Card c) { return c >= 52; })) continue;
      const CardSpan span(cs.data(), cs.size());
      const double fl = 10.0;
      const detail::FinishedRowReading f = detail::finished_row_reading(rules, row, span, fl);
      ++rows_read;
      if (row == 0) {
        const RowInfo t = top_score_row(rules, span, 0, fl);
        EXPECT_EQ(bits(f.score), bits(t.score));
        EXPECT_EQ(bits(f.strength), bits(t.strength));
        EXPECT_EQ(bits(f.weight), bits(t.weight));
      } else if (row == 2 || rules.mid_high) {
        const RowInfo r = row == 2 ? bot_score_row(jokers, w, span) : mid_score_high(jokers, w, span);
        EXPECT_EQ(bits(f.score), bits(r.score));
        EXPECT_EQ(bits(f.strength), bits(r.strength));
      } else {
        const std::optional<double> low = mid_score_low(w, span, fl);
        ASSERT_EQ(f.live, low.has_value());
        if (low) {
          EXPECT_EQ(bits(f.score), bits(*low));
        }
      }
    }
  }
  EXPECT_GT(rows_read, 100);
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryFormat, testing::ValuesIn(Mode::all()),
                         [](const testing::TestParamInfo<Mode::Value>& info) {
                           return std::string(Mode(info.param).key());
                         });
