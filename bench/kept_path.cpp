// Compiled with the kept engine (namespace ofc_engine_kept): see kept_path.hpp.
#include "kept_path.hpp"

#include "ofc_engine/policy.hpp"
#include "ofc_engine/rollout_staged.hpp"

namespace kept_path {
namespace {

using namespace ofc_engine;

Rules rules_of(int mode) { return Rules::for_mode(static_cast<Mode::Value>(mode)); }
Board board_of(const Rows& r) { return Board{r.top, r.mid, r.bot}; }
Rows rows_of(const Board& b) { return Rows{b.top, b.mid, b.bot}; }

}  // namespace

Rows policy_street(int mode, int policy, const Rows& board, std::span<const uint8_t> street,
                   int32_t streets_left, double fl_value, std::span<const uint8_t> unseen,
                   jscompat::Mulberry32& rng, size_t unseen_start) {
  const Rules r = rules_of(mode);
  return rows_of(ofc_engine::policy_street(r, static_cast<Policy>(policy), board_of(board), street, streets_left,
                                           fl_value, unseen, rng, unseen_start));
}

Rows policy_initial(int mode, int policy, std::span<const uint8_t> cards, double fl_value,
                    std::span<const uint8_t> unseen, jscompat::Mulberry32& rng, size_t unseen_start,
                    bool lookahead) {
  const Rules r = rules_of(mode);
  return rows_of(ofc_engine::policy_initial(r, static_cast<Policy>(policy), cards, fl_value, unseen, rng,
                                            unseen_start, lookahead));
}

std::optional<std::vector<Staged>> stage_search(int mode, int policy, std::span<const uint8_t> cards,
                                                const std::optional<Rows>& opponent,
                                                std::optional<size_t> pinned, double fl, double stack,
                                                const StagedPlan& plan) {
  const Rules r = rules_of(mode);
  const rollout::TableSettings table{.fl = fl, .policy = static_cast<Policy>(policy), .stack = stack};
  const rollout::StagePlan p{.seed = plan.seed,
                             .samples = {plan.samples[0], plan.samples[1], plan.samples[2]},
                             .keep1 = plan.keep1,
                             .keep2 = plan.keep2,
                             .threads = plan.threads};
  const auto res = opponent ? rollout::stage_conditioned(r, cards, board_of(*opponent), pinned, table, p)
                            : rollout::stage_opening(r, cards, table, p);
  if (!res) return std::nullopt;
  std::vector<Staged> out;
  for (const rollout::StagedScore& s : *res)
    out.push_back(Staged{{s.top, s.mid, s.bot}, s.ev, s.ci95, s.evLoss, s.lossCi95, s.foulPct, s.opponentFoulPct,
                         s.fantasylandPct, s.avgRoyalties, s.rowPoints, s.royaltyNet, s.fantasylandNet, s.discard});
  return out;
}

}  // namespace kept_path
