// The pruned solver's work ahead: the batch tables' line lists, the settling of a line's
// sample, and Ahead, the helpers that build the next worlds and play their lines while the
// driver reads the current batch.
// A part of rollout_pruned.cpp's one translation unit, included there in order; not a header
// to include anywhere else.

namespace ofc_engine::rollout {
namespace detail {
namespace {

// A batch table's line lists: the dead lines and the live ones played.
HitTable lines_of(std::span<const uint8_t> dead, std::span<const uint8_t> live) {
  HitTable out;
  for (size_t c = 0; c < dead.size(); ++c) {
    if (dead[c])
      out.dead.push_back(c);
    else if (live[c])
      out.played.push_back(c);
  }
  return out;
}

// line_hit with the hero's points against each opponent already settled, into
// a one-line accumulator the caller keeps (no allocation per hit).
LineHit hit_of(const Rules& rules, const Analysis& hero, std::span<const Analysis> opponents,
               const PairPoints* points, double net, LineStats& one) {
  for (auto* v : {&one.foul, &one.oppFoul, &one.flq, &one.roy, &one.rowPts, &one.royNet, &one.flNet,
                  &one.winT, &one.winM, &one.winB})
    (*v)[0] = 0.0;
  note_line_points(rules, hero, opponents, points, 0, one);
  return hit_from(rules, hero, one, net);
}

// Per-thread settlement of the lines of one world at a time.
struct Settler {
  WorldTable table;
  std::vector<PairPoints> points;
  LineStats one{1};
  uint64_t bound = UINT64_MAX;  // which world is bound: a key the caller gives

  void bind(const BatchInputs& in, const Prepared& world, uint64_t key) {
    if (bound == key) return;
    table.bind(*in.rules, world, in.fl, in.stacks, in.stack);
    points.resize(world.opponents.size());
    bound = key;
  }
  LineHit hit(const BatchInputs& in, const Analysis& hero) {
    const double net = table.settle(*in.rules, hero, in.fl, points.data());
    return hit_of(*in.rules, hero, table.opponents(), points.data(), net, one);
  }
};

// Work ahead of the racing loop on helper threads kept for one solve. A
// sample's outcome on a line depends only on its index and the line, so the
// helpers play the samples of later batches for the lines live now while the
// driver adds, publishes and prunes; a prune only leaves the work done for
// the lines it removes unread. Samples sit in a ring of slots; the driver
// opens slots up to a horizon (past the next possible prune by a little),
// takes each sample's hits in index order and hands its slot on. The driver
// works too while it waits, and plays a line again itself when the helper
// holding it is slow (held back by the system): every copy of a line gives
// the same hit and the first one published counts, so nothing depends on
// which thread played it.
class Ahead {
 public:
  // More helpers than this only add waiting; the results do not depend on it.
  static constexpr uint32_t kMaxHelpers = 255;

  Ahead(const BatchInputs& in, uint32_t samples, uint32_t threads)
      : in_(in),
        samples_(samples),
        threads_(threads),
        lines_(in.candidates.size()),
        fouled_(fouled_empty_analysis()),
        helpers_(std::min(threads, kMaxHelpers + 1) - 1),
        live_(new std::atomic<uint8_t>[in.candidates.size()]),
        ring_(std::min<size_t>(kRingSlots, std::max<uint32_t>(samples, 1))),
        line_room_(new uint32_t[ring_.size() * lines_]),
        state_room_(new std::atomic<uint8_t>[ring_.size() * lines_]),
        hit_room_(ring_.size() * lines_) {
    for (size_t i = 0; i < ring_.size(); ++i) {
      ring_[i].lines = line_room_.get() + i * lines_;
      ring_[i].state = state_room_.get() + i * lines_;
      ring_[i].hits = hit_room_.at + i * lines_;
    }
    any_dead_ = std::any_of(in.dead.begin(), in.dead.end(), [](uint8_t d) { return d != 0; });
    for (size_t c = 0; c < lines_; ++c) live_[c].store(0, std::memory_order_relaxed);
  }
  ~Ahead() {
    stop_.store(true, std::memory_order_seq_cst);
    epoch_.fetch_add(1, std::memory_order_seq_cst);
    epoch_.notify_all();
    if (first_.joinable()) first_.join();  // it started the others: the list is whole now
  }
  Ahead(const Ahead&) = delete;
  Ahead& operator=(const Ahead&) = delete;

  // Driver: the lines live from now on and how far ahead work may go.
  void plan(const AheadPlan& p) {
    live_list_.clear();
    for (size_t c = 0; c < lines_; ++c) {
      const uint8_t on = !in_.dead[c] && p.live[c];
      if (!on && live_[c].load(std::memory_order_relaxed)) live_[c].store(0, std::memory_order_relaxed);
      if (on && !started_) live_[c].store(1, std::memory_order_relaxed);
      if (on) live_list_.push_back(static_cast<uint32_t>(c));
    }
    const bool first = !started_;
    if (first) {
      started_ = true;
      next_ = opened_ = p.next;
      consumed_.store(p.next, std::memory_order_relaxed);
      front_.store(p.next, std::memory_order_relaxed);
      start_.store(p.next, std::memory_order_relaxed);
      horizon_.store(p.next, std::memory_order_release);
    }
    const uint64_t end = std::min<uint64_t>(samples_, uint64_t{p.next} + p.batch);
    const uint64_t extra = (kAheadOutcomes + live_list_.size()) / std::max<size_t>(live_list_.size(), 1);
    target_ = std::max(target_, std::min<uint64_t>(samples_, std::max<uint64_t>(end, p.prune_free) + extra));
    open();
    if (first) start();
  }

  // Driver: the hits of the next batch, in batch order and by the per-worker
  // split as batch_table gives them.
  HitTable batch(std::span<const uint32_t> batch, std::span<const uint8_t> live) {
    HitTable out = lines_of(in_.dead, live);
    const size_t B = batch.size();
    out.rows.reserve(B);
    out.hits.reserve(B * out.played.size());
    out.dead_hits.reserve(B);
    bool ended = false;  // a world that could not be dealt ends the run
    for (const WorkerRange& r : worker_ranges(B, threads_)) {
      if (ended) {
        for (size_t p = r.begin; p < r.end; ++p) hand_on(batch[p]);
        continue;
      }
      const size_t rows = out.rows.size(), hits = out.hits.size(), dead = out.dead_hits.size();
      bool lost = false;
      for (size_t p = r.begin; p < r.end; ++p) {
        const uint32_t j = batch[p];
        if (j != next_) fatal("pruned solver: batches out of order");
        if (!lost) {
          switch (resolve(j, live)) {
            case Outcome::failed:
              lost = true;
              break;
            case Outcome::no_world:
              out.rows.push_back({false, 0});
              ended = true;
              break;
            case Outcome::ready:
              copy_row(slot(j), out);
              break;
          }
        }
        hand_on(j);
      }
      if (lost) {
        // A share with any failure is lost whole, as a failed worker's is.
        out.rows.resize(rows);
        out.hits.resize(hits);
        out.dead_hits.resize(dead);
        ended = false;
      }
    }
    return out;
  }

 private:
  using Clock = std::chrono::steady_clock;

  // Ring size and how far past the next batch (or the next possible prune)
  // helpers may go, in line outcomes: about two batches.
  static constexpr size_t kRingSlots = 256;
  static constexpr uint64_t kAheadOutcomes = 4000;
  static constexpr uint32_t kNone = UINT32_MAX;
  static constexpr double kTaskNs = 20000;  // a claim's worth of lines
  static constexpr uint32_t kDriverChunk = 4;  // the driver claims little: it has a sample to take

  enum : uint8_t { kFree, kBuilding, kReady0, kReady1, kNoWorld, kFailed };  // a slot's world
  enum : uint8_t { kOpen, kWriting, kDone, kLineFailed, kSkipped };        // a slot's line
  enum class Outcome { ready, no_world, failed };

  struct Slot {
    std::atomic<uint32_t> sample{kNone};  // the index held; kNone while handed on
    std::atomic<uint32_t> users{0};       // threads inside the slot
    std::atomic<uint8_t> world{kFree};
    std::atomic<uint32_t> cursor{0};      // next line to claim
    std::atomic<uint32_t> count{0};       // lines to play: those live when the slot opened
    // Room for every candidate, in the ring's arrays below.
    uint32_t* lines = nullptr;             // the candidate indices played, ascending
    std::atomic<uint8_t>* state = nullptr;  // by position in `lines`
    LineHit* hits = nullptr;               // by position in `lines`
    // Buffer 0 is the claimer's, buffer 1 the driver's copy of a slow build.
    std::optional<Prepared> built[2];
    LineHit dead_hit[2];
  };

  struct Local {
    Settler settler;
    WorldScratch scratch;
    Board line;          // kept across lines so its rows' buffers are reused
    double line_ns = 0;  // what one line costs this thread, on average

    void note(Clock::duration took, uint32_t lines) {
      const double ns = std::chrono::duration<double, std::nano>(took).count() / lines;
      line_ns = line_ns == 0 ? ns : line_ns + (ns - line_ns) / 8;
    }
    // Lines per claim: enough that claiming costs nothing next to playing.
    uint32_t chunk() const {
      if (line_ns == 0) return 1;
      return static_cast<uint32_t>(std::clamp(kTaskNs / line_ns, 1.0, 64.0));
    }
  };

  Slot& slot(uint64_t j) { return ring_[j % ring_.size()]; }
  static uint64_t key(uint32_t j, int which) { return (uint64_t{j} << 1) | static_cast<uint64_t>(which); }
  static bool ready(uint8_t w) { return w == kReady0 || w == kReady1; }

  // The first helper starts the others, so the driver goes on at once.
  void start() {
    if (helpers_ == 0) return;
    try {
      first_ = std::jthread([this] {
        for (uint32_t t = 1; t < helpers_; ++t) {
          try {
            rest_.emplace_back([this] { help(); });
          } catch (...) {
            break;  // fewer helpers: the others and the driver do their share
          }
        }
        help();
      });
    } catch (...) {
      // No helper at all: the driver plays every sample itself.
    }
  }

  void wake() {
    epoch_.fetch_add(1, std::memory_order_seq_cst);
    if (sleepers_.load(std::memory_order_seq_cst) > 0) epoch_.notify_all();
  }

  // Driver: opens slots up to the horizon. A slot whose last sample a helper
  // has not left yet stops the horizon there for now.
  void open() {
    const uint64_t cap = uint64_t{consumed_.load(std::memory_order_relaxed)} + ring_.size();
    uint64_t h = opened_;
    while (h < target_ && h < cap) {
      Slot& s = slot(h);
      if (s.users.load(std::memory_order_seq_cst) != 0) break;
      const uint32_t n = static_cast<uint32_t>(live_list_.size());
      std::copy(live_list_.begin(), live_list_.end(), s.lines);
      for (uint32_t k = 0; k < n; ++k) s.state[k].store(kOpen, std::memory_order_relaxed);
      s.count.store(n, std::memory_order_relaxed);
      s.cursor.store(0, std::memory_order_relaxed);
      s.world.store(kFree, std::memory_order_relaxed);
      s.sample.store(static_cast<uint32_t>(h), std::memory_order_release);
      horizon_.store(static_cast<uint32_t>(++h), std::memory_order_release);
    }
    if (h != opened_) {
      opened_ = h;
      wake();
    }
  }

  // Driver: sample j is taken; its slot goes to a later sample.
  void hand_on(uint32_t j) {
    slot(j).sample.store(kNone, std::memory_order_seq_cst);
    next_ = j + 1;
    consumed_.store(j + 1, std::memory_order_relaxed);
    open();
  }

  // Builds sample j's world into buffer `which` and publishes it, unless a
  // copy was published first.
  void build_world(Slot& s, uint32_t j, int which, Local& tl) {
    uint8_t result = kFailed;
    try {
      const uint32_t seed = sample_seed(in_.seed, j);
      bool dealt = false;
      if (in_.build_into) {
        // The slot's last world lends its buffers.
        Prepared& world = s.built[which] ? *s.built[which] : s.built[which].emplace();
        dealt = (*in_.build_into)(seed, world, tl.scratch);
      } else {
        s.built[which] = (*in_.build)(seed);
        dealt = s.built[which].has_value();
      }
      if (!dealt) {
        result = kNoWorld;
      } else {
        if (any_dead_) {
          tl.settler.bind(in_, *s.built[which], key(j, which));
          s.dead_hit[which] = tl.settler.hit(in_, fouled_);
        }
        result = which == 0 ? kReady0 : kReady1;
      }
    } catch (...) {
      result = kFailed;
    }
    uint8_t expected = kBuilding;
    s.world.compare_exchange_strong(expected, result, std::memory_order_acq_rel);
    wake();  // its lines can be claimed
  }

  // Plays line position k of sample j unless it is done or no longer live.
  bool play_line(Slot& s, uint32_t j, uint8_t w, uint32_t k, Local& tl) {
    std::atomic<uint8_t>& st = s.state[k];
    if (st.load(std::memory_order_acquire) != kOpen) return false;
    const uint32_t c = s.lines[k];
    uint8_t expected = kOpen;
    if (!live_[c].load(std::memory_order_relaxed)) {
      st.compare_exchange_strong(expected, kSkipped, std::memory_order_relaxed);
      return false;
    }
    const int which = w == kReady1 ? 1 : 0;
    const Prepared& world = *s.built[which];
    LineHit hit;
    try {
      tl.line = in_.candidates[c].board;
      play_into(*in_.rules, in_.policy, tl.line, world.hero_events, in_.fl, world.deck, world.hero_seed);
      const Analysis hero = analyze_board(*in_.rules, tl.line);
      tl.settler.bind(in_, world, key(j, which));
      hit = tl.settler.hit(in_, hero);
    } catch (...) {
      st.compare_exchange_strong(expected, kLineFailed, std::memory_order_acq_rel);
      return false;
    }
    if (st.compare_exchange_strong(expected, kWriting, std::memory_order_acquire)) {
      s.hits[k] = hit;
      st.store(kDone, std::memory_order_release);
    }
    return true;
  }

  // The driver plays one line again, timing it.
  void play_again(Slot& s, uint32_t j, uint8_t w, uint32_t k) {
    const auto t0 = Clock::now();
    if (play_line(s, j, w, k, local_)) local_.note(Clock::now() - t0, 1);
  }

  // One task of sample j: its world, or a claim of its lines (at most `most`).
  bool act(Slot& s, uint32_t j, Local& tl, uint32_t most = 64) {
    // Inside the slot for the task: the driver does not hand it on meanwhile.
    struct Inside {
      std::atomic<uint32_t>& users;
      explicit Inside(std::atomic<uint32_t>& u) : users(u) { users.fetch_add(1, std::memory_order_seq_cst); }
      ~Inside() { users.fetch_sub(1, std::memory_order_release); }
    } inside(s.users);
    bool did = false;
    if (s.sample.load(std::memory_order_seq_cst) == j) {
      const uint8_t w = s.world.load(std::memory_order_acquire);
      if (w == kFree) {
        uint8_t expected = kFree;
        if (s.world.compare_exchange_strong(expected, kBuilding, std::memory_order_acq_rel)) {
          build_world(s, j, 0, tl);
          did = true;
        }
      } else if (ready(w)) {
        const uint32_t n = s.count.load(std::memory_order_relaxed);
        if (s.cursor.load(std::memory_order_relaxed) < n) {
          const uint32_t chunk = std::min(most, tl.chunk());
          const uint32_t a = s.cursor.fetch_add(chunk, std::memory_order_relaxed);
          const auto t0 = Clock::now();
          uint32_t played = 0;
          for (uint32_t k = a; k < n && k < a + chunk; ++k) {
            if (stop_.load(std::memory_order_relaxed)) break;
            played += play_line(s, j, w, k, tl);
            did = true;
          }
          if (played) tl.note(Clock::now() - t0, played);
        }
      }
    }
    return did;
  }

  // One task: lines of the lowest started sample that has some left, else
  // the world of the next sample; false when there is neither. Samples are
  // started in order, so only the few in flight are looked through.
  bool step(Local& tl, uint32_t most = 64) {
    const uint32_t hi = horizon_.load(std::memory_order_acquire);
    const uint32_t started = std::min(start_.load(std::memory_order_acquire), hi);
    uint32_t j = std::max(front_.load(std::memory_order_relaxed), consumed_.load(std::memory_order_relaxed));
    bool claimed_so_far = true;  // every sample before j has nothing left to claim
    for (; j < started; ++j) {
      Slot& s = slot(j);
      if (s.sample.load(std::memory_order_acquire) != j) continue;
      const uint8_t w = s.world.load(std::memory_order_acquire);
      const bool open = w == kFree || (ready(w) && s.cursor.load(std::memory_order_relaxed) <
                                                       s.count.load(std::memory_order_relaxed));
      if (open) {
        if (act(s, j, tl, most)) return true;
        claimed_so_far = false;
        continue;
      }
      if (w == kBuilding) claimed_so_far = false;
      if (claimed_so_far) {
        uint32_t f = j;
        front_.compare_exchange_strong(f, j + 1, std::memory_order_relaxed);
      }
    }
    for (uint32_t next = start_.load(std::memory_order_relaxed); next < hi;) {
      if (start_.compare_exchange_weak(next, next + 1, std::memory_order_acq_rel)) {
        act(slot(next), next, tl, most);
        return true;
      }
    }
    return false;
  }

  void help() {
    const ofc_engine::detail::SharedRowScope shared_rows;  // the lines play the same deals
    // A helper refused memory for its own buffers stays out, as one that
    // could not be started: the others and the driver do its share.
    std::optional<Local> own;
    try {
      own.emplace();
    } catch (...) {
      return;
    }
    Local& tl = *own;
    while (!stop_.load(std::memory_order_acquire)) {
      const uint32_t seen = epoch_.load(std::memory_order_seq_cst);
      try {
        if (step(tl)) continue;
      } catch (...) {
        continue;  // a task's failure is recorded in its slot
      }
      sleepers_.fetch_add(1, std::memory_order_seq_cst);
      if (!stop_.load(std::memory_order_seq_cst)) epoch_.wait(seen, std::memory_order_seq_cst);
      sleepers_.fetch_sub(1, std::memory_order_seq_cst);
    }
  }

  Clock::duration patience() const {
    // A helper that is running finishes its line well within this.
    const double ns = std::max(20000.0, 4.0 * (local_.line_ns == 0 ? 50000.0 : local_.line_ns));
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::nano>(ns));
  }

  // Driver: waits for sample j's world and the lines live in its batch,
  // working meanwhile: its own tasks first, then later samples'; a line or a
  // world that stays out longer than a running helper would take is done
  // again here.
  Outcome resolve(uint32_t j, std::span<const uint8_t> live) {
    while (slot(j).sample.load(std::memory_order_acquire) != j) {
      // Its slot still holds a helper inside the sample before it.
      target_ = std::max<uint64_t>(target_, uint64_t{j} + 1);
      open();
      if (slot(j).sample.load(std::memory_order_acquire) != j) std::this_thread::yield();
    }
    Slot& s = slot(j);
    bool waiting = false;
    Clock::time_point since{};
    for (;;) {
      const uint8_t w = s.world.load(std::memory_order_acquire);
      if (w == kNoWorld) return Outcome::no_world;
      if (w == kFailed) return Outcome::failed;
      uint32_t late = kNone;  // a claimed line still out, the last one
      if (ready(w)) {
        const uint32_t n = s.count.load(std::memory_order_relaxed);
        const uint32_t claimed = std::min(n, s.cursor.load(std::memory_order_relaxed));
        bool all = true;
        for (uint32_t k = 0; k < n; ++k) {
          if (!live[s.lines[k]]) continue;
          const uint8_t st = s.state[k].load(std::memory_order_acquire);
          if (st == kDone) continue;
          if (st == kLineFailed) return Outcome::failed;
          if (st == kSkipped) fatal("pruned solver: a live line was skipped");
          all = false;
          if (st == kOpen && k < claimed) late = k;
        }
        if (all) return Outcome::ready;
        if (claimed < n) {
          act(s, j, local_, kDriverChunk);
          waiting = false;
          continue;
        }
      } else if (w == kFree) {
        act(s, j, local_, kDriverChunk);
        continue;
      }
      const auto now = Clock::now();
      if (!waiting) {
        waiting = true;
        since = now;
      }
      const bool overdue = now - since > (ready(w) ? patience() : 3 * patience());
      if (overdue && w == kBuilding) {
        build_world(s, j, 1, local_);
        continue;
      }
      if (overdue && late != kNone) {
        play_again(s, j, w, late);
        continue;
      }
      if (!step(local_, kDriverChunk)) {
        if (late != kNone) {
          // Nothing else to do: meet the helper from the other end of its share.
          play_again(s, j, w, late);
        } else {
          std::this_thread::yield();
        }
      }
    }
  }

  // Driver: sample j's row of the batch table.
  void copy_row(Slot& s, HitTable& out) {
    const uint8_t w = s.world.load(std::memory_order_acquire);
    out.rows.push_back({true, out.dead_hits.size()});
    out.dead_hits.push_back(s.dead_hit[w == kReady1 ? 1 : 0]);
    const uint32_t n = s.count.load(std::memory_order_relaxed);
    size_t k = 0;
    for (size_t c : out.played) {
      while (k < n && s.lines[k] < c) ++k;
      if (k == n || s.lines[k] != c) fatal("pruned solver: a live line has no slot");
      out.hits.push_back(s.hits[k]);
    }
  }

  const BatchInputs& in_;
  const uint32_t samples_;
  const uint32_t threads_;  // as asked: the per-worker split of a batch
  const size_t lines_;
  const Analysis fouled_;
  bool any_dead_ = false;
  const uint32_t helpers_;  // helpers to start; the driver works beside them
  std::unique_ptr<std::atomic<uint8_t>[]> live_;
  std::vector<Slot> ring_;
  std::unique_ptr<uint32_t[]> line_room_;
  std::unique_ptr<std::atomic<uint8_t>[]> state_room_;
  // Left unwritten until a line is played, so the helpers, not the driver,
  // first touch this memory, and only as far as the ring is used.
  struct RawHits {
    LineHit* at;
    explicit RawHits(size_t n) : at(static_cast<LineHit*>(::operator new(n * sizeof(LineHit)))) {}
    ~RawHits() { ::operator delete(at); }
    RawHits(const RawHits&) = delete;
    RawHits& operator=(const RawHits&) = delete;
  } hit_room_;

  // The driver's own.
  bool started_ = false;
  std::vector<uint32_t> live_list_;
  uint64_t target_ = 0;  // horizon wanted
  uint64_t opened_ = 0;  // horizon reached
  uint32_t next_ = 0;    // next sample to take
  Local local_;

  std::atomic<uint32_t> horizon_{0};   // samples below it are open
  std::atomic<uint32_t> consumed_{0};  // samples below it are taken
  std::atomic<uint32_t> front_{0};     // samples below it have nothing left to claim
  std::atomic<uint32_t> start_{0};     // samples below it have been started
  std::atomic<uint32_t> epoch_{0};     // moves when there may be new work
  std::atomic<uint32_t> sleepers_{0};
  std::atomic<bool> stop_{false};
  std::vector<std::jthread> rest_;  // started by the first helper
  std::jthread first_;              // declared last: joined before the rest goes
};

}  // namespace
}  // namespace detail
}  // namespace ofc_engine::rollout
