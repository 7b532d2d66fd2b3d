// The exact search's lists: the bounds of rows and of what is left, the best-so-far list,
// the rows' holder sets, and the tops as one list walked strongest first (TopList).
// A part of fantasyland_exact.cpp's one translation unit, included there in order; not a header
// to include anywhere else.

namespace ofc_engine {
namespace fantasyland {
namespace detail {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// What a group of rows can reach at most: the largest royalty and win share,
// the smallest lose share, and whether any of them keeps Fantasyland.
struct RowBound {
  bool any = false;
  bool stays = false;
  int32_t roy = 0;
  double win = 0.0;
  double lose = 1.0;
};

inline RowBound row_bound(int32_t roy, const RowOdds& o, bool stays) {
  return RowBound{true, stays, roy, o.win, o.lose};
}

inline RowBound joined(const RowBound& a, const RowBound& b) {
  if (!a.any) return b;
  if (!b.any) return a;
  return RowBound{true, a.stays || b.stays, std::max(a.roy, b.roy), std::max(a.win, b.win),
                  std::min(a.lose, b.lose)};
}

// The score of any arrangement whose rows lie within the three bounds. Every
// operation is the score's own, in its order, on inputs at least as large (the
// lose shares at least as small), and each is non-decreasing in those inputs,
// so the rounded bound is never below a rounded score.
class Bounder {
 public:
  Bounder(double stay_value, double f)
      : stay_(stay_value > 0.0 ? stay_value : 0.0),
        f_(f),
        usable_(!std::isnan(stay_value) && f >= 0.0 && f <= 1.0) {}

  double operator()(bool stays, const RowBound& t, const RowBound& m, const RowBound& b) const {
    if (!t.any || !m.any || !b.any) return -kInf;
    if (!usable_) return kInf;
    const int32_t roy = t.roy + m.roy + b.roy;
    const double erp = combine_row_odds(RowOdds{t.win, t.lose}, RowOdds{m.win, m.lose},
                                        RowOdds{b.win, b.lose}, f_);
    return ((stays || t.stays || b.stays) ? stay_ : 0.0) + static_cast<double>(roy) + erp;
  }

 private:
  double stay_;
  double f_;
  bool usable_;
};

// One scored arrangement by its rows' position masks; `ord` is the place of
// an outer row in the beam search's order where one is known in advance.
struct Found {
  double score;
  uint32_t top, mid, bot;
  uint32_t ord;
  bool stay;
};

// Is the first position list before the second in lexicographic order? The
// first differing position is the lowest one in just one of the two sets.
inline bool lex_before(uint32_t a, uint32_t b) {
  uint32_t d = a ^ b;
  return d != 0 && (a & (d & (0u - d))) != 0;
}

// The `keep` best arrangements, best first: the higher score, and between
// equal scores the one the beam search's order visits first.
template <typename Order>
class BestList {
 public:
  BestList(size_t keep, const Order& order) : keep_(keep), order_(order) { list_.reserve(keep + 1); }

  // Scores below this cannot enter.
  double threshold() const { return list_.size() < keep_ ? -kInf : list_.back().score; }

  void offer(const Found& x) {
    if (std::isnan(x.score)) return;
    if (list_.size() >= keep_) {
      const Found& last = list_.back();
      if (x.score < last.score) return;
      if (x.score == last.score && !order_.before(x, last)) return;
    }
    size_t at = list_.size();
    while (at > 0) {
      const Found& e = list_[at - 1];
      if (e.score > x.score || (e.score == x.score && !order_.before(x, e))) break;
      --at;
    }
    list_.insert(list_.begin() + static_cast<std::ptrdiff_t>(at), x);
    if (list_.size() > keep_) list_.pop_back();
  }

  const std::vector<Found>& list() const { return list_; }

 private:
  size_t keep_;
  const Order& order_;
  std::vector<Found> list_;
};

void cards_into(const HandTables& t, uint32_t mask, std::vector<uint8_t>& out) {
  out.clear();
  for (; mask; mask &= mask - 1) out.push_back(t.card(static_cast<size_t>(__builtin_ctz(mask))));
}

double prescore_of(const HandTables& t, uint32_t mask) {
  uint8_t c[5];
  t.cards_of(mask, c);
  return prescore(std::span<const uint8_t>(c, 5));
}

// A Row5 no top beats: asking a top for its reading under it gives its
// strongest one.
Row5 no_cap() {
  Row5 r;
  r.cat = 100;
  return r;
}

// A row of a list sorted strongest first, with the bound of it and all after it.
struct Listed {
  uint32_t mask;
  uint32_t rank;
  int64_t key;  // the strongest reading's key: the sort key
  RowBound own;
};

// Words of a key of 24 bits, counted down from the top, over a payload of 32
// bits: three stable byte passes put them strongest key first, equal keys in
// the order given.
constexpr int64_t kKeyLimit = int64_t{1} << 24;

inline uint64_t down_word(int64_t key, uint32_t payload) {
  return (static_cast<uint64_t>(kKeyLimit - 1 - key) << 32) | payload;
}

void sort_words_down(std::vector<uint64_t>& w) {
  std::vector<uint64_t> t(w.size());
  for (int shift = 32; shift < 56; shift += 8) {
    uint32_t at[257] = {};
    for (uint64_t x : w) ++at[((x >> shift) & 255) + 1];
    for (size_t d = 1; d < 257; ++d) at[d] += at[d - 1];
    for (uint64_t x : w) t[at[(x >> shift) & 255]++] = x;
    w.swap(t);
  }
}

// Strongest first. The order among equal keys changes only which row is
// tried first, never a result. Keys of 24 bits (every row key) take three
// stable byte passes over (key, place) words, the others a comparison sort.
void sort_strongest_first(std::vector<Listed>& v) {
  if (v.size() < 64 ||
      !std::all_of(v.begin(), v.end(), [](const Listed& l) { return l.key >= 0 && l.key < kKeyLimit; })) {
    std::sort(v.begin(), v.end(), [](const Listed& a, const Listed& b) {
      return a.key != b.key ? a.key > b.key : a.mask < b.mask;
    });
    return;
  }
  std::vector<uint64_t> w(v.size());
  for (size_t i = 0; i < v.size(); ++i) w[i] = down_word(v[i].key, static_cast<uint32_t>(i));
  sort_words_down(w);
  std::vector<Listed> out;
  out.reserve(v.size());
  for (uint64_t x : w) out.push_back(v[static_cast<uint32_t>(x)]);
  v.swap(out);
}

std::vector<RowBound> suffix_bounds(const std::vector<Listed>& v) {
  std::vector<RowBound> s(v.size() + 1);
  for (size_t i = v.size(); i-- > 0;) s[i] = joined(v[i].own, s[i + 1]);
  return s;
}

// A thread's spare buffers for the search's largest lists, kept between
// searches: fresh memory for them on every search cost more in page faults
// than filling them did. A search that runs inside another takes others.
template <typename T>
class Lease {
 public:
  Lease() {
    auto& s = spares();
    if (!s.empty()) {
      v = std::move(s.back());
      s.pop_back();
    }
  }
  ~Lease() {
    auto& s = spares();
    if (s.size() < kKept) s.push_back(std::move(v));
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;

  std::vector<T> v;

 private:
  static constexpr size_t kKept = 4;
  static std::vector<std::vector<T>>& spares() {
    thread_local std::vector<std::vector<T>> s;
    return s;
  }
};

// For each position of the hand, the places in a list of the rows that hold
// it, a bit each: the rows free of a set of positions are then found a word
// of 64 places at a time.
class Holders {
 public:
  Holders() = default;
  Holders(const std::vector<uint32_t>& masks, size_t n)
      : size_(masks.size()), words_(masks.size() / 64 + 1), bits_((n + 1) * words_, 0) {
    for (size_t i = 0; i < size_; ++i)
      for (uint32_t m = masks[i]; m; m &= m - 1)
        bits_[static_cast<size_t>(__builtin_ctz(m)) * words_ + i / 64] |= uint64_t{1} << (i % 64);
  }

  // The places of the rows that hold none of `used`.
  void free_of(uint32_t used, std::vector<uint64_t>& out) const {
    out.assign(words_, ~uint64_t{0});
    out.back() = (uint64_t{1} << (size_ % 64)) - 1;
    for (; used; used &= used - 1) {
      const size_t p = static_cast<size_t>(__builtin_ctz(used));
      if (p * words_ >= bits_.size()) continue;
      const uint64_t* w = &bits_[p * words_];
      for (size_t k = 0; k < words_; ++k) out[k] &= ~w[k];
    }
  }

  // The rows of up to five positions, for `next` (the last row, past the
  // hand's positions, holds nothing).
  struct Five5 {
    const uint64_t* at[5];
  };
  Five5 rows_of(uint32_t positions) const {
    Five5 r{};
    for (int j = 0; j < 5; ++j, positions &= positions - 1)
      r.at[j] = &bits_[(positions ? static_cast<size_t>(__builtin_ctz(positions))
                                  : bits_.size() / words_ - 1) *
                       words_];
    return r;
  }

  // The first place at or after `i` among `free` whose row holds none of the
  // positions `also` either, or the list's length.
  size_t next(const std::vector<uint64_t>& free, const Five5& also, size_t i) const {
    if (i >= size_) return size_;
    size_t k = i / 64;
    auto word = [&](size_t j) {
      return free[j] & ~(also.at[0][j] | also.at[1][j] | also.at[2][j] | also.at[3][j] |
                         also.at[4][j]);
    };
    uint64_t w = word(k) & (~uint64_t{0} << (i % 64));
    while (w == 0) {
      if (++k >= words_) return size_;
      w = word(k);
    }
    return k * 64 + static_cast<size_t>(__builtin_ctzll(w));
  }

  // The first place at or after `i` among `free`, or the list's length.
  size_t next(const std::vector<uint64_t>& free, size_t i) const {
    if (i >= size_) return size_;
    size_t k = i / 64;
    uint64_t w = free[k] & (~uint64_t{0} << (i % 64));
    while (w == 0) {
      if (++k >= words_) return size_;
      w = free[k];
    }
    return k * 64 + static_cast<size_t>(__builtin_ctzll(w));
  }

 private:
  size_t size_ = 0;
  size_t words_ = 0;
  std::vector<uint64_t> bits_;
};

// Every three-card set of the hand, strongest first, with the bound of each
// and all after it: those without jokers by their one reading, those with a
// joker by their strongest one.
class TopList {
 public:
  // A place in each of the two lists: the tops from there on.
  struct From {
    uint32_t plain, joker;
  };

  TopList(HandTables& tables, size_t n) : tables_(tables) {
    const Row5 open = no_cap();
    std::vector<Listed> plain;
    // The rows read, by colex rank: their places stay put while the list grows.
    std::vector<const Row3*> row_of(kBinom.c[n][3]);
    plain.reserve(row_of.size());
    const uint32_t un = static_cast<uint32_t>(n);
    for (uint32_t a = 0; a < un; ++a)
      for (uint32_t b = a + 1; b < un; ++b)
        for (uint32_t c = b + 1; c < un; ++c) {
          const uint32_t m = (1u << a) | (1u << b) | (1u << c);
          const uint32_t rank = kBinom.c[a][1] + kBinom.c[b][2] + kBinom.c[c][3];
          const Row3& r = tables.top(m, rank, open);
          row_of[rank] = &r;
          const bool joker = tables.joker_card(a) || tables.joker_card(b) || tables.joker_card(c);
          (joker ? joker_ : plain).push_back({m, rank, r.key, row_bound(r.roy, r.odds, eval::top_stays(r.cat))});
        }
    sort_strongest_first(plain);
    sort_strongest_first(joker_);
    plain_suffix_ = suffix_bounds(plain);
    joker_suffix_ = suffix_bounds(joker_);
    plain_mask_.reserve(plain.size());
    plain_rows_.reserve(plain.size());
    for (const Listed& l : plain) {
      plain_mask_.push_back(l.mask);
      plain_rows_.push_back(*row_of[l.rank]);
    }
    plain_holders_ = Holders(plain_mask_, n);
    std::vector<uint32_t> joker_mask(joker_.size());
    for (size_t i = 0; i < joker_.size(); ++i) joker_mask[i] = joker_[i].mask;
    joker_holders_ = Holders(joker_mask, n);
  }

  // The first tops free of `used` that do not beat `cap`, from `start` on.
  // Among tops without jokers, a stronger one beats whatever a weaker one
  // beats, so those that beat come first. Joker tops are read under the cap
  // one by one when `read_jokers` is set; otherwise only their cards count.
  From under(uint32_t used, const Row5& cap, From start, bool read_jokers) {
    From f = start;
    f.plain = std::max<uint32_t>(
        f.plain, static_cast<uint32_t>(
                     std::partition_point(plain_rows_.begin(), plain_rows_.end(),
                                          [&](const Row3& r) { return beats(r, cap); }) -
                     plain_rows_.begin()));
    while (f.plain < plain_mask_.size() && (plain_mask_[f.plain] & used)) ++f.plain;
    for (; f.joker < joker_.size(); ++f.joker) {
      const Listed& l = joker_[f.joker];
      if (l.mask & used) continue;
      if (!read_jokers || !beats(tables_.top(l.mask, l.rank, cap), cap)) break;
    }
    return f;
  }

  // Every top that does not beat `cap`, whatever its cards (joker tops all).
  From first_not_beating(const Row5& cap) const {
    return From{static_cast<uint32_t>(
                    std::partition_point(plain_rows_.begin(), plain_rows_.end(),
                                         [&](const Row3& r) { return beats(r, cap); }) -
                    plain_rows_.begin()),
                0};
  }

  // The same for caps asked strongest first: `after` is the answer for the previous
  // cap (From{} before the first). A top that beats a row beats every weaker
  // row, so the answer only moves on.
  From not_beating(const Row5& cap, From after) const {
    uint32_t p = after.plain;
    while (p < plain_rows_.size() && beats(plain_rows_[p], cap)) ++p;
    return From{p, 0};
  }

  bool any(From f) const { return f.plain < plain_mask_.size() || f.joker < joker_.size(); }

  // The tops without jokers by place: their count, rows, masks and the bound
  // of each and all after it.
  size_t plain_size() const { return plain_mask_.size(); }
  const Row3& plain_row_at(size_t i) const { return plain_rows_[i]; }
  uint32_t plain_mask_at(size_t i) const { return plain_mask_[i]; }
  const RowBound& plain_from(size_t i) const { return plain_suffix_[i]; }
  RowBound bound(From f) const { return joined(plain_suffix_[f.plain], joker_suffix_[f.joker]); }

  // The tops without jokers from `f` on, and the joker tops free of `used`
  // read under `cap`: a joker top that sits on a row at or below the cap
  // reads at most as it reads under the cap (its readings that do not beat
  // that row do not beat the cap either), and one whose every reading beats
  // the cap sits on none.
  RowBound bound_under(From f, uint32_t used, const Row5& cap) {
    RowBound b = plain_suffix_[f.plain];
    for (size_t i = f.joker; i < joker_.size(); ++i) {
      const Listed& l = joker_[i];
      if (l.mask & used) continue;
      size_t at = 0;
      if (const Row3* r = tables_.top_down(l.mask, l.rank, cap, at))
        b = joined(b, row_bound(r->roy, r->odds, eval::top_stays(r->cat)));
    }
    return b;
  }

  // The tops free of an outer row's cards, a bit per place in each list.
  struct Free {
    std::vector<uint64_t> plain, joker;
  };

  void free_of(uint32_t used, Free& out) const {
    plain_holders_.free_of(used, out.plain);
    if (!joker_.empty()) joker_holders_.free_of(used, out.joker);
  }

  // The next top without jokers at or after `i` free of the outer row's cards.
  size_t next_plain(const Free& outer, size_t i) const { return plain_holders_.next(outer.plain, i); }

  // Every top free of `outer` and `used` that does not beat `under` (the middle of a
  // high middle, the bottom of a 2-7 one), scored with the middle and the
  // bottom and offered to `best`, from `start` on (the first plain top that
  // does not beat `under` when `start_found`). Each list runs strongest
  // first, and the bound of every top after a place in it, whatever its
  // cards, ends the walk once it falls below the list's threshold: the tops
  // left could not enter, and an offer's order never changes what is kept.
  // What a walk of the tops offers to: the search's bound and values, the tops free of
  // `outer`, and the middle and bottom they complete. The row a top must not beat is the
  // middle of a high middle and the bottom of a 2-7 one (`under_bottom`), and the tops must
  // also be free of that row's cards.
  struct Offer {
    const Bounder& bound;
    double stay_value, f;
    const Free& outer;
    const Row5& mid;
    const Row5& bot;
    uint32_t mmask, bmask, ord;
    bool under_bottom;
  };

  template <typename Best>
  void offer(Best& best, const Offer& o, From start, bool start_found) {
    const Bounder& bound = o.bound;
    const double stay_value = o.stay_value, f = o.f;
    const Free& outer = o.outer;
    const Row5& mid = o.mid;
    const Row5& bot = o.bot;
    const uint32_t mmask = o.mmask, bmask = o.bmask, ord = o.ord;
    const uint32_t used = o.under_bottom ? bmask : mmask;
    const Row5& under = o.under_bottom ? bot : mid;
    const int32_t roy_mb = mid.roy + bot.roy;
    const RowBound mb = row_bound(mid.roy, mid.odds, false);
    const RowBound bb = row_bound(bot.roy, bot.odds, eval::bottom_stays(bot.cat));
    auto score_of = [&](const Row3& top) {
      const bool stay = eval::stays_in_fantasyland(top.cat, bot.cat);
      return Found{arrangement_score(stay, stay_value, top.roy + roy_mb, top, mid, bot, f), 0,
                   mmask, bmask, ord, stay};
    };
    const size_t np = plain_mask_.size();
    size_t p = start.plain;
    if (!start_found)
      p = static_cast<size_t>(
          std::partition_point(plain_rows_.begin() + start.plain, plain_rows_.end(),
                               [&](const Row3& r) { return beats(r, under); }) -
          plain_rows_.begin());
    const Holders::Five5 inner = plain_holders_.rows_of(used);
    for (p = plain_holders_.next(outer.plain, inner, p); p < np;
         p = plain_holders_.next(outer.plain, inner, p + 1)) {
      Found x = score_of(plain_rows_[p]);
      if (x.score >= best.threshold()) {
        x.top = plain_mask_[p];
        best.offer(x);
      } else if (bound(false, plain_suffix_[p + 1], mb, bb) < best.threshold()) {
        break;
      }
    }
    if (joker_.empty()) return;
    const Holders::Five5 inner_j = joker_holders_.rows_of(used);
    for (size_t i = joker_holders_.next(outer.joker, inner_j, start.joker); i < joker_.size();
         i = joker_holders_.next(outer.joker, inner_j, i + 1)) {
      if (bound(false, joker_suffix_[i], mb, bb) < best.threshold()) break;
      const Listed& l = joker_[i];
      const Row3& top = tables_.top(l.mask, l.rank, under);
      if (beats(top, under)) continue;
      Found x = score_of(top);
      if (x.score < best.threshold()) continue;
      x.top = l.mask;
      best.offer(x);
    }
  }

  // The same, whatever the joker tops' cards, for caps asked strongest first.
  class Sweep {
   public:
    explicit Sweep(TopList& t) : t_(t), at_(t.joker_.size(), 0) {}

    RowBound under(From f, const Row5& cap) {
      if (t_.joker_.empty()) return t_.plain_suffix_[f.plain];
      // Read under the strongest cap of each category and first rank: the
      // caps after it in the sweep are weaker, and a top reads under them at
      // most as under it.
      if ((cap.key >> 16) != last_ || !read_) {
        jokers_ = RowBound{};
        for (size_t i = 0; i < t_.joker_.size(); ++i) {
          const Listed& l = t_.joker_[i];
          if (const Row3* r = t_.tables_.top_down(l.mask, l.rank, cap, at_[i]))
            jokers_ = joined(jokers_, row_bound(r->roy, r->odds, eval::top_stays(r->cat)));
        }
        last_ = cap.key >> 16;
        read_ = true;
      }
      return joined(t_.plain_suffix_[f.plain], jokers_);
    }

   private:
    TopList& t_;
    std::vector<size_t> at_;
    RowBound jokers_;
    int64_t last_ = 0;
    bool read_ = false;
  };

 private:
  HandTables& tables_;
  std::vector<uint32_t> plain_mask_;
  std::vector<Row3> plain_rows_;
  std::vector<RowBound> plain_suffix_;
  std::vector<Listed> joker_;
  std::vector<RowBound> joker_suffix_;
  // The tops' places by the positions they hold.
  Holders plain_holders_, joker_holders_;
};

// A row without jokers read from its key alone, as HandTables reads it: the
// key holds the category and the tiebreak ranks plus one, a hexadecimal digit
// each, so the compact row needs no evaluation record.
Row5 plain_row(int64_t key, const RowBound& as) {
  Row5 r;
  r.key = key;
  r.cat = static_cast<int32_t>(key >> 20);
  r.tblen = 0;
  for (int i = 0; i < 5; ++i) {
    const int nib = static_cast<int>((key >> (4 * (4 - i))) & 15);
    if (nib == 0) break;
    r.tb[r.tblen++] = static_cast<int8_t>(nib - 1);
  }
  r.roy = as.roy;
  r.odds = RowOdds{as.win, as.lose};
  return r;
}

// A plain row's royalty: a royal flush is a straight flush whose first
// tiebreak rank is the ace.
inline bool royal_key(int64_t key) { return ((key >> 16) & 15) == 13; }

// The place a downward sweep of odds starts from: above every key.
constexpr size_t kNoPlace = std::numeric_limits<size_t>::max();

}  // namespace
}  // namespace detail
}  // namespace fantasyland
}  // namespace ofc_engine
