/*
 * Scores candidate boards on shared random worlds and drops weak lines as samples build up. The
 * score functions prepare candidates and world builders, race() cuts the sample indices into
 * batches, and its hooks turn a batch into a HitTable whose rows Race adds to its sums. Between
 * batches Race may pick a reference line and later ask the prune rules which lines to drop, so the
 * next batch plays a smaller live set. With two or more threads, Ahead plays coming samples early
 * and needs a plan before its first batch. Worlds come from seed and index, which keeps the lines
 * comparable.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "policy_detail.hpp"
#include "rollout_pruned_detail.hpp"
#include "rollout_detail.hpp"

namespace ofc_engine::rollout {
namespace detail {

// Sizes a batch so that samples times settled lines comes to about 2000, within 1 to 200 samples.
// A fast race with 61 or more live lines gets batches of 2 instead, so its state is looked at
// again sooner.
uint32_t chunk_limit(size_t live, bool any_dead, bool fast) noexcept {
  if (fast && live >= 61) return 2;
  // All dead lines share one settlement per sample, so together they weigh as one line. The floor
  // of 1 avoids a division by zero when there are no lines.
  const size_t d = std::max<size_t>(live + (any_dead ? 1 : 0), 1);
  // This is 2000 / d rounded up: 10 live lines plus dead ones give d = 11 and 182 samples, while 5
  // live lines alone give 400, cut to 200.
  return static_cast<uint32_t>(std::clamp<size_t>((2000 + d - 1) / d, 1, 200));
}

// Splits [0, len) into consecutive, nonempty ranges in order. The same split decides which samples
// are lost together when one fails, so changing it changes results after a failure, not just the
// load.
std::vector<WorkerRange> worker_ranges(size_t len, uint32_t threads) {
  std::vector<WorkerRange> out;
  if (len == 0) return out;
  if (threads < 2 || len < 2) {
    out.push_back({0, len});
    return out;
  }
  const size_t k = std::min<size_t>(threads, len);
  // Rounding up can use fewer ranges than threads: 5 items on 4 threads give chunk 2 and the
  // ranges 0-2, 2-4 and 4-5, and the fourth would begin at 6.
  const size_t chunk = (len + k - 1) / k;
  for (size_t t = 0; t < k; ++t) {
    const size_t b = t * chunk;
    if (b >= len) break;  // a worker with nothing to do is not started
    out.push_back({b, std::min(b + chunk, len)});
  }
  return out;
}

// Gives outcomes in batch order, because the shares are joined by range and not by finishing time.
// The result is shorter than the batch when a share failed, so a position in it need not match a
// position in the batch.
SampleResults sample_hits(std::span<const uint32_t> batch, uint32_t threads,
                          const std::function<SampleHits(uint32_t)>& per_index) {
  const std::vector<WorkerRange> ranges = worker_ranges(batch.size(), threads);
  std::vector<SampleResults> parts(ranges.size());
  // A share writes to its own parts[t] alone, so no lock is needed. Exceptions must stay inside
  // run, since one that left a thread's function would end the process.
  auto run = [&](size_t t) {
    try {
      for (size_t p = ranges[t].begin; p < ranges[t].end; ++p) parts[t].push_back(per_index(batch[p]));
    } catch (...) {
      parts[t].clear();  // a failed share gives no outcome; the batch goes on
    }
  };
  if (ranges.size() == 1) {
    run(0);
  } else {
    // Leaving this block joins the threads, which has to happen before parts is read below.
    std::vector<std::jthread> workers;
    workers.reserve(ranges.size());
    for (size_t t = 0; t < ranges.size(); ++t) {
      try {
        workers.emplace_back(run, t);
      } catch (...) {
        run(t);  // no thread to be had: the driver does this share itself
      }
    }
  }
  SampleResults out;
  for (SampleResults& part : parts)
    for (SampleHits& h : part) out.push_back(std::move(h));
  return out;
}

// Plays one sample index on the live lines. They all meet the same world and the same hero seed,
// so differences between lines come from the boards and not from the luck of the deal. An empty
// result means that no world could be dealt.
SampleHits one_sample(const Rules& rules, std::span<const Candidate> candidates,
                      std::span<const uint8_t> dead, std::span<const uint8_t> live, double fl,
                      Policy policy, double stack, std::span<const double> stacks,
                      uint32_t seed, uint32_t index, const WorldFn& build) {
  std::optional<Prepared> world = build(sample_seed(seed, index));
  if (!world) return std::nullopt;
  const std::vector<double> balances = seat_balances(stacks, stack, world->opponents.size() + 1);
  std::vector<Analysis> table;
  table.reserve(world->opponents.size() + 1);
  // Slot 0 is the hero's and the opponents follow. It starts as a fouled board, which serves the
  // dead lines, and is then overwritten by each live line in turn.
  table.push_back(fouled_empty_analysis());
  table.insert(table.end(), world->opponents.begin(), world->opponents.end());
  const size_t L = candidates.size();
  LineHit dead_hit;
  // A dead line's result does not depend on its cards, so it is settled once here and copied to
  // every dead line. This must come before the loop below replaces table[0].
  if (std::any_of(dead.begin(), dead.end(), [](uint8_t d) { return d != 0; }))
    dead_hit = line_hit(rules, table[0], world->opponents, fl, table_net(rules, table, fl, balances));
  std::vector<LineHit> hits(L);
  for (size_t c = 0; c < L; ++c) {
    if (dead[c]) {
      hits[c] = dead_hit;
    } else if (live[c]) {
      const Board finished = play(rules, policy, candidates[c].board, world->hero_events, fl,
                                  world->deck, world->hero_seed);
      table[0] = analyze_board(rules, finished);
      hits[c] = line_hit(rules, table[0], world->opponents, fl, table_net(rules, table, fl, balances));
    }
  }
  return hits;
}

}  // namespace detail
}  // namespace ofc_engine::rollout

// The work ahead (the batch tables' line lists, the settling of a sample, the helpers that
// build the next worlds), a part of this translation unit so that it inlines as before.
#include "rollout_pruned/work_ahead.hpp"

namespace ofc_engine::rollout {
namespace detail {

namespace {

// The driver's thread alone: one batch's samples in order, each world and then
// its played lines. Rows come by the per-worker split: a share with any
// failure is lost whole, and the order is the batch order.
HitTable batch_table_on(const BatchInputs& in, std::span<const uint32_t> batch,
                        std::span<const uint8_t> live, uint32_t threads) {
  const ofc_engine::detail::SharedRowScope shared_rows;  // the lines play the same deals
  const size_t B = batch.size();
  // The line lists are fixed for the whole batch, so every dealt row has the same number of hits,
  // one per played line and in the same order.
  HitTable out = lines_of(in.dead, live);
  if (B == 0) return out;
  const bool any_dead = !out.dead.empty();
  const Analysis fouled = fouled_empty_analysis();
  Settler settler;
  Board line;  // kept across lines so its rows' buffers are reused
  out.rows.reserve(B);
  out.hits.reserve(B * out.played.size());
  out.dead_hits.reserve(B);
  for (const WorkerRange& r : worker_ranges(B, threads)) {
    // These sizes mark where the share began, so the catch block can cut all three arrays back
    // together. Cutting only some would break the row offsets.
    const size_t rows = out.rows.size(), hits = out.hits.size(), dead = out.dead_hits.size();
    try {
      for (size_t p = r.begin; p < r.end; ++p) {
        const std::optional<Prepared> world = (*in.build)(sample_seed(in.seed, batch[p]));
        if (!world) {
          out.rows.push_back({false, 0});
          continue;
        }
        // Row.at is the rank among dealt worlds, not the batch position. It indexes dead_hits
        // directly and hits in steps of the played count: with 3 played lines, at = 1 owns hits 3
        // to 5.
        out.rows.push_back({true, out.dead_hits.size()});
        LineHit dead_hit;
        if (any_dead) {
          settler.bind(in, *world, p);
          dead_hit = settler.hit(in, fouled);
        }
        out.dead_hits.push_back(dead_hit);
        for (size_t c : out.played) {
          line = in.candidates[c].board;
          play_into(*in.rules, in.policy, line, world->hero_events, in.fl, world->deck, world->hero_seed);
          const Analysis hero = analyze_board(*in.rules, line);
          // The batch position is the key, so binding the same world again for the next line
          // returns at once and the table is set up once per sample.
          settler.bind(in, *world, p);
          out.hits.push_back(settler.hit(in, hero));
        }
      }
    } catch (...) {
      out.rows.resize(rows);
      out.hits.resize(hits);
      out.dead_hits.resize(dead);
    }
  }
  return out;
}

}  // namespace

// Packs full-width rows into the compact table form. Lines that are neither dead nor live are
// dropped, and rows_of_table brings them back as default hits.
HitTable table_of_rows(const SampleResults& rows, std::span<const uint8_t> dead,
                       std::span<const uint8_t> live) {
  HitTable out = lines_of(dead, live);
  for (const SampleHits& row : rows) {
    if (!row) {
      out.rows.push_back({false, 0});
      continue;
    }
    out.rows.push_back({true, out.dead_hits.size()});
    // One dead line can stand for all of them, because they carry the same hit within a sample.
    out.dead_hits.push_back(out.dead.empty() ? LineHit{} : (*row)[out.dead.front()]);
    for (size_t c : out.played) out.hits.push_back((*row)[c]);
  }
  return out;
}

SampleResults rows_of_table(const HitTable& table, size_t lines) {
  SampleResults out;
  const size_t P = table.played.size();
  for (const HitTable::Row& r : table.rows) {
    if (!r.world) {
      out.emplace_back(std::nullopt);
      continue;
    }
    std::vector<LineHit> row(lines);
    for (size_t k = 0; k < P; ++k) row[table.played[k]] = table.hits[r.at * P + k];
    for (size_t c : table.dead) row[c] = table.dead_hits[r.at];
    out.emplace_back(std::move(row));
  }
  return out;
}

// The threaded path builds a work-ahead object for this one batch and lets it go no further than
// the batch's last index. The batch must hold consecutive ascending indices, since Ahead stops
// fatally when one is out of order.
HitTable batch_table(const BatchInputs& in, std::span<const uint32_t> batch,
                     std::span<const uint8_t> live, uint32_t threads) {
  if (threads < 2 || batch.empty()) return batch_table_on(in, batch, live, threads);
  const uint32_t end = batch.back() + 1;
  Ahead ahead(in, end, threads);
  ahead.plan(AheadPlan{live, batch.front(), static_cast<uint32_t>(batch.size()), end});
  return ahead.batch(batch, live);
}

SampleResults batch_hits(const BatchInputs& in, std::span<const uint32_t> batch,
                         std::span<const uint8_t> live, uint32_t threads) {
  return rows_of_table(batch_table(in, batch, live, threads), in.candidates.size());
}

// Finds the earliest batch end at which a line could be pruned, so helpers can work up to there
// without playing lines that may be removed. Lost shares leave a line's count below the sample
// index, so a real prune can come later than this but not sooner.
uint32_t prune_free_until(bool fast, size_t live, bool reference, bool quick_done, uint32_t next,
                          uint32_t batch, uint32_t samples) noexcept {
  if (!fast || live == 0) return samples;  // only a fast race with live lines prunes
  // The 64-bit sum cannot wrap near the top of the sample range, and a batch of at least 1 keeps
  // the loop moving. From next = 10 with batch 4 the ends tried are 14, 18 and so on, capped at
  // samples.
  uint64_t end = next;
  while (end < samples) {
    end = std::min<uint64_t>(samples, end + std::max<uint32_t>(batch, 1));
    if (!reference) {
      reference = end >= kReferenceSamples;  // no prune at the reference's batch end
      continue;
    }
    if (end >= (quick_done ? kPairedSamples : kQuickSamples)) return static_cast<uint32_t>(end);
  }
  return samples;
}

// Every line that is not dead starts live. A line pruned later is neither live nor dead, and keeps
// the sums it had gathered.
RaceLines::RaceLines(std::span<const uint8_t> dead_flags)
    : dead(dead_flags.begin(), dead_flags.end()) {
  const size_t L = dead.size();
  live.resize(L);
  for (size_t c = 0; c < L; ++c) live[c] = dead[c] ? 0 : 1;
  prot.assign(L, 0);
  n.assign(L, 0);
  paired.assign(L, 0);
  for (auto* v : {&sum, &sum2, &foul, &oppFoul, &flq, &roy, &rowPts, &royNet, &flNet, &winT, &winM,
                  &winB, &flw, &dsum, &dsq})
    v->assign(L, 0.0);
  history.resize(L);
}

// Gives null for a line that was not played in this row or has no outcome. The row must have a
// world, because a row without one has a placeholder offset of 0 that would point at another
// sample's hits.
const LineHit* hit_of(const HitTable& table, const HitTable::Row& row, size_t line) noexcept {
  const LineHit* h = nullptr;
  // The binary search relies on played being in ascending order, as lines_of builds it.
  const auto at = std::lower_bound(table.played.begin(), table.played.end(), line);
  if (at != table.played.end() && *at == line) {
    h = &table.hits[row.at * table.played.size() + static_cast<size_t>(at - table.played.begin())];
  } else if (std::find(table.dead.begin(), table.dead.end(), line) != table.dead.end()) {
    h = &table.dead_hits[row.at];
  }
  return h && h->present ? h : nullptr;
}

// The smallest sample count among live lines decides when a race step is due, so no live line is
// judged on fewer samples than the threshold. With no live line the answer is 0.
uint32_t min_active(std::span<const uint32_t> n, std::span<const uint8_t> dead,
                    std::span<const uint8_t> live) noexcept {
  bool any = false;
  uint32_t m = 0;
  for (size_t c = 0; c < n.size(); ++c) {
    if (!live[c] || dead[c]) continue;
    if (!any || n[c] < m) m = n[c];
    any = true;
  }
  return any ? m : 0;
}

// Turns running sums into the figures the prune rules read. Profiles must be in the same line
// order as the race and at least as long.
std::vector<PruneLine> prune_view(const RaceLines& t, std::span<const V4Profile> profiles) {
  std::vector<PruneLine> out(t.size());
  for (size_t c = 0; c < t.size(); ++c) {
    PruneLine& p = out[c];
    // A line without samples divides by 1, and its zero sums then give zero rates instead of NaN.
    // With 3 fouls in 40 samples, pct0 is 7.5.
    const double k = t.n[c] == 0 ? 1.0 : static_cast<double>(t.n[c]);
    p.pct0 = (t.foul[c] * 100.0) / k;
    p.pct1 = (t.flq[c] * 100.0) / k;
    p.avg = t.flw[c] / k;
    p.diff_sum = t.dsum[c];
    p.diff_sumsq = t.dsq[c];
    p.prior = profiles[c].prior;
    p.fl_potential = profiles[c].fl_potential;
    p.pressure = profiles[c].pressure;
    p.fl_flag = profiles[c].fl_flag;
    p.samples = t.n[c];
    p.paired = t.paired[c];
    p.dead = t.dead[c] != 0;
    p.is_protected = t.prot[c] != 0;
  }
  return out;
}

namespace {

// Holds the state of one race. It moves from no reference, to a reference chosen at a batch end,
// to one quick prune, and then to paired prunes; the last two stages are for fast races. The live
// count and batch size must stay in step with the live flags, which is why lines leave through
// remove().
class Race {
 public:
  Race(std::span<const V4Profile> profiles, std::span<const uint8_t> dead, bool fast)
      : profiles_(profiles), t_(dead), fast_(fast) {
    any_dead_ = std::any_of(dead.begin(), dead.end(), [](uint8_t d) { return d != 0; });
    live_count_ = static_cast<size_t>(std::count(t_.live.begin(), t_.live.end(), uint8_t{1}));
    batch_size_ = chunk_limit(live_count_, any_dead_, fast_);
  }

  uint32_t batch_size() const noexcept { return batch_size_; }
  AheadPlan plan(uint32_t next, uint32_t samples) const noexcept {
    return AheadPlan{t_.live, next, batch_size_,
                     prune_free_until(fast_, live_count_, ref_.has_value(), quick_done_, next,
                                      batch_size_, samples)};
  }
  RaceLines& lines() noexcept { return t_; }
  std::vector<size_t>& pruned() noexcept { return pruned_; }

  // One sample's row of a batch table.
  void add(const HitTable& table, const HitTable::Row& row) {
    const size_t P = table.played.size();
    const LineHit* hits = table.hits.data() + row.at * P;
    double ref_net = 0.0;
    // Once chosen, the reference is protected from pruning and so is played in every later batch.
    // Its net is fetched before any line is added, because each live line is paired with it on
    // this same sample.
    if (ref_) {
      const auto at = std::lower_bound(table.played.begin(), table.played.end(), *ref_);
      if (at == table.played.end() || *at != *ref_) fatal("pruned solver: the reference was not played");
      ref_net = hits[at - table.played.begin()].net;
    }
    for (size_t k = 0; k < P; ++k) add_hit(table.played[k], hits[k], ref_net);
    for (size_t c : table.dead) add_hit(c, table.dead_hits[row.at], ref_net);
  }

  // One step per batch end, chosen by the state at that moment.
  void after_batch(const RaceHooks& hooks) {
    // Only one branch runs per batch end, so a fresh reference is not used for pruning until a
    // later batch. After the quick step, the paired step runs again at every batch end that has
    // enough samples.
    const uint32_t m = min_active(t_.n, t_.dead, t_.live);
    if (!ref_) {
      if (m >= kReferenceSamples) choose_reference();
    } else if (fast_ && !quick_done_) {
      if (m >= kQuickSamples) {
        remove(hooks.quick(prune_view(t_, profiles_), static_cast<int32_t>(kQuickSamples)));
        quick_done_ = true;
      }
    } else if (quick_done_) {
      if (m >= kPairedSamples)
        remove(hooks.paired(prune_view(t_, profiles_), static_cast<int32_t>(kPairedSamples)));
    }
  }

 private:
  // Dead lines add to the totals but never to the history or the pairs. Before there is a
  // reference, a line's nets are saved so they can be paired afterwards; from then on the
  // difference is added directly. The reference pairs with itself at a difference of 0.
  void add_hit(size_t c, const LineHit& h, double ref_net) {
    if (!h.present) return;
    t_.n[c] += 1;
    t_.sum[c] += h.net;
    t_.sum2[c] += h.net * h.net;
    t_.foul[c] += h.foul;
    t_.oppFoul[c] += h.oppFoul;
    t_.flq[c] += h.flq;
    t_.roy[c] += h.roy;
    t_.rowPts[c] += h.rowPts;
    t_.royNet[c] += h.royNet;
    t_.flNet[c] += h.flNet;
    t_.winT[c] += h.winT;
    t_.winM[c] += h.winM;
    t_.winB[c] += h.winB;
    t_.flw[c] += h.flWeight100;
    if (ref_) {
      if (t_.live[c] && !t_.dead[c]) pair(c, h.net - ref_net);
    } else if (!t_.dead[c]) {
      t_.history[c].push_back(h.net);
    }
  }

  void pair(size_t c, double d) {
    t_.paired[c] += 1;
    t_.dsum[c] += d;
    t_.dsq[c] += d * d;
  }

  // Takes the live line with the highest mean net; on a tie the lower index stays. It then pairs
  // the samples already played, so the early ones count in the paired sums too.
  void choose_reference() {
    std::optional<size_t> best;
    double best_mean = 0.0;
    for (size_t c = 0; c < t_.size(); ++c) {
      if (!t_.live[c] || t_.dead[c] || t_.n[c] == 0) continue;
      const double mean = t_.sum[c] / static_cast<double>(t_.n[c]);
      if (!best || mean > best_mean) best = c, best_mean = mean;
    }
    if (!best) return;
    ref_ = best;
    t_.prot[*best] = 1;
    const std::vector<double> ref_history = t_.history[*best];
    for (size_t c = 0; c < t_.size(); ++c) {
      if (t_.dead[c]) continue;
      const std::vector<double>& h = t_.history[c];
      const size_t len = std::min(h.size(), ref_history.size());
      // Position s is the same sample in both histories, since no line is pruned before this
      // point. Nets of 3 and 1 against the reference's 2 and 4 add -2 to dsum and 10 to dsq.
      for (size_t s = 0; s < len; ++s) pair(c, h[s] - ref_history[s]);
    }
    // Swapping with an empty vector gives the memory back, which clear() would not do. Nothing is
    // added to the histories once ref_ is set.
    for (std::vector<double>& h : t_.history) std::vector<double>().swap(h);
  }

  // The live check also makes a repeated index harmless, so live_count_ falls once per line.
  void remove(const std::vector<size_t>& drop) {
    for (size_t c : drop) {
      // The reference line stays in the race whatever a rule returns.
      if (c >= t_.size() || !t_.live[c] || t_.prot[c]) continue;
      t_.live[c] = 0;
      --live_count_;
      pruned_.push_back(c);
    }
    // The cap of 2 samples is for the opening phase, so it is left off here: a fast race that
    // falls from 70 to 65 live lines goes from batches of 2 to batches of 31.
    if (!drop.empty()) batch_size_ = chunk_limit(live_count_, any_dead_, false);
  }

  std::span<const V4Profile> profiles_;
  RaceLines t_;
  bool fast_;
  bool any_dead_ = false;
  size_t live_count_ = 0;
  uint32_t batch_size_ = 1;
  std::optional<size_t> ref_;
  bool quick_done_ = false;
  std::vector<size_t> pruned_;
};

}  // namespace

// Runs the batches in index order until the samples are used up, the gate refuses, or a world
// cannot be dealt. A refusal gives no result at all, while an undealt world keeps the rows added
// before it.
std::optional<RaceOutcome> race(std::span<const V4Profile> profiles, std::span<const uint8_t> dead,
                                bool fast, uint32_t samples, const SampleGate& gate,
                                const RaceHooks& hooks) {
  Race r(profiles, dead, fast);
  const bool gated = static_cast<bool>(gate);
  std::vector<uint32_t> batch;
  uint32_t next = 0;
  // The plan comes before the first hits call because the threaded hook creates its helpers here.
  if (hooks.ahead && samples > 0) hooks.ahead(r.plan(next, samples));
  while (next < samples) {
    batch.clear();
    while (batch.size() < r.batch_size() && next < samples) {
      // The gate is asked once per sample while the batch is being filled, so a refusal also
      // discards samples already put in this batch.
      if (gated && !gate()) return std::nullopt;
      batch.push_back(next++);
    }
    const HitTable table = hooks.hits(batch, r.lines().live);
    bool ended = false;
    for (const HitTable::Row& row : table.rows) {
      // A world that cannot be dealt ends the run with what came before it.
      if (!row.world) {
        ended = true;
        break;
      }
      r.add(table, row);
      if (hooks.row) hooks.row(table, row);
    }
    if (ended) break;
    // The count published is of indices drawn, which can be higher than a line's own n after a
    // lost share or a prune. Publishing comes before pruning, so the snapshot still shows the live
    // set that was played.
    if (hooks.publish) hooks.publish(next, samples, r.lines());
    r.after_batch(hooks);
    // Planning again after the prune passes on the new live flags and batch size.
    if (hooks.ahead && next < samples) hooks.ahead(r.plan(next, samples));
  }
  // Lines were added in the order they were removed, possibly over several batches, so they are
  // sorted into index order for the caller.
  std::sort(r.pruned().begin(), r.pruned().end());
  return RaceOutcome{std::move(r.lines()), std::move(r.pruned())};
}

}  // namespace detail

std::optional<PrunedScores> score_pruned(const Rules& rules, std::vector<Candidate> candidates,
                                         int32_t profile_streets, const TableSettings& table,
                                         const SamplePlan& plan, const WorldFn& build) {
  // Without a reusable-buffer builder, worlds come from build on every path. With two or more
  // threads it is called from several at once, so it must not change shared state.
  return detail::score_pruned_into(rules, std::move(candidates), profile_streets, table, plan, build,
                                   nullptr);
}

// Finds the dead lines and profiles, wires the race's hooks to either the helpers or the calling
// thread, and copies the final sums into scores. Scores stay in candidate order, pruned lines
// included.
std::optional<PrunedScores> detail::score_pruned_into(const Rules& rules,
                                                      std::vector<Candidate> candidates,
                                                      int32_t profile_streets,
                                                      const TableSettings& table,
                                                      const SamplePlan& plan, const WorldFn& build,
                                                      const WorldInto* build_into) {
  const double fl = table.fl;
  const uint32_t threads = plan.threads;
  if (candidates.empty()) return PrunedScores{};
  const size_t L = candidates.size();
  std::vector<Board> boards;
  boards.reserve(L);
  std::vector<uint8_t> dead(L);
  for (size_t c = 0; c < L; ++c) {
    boards.push_back(candidates[c].board);
    dead[c] = candidate_is_dead_foul(rules, candidates[c].board) ? 1 : 0;
  }
  const std::vector<V4Profile> profiles = v4_profiles(rules, boards, profile_streets, fl);
  const bool fast = table.policy == Policy::v4 || table.policy == Policy::v5;

  detail::BatchInputs in;
  in.rules = &rules;
  in.candidates = candidates;
  in.dead = dead;
  in.fl = fl;
  in.policy = table.policy;
  in.stack = table.stack;
  in.stacks = table.seat_stacks;
  in.seed = plan.seed;
  in.build = &build;
  in.build_into = build_into;
  detail::RaceHooks hooks;
  // Helpers are started once per solve, when the race first says what to do.
  std::optional<detail::Ahead> ahead;
  if (threads >= 2) {
    hooks.ahead = [&](const detail::AheadPlan& p) {
      if (!ahead) ahead.emplace(in, plan.samples, threads);
      ahead->plan(p);
    };
    hooks.hits = [&](std::span<const uint32_t> batch, std::span<const uint8_t> live) {
      return ahead->batch(batch, live);
    };
  } else {
    // A single thread plays batches on demand. No ahead hook is set, so race() skips the planning
    // calls.
    hooks.hits = [&](std::span<const uint32_t> batch, std::span<const uint8_t> live) {
      return detail::batch_table_on(in, batch, live, threads);
    };
  }
  hooks.publish = [&](uint32_t done, uint32_t total, const detail::RaceLines& t) {
    publish_line_snapshot(done, total, candidates, t.n, t.sum, t.sum2);
  };
  if (plan.pair && plan.pair->out) {
    // The sums are cleared before the race, so the caller's old values do not leak in. A row
    // counts only if both lines have a hit, so the pair stops growing once either is pruned.
    const PairRequest pair = *plan.pair;
    *pair.out = PairSums{};
    hooks.row = [pair](const detail::HitTable& table, const detail::HitTable::Row& row) {
      const LineHit* a = detail::hit_of(table, row, pair.first);
      const LineHit* b = detail::hit_of(table, row, pair.second);
      if (!a || !b) return;
      const double d = a->net - b->net;
      pair.out->n += 1;
      pair.out->sum += d;
      pair.out->sum2 += d * d;
    };
  }
  std::optional<detail::RaceOutcome> outcome =
      detail::race(profiles, dead, fast, plan.samples, plan.gate, hooks);
  if (!outcome) return std::nullopt;

  const detail::RaceLines& t = outcome->lines;
  std::vector<CandidateScore> lines(L);
  for (size_t c = 0; c < L; ++c) {
    CandidateScore& s = lines[c];
    s.top = candidates[c].board.top;
    s.mid = candidates[c].board.mid;
    s.bot = candidates[c].board.bot;
    // The mean is over the line's own samples. A pruned line has a smaller n than the survivors,
    // so its value rests on fewer deals.
    s.ev = mean_of(t.sum[c], t.n[c]);
    s.sum = t.sum[c];
    s.sum2 = t.sum2[c];
    s.foul = t.foul[c];
    s.oppFoul = t.oppFoul[c];
    s.flq = t.flq[c];
    s.roy = t.roy[c];
    s.rowPts = t.rowPts[c];
    s.royNet = t.royNet[c];
    s.flNet = t.flNet[c];
    s.winT = t.winT[c];
    s.winM = t.winM[c];
    s.winB = t.winB[c];
    s.discard = candidates[c].discard;
    s.n = t.n[c];
  }
  return PrunedScores{std::move(lines), std::move(outcome->pruned)};
}

std::optional<PrunedScores> score_opening_pruned_until(const Rules& rules,
                                                       std::span<const uint8_t> tray,
                                                       const TableSettings& table,
                                                       const SamplePlan& plan) {
  const Board empty{};
  std::vector<Candidate> candidates = opening_candidates(empty, tray);
  // Every opening sample is heads-up from an empty board.
  const WorldFn build = [&](uint32_t s) -> std::optional<Prepared> {
    Mulberry32 gen(s);
    return prepare_shared(rules, empty, tray, 4, 1, table, gen);
  };
  const detail::WorldInto into = [&](uint32_t s, Prepared& out, detail::WorldScratch& scratch) {
    Mulberry32 gen(s);
    return detail::build_shared(out, scratch, rules, empty, tray, 4, 1, table.fl, table.policy, gen);
  };
  return detail::score_pruned_into(rules, std::move(candidates), 4, table, plan, build, &into);
}

std::optional<PrunedScores> score_position_pruned_until(const Rules& rules,
                                                        const Position& position,
                                                        const TableSettings& table,
                                                        const SamplePlan& plan) {
  // Seats are padded to match the format: with two counts and no opponents given, two empty
  // opponents are added and three stacks are needed. Even with no counts, one opponent is added.
  const std::vector<int32_t> counts = detail::format_counts(rules, table.fl_counts);
  Position padded = position;
  if (padded.opponents.empty()) padded.opponents.emplace_back();
  while (padded.opponents.size() < counts.size()) padded.opponents.emplace_back();
  // Given stacks keep their seats, and the seats after them get the table's common stack.
  std::vector<double> seat_stacks(table.seat_stacks.begin(), table.seat_stacks.end());
  while (seat_stacks.size() < padded.opponents.size() + 1) seat_stacks.push_back(table.stack);
  std::optional<Calibration> calibration;
  // Calibration is built only when some count is above zero, and once for the whole solve. Its
  // seed comes from the plan's seed, so a repeated solve gets the same one.
  if (std::any_of(counts.begin(), counts.end(), [](int32_t c) { return c > 0; }))
    calibration = build_calibration(rules, 24, calibration_seed(plan.seed),
                                    static_cast<unsigned>(padded.opponents.size() + 1));
  TableSettings padded_table = table;
  padded_table.seat_stacks = seat_stacks;
  padded_table.fl_counts = counts;

  std::vector<Candidate> candidates = opening_candidates(padded.hero, padded.tray);
  const WorldFn build = [&](uint32_t s) -> std::optional<Prepared> {
    Mulberry32 gen(s);
    return prepare_position(rules, padded, padded_table, calibration, gen);
  };
  // The deal is worked out once and then read by every into call. It lives in this function, which
  // outlasts the helpers because they are joined before the solve returns.
  const detail::PositionDeal deal = detail::deal_of(padded, padded.opponents, padded_table,
                                                    calibration ? &*calibration : nullptr);
  const detail::WorldInto into = [&](uint32_t s, Prepared& out, detail::WorldScratch& scratch) {
    Mulberry32 gen(s);
    return detail::build_position(out, scratch, rules, deal, padded_table.fl, padded_table.policy, gen);
  };
  return detail::score_pruned_into(rules, std::move(candidates), padded.hero_streets, padded_table,
                                   plan, build, &into);
}

}  // namespace ofc_engine::rollout
