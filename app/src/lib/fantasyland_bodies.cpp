// The Fantasyland grade and the Fantasyland value estimate.
#include <algorithm>

#include "command_bodies.hpp"
#include "command_settings.hpp"
#include "input_checks.hpp"
#include "results.hpp"

namespace corvane_lib::bodies {

// Values the player's rows, searches for the best arrangement of the hand and reports the
// difference as the loss. Both sides use the same rules, calibration, stay value and stacks, since
// figures from different settings could not be subtracted.
BodyResult grade_fantasyland(const EngineCalls& engines, const GradeBody& body,
                             const GoOn& alive) {
  // A grade already superseded builds nothing.
  if (!alive()) return cancelled();
  // The rules come first because check_grade and the settings both depend on them.
  std::optional<Rules> rules = request_rules(body.mode, body.fl_multipliers);
  if (!rules) return invalid_input(kUnknownFormatMessage);
  if (Check failed = check_grade(*rules, body)) return *failed;

  GradeSettings s = grade_settings(body, rules->mid_high != 0);
  Calibration calibration =
      engines.build_calibration(*rules, s.calibration_hands, body.seed, s.players);

  Board mine_rows = rows_of(body.rows);
  ofc_engine::ArrangementScore mine =
      engines.score_arrangement(*rules, mine_rows, s.stay_value, calibration);
  // table_utility takes an FlSolution, so the player's rows are put into the same form as a
  // solver's answer.
  FlSolution mine_arrangement{mine_rows.top, mine_rows.mid, mine_rows.bot, mine.score, mine.stay};
  // The player's arrangement is valued at the table, like the best one.
  double utility = engines.table_utility(*rules, mine_arrangement, calibration.tables,
                                         s.stay_value, s.stacks);

  std::optional<FlSolution> best =
      s.exact ? engines.solve_fantasyland_exact_table_until(*rules, body.cards, s.stay_value,
                                                            calibration, s.stacks, alive)
              : engines.solve_fantasyland_table_until(*rules, body.cards, s.stay_value,
                                                      calibration, s.bottoms, s.mids, s.stacks,
                                                      alive);

  GradeResult reply;
  if (best) {
    Board best_rows{best->top, best->mid, best->bot};
    GradeBest b;
    b.top = best->top;
    b.mid = best->mid;
    b.bot = best->bot;
    b.discard = cards_outside(body.cards, best_rows);
    b.score = best->score;
    b.roy = engines.score_arrangement(*rules, best_rows, s.stay_value, calibration).royalties;
    b.stay = best->stay;
    // The floor of 0 keeps an arrangement valued above the one found from showing a negative loss:
    // 12.5 against 9.0 gives 3.5, 9.0 against 10.0 gives 0.
    reply.loss = std::max(best->score - utility, 0.0);
    reply.best = std::move(b);
  } else {
    // No arrangement came back. This stands only if the grade is still wanted, which is asked
    // below before the reply is used.
    reply.forced_foul = true;
  }
  // Also covers a search that stopped because the grade was superseded.
  if (!alive()) return cancelled();

  reply.mine = GradeMine{utility, mine.royalties, mine.stay, mine.foul};
  return JsonText{record_text(reply)};
}

// alive is handed to the engine and not asked here, so a cancelled estimate shows only as an empty
// optional.
BodyResult estimate_fl_value(const EngineCalls& engines, const FlValueBody& body,
                             const GoOn& alive, const FlProgressFn& progress) {
  std::optional<Rules> rules = request_rules(body.mode, body.fl_multipliers);
  if (!rules) return invalid_input(kUnknownFormatMessage);
  if (Check failed = check_fl_value(*rules, body)) return *failed;

  FlValueSettings s = fl_value_settings(body);
  std::optional<std::vector<ofc_engine::FlValueRow>> rows =
      engines.estimate_fantasyland_opponents_until(
          *rules, s.players, s.stacks, s.max_refantasy, s.calibration_hands, s.hands,
          s.iterations, s.bottoms, s.mids, s.opponent_counts, s.fl, kFlValueTables, alive,
          progress, s.exact);
  // A list that is present but empty passes this test and is answered as a result.
  if (!rows) return cancelled();

  FlValueResult reply;
  // No rows: the size a qualifying pair earns.
  reply.base = rows->empty() ? rules->fl_pair_cards : rows->front().count;
  reply.players = static_cast<uint8_t>(s.players);
  reply.stacks = s.stacks;
  reply.max_refantasy = s.max_refantasy;
  // Moved only now because base was read from the first row above, and rows must not be read after
  // this.
  reply.rows = std::move(*rows);
  return JsonText{record_text(reply)};
}

}  // namespace corvane_lib::bodies
