// Steps the command bodies share before their engines run: claiming a panel token, the line
// valuation's share of the samples, the baseline's panel and the library request's entry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "corvane_lib/app_state.hpp"
#include "requests.hpp"

namespace corvane_lib {

// A claimed panel: the shared token and the job the solve runs under (0: cannot be cancelled).
struct PanelClaim {
  CancelGate token;
  uint64_t job = 0;
};

// Claims the panel's token with the job (absent counts as 0, which leaves the token unchanged).
PanelClaim claim_panel(AppState& state, Panel panel, std::optional<uint64_t> job);

// The baseline runs on the "variance" panel when asked exactly so, else on "stats".
Panel baseline_panel(const std::optional<std::string>& panel) noexcept;

inline constexpr uint32_t kMaxLineSamples = 50000;

// One line-valuation request's share: samples S (absent or 0 -> 1, capped at 50000), the worker
// index w as sent (absent 0), the worker count W (absent or 0 -> 1) and the gate's total, which is
// the number of the S sample indices that fall to worker w.
struct LinesShare {
  uint32_t samples = 1;
  uint32_t worker = 0;
  uint32_t workers = 1;
  uint32_t total = 1;
};
LinesShare lines_share(const LinesBody& body) noexcept;

// The library request's entry: its method ("GET" when absent). A POST to /api/generate/stop (the
// path before any "?") first zeroes every panel token, so stopping a generation also stops every
// running solve that carries a job token.
std::string begin_library_request(AppState& state, const LibraryRequest& request);

}  // namespace corvane_lib
