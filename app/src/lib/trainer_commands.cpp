// The solver and trainer commands: how each long command's task claims its panel and builds its
// gates before its body runs on the blocking pool, and which body each window-thread command runs.
#include "command_areas.hpp"
#include "command_bodies.hpp"
#include "command_steps.hpp"
#include "progress.hpp"

namespace corvane_lib {
namespace {

// A window-thread command: its body runs on the record as read.
template <class Record, class Body>
Start window_body(const EngineCalls* e, Body body) {
  return reading<Record>([e, body](AppState&, Host&, Record record) -> Work {
    return [e, body, record = std::move(record)] { return body(*e, record); };
  });
}

// A long command that stops on its panel's alive check.
template <class Record, class PanelOf, class Body>
Start checked_body(const EngineCalls* e, PanelOf panel_of, Body body) {
  return reading<Record>([e, panel_of, body](AppState& state, Host&, Record record) -> Work {
    PanelClaim claim = claim_panel(state, panel_of(record), record.job);
    return [e, body, record = std::move(record),
            alive = alive_check(claim.token, claim.job)] { return body(*e, record, alive); };
  });
}

}  // namespace

void add_trainer_commands(CommandTable& table, const EngineCalls& engines) {
  const EngineCalls* e = &engines;

  table.add_body("solve_opening", window_body<OpeningBody>(e, bodies::solve_opening));
  table.add_body("solve_trainer_opening",
                 window_body<TrainerBody>(e, bodies::solve_trainer_opening));
  table.add_body("solve_fantasyland", window_body<FantasylandBody>(e, bodies::solve_fantasyland));
  table.add_body("trainer_act", window_body<ActBody>(e, bodies::trainer_act));

  table.add_body("solve_baseline",
                 checked_body<BaselineBody>(
                     e, [](const BaselineBody& b) { return baseline_panel(b.panel); },
                     bodies::solve_baseline));
  table.add_body("grade_fantasyland",
                 checked_body<GradeBody>(
                     e, [](const GradeBody&) { return Panel::Grade; },
                     bodies::grade_fantasyland));
  table.add_body("estimate_fl_value",
                 reading<FlValueBody>([e](AppState& state, Host& host, FlValueBody body) -> Work {
                   PanelClaim claim = claim_panel(state, Panel::Flvalue, body.job);
                   return [e, body = std::move(body), alive = alive_check(claim.token, claim.job),
                           progress = fl_value_progress(host, claim.job)] {
                     return bodies::estimate_fl_value(*e, body, alive, progress);
                   };
                 }));

  table.add_body("solve_trainer_lines",
                 reading<LinesBody>([e](AppState& state, Host& host, LinesBody body) -> Work {
                   PanelClaim claim = claim_panel(state, Panel::Trainer, body.job);
                   LinesShare share = lines_share(body);
                   SampleGate gate = sample_gate(host, claim.token, panel_name(Panel::Trainer),
                                                 claim.job, share.total, share.worker);
                   return [e, &host, body = std::move(body), share, gate, job = claim.job,
                           processors = state.processor_count]() -> BodyResult {
                     // The drivers publish line snapshots on this thread (the pruned ones
                     // after every batch, the full-sample loop now and then); the slot is
                     // cleared however the body ends.
                     return with_line_snapshot(
                         ro::set_line_snapshot, LineSnapshotCallback(host, job, share.worker),
                         [&] {
                           return bodies::solve_trainer_lines(*e, body, share, gate, processors);
                         });
                   };
                 }));
}

}  // namespace corvane_lib
