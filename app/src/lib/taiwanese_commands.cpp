/*
 * Turns a request into an engine plan, runs the solver under a sample gate and maps its outcome to
 * a reply. The work is split over two threads: the registered reader claims the panel and builds
 * the gate, then returns a closure that holds everything the solve needs. That closure calls the
 * body, which makes the plan and calls the solver it was given, so another solver can take the
 * engine's place without other changes.
 */
#include "taiwanese_command.hpp"

#include <utility>

#include "command_areas.hpp"
#include "command_settings.hpp"
#include "command_steps.hpp"
#include "corvane_lib/json_text.hpp"
#include "progress.hpp"

namespace corvane_lib {

namespace te = taiwanese_engine;

TaiwanesePlan plan_taiwanese(const TaiwaneseBody& body, uint32_t processors) {
  TaiwanesePlan plan;
  plan.config.hero = body.hero_cards;
  plan.config.players = body.player_count;
  plan.config.jokers = body.joker_count;
  plan.config.samples = body.samples;
  plan.config.policy = static_cast<te::Policy>(taiwanese_policy(body.policy));
  plan.config.seed = body.seed;
  plan.threads = taiwanese_threads(body.threads, processors);
  return plan;
}

BodyResult solve_taiwanese(const TaiwaneseBody& body, uint32_t processors,
                           const te::SampleGate& gate, const TaiwaneseSolver& solver) {
  TaiwanesePlan plan = plan_taiwanese(body, processors);
  auto rows = solver(plan.config, plan.threads, gate);
  // The result holds either an error or the rows, so the error is ruled out before the rows are
  // taken out below.
  if (auto* error = std::get_if<te::EngineError>(&rows)) {
    // A stop is recognised by the exact message text. If the engine's wording changed, a cancelled
    // solve would be answered as invalid input.
    if (error->message == "cancelled") return cancelled();
    return api_error(kInvalidInput, std::move(error->message));
  }
  return JsonText{json_text(te::to_json(std::get<std::vector<te::CandidateView>>(rows)))};
}

void add_taiwanese_command(CommandTable& table, TaiwaneseSolver solver) {
  table.add_body("solve_taiwanese",
                 reading<TaiwaneseBody>([solver = std::move(solver)](
                                            AppState& state, Host& host, TaiwaneseBody body) -> Work {
                   // The claim comes before the gate, which needs its token and job.
                   PanelClaim claim = claim_panel(state, Panel::Taiwanese, body.job);
                   // The gate counts towards the samples as sent: the engine runs exactly that
                   // many, so the last one's event always comes.
                   te::SampleGate gate =
                       sample_gate(host, claim.token, "taiwanese", claim.job, body.samples, 0);
                   // Copied here so that the closure does not read the shared state from the pool
                   // thread.
                   uint32_t processors = state.processor_count;
                   // The solver is copied, not moved, because this handler serves later requests
                   // too. The gate and the body belong to one request and are moved.
                   return [solver, processors, gate = std::move(gate),
                           body = std::move(body)]() -> BodyResult {
                     return solve_taiwanese(body, processors, gate, solver);
                   };
                 }));
}

void add_taiwanese_commands(CommandTable& table) {
  add_taiwanese_command(table, te::solve_until);
}

}  // namespace corvane_lib
