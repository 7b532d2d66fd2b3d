/*
 * Implements the cancellation tokens, the panel name lookup and the start-up state. A solve claims
 * its panel's token with a job number and keeps asking whether the token still holds it; a later
 * claim or a cancel changes the value and so ends the older job's claim. The data folder is worked
 * out from an injected lookup, which the overload without arguments binds to the process
 * environment.
 */
#include "corvane_lib/app_state.hpp"

#include <cstdlib>

#include "command_settings.hpp"
#include "corvane_lib/json_text.hpp"

namespace corvane_lib {

CancelGate::CancelGate() : token_(std::make_shared<std::atomic<uint64_t>>(0)) {}

void CancelGate::claim(uint64_t job) const noexcept {
  // Storing 0 would amount to a cancel, so a job without a token must not disturb the solve that
  // holds the panel.
  if (job != 0) token_->store(job, std::memory_order_relaxed);
}

bool CancelGate::alive(uint64_t job) const noexcept {
  // After claim(7) and then claim(8), alive(7) is false, alive(8) is true and alive(0) is true.
  return job == 0 || token_->load(std::memory_order_relaxed) == job;
}

void CancelGate::cancel() const noexcept { token_->store(0, std::memory_order_relaxed); }

uint64_t CancelGate::value() const noexcept { return token_->load(std::memory_order_relaxed); }

std::optional<Panel> panel_from_name(std::string_view name) noexcept {
  for (size_t i = 0; i < kPanelNames.size(); ++i) {
    // The index becomes the enum value, so kPanelNames and Panel must keep the same order.
    if (kPanelNames[i] == name) return static_cast<Panel>(i);
  }
  return std::nullopt;
}

std::string_view panel_name(Panel panel) noexcept {
  return kPanelNames[static_cast<size_t>(panel)];
}

void AppState::cancel_solvers() noexcept {
  for (auto& gate : panels) gate.cancel();
}

std::filesystem::path library_dir(const EnvLookup& env) {
  namespace fs = std::filesystem;
  // Text that is not valid UTF-8 counts as unset, so the search moves on to the next variable.
  auto usable = [&](const char* name) -> std::optional<std::string> {
    auto value = env(name);
    if (!value || !is_valid_utf8(*value)) return std::nullopt;
    return value;
  };
  fs::path base;
  if (auto appdata = usable("APPDATA")) {
    // An empty APPDATA still counts as set and gives the relative path "Corvane".
    base = fs::path(*appdata);
  } else if (auto xdg = usable("XDG_DATA_HOME"); xdg && !xdg->empty() && xdg->front() == '/') {
    // A relative or empty XDG_DATA_HOME is to be ignored, as the base-directory rules say.
    base = fs::path(*xdg);
  } else if (auto home = usable("HOME"); home && !home->empty()) {
    base = fs::path(*home) / ".local" / "share";
  } else {
    base = fs::path(".");
  }
  return base / "Corvane";
}

std::filesystem::path library_dir() {
  return library_dir([](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    if (v == nullptr) return std::nullopt;
    // Copied at once, because a later change to the environment may invalidate the pointer from
    // getenv.
    return std::string(v);
  });
}

std::unique_ptr<AppState> make_app_state() {
  auto state = std::make_unique<AppState>();
  state->library_folder = library_dir();
  state->processor_count = logical_processors();
  return state;
}

}  // namespace corvane_lib
