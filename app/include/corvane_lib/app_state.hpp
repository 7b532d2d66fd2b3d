// The one shared application state: the data folder, the panel cancellation tokens and the
// name of the active library.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace corvane_lib {

// A panel's cancellation token: the job token of the panel's current solve, 0 for none.
// Copies share one value. Every operation is one relaxed atomic load or store: the token orders
// nothing else, it only tells a running solve whether it is still wanted.
class CancelGate {
 public:
  CancelGate();

  // Stores a non-zero job; a job of 0 leaves the token as it is.
  void claim(uint64_t job) const noexcept;
  // True for job 0 (cannot be cancelled) or while the token still holds job.
  bool alive(uint64_t job) const noexcept;
  // Stores 0: every solve of this panel that carries a job token stops at its next check.
  void cancel() const noexcept;
  uint64_t value() const noexcept;

 private:
  std::shared_ptr<std::atomic<uint64_t>> token_;
};

// The six panels, in the order in which "all panels" are walked.
enum class Panel : uint8_t { Trainer, Taiwanese, Stats, Variance, Flvalue, Grade };
inline constexpr std::array<std::string_view, 6> kPanelNames = {
    "trainer", "taiwanese", "stats", "variance", "flvalue", "grade"};

// Exact, case-sensitive match of a panel name.
std::optional<Panel> panel_from_name(std::string_view name) noexcept;
std::string_view panel_name(Panel panel) noexcept;

struct AppState {
  // Where the library files live; read-only after start-up.
  std::filesystem::path library_folder;
  // One token per panel, indexed by Panel.
  std::array<CancelGate, 6> panels;
  // The active library name; read and replaced only under the lock, which a library request
  // holds for its whole length.
  std::mutex active_database_lock;
  std::string active_database = "Library";
  // The logical processors the library's worker-thread hints and the generator's thread limit
  // are based on; fixed at start-up (the headless runner and the tests pin it).
  uint32_t processor_count = 1;

  CancelGate& panel(Panel p) noexcept { return panels[static_cast<size_t>(p)]; }
  // Zeroes all six tokens, in panel order.
  void cancel_solvers() noexcept;
};

// Reads one environment variable; none when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The per-user data folder: APPDATA when set and valid UTF-8; else XDG_DATA_HOME when set to a
// non-empty absolute path in valid UTF-8; else HOME (set, non-empty, valid UTF-8) joined with
// ".local/share"; else "."; then joined with "Corvane". Nothing is created here.
std::filesystem::path library_dir(const EnvLookup& env);
std::filesystem::path library_dir();  // from the process environment

// The state of a fresh start: library_dir(), six tokens at 0, active library "Library", the
// processors this process may run on.
std::unique_ptr<AppState> make_app_state();

}  // namespace corvane_lib
