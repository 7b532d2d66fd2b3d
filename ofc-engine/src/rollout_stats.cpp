#include <cmath>

#include "rollout_detail.hpp"

namespace ofc_engine::rollout {

LineStats::LineStats(size_t lines)
    : foul(lines),
      oppFoul(lines),
      flq(lines),
      roy(lines),
      rowPts(lines),
      royNet(lines),
      flNet(lines),
      winT(lines),
      winM(lines),
      winB(lines) {}

namespace detail {

void note_line_points(const Rules& rules, const Analysis& hero, std::span<const Analysis> opponents,
                      const PairPoints* hero_points, size_t c, LineStats& acc) {
  if (c >= acc.size()) fatal("note_line: line index beyond the accumulators");
  if (hero.foul)
    acc.foul[c] += 1.0;
  else if (hero.fl_qualifies)
    acc.flq[c] += 1.0;
  acc.roy[c] += static_cast<double>(hero.royalties);
  const size_t k = opponents.size();
  if (k == 0) return;
  // Each opponent's parts go into the sums one by one, in seat order.
  for (size_t j = 0; j < k; ++j) {
    acc.rowPts[c] += hero_points[j].row_points;
    acc.royNet[c] += hero_points[j].royalty_net;
    acc.flNet[c] += hero_points[j].fl_net;
  }
  const bool mid_high = rules.mid_high != 0;
  uint32_t fouled = 0, tops = 0, mids = 0, bots = 0;
  for (const Analysis& o : opponents) {
    if (o.foul) ++fouled;
    if (hero.foul) continue;
    if (o.foul) {
      ++tops, ++mids, ++bots;
      continue;
    }
    if (hero.top.key > o.top.key) ++tops;
    if (hero.bot.key > o.bot.key) ++bots;
    if (mid_high ? hero.mid.key > o.mid.key : hero.mid.key < o.mid.key) ++mids;
  }
  const double dk = static_cast<double>(k);
  acc.oppFoul[c] += static_cast<double>(fouled) / dk;
  acc.winT[c] += static_cast<double>(tops) / dk;
  acc.winM[c] += static_cast<double>(mids) / dk;
  acc.winB[c] += static_cast<double>(bots) / dk;
}

}  // namespace detail

void note_line(const Rules& rules, const Analysis& hero, std::span<const Analysis> opponents,
               double fl, size_t c, LineStats& acc) {
  std::vector<detail::PairPoints> points(opponents.size());
  for (size_t j = 0; j < opponents.size(); ++j)
    points[j] = pair_parts(rules, hero, opponents[j], fl);
  detail::note_line_points(rules, hero, opponents, points.data(), c, acc);
}

LineHit line_hit(const Rules& rules, const Analysis& hero, std::span<const Analysis> opponents,
                 double fl, double net) {
  LineStats one(1);
  note_line(rules, hero, opponents, fl, 0, one);
  return detail::hit_from(rules, hero, one, net);
}

namespace detail {

LineHit hit_from(const Rules& rules, const Analysis& hero, const LineStats& one, double net) {
  LineHit h;
  h.net = net;
  h.foul = one.foul[0];
  h.oppFoul = one.oppFoul[0];
  h.flq = one.flq[0];
  h.roy = one.roy[0];
  h.rowPts = one.rowPts[0];
  h.royNet = one.royNet[0];
  h.flNet = one.flNet[0];
  h.winT = one.winT[0];
  h.winM = one.winM[0];
  h.winB = one.winB[0];
  const int32_t size = hero.foul ? 0 : hero.fl_count;
  h.flCount = static_cast<double>(size);
  // std::round: halves away from zero (100 x 1.85 is 185.00000000000003).
  h.flWeight100 = size == 0 ? 0.0 : std::round(100.0 * score::fl_count_multiplier(rules, size));
  h.present = true;
  return h;
}

}  // namespace detail

std::vector<CandidateScore> finish_scores(std::vector<Candidate> candidates,
                                          std::vector<double> sum, std::vector<double> sum2,
                                          uint32_t n, const LineStats& stats) {
  const size_t L = candidates.size();
  if (sum.size() < L || sum2.size() < L || stats.size() < L)
    detail::fatal("finish_scores: sums shorter than the candidate list");
  std::vector<CandidateScore> out(L);
  for (size_t c = 0; c < L; ++c) {
    CandidateScore& s = out[c];
    s.top = std::move(candidates[c].board.top);
    s.mid = std::move(candidates[c].board.mid);
    s.bot = std::move(candidates[c].board.bot);
    s.sum = sum[c];
    s.sum2 = sum2[c];
    s.ev = mean_of(sum[c], n);
    s.foul = stats.foul[c];
    s.oppFoul = stats.oppFoul[c];
    s.flq = stats.flq[c];
    s.roy = stats.roy[c];
    s.rowPts = stats.rowPts[c];
    s.royNet = stats.royNet[c];
    s.flNet = stats.flNet[c];
    s.winT = stats.winT[c];
    s.winM = stats.winM[c];
    s.winB = stats.winB[c];
    s.discard = candidates[c].discard;
    s.n = n;
  }
  return out;
}

Candidate board_of(const CandidateScore& line) {
  Candidate c;
  c.board.top = line.top;
  c.board.mid = line.mid;
  c.board.bot = line.bot;
  c.discard = line.discard;
  return c;
}

namespace detail {

std::optional<RunSums> run_samples(const RunInputs& in, std::span<const Candidate> candidates) {
  const Rules& rules = *in.rules;
  const size_t L = candidates.size();
  RunSums r;
  r.sum.assign(L, 0.0);
  r.sum2.assign(L, 0.0);
  r.stats = LineStats(L);
  const bool pairs = in.pairs && L <= kMaxPairLines;
  if (pairs) {
    r.pair_sum.assign(L * L, 0.0);
    r.pair_sum2.assign(L * L, 0.0);
  }
  const uint64_t k = in.shards == 0 ? 1 : in.shards;
  const bool gated = in.gate != nullptr && static_cast<bool>(*in.gate);
  if (L == 0) {
    // Nothing to note, but the gate still hears of every sample and may stop the run.
    for (uint64_t i = in.shard % k; i < in.samples; i += k)
      if (gated && !(*in.gate)()) return std::nullopt;
    return r;
  }

  std::vector<char> dead(L);
  bool any_dead = false;
  for (size_t c = 0; c < L; ++c) {
    dead[c] = candidate_is_dead_foul(rules, candidates[c].board) ? 1 : 0;
    any_dead = any_dead || dead[c];
  }
  const Analysis fouled = fouled_empty_analysis();

  Prepared world;
  WorldScratch scratch;
  WorldTable table;
  std::vector<PairPoints> points;
  std::vector<double> nets(L);
  auto bind = [&](uint32_t world_seed) {
    if (!in.build(in.build_ctx, world_seed, world, scratch)) return false;
    table.bind(rules, world, in.fl, in.stacks, in.stack);
    points.resize(world.opponents.size());
    return true;
  };
  // Copy-assigning into a kept board reuses its buffers from line to line.
  Board line_board;
  auto score_live = [&](size_t c) {
    line_board = candidates[c].board;
    play_into(rules, in.policy, line_board, world.hero_events, in.fl, world.deck, world.hero_seed);
    const Analysis hero = analyze_board(rules, line_board);
    nets[c] = table.settle(rules, hero, in.fl, points.data());
    note_line_points(rules, hero, table.opponents(), points.data(), c, r.stats);
  };
  auto score_dead = [&]() {
    const double net = table.settle(rules, fouled, in.fl, points.data());
    for (size_t c = 0; c < L; ++c) {
      if (!dead[c]) continue;
      note_line_points(rules, fouled, table.opponents(), points.data(), c, r.stats);
      nets[c] = net;
    }
  };

  for (uint64_t i = in.shard % k; i < in.samples; i += k) {
    if (gated && !(*in.gate)()) return std::nullopt;
    const uint32_t s = sample_seed(in.seed, i);
    // Whether a world can be dealt depends on card counts only, so a failure
    // can only come with the first world of the run, before anything is noted.
    bool dealt = true;
    if (in.crn) {
      if (!bind(s)) break;
      if (any_dead) score_dead();
      for (size_t c = 0; c < L; ++c)
        if (!dead[c]) score_live(c);
    } else {
      if (any_dead) {
        if (!bind(dead_seed(s))) break;
        score_dead();
      }
      for (size_t c = 0; c < L && dealt; ++c) {
        if (dead[c]) continue;
        if (!bind(line_seed(s, c)))
          dealt = false;
        else
          score_live(c);
      }
      if (!dealt) break;
    }
    for (size_t c = 0; c < L; ++c) {
      r.sum[c] += nets[c];
      r.sum2[c] += nets[c] * nets[c];
    }
    if (pairs) {
      for (size_t a = 0; a < L; ++a)
        for (size_t b = a + 1; b < L; ++b) {
          const double d = nets[a] - nets[b];
          r.pair_sum[a * L + b] += d;
          r.pair_sum2[a * L + b] += d * d;
        }
    }
    r.n += 1;
  }
  return r;
}

std::vector<PairStat> pair_list(const RunSums& sums, size_t lines) {
  std::vector<PairStat> out;
  if (sums.pair_sum.size() < lines * lines) return out;
  out.reserve(lines * (lines - (lines > 0)) / 2);
  for (size_t i = 0; i < lines; ++i)
    for (size_t j = i + 1; j < lines; ++j)
      out.push_back(PairStat{i, j, sums.pair_sum[i * lines + j], sums.pair_sum2[i * lines + j]});
  return out;
}

}  // namespace detail
}  // namespace ofc_engine::rollout
