// Build-time generator of the evaluators' lookup tables (writes eval_tables.cpp).
//
// Five-card rows: every card adds a rank value, chosen so that the sums of any five
// symbols (13 ranks plus "no card", each up to five times) are all different. A
// displacement table turns the sparse sum into a dense slot, and each slot holds the
// high and 2-7 keys of its rank multiset, once without and once with the flush flag.
// Top rows: an ordered triple of symbols indexes the key directly.
//
// The keys come from the slot algorithm run on each multiset: ranks sorted descending
// with missing cards last, grouped into runs, groups ordered by count.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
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

}  // namespace

int main() {
  const std::array<uint32_t, kSymbols>& sym = kValues;  // ranks 0..12, then "no card"

  struct Entry {
    uint32_t sum;
    uint32_t high[2], low[2];
  };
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
            for (int f = 0; f < 2; ++f) {
              en.high[f] = high_key(r, f == 1);
              en.low[f] = low_key(r, f == 1);
            }
            entries.push_back(en);
          }
  {
    std::set<uint32_t> sums;
    for (const Entry& e : entries) sums.insert(e.sum);
    if (sums.size() != entries.size()) {
      std::fprintf(stderr, "tablegen: rank values do not separate the multisets\n");
      return 1;
    }
  }

  // Displacement: rows of 2^kShift sums, placed largest first at the lowest offset
  // where none of their sums lands on a taken slot.
  const uint32_t max_sum = 5 * sym[kSymbols - 1];
  const uint32_t rows = (max_sum >> kShift) + 1;
  std::vector<std::vector<uint32_t>> by_row(rows);
  for (const Entry& e : entries) by_row[e.sum >> kShift].push_back(e.sum & ((1u << kShift) - 1));
  std::vector<uint32_t> order(rows);
  for (uint32_t i = 0; i < rows; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t x, uint32_t y) { return by_row[x].size() > by_row[y].size(); });
  std::vector<bool> taken;
  std::vector<int64_t> offset(rows, 0);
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
      offset[row] = off;
      break;
    }
  }
  const size_t slots = taken.size();
  std::vector<std::array<uint32_t, 4>> table(slots, {0, 0, 0, 0});
  for (const Entry& e : entries) {
    const uint32_t row = e.sum >> kShift;
    const size_t slot = static_cast<size_t>(offset[row] + (e.sum & ((1u << kShift) - 1)));
    table[slot] = {e.high[0], e.high[1], e.low[0], e.low[1]};
  }

  std::printf("// Generated by tablegen.cpp at build time; do not edit.\n");
  std::printf("#include \"ofc_engine/eval.hpp\"\n\nnamespace ofc_engine::eval::detail {\n\n");
  std::printf("static_assert(kRowShift == %d);\n\n", kShift);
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
  // Displacement per row, folded so that slot = sum + kRowDisplace[sum >> kRowShift].
  std::printf("const int32_t kRowDisplace[%u] = {", rows);
  for (uint32_t row = 0; row < rows; ++row) {
    const int64_t d = offset[row] - (static_cast<int64_t>(row) << kShift);
    std::printf("%s%lld", row % 12 == 0 ? "\n  " : " ", static_cast<long long>(d));
    if (row + 1 != rows) std::printf(",");
  }
  std::printf("};\n\n");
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
  std::printf("};\n\n}  // namespace ofc_engine::eval::detail\n");
  std::fprintf(stderr, "tablegen: %zu five-card multisets, %zu slots, %u rows, max sum %u\n",
               entries.size(), slots, rows, max_sum);
  return 0;
}
