// The short solver commands: one engine call each between a check and a result record.
#include "command_bodies.hpp"
#include "command_settings.hpp"
#include "input_checks.hpp"
#include "corvane_lib/json_text.hpp"
#include "results.hpp"

namespace corvane_lib::bodies {

// The format is resolved first because the check, the deck size and the engine call all
// dereference the rules. The hand is checked before any engine work, so a refused request costs no
// solve.
BodyResult solve_opening(const EngineCalls& engines, const OpeningBody& body) {
  std::optional<Rules> rules = request_rules(body.mode, std::nullopt);
  if (!rules) return invalid_input(kUnknownFormatMessage);
  if (Check failed = check_opening(*rules, body)) return *failed;

  CardList unseen = unseen_cards(body.cards, rules->deck_size);
  // The generator is local and seeded from the request, so no random state carries over from one
  // call to the next.
  jscompat::Mulberry32 rng(body.seed);
  Board board = engines.policy_initial({*rules, opening_policy(body.policy), body.fl}, body.cards,
                                       {unseen, rng, 0}, /*lookahead=*/true);
  return JsonText{record_text(RowsBody{board.top, board.mid, board.bot})};
}

// Scores the candidate openings in one engine call, then orders and cuts them here. The policy,
// stack and sample count come from the derived settings, while the seed and the fl value are taken
// from the request directly.
BodyResult solve_trainer_opening(const EngineCalls& engines, const TrainerBody& body) {
  std::optional<Rules> rules = request_rules(body.mode, std::nullopt);
  if (!rules) return invalid_input(kUnknownFormatMessage);
  if (Check failed = check_trainer_opening(*rules, body)) return *failed;

  TrainerOpeningSettings settings = trainer_opening_settings(body);
  ro::TableSettings table;
  table.fl = body.fl;
  table.policy = settings.policy;
  table.stack = settings.stack;
  ro::SamplePlan plan;
  plan.samples = settings.samples;
  plan.seed = body.seed;
  ro::Scores lines = engines.score_opening(*rules, body.cards, table, plan);

  // The order must be set before the cut below: the loop takes rows from the front, so unsorted
  // lines could lose the highest ev.
  sort_best_first(lines, [](const ro::CandidateScore& s) { return s.ev; });
  std::vector<TrainerRow> rows;
  // With fewer candidates than the limit all of them are returned, and with none the reply is an
  // empty list.
  for (size_t i = 0; i < lines.size() && i < kTrainerOpeningRows; ++i) {
    rows.push_back(TrainerRow{lines[i].top, lines[i].mid, lines[i].bot, lines[i].ev});
  }
  return JsonText{record_text(rows)};
}

BodyResult solve_fantasyland(const EngineCalls& engines, const FantasylandBody& body) {
  std::optional<Rules> rules = request_rules(body.mode, std::nullopt);
  if (!rules) return invalid_input(kUnknownFormatMessage);
  if (Check failed = check_fantasyland(*rules, body)) return *failed;

  // Effort depends on the requested precision and on whether the rules have a nonzero mid_high.
  // Its bottoms and mids are passed to the non-exact solver alone.
  FantasylandEffort effort = fantasyland_effort(body.precision, rules->mid_high != 0);
  // Built from the request's seed before either solver runs, since both take it as input.
  Calibration calibration =
      engines.build_calibration(*rules, effort.calibration_hands, body.seed, 2);
  // The stay value is the request's value as it is, not scaled by the players.
  std::optional<FlSolution> solution =
      effort.exact ? engines.solve_fantasyland_exact(*rules, body.cards, body.fl, calibration)
                   : engines.solve_fantasyland(*rules, body.cards, body.fl, calibration,
                                               effort.bottoms, effort.mids);
  // An empty solution is answered as invalid input, and the fields below may be read only after
  // this test.
  if (!solution) return invalid_input(kNoArrangementMessage);
  return JsonText{record_text(FantasylandResult{solution->top, solution->mid, solution->bot,
                                                solution->stay, solution->score})};
}

// Unlike the other bodies here, this one passes the request's multipliers into the rules and can
// end early through the alive check. The share of the work (worker, workers, from) is taken from
// the settings, not from the raw request.
BodyResult solve_baseline(const EngineCalls& engines, const BaselineBody& body,
                          const GoOn& alive) {
  std::optional<Rules> rules = request_rules(body.mode, body.fl_multipliers);
  if (!rules) return invalid_input(kUnknownFormatMessage);

  BaselineSettings settings = baseline_settings(body);
  ro::BaselinePlan plan;
  plan.hands = settings.hands;
  plan.players = settings.players;
  plan.fl = body.fl;
  plan.seed = body.seed;
  plan.worker = settings.worker;
  plan.workers = settings.workers;
  plan.from = settings.from;
  std::optional<ro::BaselineDistribution> distribution =
      engines.baseline_span_until(*rules, plan, settings.stacks, alive);
  // The engine gives no distribution when the run was stopped, so no partial result is sent.
  if (!distribution) return cancelled();
  return JsonText{json_text(ro::to_json(*distribution))};
}

}  // namespace corvane_lib::bodies
