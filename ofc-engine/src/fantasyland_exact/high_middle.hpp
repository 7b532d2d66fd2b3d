// The exact search with a high middle: its visiting order, the five-card rows keyed by
// their sets, and the walk of bottoms, middles and tops under the bounds.
// A part of fantasyland_exact.cpp's one translation unit, included there in order; not a header
// to include anywhere else.

namespace ofc_engine {
namespace fantasyland {
namespace detail {
namespace {

// ---- high middle ----------------------------------------------------------------------------

// The beam search's visiting order: bottoms by value, then prescore, then
// position; under one bottom, middles likewise; then tops by position.
class HighOrder {
 public:
  HighOrder(HandTables& t, double stay_value) : t_(t), stay_value_(stay_value) {}

  bool before(const Found& a, const Found& b) const {
    if (a.bot != b.bot) return row_before(a.bot, b.bot, nullptr);
    if (a.mid != b.mid) {
      const Row5& bot = t_.five(a.bot, colex(a.bot));
      return row_before(a.mid, b.mid, &bot);
    }
    return lex_before(a.top, b.top);
  }

 private:
  double value(uint32_t mask, const Row5* under) const {
    if (under == nullptr) {
      const Row5& r = t_.five(mask, colex(mask));
      double v = 1.2 * static_cast<double>(r.cat) + static_cast<double>(r.roy);
      return v + (eval::bottom_stays(r.cat) ? stay_value_ : 0.0);
    }
    Row5 r;
    t_.high_middle(mask, colex(mask), under->key, r);
    return 1.2 * static_cast<double>(r.cat) + static_cast<double>(r.roy);
  }

  bool row_before(uint32_t a, uint32_t b, const Row5* under) const {
    const double va = value(a, under), vb = value(b, under);
    if (va > vb) return true;
    if (vb > va) return false;
    const double pa = prescore_of(t_, a), pb = prescore_of(t_, b);
    if (pa > pb) return true;
    if (pb > pa) return false;
    return lex_before(a, b);
  }

  HandTables& t_;
  double stay_value_;
};

// A five-card set as the high-middle search reads it: the key of its
// strongest reading, the bounds of it as a bottom and as a middle (a joker
// row: of any middle at or below that key), the first tops that may sit
// above it and the bound of every arrangement on it.
struct Five {
  uint32_t mask;
  uint32_t lex;   // its place among the sets in lexicographic order
  uint32_t rank;  // its colex rank (joker rows)
  bool joker;
  int64_t key;
  RowBound as_bot;
  RowBound as_mid;
  TopList::From top_from;
  double loose;
};

// Every five-card set of the hand, in lexicographic order: their masks, the
// rows without jokers keyed and put strongest first (a down word each, over
// the set's place), and the places of those with a joker.
struct KeyedSets {
  std::vector<uint32_t> mask;
  std::vector<uint64_t> plain;
  std::vector<uint32_t> joker;
};

KeyedSets keyed_sets(std::span<const uint8_t> hand, uint32_t joker_bits) {
  const size_t n = hand.size();
  KeyedSets k;
  const size_t total = kBinom.c[n][5];
  k.mask.resize(total);
  k.plain.reserve(total);
  const uint32_t un = static_cast<uint32_t>(n);
  uint8_t c[5];
  uint32_t at = 0;
  for (uint32_t a = 0; a < un; ++a) {
    c[0] = hand[a];
    for (uint32_t b = a + 1; b < un; ++b) {
      c[1] = hand[b];
      for (uint32_t cc = b + 1; cc < un; ++cc) {
        c[2] = hand[cc];
        for (uint32_t d = cc + 1; d < un; ++d) {
          c[3] = hand[d];
          for (uint32_t e = d + 1; e < un; ++e, ++at) {
            c[4] = hand[e];
            const uint32_t m = (1u << a) | (1u << b) | (1u << cc) | (1u << d) | (1u << e);
            k.mask[at] = m;
            if (m & joker_bits)
              k.joker.push_back(at);
            else
              k.plain.push_back(down_word(eval::high5_key5(c), at));
          }
        }
      }
    }
  }
  sort_words_down(k.plain);
  return k;
}

// The rows without jokers, strongest first, their odds read in one sweep;
// as middles too when `as_mid` is set (a high middle).
void plain_fives(const Rules& rules, const CalibrationCounts& counts, const KeyedSets& sets,
                 bool as_mid, std::vector<Five>& plain) {
  plain.assign(sets.plain.size(), Five{});
  size_t bot_at = kNoPlace, mid_at = kNoPlace;
  RowOdds bo, mo;
  int64_t last = -1;
  for (size_t i = 0; i < plain.size(); ++i) {
    Five& e = plain[i];
    const uint64_t w = sets.plain[i];
    e.lex = static_cast<uint32_t>(w);
    e.mask = sets.mask[e.lex];
    e.key = kKeyLimit - 1 - static_cast<int64_t>(w >> 32);
    if (e.key != last) {
      bo = counts.bot.odds_down(e.key, false, bot_at);
      if (as_mid) mo = counts.mid.odds_down(e.key, !rules.mid_high, mid_at);
      last = e.key;
    }
    const int32_t cat = static_cast<int32_t>(e.key >> 20);
    const bool royal = royal_key(e.key);
    e.as_bot = row_bound(royalty::bottom(cat, [&] { return royal; }), bo, eval::bottom_stays(cat));
    // Middle royalties and win shares only grow with the key, lose shares
    // only shrink: any middle at or below this row's key is bounded by this
    // row read as a middle.
    if (as_mid) e.as_mid = row_bound(royalty::middle(cat, [&] { return royal; }), mo, false);
  }
}

// The sets with a joker by their strongest reading, strongest first.
void joker_fives(const Rules& rules, const CalibrationCounts& counts, const KeyedSets& sets,
                 HandTables& tables, bool as_mid, std::vector<Five>& sorted) {
  Lease<Five> lease;
  std::vector<Five>& jokers = lease.v;
  jokers.assign(sets.joker.size(), Five{});
  std::vector<uint64_t> w(jokers.size());
  for (size_t i = 0; i < jokers.size(); ++i) {
    Five& e = jokers[i];
    e.lex = sets.joker[i];
    e.mask = sets.mask[e.lex];
    e.rank = colex(e.mask);
    e.joker = true;
    const Row5& r = tables.five(e.mask, e.rank);
    e.key = r.key;
    e.as_bot = row_bound(r.roy, r.odds, eval::bottom_stays(r.cat));
    w[i] = down_word(e.key, static_cast<uint32_t>(i));
  }
  sort_words_down(w);
  sorted.resize(jokers.size());
  for (size_t i = 0; i < w.size(); ++i) sorted[i] = jokers[static_cast<uint32_t>(w[i])];
  // A joker row's strongest completion is its bottom reading; its
  // completions as a middle are listed only when one is asked for. The
  // middle odds are read in one sweep strongest first, as for plain rows.
  if (as_mid) {
    size_t mid_at = kNoPlace;
    RowOdds mo;
    int64_t last = -1;
    for (Five& e : sorted) {
      if (e.key != last) {
        mo = counts.mid.odds_down(e.key, !rules.mid_high, mid_at);
        last = e.key;
      }
      const int32_t cat = std::min<int32_t>(static_cast<int32_t>((e.key >> 20) & 15), 8);
      const bool royal = royal_key(e.key);
      e.as_mid = row_bound(royalty::middle(cat, [&] { return royal; }), mo, false);
    }
  }
}

// The bounds of each list's rows from each place on.
void suffix_of(const std::vector<Five>& v, RowBound Five::*as, std::vector<RowBound>& s) {
  s.assign(v.size() + 1, RowBound{});
  for (size_t i = v.size(); i-- > 0;) s[i] = joined(v[i].*as, s[i + 1]);
}

inline uint32_t joker_bits_of(const HandTables& tables, size_t n) {
  uint32_t bits = 0;
  for (size_t i = 0; i < n; ++i)
    if (tables.joker_card(i)) bits |= 1u << i;
  return bits;
}

template <typename Best>
bool exact_high(const Rules& rules, std::span<const uint8_t> hand, double stay_value,
                const Calibration& cal, const CalibrationCounts& counts, HandTables& tables,
                Best& best, const GoOn& go_on) {
  const size_t n = hand.size();
  const double f = cal.foul_rate;
  const Bounder bound(stay_value, f);
  TopList tops(tables, n);

  const KeyedSets sets = keyed_sets(hand, joker_bits_of(tables, n));
  Lease<Five> plain_lease, joker_lease;
  std::vector<Five>& plain = plain_lease.v;
  std::vector<Five>& jokers = joker_lease.v;
  plain_fives(rules, counts, sets, true, plain);
  joker_fives(rules, counts, sets, tables, true, jokers);

  // The tops that can sit on some middle at or below each bottom: a top that
  // beats the bottom beats every such middle. Their cards are looked at only
  // for the bottoms tried. The plain rows run strongest first.
  // Both lists run strongest first, each with its own sweep of joker tops.
  auto loosen = [&](Five& e, const Row5& r, TopList::From from, TopList::Sweep& sweep) {
    e.top_from = tops.not_beating(r, from);
    e.loose = bound(false, sweep.under(e.top_from, r), e.as_mid, e.as_bot);
  };
  {
    TopList::From from{};
    TopList::Sweep plain_sweep(tops), joker_sweep(tops);
    for (Five& e : plain) {
      loosen(e, plain_row(e.key, e.as_bot), from, plain_sweep);
      from = e.top_from;
    }
    for (Five& e : jokers) {
      const Row5& r = tables.five(e.mask, e.rank);
      loosen(e, r, tops.first_not_beating(r), joker_sweep);
    }
  }
  Lease<RowBound> plain_suffix_lease, joker_suffix_lease;
  suffix_of(plain, &Five::as_mid, plain_suffix_lease.v);
  suffix_of(jokers, &Five::as_mid, joker_suffix_lease.v);
  const std::vector<RowBound>& plain_suffix = plain_suffix_lease.v;
  const std::vector<RowBound>& joker_suffix = joker_suffix_lease.v;
  // The lists' masks and keys on their own, for the walks past rows that
  // share cards and the searches for a key.
  const size_t np = plain.size(), nj = jokers.size();
  std::vector<uint32_t> plain_mask(np), joker_mask(nj);
  std::vector<int64_t> plain_key(np);
  for (size_t i = 0; i < np; ++i) {
    plain_mask[i] = plain[i].mask;
    plain_key[i] = plain[i].key;
  }
  for (size_t i = 0; i < nj; ++i) joker_mask[i] = jokers[i].mask;
  const Holders plain_holders(plain_mask, n), joker_holders(joker_mask, n);
  std::vector<uint64_t> plain_free, joker_free;

  // Bottoms by index: the plain rows, then the joker rows.
  auto five_at = [&](uint32_t i) -> const Five& { return i < np ? plain[i] : jokers[i - np]; };
  // Highest bound first, then lexicographic place; the search stops long
  // before the last, so the bottoms come off a heap rather than a full sort.
  struct Bottom {
    double loose;
    uint32_t lex, at;
  };
  std::vector<Bottom> order(np + nj);
  for (uint32_t i = 0; i < order.size(); ++i) {
    const Five& e = five_at(i);
    order[i] = Bottom{e.loose, e.lex, i};
  }
  auto later = [](const Bottom& x, const Bottom& y) {
    return x.loose != y.loose ? x.loose < y.loose : x.lex > y.lex;
  };
  std::make_heap(order.begin(), order.end(), later);

  const uint32_t joker_bits = joker_bits_of(tables, n);
  TopList::Free top_free;
  // Under a bottom that leaves no joker (every joker of the hand in it, or
  // none in the hand): its tops strongest first, and
  // under each the middles free of both at or below the bottom, strongest
  // first while the top does not beat them. A top is bounded with the
  // strongest middle its cards leave.
  auto tops_first = [&](const Five& b, const Row5& bot, size_t t0) {
    const size_t m0 = static_cast<size_t>(
        std::partition_point(plain_key.begin(), plain_key.end(),
                             [&](int64_t k) { return k > bot.key; }) -
        plain_key.begin());
    plain_holders.free_of(b.mask, plain_free);
    const size_t first_mid = plain_holders.next(plain_free, m0);
    if (first_mid >= np) return;
    const RowBound& mids = plain_suffix[first_mid];
    const size_t nt = tops.plain_size();
    for (size_t t = tops.next_plain(top_free, t0); t < nt; t = tops.next_plain(top_free, t + 1)) {
      if (bound(false, tops.plain_from(t), mids, b.as_bot) < best.threshold()) break;
      const Row3& top = tops.plain_row_at(t);
      const uint32_t tm = tops.plain_mask_at(t);
      const RowBound tb = row_bound(top.roy, top.odds, eval::top_stays(top.cat));
      const Holders::Five5 also = plain_holders.rows_of(tm);
      for (size_t q = plain_holders.next(plain_free, also, first_mid); q < np;
           q = plain_holders.next(plain_free, also, q + 1)) {
        if (bound(false, tb, plain_suffix[q], b.as_bot) < best.threshold()) break;
        const Row5 mid = plain_row(plain_key[q], plain[q].as_mid);
        if (beats(top, mid)) break;  // and every weaker middle
        const bool stay = eval::stays_in_fantasyland(top.cat, bot.cat);
        const double score = arrangement_score(stay, stay_value, top.roy + (mid.roy + bot.roy),
                                               top, mid, bot, f);
        if (score < best.threshold()) continue;
        best.offer(Found{score, tm, plain[q].mask, b.mask, 0, stay});
      }
    }
  };
  for (auto end = order.end(); end != order.begin(); --end) {
    std::pop_heap(order.begin(), end, later);
    const uint32_t bi = (end - 1)->at;
    if (!go_on()) return false;
    const Five& b = five_at(bi);
    if (b.loose < best.threshold()) break;
    const Row5 bot = bi < np ? plain_row(b.key, b.as_bot) : tables.five(b.mask, b.rank);
    const TopList::From top_from = tops.under(b.mask, bot, b.top_from, true);
    if (!tops.any(top_from)) continue;  // every top beats it
    const RowBound top_bound = tops.bound_under(top_from, b.mask, bot);
    if (bound(false, top_bound, b.as_mid, b.as_bot) < best.threshold()) continue;
    tops.free_of(b.mask, top_free);
    if ((joker_bits & ~b.mask) == 0) {
      tops_first(b, bot, top_from.plain);
      continue;
    }
    auto pair = [&](const Five& m, bool is_plain) {
      if (m.mask & b.mask) return;
      Row5 mid;
      if (is_plain) {
        if (m.key > bot.key) return;
        if (bound(false, top_bound, m.as_mid, b.as_bot) < best.threshold()) return;
        mid = plain_row(m.key, m.as_mid);
      } else {
        if (!tables.high_middle(m.mask, m.rank, bot.key, mid)) return;
        if (bound(false, top_bound, row_bound(mid.roy, mid.odds, false), b.as_bot) <
            best.threshold())
          return;
      }
      // A plain middle's first top that does not beat it is known already.
      TopList::From from = top_from;
      if (is_plain) from.plain = std::max(from.plain, m.top_from.plain);
      tops.offer(best, {bound, stay_value, f, top_free, mid, bot, m.mask, b.mask, 0, false}, from, is_plain);
    };
    // Joker middles whose strongest reading is above the bottom may still
    // complete at or below it; they are bounded by the bottom's own key.
    size_t ji = 0;
    while (ji < nj && jokers[ji].key > bot.key) pair(jokers[ji++], false);
    // Then every middle at or below the bottom, strongest first, while its
    // bound and that of all after it can still reach the list.
    size_t pi = static_cast<size_t>(
        std::partition_point(plain_key.begin(), plain_key.end(),
                             [&](int64_t k) { return k > bot.key; }) -
        plain_key.begin());
    plain_holders.free_of(b.mask, plain_free);
    if (nj > 0) joker_holders.free_of(b.mask, joker_free);
    while (true) {
      pi = plain_holders.next(plain_free, pi);
      if (ji < nj) ji = joker_holders.next(joker_free, ji);
      if (pi >= np && ji >= nj) break;
      const RowBound rest = joined(plain_suffix[pi], joker_suffix[ji]);
      if (bound(false, top_bound, rest, b.as_bot) < best.threshold()) break;
      const bool is_plain = ji >= nj || (pi < np && plain_key[pi] >= jokers[ji].key);
      if (is_plain)
        pair(plain[pi++], true);
      else
        pair(jokers[ji++], false);
    }
  }
  return true;
}

}  // namespace
}  // namespace detail
}  // namespace fantasyland
}  // namespace ofc_engine
