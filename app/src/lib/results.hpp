// The result records the solver commands answer with. Each is written as compact JSON with its
// members in declaration order, every member present, NaN and infinities as null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "requests.hpp"
#include "ofc_engine/fantasyland.hpp"

namespace corvane_lib {

struct RowsBody {
  CardList top;
  CardList mid;
  CardList bot;
};

struct FantasylandResult {
  CardList top;
  CardList mid;
  CardList bot;
  bool stay = false;
  double score = 0;
};

struct TrainerRow {
  CardList top;
  CardList mid;
  CardList bot;
  double ev = 0;
};

// One candidate line of a line valuation.
struct LineRow {
  CardList top;
  CardList mid;
  CardList bot;
  int32_t discard = -1;  // -1 for the five-card opening
  double ev = 0;
  uint32_t n = 0;
  double sum = 0;
  double sum2 = 0;
  double foul = 0;
  double opp_foul = 0;  // oppFoul
  double flq = 0;
  double roy = 0;
  double row_pts = 0;  // rowPts
  double roy_net = 0;  // royNet
  double fl_net = 0;   // flNet
  double win_t = 0;    // winT
  double win_m = 0;    // winM
  double win_b = 0;    // winB
  bool dead = false;
};

struct TrainerLines {
  uint32_t samples = 0;
  std::vector<LineRow> lines;
  std::vector<uint32_t> pruned;
  // The best line of these sums (line_order.hpp): among the kept lines, equal values to the one
  // that does not foul for certain. Null without lines. A shard's best is its own.
  std::optional<uint32_t> best;
  // Asked for by the request's pair: the deals both lines played, and the sums of their
  // per-deal difference and of its square. Absent keys otherwise.
  std::optional<uint32_t> pair_n;
  double pair_sum = 0;
  double pair_sum2 = 0;
};

struct GradeMine {
  double score = 0;
  int32_t roy = 0;
  bool stay = false;
  bool foul = false;
};

struct GradeBest {
  CardList top;
  CardList mid;
  CardList bot;
  CardList discard;
  double score = 0;
  int32_t roy = 0;
  bool stay = false;
};

struct GradeResult {
  std::optional<GradeBest> best;  // null when no arrangement avoids a foul
  GradeMine mine;
  double loss = 0;
  bool forced_foul = false;  // forcedFoul
};

struct FlValueResult {
  int32_t base = 0;
  uint8_t players = 0;
  std::vector<double> stacks;
  uint32_t max_refantasy = 0;  // maxRefantasy
  std::vector<ofc_engine::FlValueRow> rows;  // as the value estimate gives them
};

nlohmann::ordered_json to_ordered_json(const RowsBody& r);
nlohmann::ordered_json to_ordered_json(const FantasylandResult& r);
nlohmann::ordered_json to_ordered_json(const TrainerRow& r);
nlohmann::ordered_json to_ordered_json(const LineRow& r);
nlohmann::ordered_json to_ordered_json(const TrainerLines& r);
nlohmann::ordered_json to_ordered_json(const GradeMine& r);
nlohmann::ordered_json to_ordered_json(const GradeBest& r);
nlohmann::ordered_json to_ordered_json(const GradeResult& r);
// {"count", "delta", "stay", "foul", "roy", "value"} in that order; a number that is not
// finite is written as null.
nlohmann::ordered_json to_ordered_json(const ofc_engine::FlValueRow& r);
nlohmann::ordered_json to_ordered_json(const FlValueResult& r);

// A record, or a list of records, as the reply's JSON text.
template <class Record>
std::string record_text(const Record& record);
template <class Record>
std::string record_text(const std::vector<Record>& records);

}  // namespace corvane_lib

#include "corvane_lib/json_text.hpp"

namespace corvane_lib {

template <class Record>
std::string record_text(const Record& record) {
  return json_text(to_ordered_json(record));
}

template <class Record>
std::string record_text(const std::vector<Record>& records) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& r : records) list.push_back(to_ordered_json(r));
  return json_text(list);
}

}  // namespace corvane_lib
