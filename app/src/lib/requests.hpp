// The request records the commands read from their JSON argument.
//
// Reading is lenient about keys and strict about values: members the record does not declare are
// skipped; an optional key that is absent or null has no value; a few keys get a default from the
// reader itself (and refuse null); every value must have exactly the JSON type of its key: integer
// keys take only integers written without fraction or exponent and inside the key's range, and
// strings are never turned into numbers or numbers into strings. A misfit is reported before a
// missing required key.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "ofc_engine/score.hpp"

namespace corvane_lib {

using CardList = std::vector<uint8_t>;
// Fantasyland hand size -> measured value multiplier, ordered by size.
using MultiplierMap = std::map<int32_t, double>;

// The reader's message for a value that does not fit.
struct ReadError {
  std::string message;
};
// Either the record or the reader's message.
template <class T>
using ReadResult = std::variant<T, ReadError>;

struct RowsIn {
  CardList top;
  CardList mid;
  CardList bot;
};

struct OpeningBody {
  std::string mode;
  CardList cards;
  double fl = 0;
  std::string policy;
  uint32_t seed = 0;
};

struct FantasylandBody {
  std::string mode;
  CardList cards;
  double fl = 0;
  std::optional<std::string> precision;
  uint32_t seed = 0;
};

struct TrainerBody {
  std::string mode;
  CardList cards;
  double fl = 0;
  std::optional<std::string> policy;
  uint32_t seed = 0;
  std::optional<uint32_t> samples;
  std::optional<double> stack;
};

struct ActBody {
  std::string kind;
  std::string mode;
  std::string policy;
  CardList cards;
  std::optional<RowsIn> rows;
  std::optional<std::vector<RowsIn>> opponents;
  CardList unseen;
  uint64_t unseen_start = 0;  // unseenStart
  int32_t streets_left = 0;   // streetsLeft
  double fl = 0;
  uint32_t seed = 0;
  std::optional<double> stack;
  std::optional<uint64_t> players;
  std::optional<uint64_t> seat;
  std::optional<std::vector<double>> stacks;
  std::optional<MultiplierMap> fl_multipliers;  // flMultipliers
};

struct LinesBody {
  std::string mode;
  CardList tray;
  RowsIn hero;
  std::optional<std::vector<RowsIn>> opponents;
  std::optional<CardList> discards;
  int32_t street = 0;
  double fl = 0;
  std::optional<std::string> policy;
  uint32_t seed = 0;
  std::optional<uint32_t> samples;
  std::optional<double> stack;
  std::optional<uint32_t> worker;
  std::optional<uint32_t> workers;
  std::optional<std::vector<double>> stacks;
  uint32_t unknown_discards = 0;                // unknownDiscards, absent 0
  std::vector<CardList> opponent_discards;      // opponentDiscards, absent empty
  std::optional<std::vector<int32_t>> opponent_fl_counts;  // opponentFlCounts
  std::optional<uint64_t> job;
  bool crn = true;                              // absent true
  std::optional<MultiplierMap> fl_multipliers;  // flMultipliers
  bool pruning = false;                         // absent false
  uint32_t threads = 0;                         // absent 0
  // Two line indices whose per-deal difference (first minus second) is summed beside the
  // run, over the deals both lines played (with common random numbers only). Absent: no pair.
  std::optional<std::vector<uint32_t>> pair;
  // With a pair: the reply holds the pair's sums alone (no lines, nothing dropped, no best), and
  // the full-sample drivers play the two lines only. Absent false.
  bool pair_only = false;
};

struct GradeBody {
  std::string mode;
  CardList cards;
  RowsIn rows;
  double fl = 0;
  std::optional<uint8_t> players;
  uint32_t seed = 0;
  std::optional<uint32_t> calib;
  std::optional<std::vector<double>> stacks;
  std::optional<uint64_t> job;
  std::optional<MultiplierMap> fl_multipliers;
  std::optional<bool> exact;
};

struct BaselineBody {
  std::string mode;
  std::optional<uint32_t> hands;
  std::optional<uint8_t> players;
  double fl = 0;
  uint32_t seed = 0;
  std::optional<uint32_t> worker;
  std::optional<uint32_t> workers;
  std::optional<uint32_t> from;
  std::optional<uint64_t> job;
  std::optional<std::string> panel;
  std::optional<std::vector<double>> stacks;
  std::optional<MultiplierMap> fl_multipliers;
};

struct FlValueBody {
  std::string mode;
  std::optional<uint8_t> players;
  std::optional<std::vector<double>> stacks;
  std::optional<uint32_t> max_refantasy;  // maxRefantasy
  std::optional<uint32_t> calib;
  std::optional<uint32_t> hands;
  std::optional<uint32_t> iters;
  std::optional<uint64_t> bottoms;
  std::optional<uint64_t> mids;
  std::optional<double> fl;
  std::optional<std::vector<int32_t>> opponent_counts;  // opponentCounts
  std::optional<uint64_t> job;
  std::optional<MultiplierMap> fl_multipliers;
  std::optional<bool> exact;
};

struct TaiwaneseBody {
  CardList hero_cards;  // heroCards
  uint8_t player_count = 0;  // playerCount
  uint8_t joker_count = 0;   // jokerCount
  uint32_t samples = 0;
  std::string policy;
  uint32_t seed = 0;
  std::optional<uint64_t> threads;
  std::optional<uint64_t> job;
};

struct LibraryRequest {
  std::string url;
  std::optional<std::string> method;
  std::optional<nlohmann::json> body;  // a JSON null counts as absent
};

// Reads a record (or a plain text, for cancel_solve's panel) from a JSON value.
template <class T>
ReadResult<T> read_record(const nlohmann::json& value);

template <> ReadResult<std::string> read_record<std::string>(const nlohmann::json&);
template <> ReadResult<RowsIn> read_record<RowsIn>(const nlohmann::json&);
template <> ReadResult<OpeningBody> read_record<OpeningBody>(const nlohmann::json&);
template <> ReadResult<FantasylandBody> read_record<FantasylandBody>(const nlohmann::json&);
template <> ReadResult<TrainerBody> read_record<TrainerBody>(const nlohmann::json&);
template <> ReadResult<ActBody> read_record<ActBody>(const nlohmann::json&);
template <> ReadResult<LinesBody> read_record<LinesBody>(const nlohmann::json&);
template <> ReadResult<GradeBody> read_record<GradeBody>(const nlohmann::json&);
template <> ReadResult<BaselineBody> read_record<BaselineBody>(const nlohmann::json&);
template <> ReadResult<FlValueBody> read_record<FlValueBody>(const nlohmann::json&);
template <> ReadResult<TaiwaneseBody> read_record<TaiwaneseBody>(const nlohmann::json&);
template <> ReadResult<LibraryRequest> read_record<LibraryRequest>(const nlohmann::json&);

// The request's rows as a board, copied unchanged: neither the row lengths nor the card codes are
// checked here (the command bodies do that where it matters).
ofc_engine::Board rows_of(const RowsIn& rows);
std::vector<ofc_engine::Board> rows_of(const std::vector<RowsIn>& rows);

}  // namespace corvane_lib
