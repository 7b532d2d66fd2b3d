#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

#include "policy_detail.hpp"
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

namespace {

// Zeroed sums over `lines` lines, with the pair tables when `pairs`.
RunSums empty_sums(size_t lines, bool pairs) {
  RunSums r;
  r.sum.assign(lines, 0.0);
  r.sum2.assign(lines, 0.0);
  r.stats = LineStats(lines);
  if (pairs) {
    r.pair_sum.assign(lines * lines, 0.0);
    r.pair_sum2.assign(lines * lines, 0.0);
  }
  return r;
}

// Which candidates foul whatever comes (1), and whether any does.
std::vector<char> dead_lines(const Rules& rules, std::span<const Candidate> candidates,
                             bool& any_dead) {
  std::vector<char> dead(candidates.size());
  any_dead = false;
  for (size_t c = 0; c < candidates.size(); ++c) {
    dead[c] = candidate_is_dead_foul(rules, candidates[c].board) ? 1 : 0;
    any_dead = any_dead || dead[c];
  }
  return dead;
}

// One sample's nets, by line, into the sums: the lines in order, then their pairs.
void add_nets(RunSums& r, std::span<const double> nets, bool pairs) {
  const size_t L = nets.size();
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

}  // namespace

// When the sample loop publishes a line snapshot: at 16, 32, 64 and 128 samples of its shard,
// then every 256, so a slow careful run shows its lines early and a fast one sends few.
constexpr bool snapshot_due(uint32_t n) {
  return n >= 16 && (n % 256 == 0 || (n < 256 && (n & (n - 1)) == 0));
}

std::optional<RunSums> run_samples(const RunInputs& in, std::span<const Candidate> candidates) {
  const ofc_engine::detail::SharedRowScope shared_rows;  // the lines play the same deals
  const Rules& rules = *in.rules;
  const size_t L = candidates.size();
  const bool pairs = in.pairs && L <= kMaxPairLines;
  RunSums r = empty_sums(L, pairs);
  const uint64_t k = in.shards == 0 ? 1 : in.shards;
  const bool gated = in.gate != nullptr && static_cast<bool>(*in.gate);
  // The pair's sums start from nothing; a pair naming a line beyond the list gets none.
  PairSums* pair_out = in.pair ? in.pair->out : nullptr;
  if (pair_out) *pair_out = PairSums{};
  const bool paired = pair_out && in.pair->first < L && in.pair->second < L;
  // Which lines are played: every one, or the pair's two alone (a line's net on a deal depends
  // on its world and its board only, so theirs are the same either way).
  const bool only_pair = paired && in.pair->only;
  std::vector<char> plays(L, only_pair ? 0 : 1);
  if (only_pair) plays[in.pair->first] = plays[in.pair->second] = 1;
  if (L == 0) {
    // Nothing to note, but the gate still hears of every sample and may stop the run.
    for (uint64_t i = in.shard % k; i < in.samples; i += k)
      if (gated && !(*in.gate)()) return std::nullopt;
    return r;
  }

  bool any_dead = false;
  const std::vector<char> dead = dead_lines(rules, candidates, any_dead);
  if (only_pair) any_dead = (dead[in.pair->first] != 0) || (dead[in.pair->second] != 0);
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
      if (!dead[c] || !plays[c]) continue;
      note_line_points(rules, fouled, table.opponents(), points.data(), c, r.stats);
      nets[c] = net;
    }
  };

  // Line snapshots (snapshot_due) when this thread has a snapshot callback (a screen following
  // the run): the lines' running sums, as the pruned drivers publish theirs. None when only
  // the pair is played: the other lines have no sums to show.
  const bool snapshots = !only_pair && line_snapshot_installed();
  const uint32_t total = shard_sample_count(in.samples, in.shard, in.shards);
  std::vector<uint32_t> snap_n;
  auto publish = [&] {
    snap_n.assign(L, r.n);
    publish_line_snapshot(r.n, total, candidates, snap_n, r.sum, r.sum2);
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
        if (!dead[c] && plays[c]) score_live(c);
    } else {
      if (any_dead) {
        if (!bind(dead_seed(s))) break;
        score_dead();
      }
      for (size_t c = 0; c < L && dealt; ++c) {
        if (dead[c] || !plays[c]) continue;
        if (!bind(line_seed(s, c)))
          dealt = false;
        else
          score_live(c);
      }
      if (!dealt) break;
    }
    add_nets(r, nets, pairs);
    if (paired) {
      const double d = nets[in.pair->first] - nets[in.pair->second];
      pair_out->n += 1;
      pair_out->sum += d;
      pair_out->sum2 += d * d;
    }
    if (snapshots && snapshot_due(r.n)) publish();
  }
  return r;
}

namespace {

// One sample of a stage as the thread that played it leaves it for its
// shard: what the sample loop would note for every line, in its terms.
struct SampleNotes {
  std::atomic<uint8_t> state{0};  // 0 free, 1 ready, 2 no world
  uint64_t index = 0;
  std::vector<Analysis> opponents;
  std::vector<Analysis> heroes;     // by line; dead lines use the fouled board
  std::vector<double> nets;         // by line, dead lines included
  std::vector<PairPoints> points;   // by line, one per opponent
  std::vector<PairPoints> dead_points;
};

// The samples of every shard of a stage, on one thread per shard: each thread
// plays its own shard first, then helps the shard with the most samples left.
// Whoever finishes a sample adds, under the shard's lock, every finished
// sample of the shard that is next in its order, so each shard's sums are
// added exactly as run_samples adds them.
class ShardRun {
 public:
  ShardRun(const RunInputs& in, std::span<const Candidate> candidates, uint32_t shards)
      : in_(in), candidates_(candidates), k_(shards), shards_(shards) {
    dead_ = dead_lines(*in.rules, candidates, any_dead_);
    pairs_ = in.pairs && candidates.size() <= kMaxPairLines;
    for (uint32_t j = 0; j < k_; ++j) {
      Shard& s = shards_[j];
      s.next.store(j, std::memory_order_relaxed);
      s.reduce = j;
      s.added.store(j, std::memory_order_relaxed);
      s.sums = empty_sums(candidates.size(), pairs_);
      const uint32_t count = shard_sample_count(in.samples, j, k_);
      s.ring = std::vector<SampleNotes>(std::clamp<uint32_t>(count, 1, kRing));
    }
  }

  std::optional<std::vector<RunSums>> run() {
    {
      std::vector<std::jthread> threads;
      threads.reserve(k_);
      for (uint32_t j = 0; j < k_; ++j) {
        try {
          threads.emplace_back([this, j] { work(j); });
        } catch (...) {
          work(j);  // no thread to be had: its shard runs here, with the same sums
        }
      }
    }
    if (failed_.load() || stopped_.load()) return std::nullopt;
    std::vector<RunSums> out;
    out.reserve(k_);
    for (Shard& s : shards_) out.push_back(std::move(s.sums));
    return out;
  }

 private:
  // Finished samples a shard may hold ahead of its next one to add.
  static constexpr uint32_t kRing = 32;

  struct Shard {
    std::atomic<uint64_t> next{0};      // next index to claim
    std::atomic<bool> started{false};   // its own thread has claimed: others may help
    std::atomic<bool> ended{false};     // a world could not be dealt: the rest is dropped
    std::mutex mu;
    uint64_t reduce = 0;                // next index to add, under mu
    std::atomic<uint64_t> added{0};     // `reduce` for the threads that wait for room
    RunSums sums;                       // under mu
    std::vector<SampleNotes> ring;
  };

  struct Local {
    Prepared world;
    WorldScratch scratch;
    WorldTable table;
    Board line;
  };

  SampleNotes& notes_of(Shard& s, uint64_t i, uint32_t j) {
    return s.ring[((i - j) / k_) % s.ring.size()];
  }

  // The shard to help: the started one with the most samples left.
  std::optional<uint32_t> pick(uint32_t home) {
    std::optional<uint32_t> best;
    uint64_t most = 0;
    for (uint32_t d = 0; d < k_; ++d) {
      const uint32_t j = (home + d) % k_;
      Shard& s = shards_[j];
      if (!s.started.load(std::memory_order_acquire) || s.ended.load(std::memory_order_relaxed))
        continue;
      const uint64_t next = s.next.load(std::memory_order_relaxed);
      if (next >= in_.samples) continue;
      const uint64_t left = (in_.samples - next + k_ - 1) / k_;
      if (left > most) best = j, most = left;
    }
    return best;
  }

  void work(uint32_t home) {
    const ofc_engine::detail::SharedRowScope shared_rows;  // the lines play the same deals
    Local tl;
    const bool gated = in_.gate != nullptr && static_cast<bool>(*in_.gate);
    try {
      bool own = true;
      for (;;) {
        if (stopped_.load(std::memory_order_relaxed) || failed_.load(std::memory_order_relaxed)) return;
        uint32_t j = home;
        if (!own) {
          const std::optional<uint32_t> other = pick(home);
          if (!other) return;
          j = *other;
        }
        Shard& s = shards_[j];
        const uint64_t i = s.ended.load(std::memory_order_relaxed)
                               ? in_.samples
                               : s.next.fetch_add(k_, std::memory_order_relaxed);
        if (own) s.started.store(true, std::memory_order_release);
        if (i >= in_.samples) {
          own = false;
          continue;
        }
        if (gated && !(*in_.gate)()) {
          stopped_.store(true, std::memory_order_relaxed);
          wake();
          return;
        }
        if (candidates_.empty()) continue;  // nothing to note, as in run_samples
        if (!wait_for_room(s, i)) continue;
        SampleNotes& notes = notes_of(s, i, j);
        notes.index = i;
        play(tl, i, notes);
        add_ready(s, j);
      }
    } catch (...) {
      failed_.store(true, std::memory_order_relaxed);  // the stage gives no result
      wake();
    }
  }

  // Sample i's place in its shard's ring is free once the sample a ring's
  // length before it is added; a later sample never takes it first. The wait
  // sleeps: the sample in front may be held for long (a paused job holds its
  // thread in the gate). False when the place never comes free: the shard
  // ended, or the run stopped or failed before that sample was played.
  bool wait_for_room(Shard& s, uint64_t i) {
    const uint64_t room = uint64_t{k_} * s.ring.size();
    for (;;) {
      const uint32_t seen = progress_.load(std::memory_order_acquire);
      if (stopped_.load(std::memory_order_relaxed) || failed_.load(std::memory_order_relaxed)) return false;
      if (i < s.added.load(std::memory_order_acquire) + room)
        // An ended shard's count jumps to the end: its later samples are dropped.
        return !s.ended.load(std::memory_order_relaxed);
      progress_.wait(seen, std::memory_order_acquire);
    }
  }

  // Every change a thread waiting for room may be waiting for is followed by
  // a step of `progress_`, so a waiter that saw none yet never sleeps past it.
  void wake() {
    progress_.fetch_add(1, std::memory_order_release);
    progress_.notify_all();
  }

  // Plays sample i as run_samples does, leaving what it would note.
  void play(Local& tl, uint64_t i, SampleNotes& notes) {
    const Rules& rules = *in_.rules;
    const uint32_t seed = sample_seed(in_.seed, i);
    if (!in_.build(in_.build_ctx, seed, tl.world, tl.scratch)) {
      notes.state.store(2, std::memory_order_release);
      return;
    }
    tl.table.bind(rules, tl.world, in_.fl, in_.stacks, in_.stack);
    const size_t L = candidates_.size();
    const size_t m = tl.world.opponents.size();
    notes.opponents.assign(tl.world.opponents.begin(), tl.world.opponents.end());
    notes.heroes.resize(L);
    notes.nets.resize(L);
    notes.points.resize(L * m);
    notes.dead_points.resize(m);
    const double dead_net =
        any_dead_ ? tl.table.settle(rules, fouled_, in_.fl, notes.dead_points.data()) : 0.0;
    for (size_t c = 0; c < L; ++c) {
      if (dead_[c]) {
        notes.nets[c] = dead_net;
        continue;
      }
      tl.line = candidates_[c].board;
      play_into(rules, in_.policy, tl.line, tl.world.hero_events, in_.fl, tl.world.deck,
                tl.world.hero_seed);
      notes.heroes[c] = analyze_board(rules, tl.line);
      notes.nets[c] = tl.table.settle(rules, notes.heroes[c], in_.fl, notes.points.data() + c * m);
    }
    notes.state.store(1, std::memory_order_release);
  }

  // Adds the shard's finished samples that come next in its order.
  void add_ready(Shard& s, uint32_t j) {
    {
      std::lock_guard lock(s.mu);
      add_ready_locked(s, j);
    }
    wake();
  }

  void add_ready_locked(Shard& s, uint32_t j) {
    for (;;) {
      if (s.reduce >= in_.samples) return;
      SampleNotes& notes = notes_of(s, s.reduce, j);
      const uint8_t state = notes.state.load(std::memory_order_acquire);
      if (state == 0 || notes.index != s.reduce) return;
      if (state == 2) {
        // The run stops at a world that cannot be dealt: the shard's later
        // samples count for nothing.
        s.ended.store(true, std::memory_order_relaxed);
        s.reduce = in_.samples;
        s.added.store(s.reduce, std::memory_order_release);
        return;
      }
      note(s.sums, notes);
      notes.state.store(0, std::memory_order_release);
      s.reduce += k_;
      s.added.store(s.reduce, std::memory_order_release);
    }
  }

  // The sample loop's notes and sums for one sample, in its order.
  void note(RunSums& r, const SampleNotes& notes) {
    const Rules& rules = *in_.rules;
    const size_t L = candidates_.size();
    const size_t m = notes.opponents.size();
    for (size_t c = 0; c < L; ++c) {
      if (dead_[c])
        note_line_points(rules, fouled_, notes.opponents, notes.dead_points.data(), c, r.stats);
      else
        note_line_points(rules, notes.heroes[c], notes.opponents, notes.points.data() + c * m, c,
                         r.stats);
    }
    add_nets(r, notes.nets, pairs_);
  }

  const RunInputs& in_;
  std::span<const Candidate> candidates_;
  const uint32_t k_;
  std::vector<char> dead_;
  bool any_dead_ = false;
  bool pairs_ = false;
  const Analysis fouled_ = fouled_empty_analysis();
  std::vector<Shard> shards_;
  std::atomic<bool> stopped_{false};  // the gate said stop
  std::atomic<bool> failed_{false};   // a thread failed
  std::atomic<uint32_t> progress_{0};  // steps on every add, stop and failure
};

}  // namespace

std::optional<std::vector<RunSums>> run_shards(const RunInputs& in, std::span<const Candidate> candidates,
                                               uint32_t shards) {
  return ShardRun(in, candidates, shards).run();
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
