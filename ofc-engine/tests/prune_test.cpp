#include "prune_detail.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using ofc_engine::PruneLine;

namespace {

// A live line with paired statistics; everything else neutral.
PruneLine line(double diff_sum, double diff_sumsq, uint32_t n = 100) {
  PruneLine l;
  l.samples = n;
  l.paired = n;
  l.diff_sum = diff_sum;
  l.diff_sumsq = diff_sumsq;
  return l;
}

// n identical lines with mean 0 and standard error 0.1 (variance 1, 100 pairs).
std::vector<PruneLine> field(size_t n) { return std::vector<PruneLine>(n, line(0.0, 99.0)); }

std::vector<size_t> range(size_t from, size_t to) {
  std::vector<size_t> v;
  for (size_t i = from; i < to; ++i) v.push_back(i);
  return v;
}

}  // namespace

TEST(DiffSummary, MeanAndHalfWidth) {
  // v = (16756 - 500^2/100) / 99 = 144, half width 4.5 * sqrt(144 / 100).
  const auto d = ofc_engine::diff_summary(line(-500.0, 16756.0));
  EXPECT_EQ(d.mean, -5.0);
  EXPECT_EQ(d.half_width, 4.5 * std::sqrt(1.44));
  EXPECT_EQ(d.paired, 100u);
  EXPECT_EQ(ofc_engine::diff_summary(line(3.0, 9.0, 1)).half_width, std::numeric_limits<double>::infinity());
  EXPECT_EQ(ofc_engine::diff_summary(line(0.0, 0.0, 0)).mean, 0.0);
  // A negative variance from rounding counts as 0.
  EXPECT_EQ(ofc_engine::diff_summary(line(10.0, 0.9, 100)).half_width, 0.0);
}

TEST(PairedPrune, DropsLinesWhollyBelowTheBestInterval) {
  std::vector<PruneLine> lines{line(0.0, 0.0),         // best lower bound 0
                               line(-500.0, 2500.0),   // upper -5: dropped
                               line(-500.0, 12400.0),  // upper -0.5: dropped
                               line(-500.0, 16756.0),  // upper 0.4: kept
                               line(-9000.0, 1e9)};
  lines[0].is_protected = true;
  lines[4].dead = true;
  EXPECT_EQ(ofc_engine::paired_prune(lines, 96), (std::vector<size_t>{1, 2}));
}

TEST(PairedPrune, ProtectedSingleAndUnadmittedLinesStay) {
  struct Case {
    const char* name;
    std::vector<PruneLine> lines;
    int32_t min_paired;
    std::vector<size_t> want;
  };
  std::vector<Case> cases;
  {
    auto l = std::vector<PruneLine>{line(0.0, 0.0), line(-500.0, 2500.0)};
    l[1].is_protected = true;
    cases.push_back({"protected line below the best", l, 96, {}});
  }
  cases.push_back({"one admitted line", {line(0.0, 0.0), line(-500.0, 2500.0, 10)}, 96, {}});
  {
    // A single pair has an infinite half width: it never sets the best and is never dropped.
    auto l = std::vector<PruneLine>{line(-50.0, 2500.0, 1), line(-500.0, 2500.0), line(-400.0, 1600.0)};
    cases.push_back({"single pair", l, 1, {1}});
  }
  cases.push_back({"negative minimum", {line(0.0, 0.0), line(-500.0, 2500.0)}, -1, {}});
  for (const auto& c : cases) EXPECT_EQ(ofc_engine::paired_prune(c.lines, c.min_paired), c.want) << c.name;
}

TEST(LiveLines, RankScoreAndFilters) {
  std::vector<PruneLine> lines{line(20.0, 103.0), line(0.0, 99.0, 10), line(0.0, 99.0)};
  lines[0].avg = std::numeric_limits<double>::infinity();
  lines[0].pct1 = 7.0;
  lines[0].pct0 = 5.0;
  lines[0].prior = 50.0;
  lines[2].dead = true;
  const auto live = ofc_engine::live_lines(lines, 48);
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0].index, 0u);
  EXPECT_EQ(live[0].avg, 7.0);  // a non-finite weight falls back to the qualification share
  const auto d = ofc_engine::diff_summary(lines[0]);
  const double se = d.half_width / 4.5;
  EXPECT_EQ(live[0].rank_score, (((2.9 * se + d.mean) + 0.012 * 7.0) - 0.008 * 5.0) + 0.035 * 20.0);
  EXPECT_TRUE(ofc_engine::live_lines(lines, -3).empty());
}

TEST(V4QuickPrune, FieldSizes) {
  struct Case {
    const char* name;
    std::vector<PruneLine> lines;
    int32_t min_samples;
    std::vector<size_t> want;
  };
  std::vector<Case> cases;
  cases.push_back({"48 lines: nothing, however poor", [] {
                     auto l = field(48);
                     for (auto& x : l) x = line(-5000.0, 1e6);
                     return l;
                   }(), 48, {}});
  cases.push_back({"49 equal lines", field(49), 48, {}});
  // 81 > 2 x 40: everything outside the kept sets goes; with equal keys every
  // order keeps table order, so the rank-score set 0..39 covers the others.
  cases.push_back({"81 equal lines", field(81), 48, range(40, 81)});
  cases.push_back({"81 with the last protected", [] {
                     auto l = field(81);
                     l[80].is_protected = true;
                     return l;
                   }(), 48, range(40, 80)});
  cases.push_back({"81 with one dead: 80 live", [] {
                     auto l = field(81);
                     l[0].dead = true;
                     return l;
                   }(), 48, {}});
  // An infinite rank score sorts first, so it is kept and pushes line 39 out.
  cases.push_back({"infinite rank score", [] {
                     auto l = field(81);
                     l[80] = line(0.0, 0.0, 1);
                     l[80].samples = 100;
                     return l;
                   }(), 1, range(39, 80)});
  {
    // Rule a alone: a risky line without Fantasyland prospect.
    auto l = field(60);
    l[59].pressure = 0.3;
    cases.push_back({"risk rule", l, 48, {59}});
    l[59].fl_flag = true;
    cases.push_back({"risk rule spares a Fantasyland line", l, 48, {}});
    l[59].fl_flag = false;
    l[59].pressure = 0.0;
    l[59].pct0 = 32.0;
    cases.push_back({"risk rule by foul share", l, 48, {59}});
  }
  {
    // Rule b: clearly below the best mean (mean -1, se 0.1: -1 + 0.325 < 0).
    auto l = field(60);
    l[55] = line(-100.0, 100.0 + 99.0);
    cases.push_back({"below the best", l, 48, {55}});
  }
  cases.push_back({"negative minimum", field(81), -1, {}});
  for (const auto& c : cases) EXPECT_EQ(ofc_engine::v4_quick_prune(c.lines, c.min_samples), c.want) << c.name;
}

TEST(V4QuickPrune, EachOrderKeepsItsOwnLeaders) {
  // 81 lines, so rule c drops whatever no order keeps. Lines 0..49 lead the
  // rank score through a wide interval (se 1); line 70 has the best mean,
  // 71 the best prior, 72 the best weight, 73 is the only Fantasyland line.
  auto l = field(81);
  for (size_t i = 0; i < 50; ++i) l[i] = line(0.0, 9900.0);
  l[70] = line(10.0, 99.0 + 1.0);
  l[71].prior = 5.0;
  l[72].avg = 100.0;
  l[73].fl_flag = true;
  std::vector<size_t> want;
  for (size_t i = 40; i < 81; ++i)
    if (i < 70 || i > 73) want.push_back(i);
  EXPECT_EQ(ofc_engine::v4_quick_prune(l, 48), want);
}
