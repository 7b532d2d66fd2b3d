// What the study record's routes share: the opened file, the stored decision as a record, and the
// reads of a request's members.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ofc_library/db.hpp"
#include "ofc_library/result.hpp"

namespace ofc_library::study {

inline constexpr std::string_view kStudyDamagedMessage =
    "The study record is damaged and is left as it is";
inline constexpr std::string_view kStudyNewerMessage =
    "The study record was written by a newer version of Corvane and is left as it is";
inline constexpr std::string_view kDecisionFieldMessage = "A study decision needs a valid ";
inline constexpr std::string_view kAnswerLineMessage =
    "An answer needs a line: its top, mid and bot cards.";
inline constexpr std::string_view kExportKindMessage =
    "An export is what=record or what=report, format=csv or format=json.";
inline constexpr size_t kMaxDecisionBytes = 1u << 20;
inline constexpr size_t kMaxStoredLines = 4000;

// The study file opened for one request: created with its schema when absent, checked whole
// (quick_check) and of this program's schema version, else the failure that names it.
Result<db::Connection> open_study(const std::filesystem::path& folder);

// What every decision row says of where the decision was taken.
struct DecisionHead {
  int64_t at_ms = 0;
  std::string mode;
  int64_t players = 0;
  std::optional<int64_t> street;
  std::optional<int64_t> fl_size;
  std::string source;
  std::string kind;
};

// One decision row as the report and the export read it.
struct DecisionRow : DecisionHead {
  int64_t id = 0;
  double loss = 0;
  std::optional<double> loss_lo;
  std::optional<double> loss_hi;
  int64_t samples = 0;
  int64_t seed = 0;
  std::string verdict;
  std::string effect;
  std::string position_json;
  std::string user_line_json;
  std::string best_line_json;
  std::string settings_json;
};
// The figures (the first 15 columns) read from the figures' index alone; then the JSON columns.
inline constexpr const char* kFigureColumns =
    "id, at_ms, mode, players, street, fl_size, source, kind, ev_loss, loss_lo, loss_hi, samples, "
    "seed, verdict, effect";
inline constexpr const char* kDecisionColumns =
    "id, at_ms, mode, players, street, fl_size, source, kind, ev_loss, loss_lo, loss_hi, samples, "
    "seed, verdict, effect, position_json, user_line_json, best_line_json, settings_json";
DecisionRow read_decision(const db::Statement& st);
// A statement's figure columns only; the JSON members stay empty.
DecisionRow read_figures(const db::Statement& st);
// The row as JSON, its JSON columns parsed.
nlohmann::json decision_json(const DecisionRow& row);
// "Initial", "Street 1" ... "Street 4", or "Fantasyland 14" ... for a Fantasyland hand.
std::string street_label(const DecisionHead& row);

// The query's filters of the report and the export.
struct Filter {
  std::string mode;    // "" for every format
  std::string source;  // "" for every source but the review's own answers
  std::optional<int64_t> since_ms;
  std::optional<int64_t> until_ms;
};
Filter read_filter(std::string_view query);
// The filter's decisions in time order, whole; or their figures only (what the report sums).
std::vector<DecisionRow> filtered_decisions(db::Connection& connection, const Filter& filter);
std::vector<DecisionRow> filtered_figures(db::Connection& connection, const Filter& filter);
// One decision, whole.
std::optional<DecisionRow> stored_decision(db::Connection& connection, int64_t id);

}  // namespace ofc_library::study
