// The calibrations of the Fantasyland solves, built once per format, deal
// count, seed and seat count and kept for the next solve that asks for the
// same: a calibration is a pure function of those, so a kept one is the one
// a new build would give.
#include <list>
#include <mutex>

#include "ofc_engine/fantasyland.hpp"

namespace ofc_engine {

namespace {

struct CalibrationKey {
  Mode::Value mode;
  std::vector<FlMultiplier> multipliers;  // the rule set's table in force
  uint32_t hands;
  uint32_t seed;
  unsigned seats;
  friend bool operator==(const CalibrationKey&, const CalibrationKey&) = default;
};

class CalibrationCache {
 public:
  std::shared_ptr<const Calibration> get(const Rules& rules, uint32_t hands, uint32_t seed,
                                         unsigned players) {
    CalibrationKey key{rules.mode, rules.multipliers_in_force(), hands, seed,
                       players > 2 ? 3u : 2u};
    {
      std::lock_guard<std::mutex> lock(mu_);
      for (auto it = kept_.begin(); it != kept_.end(); ++it) {
        if (it->first == key) {
          kept_.splice(kept_.begin(), kept_, it);  // most recently used first
          return kept_.front().second;
        }
      }
    }
    // Built outside the lock: two requests for one key may both build it,
    // and either copy serves.
    auto built = std::make_shared<const Calibration>(build_calibration(rules, hands, seed, players));
    std::lock_guard<std::mutex> lock(mu_);
    for (const auto& e : kept_)
      if (e.first == key) return e.second;
    kept_.emplace_front(std::move(key), built);
    if (kept_.size() > kFlKeptCalibrations) kept_.pop_back();
    return built;
  }

 private:
  std::mutex mu_;
  std::list<std::pair<CalibrationKey, std::shared_ptr<const Calibration>>> kept_;
};

}  // namespace

std::shared_ptr<const Calibration> shared_calibration(const Rules& rules, uint32_t hands,
                                                      uint32_t seed, unsigned players) {
  static CalibrationCache cache;
  return cache.get(rules, hands, seed, players);
}

}  // namespace ofc_engine
