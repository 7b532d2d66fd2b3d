// libFuzzer target over the engine's public functions: any bytes become rows (any
// length, any codes, repeats, any number of jokers), caps, rule sets and settings.
// The engine must answer every input without reading out of bounds, looping without
// end or crashing, and its documented relations must hold.
#include "ofc_engine/eval.hpp"
#include "ofc_engine/rules.hpp"
#include "ofc_engine/score.hpp"
#include "wild_detail.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

using namespace ofc_engine;

namespace {

struct Input {
  const uint8_t* p;
  size_t n;
  uint8_t byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  int64_t i64() {
    int64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | byte();
    return v;
  }
  std::vector<Card> row() {
    const size_t len = byte() % 9;  // up to 8 cards: longer than any row
    std::vector<Card> r;
    for (size_t i = 0; i < len; ++i) r.push_back(byte());
    return r;
  }
};

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  const uint8_t what = in.byte();

  if (what % 4 == 0) {
    // Rows through every evaluator and joker function.
    const std::vector<Card> row = in.row();
    const int64_t cap = in.i64();
    const High5 h = eval::eval_high5(row);
    check(h.key == eval::high5_key(row));
    const High5 l = eval::eval_low27(row);
    check(l.key == eval::low27_key(row));
    const Top3 t = eval::eval_top3(row);
    check(t.key == eval::top3_key(row));
    check(eval::high5_from_key(h.key) == h);
    check(eval::top3_from_key(t.key) == t);
    (void)eval::bottom_vs_top_fouls(h, t);
    (void)eval::mid_royalty_high(h);
    (void)wild::split_wilds(row);
    const High5 w = wild::best_high5_wild(row);
    check(w.cat >= 0 && w.cat <= 8);
    if (auto m = wild::best_high5_wild_at_most(row, cap)) check(m->key <= cap);
    (void)wild::best_top3_wild(row, std::nullopt);
    (void)wild::best_top3_wild(row, h);
    (void)wild::best_low27_wild(row);
    // Arbitrary keys rebuild without reading outside the record.
    (void)eval::high5_from_key(cap);
    (void)eval::low27_from_key(cap);
    (void)eval::top3_from_key(cap);
  } else if (what % 4 == 1) {
    // Boards under a format, or under a rule set with odd fields.
    Rules rules = Rules::for_mode(static_cast<Mode::Value>(in.byte() % 5));
    if (in.byte() & 1) {
      rules.jokers = in.byte();
      rules.mid_high = in.byte() % 3;
      rules.fl_min_pair = static_cast<int8_t>(in.byte());
      rules.fl_min_cards = static_cast<int8_t>(in.byte());
      rules.fl_max_cards = static_cast<int8_t>(in.byte());
      rules.progressive = in.byte() % 3;
    }
    Board a{in.row(), in.row(), in.row()};
    Board b{in.row(), in.row(), in.row()};
    const Analysis x = score::analyze_board(rules, a);
    const Analysis y = score::analyze_board(rules, b);
    check(!x.foul || (x.royalties == 0 && x.fl_count == 0 && !x.fl_qualifies));
    const double fl_value = static_cast<double>(static_cast<int8_t>(in.byte()));
    const PairParts p = score::pair_parts(rules, x, y, fl_value);
    const PairParts q = score::pair_parts(rules, y, x, fl_value);
    check(p.row_points == -q.row_points);
    (void)score::score_analyzed(rules, x, y, fl_value);
    (void)score::fl_count_multiplier(rules, static_cast<int8_t>(in.byte()));
  } else if (what % 4 == 2) {
    // Rule sets, measured tables and settings.
    Rules rules = Rules::for_mode(static_cast<Mode::Value>(in.byte()));
    std::vector<FlMultiplier> measured;
    const size_t rows = in.byte() % 8;
    for (size_t i = 0; i < rows; ++i) {
      const int32_t cards = static_cast<int8_t>(in.byte());
      double m;
      const int64_t bits = in.i64();
      std::memcpy(&m, &bits, sizeof m);
      measured.push_back({cards, m});
    }
    rules = rules.with_fl_multipliers(measured);
    for (size_t i = 1; i < rules.multipliers_in_force().size(); ++i)
      check(rules.multipliers_in_force()[i - 1].cards <= rules.multipliers_in_force()[i].cards);
    (void)score::fl_count_multiplier(rules, static_cast<int8_t>(in.byte()));
    Settings s;
    std::optional<int32_t> depth, refantasy;
    std::optional<std::vector<int32_t>> stacks;
    if (in.byte() & 1) depth = static_cast<int32_t>(in.i64());
    if (in.byte() & 1) refantasy = static_cast<int32_t>(in.i64());
    if (in.byte() & 1) {
      stacks.emplace();
      const size_t n = in.byte() % 6;
      for (size_t i = 0; i < n; ++i) stacks->push_back(static_cast<int32_t>(in.i64()));
    }
    s.apply(depth, stacks, refantasy, rules);
    check(s.stack_depth >= 0 && s.max_refantasy >= 0);
    check(!s.seat_stacks || s.seat_stacks->size() <= 3);
    double x;
    const int64_t bits = in.i64();
    std::memcpy(&x, &bits, sizeof x);
    (void)s.clip(x);
  } else {
    // Format keys.
    std::string_view key(reinterpret_cast<const char*>(in.p), in.n);
    if (auto m = Mode::parse(key)) check(m->key() == key);
  }
  return 0;
}
