/*
 * Deals seeded hands to two or three seats, plays each seat's board from its own stretch of the
 * deck, and sums how the boards end and what they win. For each hand baseline_span_until analyses
 * all boards first, then counts them singly, settles the table, records the nets and compares the
 * seats pair by pair. A hand's shuffle depends only on the run seed and the hand's index, so
 * workers can split the indices between them without changing any deal. The other entry points
 * only adjust the plan, and the to_json overloads write the result out.
 */
#include "ofc_engine/rollout_baseline.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <vector>

#include "jscompat/jscompat.hpp"
#include "ofc_engine/eval.hpp"
#include "ofc_engine/fantasyland.hpp"
#include "ofc_engine/rollout.hpp"

namespace ofc_engine::rollout {
namespace {

// Slot of the top histogram: 5 for category 2, 1 to 4 for a pair by rank, 0 for the rest. A pair
// of rank 10 misses the 11 limit, passes 9 and lands in slot 3.
int32_t top_class(const Top3& t) {
  if (t.cat == 2) return 5;
  if (t.cat == 1) {
    const int32_t r = t.pair_rank;
    if (r >= 11) return 4;
    if (r >= 9) return 3;
    if (r >= 4) return 2;
    return 1;
  }
  return 0;
}

int32_t first_rank(const High5& h) { return h.ranks.empty() ? 0 : h.ranks[0]; }

// The slots mean different things per rule set. A high middle uses its category, 0 to 8. A 2-7
// middle uses 0, 1 and 2 for a first rank of 5, 6 and 7, 3 for the other qualifying hands, and 4
// for those that do not qualify.
int32_t mid_class(bool mid_high, const High5& m) {
  if (mid_high) return std::clamp(m.cat, 0, 8);
  if (m.cat == 0 && first_rank(m) <= 8) {
    const int32_t r = first_rank(m);
    return (r >= 5 && r <= 7) ? r - 5 : 3;
  }
  return 4;
}

int32_t base_mid_royalty(bool mid_high, const High5& m) {
  if (mid_high) return eval::mid_royalty_high(m);
  return m.cat != 0 ? 0 : score::mid_royalty_low(m);
}

// Ranks are compared position by position, which relies on their being stored highest first.
// Category 0 is required too, so the same ranks forming a made hand do not count.
bool is_low_7542(const High5& m) {
  if (m.cat != 0 || m.ranks.size() != 5) return false;
  static constexpr int32_t want[5] = {5, 3, 2, 1, 0};
  for (size_t i = 0; i < 5; ++i)
    if (m.ranks[i] != want[i]) return false;
  return true;
}

// Top row beats the middle (high middle) or the bottom (2-7 middle).
bool top_fault(bool mid_high, const Analysis& a) {
  return bottom_vs_top_fouls(mid_high ? a.mid : a.bot, a.top);
}

}  // namespace

Board play_v1_hand(const Rules& rules, std::span<const uint8_t> deck, size_t start, double fl) {
  return play_full_hand(rules, deck, start, fl);
}

// The row classes are counted before the foul test, so those histograms cover fouled boards as
// well. Royalties, Fantasyland and stay counters cover only the boards that get past the early
// return.
void accumulate_board(const Rules& rules, BaselineStats& st, const Analysis& a) {
  const bool mid_high = rules.mid_high != 0;
  st.boards += 1;
  st.top[static_cast<size_t>(top_class(a.top))] += 1;
  st.mid[static_cast<size_t>(mid_class(mid_high, a.mid))] += 1;
  st.bot[static_cast<size_t>(std::clamp(a.bot.cat, 0, 8))] += 1;
  if (a.foul) {
    const bool mid_fault =
        mid_high ? a.bot.key < a.mid.key : (a.mid.cat != 0 || first_rank(a.mid) >= 9);
    const bool top_at_fault = top_fault(mid_high, a);
    st.foul += 1;
    // Each foul enters exactly one of three counters, so they add up to st.foul. foulOrder is the
    // remainder: it takes every foul in which the middle is not at fault.
    if (mid_fault && top_at_fault)
      st.foulBoth += 1;
    else if (mid_fault)
      st.foulMid += 1;
    else
      st.foulOrder += 1;
    return;
  }
  const int32_t rt = score::top_royalty(a.top), rm = base_mid_royalty(mid_high, a.mid),
                rb = score::bot_royalty(a.bot);
  st.roy += rt + rm + rb;
  st.royTop += rt;
  st.royMid += rm;
  st.royBot += rb;
  const bool fl_top = a.top.cat == 2 || (a.top.cat == 1 && a.top.pair_rank >= rules.fl_min_pair);
  const bool fl_mid = !mid_high && is_low_7542(a.mid);
  // A board qualifying through both rows counts once here but in both row counters, so fl = flTop
  // + flMid - flDouble.
  if (fl_top || fl_mid) st.fl += 1;
  if (fl_top) st.flTop += 1;
  if (fl_mid) st.flMid += 1;
  if (fl_top && fl_mid) st.flDouble += 1;
  const bool stay_top = eval::top_stays(a.top.cat);
  const bool stay_bot = eval::bottom_stays(a.bot.cat);
  if (stay_top) st.stayTop += 1;
  if (stay_bot) st.stayBot += 1;
  if (stay_top || stay_bot) st.stay += 1;
}

// st.hands counts pairs of seats, not deals: three seats add 3 per deal, while the distribution's
// own hands field adds 1. A scoop is counted for a over b, and a 2-7 middle wins with the lower
// key.
void accumulate_pair(const Rules& rules, BaselineStats& st, const Analysis& a, const Analysis& b) {
  st.hands += 1;
  if (a.foul) {
    if (b.foul)
      st.bothFoul += 1;
    else
      st.oneFoul += 1;
  } else if (b.foul) {
    st.oneFoul += 1;
  } else if (a.top.key > b.top.key && a.bot.key > b.bot.key &&
             (rules.mid_high != 0 ? a.mid.key > b.mid.key : a.mid.key < b.mid.key)) {
    st.scoop += 1;
  }
}

// Nets that agree to two decimals share a bucket: 2.5 and 2.501 both become "2.50".
std::string histogram_key(double net) {
  char buf[400];  // the longest fixed form of a double fits
  const auto res = std::to_chars(buf, buf + sizeof buf, net, std::chars_format::fixed, 2);
  if (res.ec != std::errc()) return std::string("nan");
  return std::string(buf, res.ptr);
}

// The caller must start min at +infinity and max at -infinity, so that the first net sets both.
void push_variance(BaselineVariance& v, double net) {
  v.n += 1;
  v.sum += net;
  v.sum2 += net * net;
  if (net < v.min) v.min = net;
  if (net > v.max) v.max = net;
  v.histogram[histogram_key(net)] += 1;
}

std::optional<BaselineDistribution> baseline_span_until(const Rules& rules,
                                                        const BaselinePlan& plan,
                                                        std::span<const double> stacks,
                                                        const GoOnCheck& go_on) {
  const auto [hands, players, fl, seed, worker, workers, from] = plan;
  const size_t seats = players > 2 ? 3 : 2;
  BaselineDistribution out;
  out.variance.min = std::numeric_limits<double>::infinity();
  out.variance.max = -std::numeric_limits<double>::infinity();
  BaselineStats& st = out.stats;
  const std::vector<double> balances = seat_balances(stacks, 0.0, seats);
  std::vector<uint8_t> deck;
  std::vector<Analysis> analyses(seats);
  // Zero workers would make the modulo below undefined. Worker 1 of 4 plays hands 1, 5, 9 and so
  // on; `from` is compared with that global index, not with the worker's own count.
  const uint64_t w = workers == 0 ? 1 : workers;
  // Counters are int32 on the wire; a request plays a few thousand hands.
  for (uint64_t h = worker % w; h < hands; h += w) {
    if (go_on && !go_on()) return std::nullopt;
    if (h < from) continue;
    // The deck is put back in order for every hand; shuffling the previous hand's order would make
    // the deal depend on what was played before.
    deck.resize(rules.deck_size);
    for (size_t c = 0; c < deck.size(); ++c) deck[c] = static_cast<uint8_t>(c);
    jscompat::Mulberry32 gen(sample_seed(seed, h));
    jscompat::shuffle_in_place(deck, gen);
    for (size_t s = 0; s < seats; ++s)
      analyses[s] = analyze_board(rules, play_v1_hand(rules, deck, 17 * s, fl));
    for (size_t s = 0; s < seats; ++s) accumulate_board(rules, st, analyses[s]);
    const Settlement settled = settle_table(rules, analyses, fl, balances);
    // One entry per seat, so variance.n is the number of hands times the number of seats.
    for (size_t s = 0; s < seats; ++s) push_variance(out.variance, settled.nets[s]);
    st.absNet += settled.total;
    for (size_t j = 0; j < seats; ++j)
      for (size_t k = j + 1; k < seats; ++k) accumulate_pair(rules, st, analyses[j], analyses[k]);
    out.hands += 1;
  }
  // No hand was played, so the starting infinities are still there, and JSON has no number for
  // them.
  if (out.variance.n == 0) {
    out.variance.min = 0.0;
    out.variance.max = 0.0;
  }
  return out;
}

BaselineDistribution baseline_span(const Rules& rules, const BaselinePlan& plan) {
  // Without a check the run cannot stop, so a result is always there.
  return *baseline_span_until(rules, plan, {}, {});
}

// Keeps the worker's share of the hands but plays it from its beginning.
BaselineDistribution baseline_shard(const Rules& rules, const BaselinePlan& plan) {
  BaselinePlan from_start = plan;
  from_start.from = 0;
  return baseline_span(rules, from_start);
}

BaselineDistribution baseline_distribution(const Rules& rules, const BaselinePlan& plan) {
  BaselinePlan one_worker = plan;
  one_worker.worker = 0;
  one_worker.workers = 1;
  one_worker.from = 0;
  return baseline_span(rules, one_worker);
}

// An ordered_json keeps insertion order, so the order of these assignments is the order of the
// output keys.
nlohmann::ordered_json to_json(const BaselineStats& s) {
  nlohmann::ordered_json j;
  j["hands"] = s.hands;
  j["boards"] = s.boards;
  j["foul"] = s.foul;
  j["foulMid"] = s.foulMid;
  j["foulOrder"] = s.foulOrder;
  j["foulBoth"] = s.foulBoth;
  j["fl"] = s.fl;
  j["flTop"] = s.flTop;
  j["flMid"] = s.flMid;
  j["flDouble"] = s.flDouble;
  j["stay"] = s.stay;
  j["stayTop"] = s.stayTop;
  j["stayBot"] = s.stayBot;
  j["roy"] = s.roy;
  j["royTop"] = s.royTop;
  j["royMid"] = s.royMid;
  j["royBot"] = s.royBot;
  j["top"] = s.top;
  j["mid"] = s.mid;
  j["bot"] = s.bot;
  j["scoop"] = s.scoop;
  j["oneFoul"] = s.oneFoul;
  j["bothFoul"] = s.bothFoul;
  j["absNet"] = s.absNet;
  return j;
}

nlohmann::ordered_json to_json(const BaselineVariance& v) {
  nlohmann::ordered_json j;
  j["n"] = v.n;
  j["sum"] = v.sum;
  j["sum2"] = v.sum2;
  j["min"] = v.min;
  j["max"] = v.max;
  // Created as an object so that an empty histogram is written as {} and not as null.
  nlohmann::ordered_json hist = nlohmann::ordered_json::object();
  for (const auto& [key, count] : v.histogram) hist[key] = count;
  j["histogram"] = std::move(hist);
  return j;
}

nlohmann::ordered_json to_json(const BaselineDistribution& d) {
  nlohmann::ordered_json j;
  j["hands"] = d.hands;
  j["stats"] = to_json(d.stats);
  j["variance"] = to_json(d.variance);
  return j;
}

}  // namespace ofc_engine::rollout
