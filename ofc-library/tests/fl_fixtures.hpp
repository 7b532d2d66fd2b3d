// A Fantasyland engine that answers what a test tells it to, a sample hand, and saved rows
// written by direct SQL.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "connect_detail.hpp"
#include "ofc_library/fantasyland.hpp"

namespace ofc_library_test {

using ofc_library::Card;

struct FakeFlEngine final : ofc_library::api::FlEngine {
  struct Calibrated {
    std::string mode;
    uint32_t hands, seed;
    unsigned players;
  };
  struct Solved {
    std::vector<Card> cards;
    double stay_value;
    size_t bottoms, mids;
    bool exact = false;
  };

  std::optional<ofc_engine::FlSolution> answer;
  double foul_rate = 0.25;
  // Runs inside the solve, while no connection of the endpoint should be open.
  std::function<void()> during_solve;
  std::vector<Calibrated> calibrations;
  std::vector<Solved> solves;

  ofc_engine::Calibration calibrate(const ofc_engine::Rules& rules, uint32_t hands, uint32_t seed,
                                    unsigned players) override {
    calibrations.push_back({rules.id, hands, seed, players});
    ofc_engine::Calibration c;
    c.foul_rate = foul_rate;
    return c;
  }
  std::optional<ofc_engine::FlSolution> solve(const ofc_engine::Rules&, std::span<const Card> cards,
                                              double stay_value, const ofc_engine::Calibration&,
                                              size_t bottoms, size_t mids) override {
    solves.push_back({{cards.begin(), cards.end()}, stay_value, bottoms, mids});
    if (during_solve) during_solve();
    return answer;
  }
  std::optional<ofc_engine::FlSolution> solve_exact(const ofc_engine::Rules&,
                                                    std::span<const Card> cards, double stay_value,
                                                    const ofc_engine::Calibration&) override {
    solves.push_back({{cards.begin(), cards.end()}, stay_value, 0, 0, true});
    if (during_solve) during_solve();
    return answer;
  }
};

// Fourteen cards whose arrangement below keeps trips on top, a straight in the middle and a
// straight flush at the bottom, with the 2c left over.
inline constexpr const char* kHandText = "Ah Ad Ac 4c 5d 6h 7h 8d Ks Qs Js Ts 9s 2c";
inline const std::vector<Card> kHandCards = {25, 51, 38, 28, 42, 17, 18, 45, 11, 10, 9, 8, 7, 26};
inline ofc_engine::FlSolution sample_solution(double score = 60.5) {
  return ofc_engine::FlSolution{{25, 51, 38}, {28, 42, 17, 18, 45}, {11, 10, 9, 8, 7}, score, true};
}
// Royalties of that arrangement in pineapple: trip aces 22, a middle straight 4, a straight
// flush at the bottom 15.
inline constexpr int kSampleRoyalties = 41;

// One saved row, written as a library file would hold it; every column can be set.
struct FlRow {
  std::string mode = "pineapple";
  std::string card_key = "7,8,9,10,11,17,18,25,26,28,38,42,45,51";
  std::string cards_json = "[25,51,38,28,42,17,18,45,11,10,9,8,7,26]";
  int64_t card_count = 14;
  std::string stay_value = "15.0";  // SQL literal, so a test can store a text
  std::string precision = "high";
  int64_t exact = 0;
  int64_t forced_foul = 0;
  std::optional<std::string> top_json = "[25,51,38]";
  std::optional<std::string> mid_json = "[28,42,17,18,45]";
  std::optional<std::string> bot_json = "[11,10,9,8,7]";
  std::string discard_json = "[26]";
  std::string score = "60.5";      // SQL literal
  std::string royalties = "41.0";  // SQL literal
  std::string stay = "1";          // SQL literal
  int64_t calibration_hands = 8000;
  std::string elapsed_ms = "123";  // SQL literal
  std::string updated_at = "2024-01-01 00:00:00";
};

inline int64_t insert_fl_row(ofc_library::db::Connection& c, const FlRow& r) {
  ofc_library::db::Statement st(
      c,
      "INSERT INTO fantasyland_solutions (mode, card_key, cards_text, cards_json, card_count, "
      "stay_value, effective_stack, max_refantasy, precision, exact, forced_foul, top_json, "
      "mid_json, bot_json, discard_json, score, royalties, expected_row_points, stay, "
      "stay_reason, continuation_value, calibration_hands, calibration_foul_rate, search, "
      "elapsed_ms, created_at, updated_at) VALUES (?1, ?2, '', ?3, ?4, " +
          r.stay_value + ", 100.0, 0, ?5, ?6, ?7, ?8, ?9, ?10, ?11, " + r.score + ", " +
          r.royalties + ", 0.0, " + r.stay + ", NULL, 0.0, ?12, 0.25, 'search', " + r.elapsed_ms +
          ", ?13, ?13)");
  st.bind(1, r.mode);
  st.bind(2, r.card_key);
  st.bind(3, r.cards_json);
  st.bind(4, r.card_count);
  st.bind(5, r.precision);
  st.bind(6, r.exact);
  st.bind(7, r.forced_foul);
  st.bind(8, r.top_json);
  st.bind(9, r.mid_json);
  st.bind(10, r.bot_json);
  st.bind(11, r.discard_json);
  st.bind(12, r.calibration_hands);
  st.bind(13, r.updated_at);
  st.run();
  return c.last_insert_rowid();
}

}  // namespace ofc_library_test
