// The library's known-card Fantasyland solver: a typed hand of 14 to 17 cards arranged into the
// best top, middle and bottom, saved per library and answered from there next time; and the list
// and detail of those saved solutions.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ofc_engine/fantasyland.hpp"
#include "ofc_engine/fantasyland_effort.hpp"
#include "ofc_engine/rules.hpp"
#include "ofc_library/db.hpp"
#include "ofc_library/keys.hpp"
#include "ofc_library/result.hpp"

namespace ofc_library::api {

inline constexpr std::string_view kUnknownFormatMessage = "Unknown OFC format.";
inline constexpr std::string_view kFlNotFoundMessage = "Fantasyland solution not found.";
inline constexpr uint32_t kDefaultFlSeed = 0x9E3779B9u;
// The screen's default: a solve without a precision runs "high".
inline constexpr ofc_engine::FlPrecision kDefaultFlPrecision = ofc_engine::FlPrecision::High;

// What the solve reads of the engine: the opponent model and the arrangement search. The
// endpoint is tested with a fake; fantasyland_engine() is the real one.
class FlEngine {
 public:
  virtual ~FlEngine() = default;
  virtual ofc_engine::Calibration calibrate(const ofc_engine::Rules& rules, uint32_t hands,
                                            uint32_t seed, unsigned players) = 0;
  virtual std::optional<ofc_engine::FlSolution> solve(const ofc_engine::Rules& rules,
                                                      std::span<const Card> cards,
                                                      double stay_value,
                                                      const ofc_engine::Calibration& calibration,
                                                      size_t bottoms, size_t mids) = 0;
  // The exact search, for the precision "exact".
  virtual std::optional<ofc_engine::FlSolution> solve_exact(
      const ofc_engine::Rules& rules, std::span<const Card> cards, double stay_value,
      const ofc_engine::Calibration& calibration) = 0;
};
FlEngine& fantasyland_engine();

// The value of staying in Fantasyland when the request names none.
double default_stay_value(const ofc_engine::Rules& rules) noexcept;

// The hand of a request with its format's rules, after the checks in their order: the format
// ("Unknown OFC format."; a missing or non-text mode is "upj27"), the card text, the count the
// format deals, and jokers outside "upj27".
struct FlHand {
  ofc_engine::Rules rules;
  std::vector<Card> cards;
};
Result<FlHand> read_fl_hand(const nlohmann::json& body);

// The rest of the request, read leniently: every key falls back to its default.
struct FlRequest {
  double stay_value = 0;     // finite
  double stack_depth = 100;  // 1 .. 100000
  int64_t max_refantasy = 0;  // 0 .. 100
  bool refresh = false;
  ofc_engine::FlPrecision precision = kDefaultFlPrecision;
  uint32_t seed = kDefaultFlSeed;
};
FlRequest read_fl_request(const nlohmann::json& body, const ofc_engine::Rules& rules);

// The search widths and calibration of a precision in a format.
ofc_engine::FlEffort fl_search_effort(const ofc_engine::Rules& rules,
                                      ofc_engine::FlPrecision precision) noexcept;

// The derived figures of a result.
struct FlPresented {
  std::string search;
  std::optional<std::string> stay_reason;
  double expected_row_points = 0;
  double continuation_value = 0;
  bool exact = false;
};
// `rows` is a rows object {top, mid, bot}; none for a forced foul. A missing score or royalties
// counts as 0.
FlPresented fl_presentation(const ofc_engine::Rules& rules, const nlohmann::json* rows,
                            std::optional<double> score, std::optional<double> royalties,
                            bool stay, double stay_value, size_t bottoms, size_t mids,
                            bool exact_search = false);

// The elements that are non-negative integers, each modulo 256, in order; everything else, and a
// code of 54 or more (no card), is skipped. A non-array gives no cards.
std::vector<Card> json_cards(const nlohmann::json& array);
// The rows object's "top", "mid" and "bot" through json_cards, each cut to the row's size (3, 5,
// 5), so a damaged or crafted row never reaches an evaluator longer than the row it stands for.
ofc_engine::Board board_from_rows(const nlohmann::json& rows);

// The saved row of a cache key, as the solve answers it from the table.
struct FlCacheKey {
  std::string_view mode;
  std::string_view card_key;
  double stay_value = 0;
  double stack_depth = 0;
  int64_t max_refantasy = 0;
  std::string_view precision;
};
struct CachedFl {
  std::string cards_json;
  int64_t card_count = 0;
  std::optional<std::string> top_json, mid_json, bot_json;
  std::string discard_json;
  std::optional<double> score, royalties;
  std::optional<int64_t> stay;
  int64_t forced_foul = 0;
  int64_t calibration_hands = 0;
};
Result<std::optional<CachedFl>> cached_fantasyland(db::Connection& connection,
                                                   const FlCacheKey& key);

// POST /api/fantasyland/solve: the answer of 22 keys, or the error text. Bad requests are
// answered before any file is touched; the library is closed while the engine runs.
Result<nlohmann::json> solve_fl(const std::filesystem::path& folder, std::string_view library,
                                const nlohmann::json& body, FlEngine& engine);
Result<nlohmann::json> solve_fl(const std::filesystem::path& folder, std::string_view library,
                                const nlohmann::json& body);

// GET /api/fantasyland/solutions: the newest 100 saved solutions, of one format when the query's
// "mode" is present and not empty (compared exactly); every other query key is ignored.
Result<nlohmann::json> list_fl(const std::filesystem::path& folder, std::string_view library,
                               std::string_view query);
// GET /api/fantasyland/solution/<id>: one saved solution in full, shaped like the solve's answer.
Result<nlohmann::json> load_fl(const std::filesystem::path& folder, std::string_view library,
                               int64_t id);

}  // namespace ofc_library::api
