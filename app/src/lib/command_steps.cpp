/*
 * Holds the steps that run ahead of the engines, where job tokens are claimed or cancelled and
 * sample shares are fixed.
 */
#include "command_steps.hpp"

#include <algorithm>

#include "progress.hpp"

namespace corvane_lib {

PanelClaim claim_panel(AppState& state, Panel panel, std::optional<uint64_t> job) {
  PanelClaim claim{state.panel(panel), job.value_or(0)};
  claim.token.claim(claim.job);
  return claim;
}

Panel baseline_panel(const std::optional<std::string>& panel) noexcept {
  return panel && *panel == "variance" ? Panel::Variance : Panel::Stats;
}

LinesShare lines_share(const LinesBody& body) noexcept {
  LinesShare share;
  uint32_t samples = body.samples.value_or(0);
  share.samples = std::clamp<uint32_t>(samples, 1, kMaxLineSamples);
  share.worker = body.worker.value_or(0);
  share.workers = std::max<uint32_t>(body.workers.value_or(0), 1);
  // Computed from the clamped samples and workers, so it must come after both.
  share.total = shard_count(share.samples, share.worker, share.workers);
  return share;
}

std::string begin_library_request(AppState& state, const LibraryRequest& request) {
  std::string method = request.method.value_or("GET");
  std::string_view path = request.url;
  // Without a "?", find gives npos and substr keeps the whole path. The view borrows request.url,
  // so nothing is copied.
  path = path.substr(0, path.find('?'));
  if (method == "POST" && path == "/api/generate/stop") state.cancel_solvers();
  return method;
}

}  // namespace corvane_lib
