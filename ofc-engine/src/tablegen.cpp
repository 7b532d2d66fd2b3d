// Build-time generator of the evaluators' lookup tables (writes eval_tables.cpp).
//
// Five-card rows: every card adds a rank value, chosen so that the sums of any five
// symbols (13 ranks plus "no card", each up to five times) are all different. A
// displacement table turns the sparse sum into a dense slot, and each slot holds the
// high and 2-7 keys of its rank multiset, once without and once with the flush flag.
// The key of a complete row adds one card word per card instead, which carries the
// rank value and a suit count at once (see "complete five-card rows" below).
// Top rows: an ordered triple of symbols indexes the key directly.
//
// The keys come from the slot algorithm run on each multiset: ranks sorted descending
// with missing cards last, grouped into runs, groups ordered by count.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace {

constexpr int kSymbols = 14;  // ranks 0..12, then 13 = no card
constexpr int kMissing = 13;
constexpr int kShift = 8;     // width of a displacement row: 256 sums

struct Group {
  int rank;  // -1: a missing card
  int count;
};

struct Row {
  std::array<int, 5> slots;  // descending, -1 (missing) last
  std::vector<Group> groups;
  int present = 0;
};

Row make_row(const std::array<int, 5>& symbols) {
  Row r;
  std::vector<int> ranks;
  for (int s : symbols)
    if (s != kMissing) ranks.push_back(s);
  std::sort(ranks.rbegin(), ranks.rend());
  r.present = static_cast<int>(ranks.size());
  for (int i = 0; i < 5; ++i) r.slots[i] = i < r.present ? ranks[i] : -1;
  int i = 0;
  while (i < 5) {
    if (r.slots[i] < 0) {
      r.groups.push_back({-1, 1});
      ++i;
      continue;
    }
    int n = 1;
    while (i + n < 5 && r.slots[i + n] == r.slots[i]) ++n;
    r.groups.push_back({r.slots[i], n});
    i += n;
  }
  // The slots are already rank-descending with missing cards last, so ordering the
  // groups by count alone (stably) is the whole ordering rule.
  std::stable_sort(r.groups.begin(), r.groups.end(),
                   [](const Group& a, const Group& b) { return a.count > b.count; });
  return r;
}

int conv(int v) { return v < 0 ? 0 : v; }
int g(const Row& r, size_t i) { return i < r.groups.size() ? conv(r.groups[i].rank) : 0; }
int c(const Row& r, size_t i) { return i < r.groups.size() ? r.groups[i].count : 0; }

uint32_t key5(int cat, const std::vector<int>& tb) {
  uint32_t k = static_cast<uint32_t>(cat);
  for (int i = 0; i < 5; ++i) k = k * 16 + (i < static_cast<int>(tb.size()) ? tb[i] + 1 : 0);
  return k;
}

std::vector<int> five(const Row& r) {
  std::vector<int> v;
  for (int s : r.slots) v.push_back(conv(s));
  return v;
}

int category(const Row& r, bool flush, bool straight) {
  const bool second = r.groups.size() > 1;
  if (flush && straight) return 8;
  if (c(r, 0) == 4) return 7;
  if (c(r, 0) == 3 && second && c(r, 1) == 2) return 6;
  if (flush) return 5;
  if (straight) return 4;
  if (c(r, 0) == 3) return 3;
  if (second && c(r, 0) == 2 && c(r, 1) == 2) return 2;
  if (c(r, 0) == 2) return 1;
  return 0;
}

uint32_t high_key(const Row& r, bool flush) {
  int top = -1;
  if (r.groups.size() == 5 && r.present == 5) {
    if (r.slots[0] - r.slots[4] == 4) top = r.slots[0];
    else if (r.slots[0] == 12 && r.slots[1] == 3) top = 3;
  }
  const int cat = category(r, flush, top >= 0);
  std::vector<int> tb;
  switch (cat) {
    case 8: case 4: tb = {top}; break;
    case 7: case 6: tb = {g(r, 0), g(r, 1)}; break;
    case 5: case 0: tb = five(r); break;
    case 3: case 2: tb = {g(r, 0), g(r, 1), g(r, 2)}; break;
    case 1: tb = {g(r, 0), g(r, 1), g(r, 2), g(r, 3)}; break;
  }
  return key5(cat, tb);
}

uint32_t low_key(const Row& r, bool flush) {
  const bool straight = r.groups.size() == 5 && r.present == 5 && r.slots[0] - r.slots[4] == 4;
  return key5(category(r, flush, straight), five(r));
}

uint16_t top_key(int a, int b, int c3) {
  std::vector<int> s;
  for (int x : {a, b, c3})
    if (x != kMissing) s.push_back(x);
  std::sort(s.rbegin(), s.rend());
  while (s.size() < 3) s.push_back(-1);
  const int hi = s[0], mid = s[1], lo = s[2];
  int cat = 0;
  std::vector<int> tb;
  bool done = false;
  if (hi >= 0) {
    if (hi == lo) {
      cat = 2;
      tb = {hi};
      done = true;
    } else if (hi == mid) {
      cat = 1;
      tb = {hi, conv(lo)};
      done = true;
    }
  }
  if (!done) {
    if (mid >= 0 && mid == lo) {
      cat = 1;
      tb = {mid, conv(hi)};
    } else {
      tb = {conv(hi), conv(mid), conv(lo)};
    }
  }
  int k = cat;
  for (int i = 0; i < 3; ++i) k = k * 16 + (i < static_cast<int>(tb.size()) ? tb[i] + 1 : 0);
  return static_cast<uint16_t>(k);
}

// The smallest values, taken greedily, whose five-symbol sums are all distinct (found
// once offline; checked again below).
constexpr std::array<uint32_t, kSymbols> kValues = {0,    1,     6,     31,    108,   366,   926,
                                                    2286, 5733, 12905, 27316, 44676, 94545, 147031};

// ---- five-card rows -------------------------------------------------------------

const std::array<uint32_t, kSymbols>& sym = kValues;  // ranks 0..12, then "no card"

// One rank multiset of a five-card row: its sum of rank values and its keys.
struct Entry {
  uint32_t sum;
  uint32_t high[2], low[2];
  uint32_t ranks;  // the five slots, descending, a missing card as 0: one nibble each
};

// Every multiset of five symbols, in enumeration order.
std::vector<Entry> five_card_entries() {
  std::vector<Entry> entries;
  for (int a = 0; a < kSymbols; ++a)
    for (int b = a; b < kSymbols; ++b)
      for (int c3 = b; c3 < kSymbols; ++c3)
        for (int d = c3; d < kSymbols; ++d)
          for (int e = d; e < kSymbols; ++e) {
            const std::array<int, 5> s{a, b, c3, d, e};
            const Row r = make_row(s);
            Entry en;
            en.sum = sym[a] + sym[b] + sym[c3] + sym[d] + sym[e];
            en.ranks = 0;
            for (int v : five(r)) en.ranks = en.ranks * 16 + static_cast<uint32_t>(v);
            for (int f = 0; f < 2; ++f) {
              en.high[f] = high_key(r, f == 1);
              en.low[f] = low_key(r, f == 1);
            }
            entries.push_back(en);
          }
  return entries;
}

bool sums_are_distinct(const std::vector<Entry>& entries) {
  std::set<uint32_t> sums;
  for (const Entry& e : entries) sums.insert(e.sum);
  return sums.size() == entries.size();
}

// The displacement of the sparse sums into dense slots: rows of 2^kShift sums,
// placed largest first at the lowest offset where none of their sums lands on
// a taken slot.
struct Displacement {
  uint32_t max_sum = 0;
  uint32_t rows = 0;
  std::vector<int64_t> offset;  // per row
  size_t slots = 0;

  size_t slot_of_sum(uint32_t sum) const {
    return static_cast<size_t>(offset[sum >> kShift] + (sum & ((1u << kShift) - 1)));
  }
};

Displacement displacement(const std::vector<Entry>& entries) {
  Displacement out;
  out.max_sum = 5 * sym[kSymbols - 1];
  out.rows = (out.max_sum >> kShift) + 1;
  const uint32_t rows = out.rows;
  std::vector<std::vector<uint32_t>> by_row(rows);
  for (const Entry& e : entries) by_row[e.sum >> kShift].push_back(e.sum & ((1u << kShift) - 1));
  std::vector<uint32_t> order(rows);
  for (uint32_t i = 0; i < rows; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t x, uint32_t y) { return by_row[x].size() > by_row[y].size(); });
  std::vector<bool> taken;
  out.offset.assign(rows, 0);
  for (uint32_t row : order) {
    if (by_row[row].empty()) continue;
    for (int64_t off = 0;; ++off) {
      bool fits = true;
      for (uint32_t low : by_row[row]) {
        const size_t slot = static_cast<size_t>(off + low);
        if (slot < taken.size() && taken[slot]) {
          fits = false;
          break;
        }
      }
      if (!fits) continue;
      for (uint32_t low : by_row[row]) {
        const size_t slot = static_cast<size_t>(off + low);
        if (slot >= taken.size()) taken.resize(slot + 1, false);
        taken[slot] = true;
      }
      out.offset[row] = off;
      break;
    }
  }
  out.slots = taken.size();
  return out;
}

// Per slot: high keys without and with the flush flag, the same for 2-7, and
// the slot's ranks.
std::vector<std::array<uint32_t, 5>> slot_table(const std::vector<Entry>& entries,
                                                const Displacement& dp) {
  std::vector<std::array<uint32_t, 5>> table(dp.slots, {0, 0, 0, 0, 0});
  for (const Entry& e : entries)
    table[dp.slot_of_sum(e.sum)] = {e.high[0], e.high[1], e.low[0], e.low[1], e.ranks};
  return table;
}

// Joker rows of mixed suits: a row of k >= 2 real cards of at least two suits and
// 5 - k jokers is worth what its rank multiset allows, since no completion is a flush
// and the ranks the jokers try (the row's own and the ace) do not depend on suits.
// Per slot of "k real ranks plus 5 - k missing cards": the best key, whether it is a
// straight built from the windows (its ranks are [top]), and the slot of the best
// evaluated completion.
std::vector<uint64_t> joker_best_table(const Displacement& dp) {
  std::vector<uint64_t> joker_best(dp.slots, 0);
  auto window_top = [](uint32_t mask) {
    constexpr uint32_t windows[10] = {0x001F, 0x003E, 0x007C, 0x00F8, 0x01F0,
                                      0x03E0, 0x07C0, 0x0F80, 0x1F00, 0x100F};
    constexpr int tops[10] = {4, 5, 6, 7, 8, 9, 10, 11, 12, 3};
    int best = -1;
    for (int w = 0; w < 10; ++w)
      if ((mask & ~windows[w]) == 0 && tops[w] > best) best = tops[w];
    return best;
  };
  for (int a = 0; a < kSymbols; ++a)
    for (int b = a; b < kSymbols; ++b)
      for (int c3 = b; c3 < kSymbols; ++c3)
        for (int d = c3; d < kSymbols; ++d)
          for (int e = d; e < kSymbols; ++e) {
            const std::array<int, 5> s5{a, b, c3, d, e};
            std::array<int, 13> count{};
            int k = 0;
            uint32_t real_sum = 0, mask = 0;
            for (int x : s5)
              if (x != kMissing) {
                count[static_cast<size_t>(x)]++;
                real_sum += sym[static_cast<size_t>(x)];
                mask |= 1u << x;
                ++k;
              }
            const int j = 5 - k;
            if (j == 0 || k < 2) continue;
            bool possible = true;  // four real cards of a rank at most
            for (int x : count) possible = possible && x <= 4;
            if (!possible) continue;
            std::vector<int> cand;
            for (int r = 0; r < 13; ++r)
              if (count[static_cast<size_t>(r)] > 0) cand.push_back(r);
            if (count[12] == 0) cand.push_back(12);
            int64_t best = -1;
            uint32_t best_sum = 0;
            bool built = false;
            int built_top = 0;
            // Every multiset of j candidate ranks (the order of the jokers cannot change
            // the best key).
            auto rec = [&](auto&& self, int depth, size_t from, std::array<int, 13>& cnt, uint32_t sum,
                           const std::vector<int>& ranks_allowed, bool cap_by_count) -> void {
              if (depth == j) {
                std::array<int, 5> row{};
                int n = 0;
                for (int r = 0; r < 13; ++r)
                  for (int q = 0; q < cnt[static_cast<size_t>(r)]; ++q) row[static_cast<size_t>(n++)] = r;
                const uint32_t key = high_key(make_row(row), false);
                if (static_cast<int64_t>(key) > best) {
                  best = key;
                  best_sum = sum;
                  built = false;
                }
                return;
              }
              for (size_t i = from; i < ranks_allowed.size(); ++i) {
                const int r = ranks_allowed[i];
                if (cap_by_count && cnt[static_cast<size_t>(r)] + 1 > 4) continue;
                cnt[static_cast<size_t>(r)]++;
                self(self, depth + 1, i, cnt, sum + sym[static_cast<size_t>(r)], ranks_allowed, cap_by_count);
                cnt[static_cast<size_t>(r)]--;
              }
            };
            std::array<int, 13> cnt = count;
            rec(rec, 0, 0, cnt, real_sum, cand, true);
            if (std::popcount(mask) == k) {
              const int top = window_top(mask);
              if (top >= 0) {
                const int64_t key = (4 << 20) | ((top + 1) << 16);
                if (key > best) {
                  best = key;
                  built = true;
                  built_top = top;
                }
              }
            }
            if (best < 0) {
              // No rank tried leaves a card (four aces and a joker, three aces and two
              // jokers): the best over every free card.
              std::vector<int> all_ranks;
              for (int r = 0; r < 13; ++r) all_ranks.push_back(r);
              cnt = count;
              rec(rec, 0, 0, cnt, real_sum, all_ranks, true);
            }
            const size_t slot = dp.slot_of_sum(real_sum + static_cast<uint32_t>(j) * sym[kMissing]);
            uint64_t entry = static_cast<uint64_t>(best) & 0xFFFFFF;
            if (built) entry |= (uint64_t{1} << 24) | (static_cast<uint64_t>(built_top) << 25);
            else entry |= static_cast<uint64_t>(dp.slot_of_sum(best_sum)) << 32;
            joker_best[slot] = entry;
          }
  return joker_best;
}

// ---- complete five-card rows --------------------------------------------------------

// The hot path reads one 64-bit word per card and adds the five. The low half carries
// the rank value (a sum stays far below 2^32, so nothing carries out of it). The high
// half carries one 6-bit field per suit, to which a card of that suit adds 7: counts
// 0 to 4 give at most 28 and five give 35, so bit 5 of a field is set exactly for a
// flush and no field carries into the next. A code above 51 adds 1 at bit 60 (five of
// them reach bit 62 at most): its suit is none of the four, so such a row leaves the
// hot path as a flush does, and one AND with the rare mask finds both.
constexpr int kFieldBase = 32;
constexpr int kFieldWidth = 6;
constexpr uint64_t kSuitStep = 7;
constexpr int kOddBit = 60;

constexpr uint64_t rare_mask() {
  uint64_t m = uint64_t{7} << kOddBit;
  for (int s = 0; s < 4; ++s) m |= uint64_t{1} << (kFieldBase + kFieldWidth * s + 5);
  return m;
}

uint64_t card_word(int code) {
  uint64_t w = sym[static_cast<size_t>(code % 13)];
  if (code < 52) w += kSuitStep << (kFieldBase + kFieldWidth * (code / 13));
  else w += uint64_t{1} << kOddBit;
  return w;
}

// Whether the words keep that promise: over every multiset of five suit classes (the
// twenty values of code / 13 for the codes 0..255), the rare bits are set exactly when
// a code above 51 is among them or all five share one suit; and no rank sum reaches
// the high half.
bool card_words_separate_flushes() {
  constexpr int kClasses = 20;
  std::array<int, 5> cls{};
  bool ok = 5 * uint64_t{sym[12]} < (uint64_t{1} << kFieldBase);
  auto rec = [&](auto&& self, int depth, int from) -> void {
    if (depth == 5) {
      uint64_t w = 0;
      bool odd = false, same = true;
      for (int x : cls) {
        w += card_word(x * 13 + 12) & ~uint64_t{0xFFFFFFFF};
        odd = odd || x >= 4;
        same = same && x == cls[0];
      }
      ok = ok && ((w & rare_mask()) != 0) == (odd || same);
      return;
    }
    for (int x = from; x < kClasses; ++x) {
      cls[static_cast<size_t>(depth)] = x;
      self(self, depth + 1, x);
    }
  };
  rec(rec, 0, 0);
  return ok;
}

// ---- joker top rows ----------------------------------------------------------------

// Complete top rows with jokers: no suit matters, so the options of a row are the
// distinct keys its real ranks allow (a rank holds four cards at most), listed
// strongest first. Per ordered triple of symbols, 13 standing for a joker: where the
// list starts and how long it is.
struct TopJokerTables {
  std::vector<uint16_t> options;
  std::vector<uint32_t> span = std::vector<uint32_t>(2744, 0);
};

TopJokerTables top_joker_tables() {
  TopJokerTables out;
  std::vector<uint16_t>& top_options = out.options;
  std::vector<uint32_t>& top_span = out.span;
  for (int a = 0; a < kSymbols; ++a)
    for (int b = 0; b < kSymbols; ++b)
      for (int c3 = 0; c3 < kSymbols; ++c3) {
        std::array<int, 13> count{};
        int j = 0;
        std::vector<int> reals;
        for (int x : {a, b, c3}) {
          if (x == kMissing) ++j;
          else {
            count[static_cast<size_t>(x)]++;
            reals.push_back(x);
          }
        }
        if (j == 0) continue;
        std::set<uint16_t, std::greater<uint16_t>> keys;
        auto rec = [&](auto&& self, int depth, int from, std::vector<int>& ranks) -> void {
          if (depth == j) {
            keys.insert(top_key(ranks[0], ranks[1], ranks[2]));
            return;
          }
          for (int r = from; r < 13; ++r) {
            if (count[static_cast<size_t>(r)] + 1 > 4) continue;
            count[static_cast<size_t>(r)]++;
            ranks.push_back(r);
            self(self, depth + 1, r, ranks);
            ranks.pop_back();
            count[static_cast<size_t>(r)]--;
          }
        };
        std::vector<int> ranks = reals;
        rec(rec, 0, 0, ranks);
        const size_t idx = static_cast<size_t>(a * 196 + b * 14 + c3);
        top_span[idx] = static_cast<uint32_t>(top_options.size()) | (static_cast<uint32_t>(keys.size()) << 16);
        top_options.insert(top_options.end(), keys.begin(), keys.end());
      }
  return out;
}

// ---- capped two-joker rows ---------------------------------------------------------

// Capped completions of five-card rows with three real cards of mixed suits and two
// jokers: every completion is a plain row, and distinct keys are distinct rank
// multisets, so per slot of "three real ranks plus two missing cards" the reachable
// keys are listed in ascending order with the slot of their completion.
struct CappedTables {
  std::vector<uint64_t> options;
  std::vector<uint32_t> span;
};

CappedTables capped_two_joker_tables(const Displacement& dp) {
  CappedTables out;
  std::vector<uint64_t>& capped = out.options;
  std::vector<uint32_t>& capped_span = out.span;
  capped_span.assign(dp.slots, 0);
  for (int a = 0; a < 13; ++a)
    for (int b = a; b < 13; ++b)
      for (int c3 = b; c3 < 13; ++c3) {
        std::array<int, 13> count{};
        for (int x : {a, b, c3}) count[static_cast<size_t>(x)]++;
        const uint32_t real_sum = sym[a] + sym[b] + sym[c3];
        std::map<uint32_t, size_t> keys;  // key -> slot of the completion
        for (int r1 = 0; r1 < 13; ++r1)
          for (int r2 = r1; r2 < 13; ++r2) {
            std::array<int, 13> cnt = count;
            cnt[static_cast<size_t>(r1)]++;
            cnt[static_cast<size_t>(r2)]++;
            if (cnt[static_cast<size_t>(r1)] > 4 || cnt[static_cast<size_t>(r2)] > 4) continue;
            const uint32_t key = high_key(make_row({a, b, c3, r1, r2}), false);
            keys.emplace(key, dp.slot_of_sum(real_sum + sym[static_cast<size_t>(r1)] + sym[static_cast<size_t>(r2)]));
          }
        const size_t slot = dp.slot_of_sum(real_sum + 2 * sym[kMissing]);
        capped_span[slot] = static_cast<uint32_t>(capped.size()) | (static_cast<uint32_t>(keys.size()) << 20);
        for (const auto& [key, completion] : keys)
          capped.push_back(static_cast<uint64_t>(key) | (static_cast<uint64_t>(completion) << 32));
      }
  return out;
}

// ---- printing ------------------------------------------------------------------------

void print_card_tables() {
  // Per code: rank value (codes 0..255 read as code % 13; index 256 is "no card").
  std::printf("const uint32_t kRankValue[257] = {");
  for (int code = 0; code < 257; ++code) {
    const uint32_t v = code == 256 ? sym[kMissing] : sym[code % 13];
    std::printf("%s%u", code % 16 == 0 ? "\n  " : " ", v);
    if (code != 256) std::printf(",");
  }
  std::printf("};\n\n");
  // Per code: one bit for its suit; a missing card counts as a spade.
  std::printf("const uint32_t kSuitBit[257] = {");
  for (int code = 0; code < 257; ++code) {
    const uint32_t v = code == 256 ? 1u : (1u << (code / 13));
    std::printf("%s%uu", code % 16 == 0 ? "\n  " : " ", v);
    if (code != 256) std::printf(",");
  }
  std::printf("};\n\n");
}

void print_displacement(const Displacement& dp) {
  const uint32_t rows = dp.rows;
  // Displacement per row, folded so that slot = sum + kRowDisplace[sum >> kRowShift].
  std::printf("const int32_t kRowDisplace[%u] = {", rows);
  for (uint32_t row = 0; row < rows; ++row) {
    const int64_t d = dp.offset[row] - (static_cast<int64_t>(row) << kShift);
    std::printf("%s%lld", row % 12 == 0 ? "\n  " : " ", static_cast<long long>(d));
    if (row + 1 != rows) std::printf(",");
  }
  std::printf("};\n\n");
}

void print_slot_tables(const std::vector<std::array<uint32_t, 5>>& table) {
  const size_t slots = table.size();
  std::printf("const uint32_t kHighKeys[%zu][2] = {", slots);
  for (size_t s = 0; s < slots; ++s)
    std::printf("%s{%u, %u}%s", s % 6 == 0 ? "\n  " : " ", table[s][0], table[s][1],
                s + 1 == slots ? "" : ",");
  std::printf("};\n\n");
  std::printf("const uint32_t kLowKeys[%zu][2] = {", slots);
  for (size_t s = 0; s < slots; ++s)
    std::printf("%s{%u, %u}%s", s % 6 == 0 ? "\n  " : " ", table[s][2], table[s][3],
                s + 1 == slots ? "" : ",");
  std::printf("};\n\n");
  std::printf("const uint32_t kSlotRanks[%zu] = {", slots);
  for (size_t s = 0; s < slots; ++s)
    std::printf("%s0x%05x%s", s % 10 == 0 ? "\n  " : " ", table[s][4], s + 1 == slots ? "" : ",");
  std::printf("};\n\n");
}

void print_card_words() {
  std::printf("const uint64_t kCardWord[256] = {");
  for (int code = 0; code < 256; ++code)
    std::printf("%s0x%llxull%s", code % 6 == 0 ? "\n  " : " ", static_cast<unsigned long long>(card_word(code)),
                code == 255 ? "" : ",");
  std::printf("};\n\n");
}

void print_top_joker_tables(const TopJokerTables& t) {
  const std::vector<uint16_t>& top_options = t.options;
  const std::vector<uint32_t>& top_span = t.span;
  std::printf("const uint16_t kTopJokerOptions[%zu] = {", top_options.size());
  for (size_t i = 0; i < top_options.size(); ++i)
    std::printf("%s%u%s", i % 12 == 0 ? "\n  " : " ", top_options[i], i + 1 == top_options.size() ? "" : ",");
  std::printf("};\n\n");
  std::printf("const uint32_t kTopJokerSpan[2744] = {");
  for (size_t i = 0; i < 2744; ++i)
    std::printf("%s0x%x%s", i % 10 == 0 ? "\n  " : " ", top_span[i], i + 1 == 2744 ? "" : ",");
  std::printf("};\n\n");
}

void print_capped_tables(const CappedTables& t) {
  const std::vector<uint64_t>& capped = t.options;
  const std::vector<uint32_t>& capped_span = t.span;
  const size_t slots = capped_span.size();
  std::printf("const uint64_t kCappedTwoJokers[%zu] = {", capped.size());
  for (size_t i = 0; i < capped.size(); ++i)
    std::printf("%s0x%llx%s", i % 6 == 0 ? "\n  " : " ", static_cast<unsigned long long>(capped[i]),
                i + 1 == capped.size() ? "" : ",");
  std::printf("};\n\n");
  std::printf("const uint32_t kCappedTwoJokersSpan[%zu] = {", slots);
  for (size_t i = 0; i < slots; ++i)
    std::printf("%s0x%x%s", i % 10 == 0 ? "\n  " : " ", capped_span[i], i + 1 == slots ? "" : ",");
  std::printf("};\n\n");
  std::fprintf(stderr, "tablegen: %zu capped two-joker options\n", capped.size());
}

void print_joker_best(const std::vector<uint64_t>& joker_best) {
  const size_t slots = joker_best.size();
  std::printf("const uint64_t kJokerBest[%zu] = {", slots);
  for (size_t s = 0; s < slots; ++s)
    std::printf("%s0x%llx%s", s % 6 == 0 ? "\n  " : " ", static_cast<unsigned long long>(joker_best[s]),
                s + 1 == slots ? "" : ",");
  std::printf("};\n\n");
}

void print_top_tables() {
  // Top rows: index = a * 196 + b * 14 + c over the three symbols in row order; per code
  // the three scaled symbols (code % 13, or 13 for "no card" at index 256).
  for (int scale : {196, 14, 1}) {
    std::printf("const uint16_t kTopIndex%d[257] = {", scale);
    for (int code = 0; code < 257; ++code) {
      const int symbol = code == 256 ? kMissing : code % 13;
      std::printf("%s%d%s", code % 16 == 0 ? "\n  " : " ", symbol * scale, code == 256 ? "" : ",");
    }
    std::printf("};\n\n");
  }
  // Top rows: index = a * 196 + b * 14 + c over the three symbols in row order.
  std::printf("const uint16_t kTopKeys[2744] = {");
  int idx = 0;
  for (int a = 0; a < kSymbols; ++a)
    for (int b = 0; b < kSymbols; ++b)
      for (int c3 = 0; c3 < kSymbols; ++c3, ++idx)
        std::printf("%s%u%s", idx % 12 == 0 ? "\n  " : " ", top_key(a, b, c3), idx == 2743 ? "" : ",");
  std::printf("};\n\n");
}

}  // namespace

int main() {
  const std::vector<Entry> entries = five_card_entries();
  if (!sums_are_distinct(entries)) {
    std::fprintf(stderr, "tablegen: rank values do not separate the multisets\n");
    return 1;
  }
  if (!card_words_separate_flushes()) {
    std::fprintf(stderr, "tablegen: the card words do not separate flushes\n");
    return 1;
  }
  const Displacement dp = displacement(entries);
  const std::vector<std::array<uint32_t, 5>> table = slot_table(entries, dp);
  const std::vector<uint64_t> joker_best = joker_best_table(dp);
  const TopJokerTables top_joker = top_joker_tables();
  const CappedTables capped = capped_two_joker_tables(dp);

  std::printf("// Generated by tablegen.cpp at build time; do not edit.\n");
  std::printf("#include \"ofc_engine/eval.hpp\"\n\nnamespace ofc_engine::eval::detail {\n\n");
  std::printf("static_assert(kRowShift == %d);\n", kShift);
  std::printf("static_assert(kFiveRare == 0x%llxull);\n\n", static_cast<unsigned long long>(rare_mask()));
  print_card_tables();
  print_displacement(dp);
  print_slot_tables(table);
  print_card_words();
  print_top_joker_tables(top_joker);
  print_capped_tables(capped);
  print_joker_best(joker_best);
  print_top_tables();
  std::printf("}  // namespace ofc_engine::eval::detail\n");
  std::fprintf(stderr, "tablegen: %zu five-card multisets, %zu slots, %u rows, max sum %u\n",
               entries.size(), dp.slots, dp.rows, dp.max_sum);
  return 0;
}
