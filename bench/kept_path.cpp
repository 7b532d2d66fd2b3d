// Compiled with the kept engine (namespace ofc_engine_kept): see kept_path.hpp.
#include "kept_path.hpp"

#include <valgrind/callgrind.h>

#include <array>

#include "ofc_engine/policy.hpp"
#include "ofc_engine/rollout_staged.hpp"

namespace kept_path {
namespace {

using namespace ofc_engine;

// The array is built on the first call and lives until the program ends, so callers can hold the
// returned reference. `mode` indexes it unchecked and must be 0 to 4: 0 gives Pineapple, 4 gives
// Upj27.
const Rules& rules_of(int mode) {
  static const std::array<Rules, 5> all = {Rules::for_mode(Mode::Pineapple), Rules::for_mode(Mode::Pineapple27),
                                           Rules::for_mode(Mode::Progressive), Rules::for_mode(Mode::Ultimate),
                                           Rules::for_mode(Mode::Upj27)};
  return all[static_cast<size_t>(mode)];
}

// Read before and after each engine call, so it must not change while one runs, or the toggles
// would no longer pair up.
bool collecting = false;

// Runs `call` with callgrind collecting when asked.
template <class Call>
auto collected(Call&& call) {
  // The macro flips the collection state rather than setting it, so the count covers the call only
  // if collection is off on entry.
  if (collecting) CALLGRIND_TOGGLE_COLLECT;
  // Holding the result in a local lets the second toggle run before the caller converts it.
  auto out = call();
  if (collecting) CALLGRIND_TOGGLE_COLLECT;
  return out;
}
Board board_of(const Rows& r) { return Board{r.top, r.mid, r.bot}; }
Rows rows_of(const Board& b) { return Rows{b.top, b.mid, b.bot}; }

}  // namespace

void set_collect(bool collect) { collecting = collect; }

// `rng` is the caller's own generator, advanced in place, so its state afterwards can be compared
// with the other path's.
Rows policy_street(int mode, int policy, const Rows& board, std::span<const uint8_t> street,
                   int32_t streets_left, double fl_value, std::span<const uint8_t> unseen,
                   jscompat::Mulberry32& rng, size_t unseen_start) {
  const Rules& r = rules_of(mode);
  const Board b = board_of(board);
  // The ofc_engine:: prefix is needed because the plain name would find this wrapper first.
  return rows_of(collected([&] {
    return ofc_engine::policy_street(r, static_cast<Policy>(policy), b, street, streets_left, fl_value, unseen, rng,
                                     unseen_start);
  }));
}

Rows policy_initial(int mode, int policy, std::span<const uint8_t> cards, double fl_value,
                    std::span<const uint8_t> unseen, jscompat::Mulberry32& rng, size_t unseen_start,
                    bool lookahead) {
  const Rules& r = rules_of(mode);
  return rows_of(collected([&] {
    return ofc_engine::policy_initial(r, static_cast<Policy>(policy), cards, fl_value, unseen, rng, unseen_start,
                                      lookahead);
  }));
}

// `pinned` matters only when there is an opponent; the opening search ignores it. An engine search
// without a result comes back as nullopt.
std::optional<std::vector<Staged>> stage_search(int mode, int policy, std::span<const uint8_t> cards,
                                                const std::optional<Rows>& opponent,
                                                std::optional<size_t> pinned, double fl, double stack,
                                                const StagedPlan& plan) {
  const Rules& r = rules_of(mode);
  const rollout::TableSettings table{.fl = fl, .policy = static_cast<Policy>(policy), .stack = stack};
  const rollout::StagePlan p{.seed = plan.seed,
                             .samples = {plan.samples[0], plan.samples[1], plan.samples[2]},
                             .keep1 = plan.keep1,
                             .keep2 = plan.keep2,
                             .threads = plan.threads};
  // Without an opponent this stays an empty board that is never passed on.
  const Board opp = opponent ? board_of(*opponent) : Board{};
  const auto res = collected([&] {
    return opponent ? rollout::stage_conditioned(r, cards, opp, pinned, table, p) : rollout::stage_opening(r, cards, table, p);
  });
  if (!res) return std::nullopt;
  // Staged is filled by position, and its eleven doubles in a row would accept a swapped pair
  // without a compile error, so this order must follow the struct's.
  std::vector<Staged> out;
  for (const rollout::StagedScore& s : *res)
    out.push_back(Staged{{s.top, s.mid, s.bot}, s.ev, s.ci95, s.evLoss, s.lossCi95, s.foulPct, s.opponentFoulPct,
                         s.fantasylandPct, s.avgRoyalties, s.rowPoints, s.royaltyNet, s.fantasylandNet, s.discard});
  return out;
}

}  // namespace kept_path
