// The solver and trainer commands: how each long command's task claims its panel and builds its
// gates before its body runs on the blocking pool, and which body each window-thread command runs.
#include "command_areas.hpp"
#include "command_bodies.hpp"
#include "command_steps.hpp"
#include "progress.hpp"

namespace corvane_lib {

void add_trainer_commands(CommandTable& table, const EngineCalls& engines) {
  const EngineCalls* e = &engines;

  table.add_body("solve_trainer_lines",
                 reading<LinesBody>([e](AppState& state, Host& host, LinesBody body) -> Work {
                   PanelClaim claim = claim_panel(state, Panel::Trainer, body.job);
                   LinesShare share = lines_share(body);
                   SampleGate gate = sample_gate(host, claim.token, panel_name(Panel::Trainer),
                                                 claim.job, share.total, share.worker);
                   return [e, &host, body = std::move(body), share, gate,
                           job = claim.job]() -> BodyResult {
                     // Only the pruned drivers publish snapshots, on this thread; the slot is
                     // cleared however the body ends.
                     return with_line_snapshot(
                         ro::set_line_snapshot, LineSnapshotCallback(host, job, share.worker),
                         [&] { return bodies::solve_trainer_lines(*e, body, share, gate); });
                   };
                 }));
}

}  // namespace corvane_lib
