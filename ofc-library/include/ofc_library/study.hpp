// The study record: every graded decision of the trainer, the Fantasyland drill, the library's
// practice and the review, kept in a SQLite file of its own in the data folder ("study.db", which
// the library list does not show: it lists "*.sqlite" files only), with the review queue built
// from its mistakes, scheduled by SuperMemo's SM-2, and the leak report read from it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ofc_library/result.hpp"

namespace ofc_library::study {

// The study file of a data folder, and the schema version this program writes.
inline constexpr std::string_view kStudyFileName = "study.db";
inline constexpr int kStudySchemaVersion = 1;
inline constexpr std::string_view kCardNotFoundMessage = "Review card not found.";
inline constexpr std::string_view kDecisionNotFoundMessage = "Study decision not found.";
std::filesystem::path study_path(const std::filesystem::path& folder);

// ---- SM-2 ---------------------------------------------------------------------------------------
// SuperMemo's SM-2 as published: a new item has the E-Factor 2.5; the intervals are I(1) = 1 day,
// I(2) = 6 days and I(n) = I(n-1) * EF after that, a fraction rounded up; after each repetition
// EF' = EF + (0.1 - (5 - q) * (0.08 + (5 - q) * 0.02)), never below 1.3; a response below 3 starts
// the repetitions again from I(1) without changing the E-Factor. The E-Factor is kept in
// hundredths, where every step of the formula is a whole number, so the schedule is exact.
struct Sm2State {
  int repetitions = 0;   // correct repetitions in a row
  int ef_centi = 250;    // E-Factor * 100
  int interval_days = 0; // the interval the last repetition set (0 before the first)
};
inline constexpr int kMinEfCenti = 130;
// The state after one repetition of quality q (0 to 5).
Sm2State sm2_review(Sm2State state, int quality) noexcept;
// The E-Factor change of quality q, in hundredths: 10, 0, -14, -32, -54, -80 for q = 5 ... 0.
int sm2_ef_delta_centi(int quality) noexcept;

// The quality an answer earns from the EV it lost: under the trainer's "best" bound 5 when it is
// the stored best line itself and 4 for another line; 3 for an inaccuracy; 1 for a mistake.
int answer_quality(double loss, bool best_line) noexcept;
// The trainer's verdict of an EV loss: "best" below 0.15, "inaccuracy" below 0.75, else "mistake".
std::string_view verdict_of(double loss) noexcept;
inline constexpr double kLossOk = 0.15;
inline constexpr double kLossMistake = 0.75;

// ---- days ---------------------------------------------------------------------------------------
// Days since 1970-01-01 (UTC) of a time in milliseconds, and a day as "YYYY-MM-DD".
int64_t day_of(int64_t ms) noexcept;
std::string day_text(int64_t day);
// The Monday that begins the day's week.
int64_t week_of(int64_t day) noexcept;

// ---- routes -------------------------------------------------------------------------------------
// Each opens the study file for the request and closes it before answering. `now` is the time in
// milliseconds the request is answered at (the page's clock, or the system's when it sends none).
// POST /api/study/decisions: records one graded decision (and its card when it is a mistake).
Result<nlohmann::json> record_decision(const std::filesystem::path& folder,
                                       const nlohmann::json& body, int64_t now);
// GET /api/study/due: the cards due on the day of `now`.
Result<nlohmann::json> due_cards(const std::filesystem::path& folder, std::string_view query,
                                 int64_t now);
// GET /api/study/cards: every card with its schedule.
Result<nlohmann::json> list_cards(const std::filesystem::path& folder, std::string_view query,
                                  int64_t now);
// POST /api/study/cards/<id>/answer: grades a placed answer and moves the card on its schedule.
Result<nlohmann::json> answer_card(const std::filesystem::path& folder, int64_t id,
                                   const nlohmann::json& body, int64_t now);
// GET /api/study/decision/<id>: one stored decision, whole.
Result<nlohmann::json> decision_detail(const std::filesystem::path& folder, int64_t id);
// GET /api/study/report: the leak report, the costliest mistakes, the weekly progress and the
// review figures, filtered by the query's mode, since, until and source.
Result<nlohmann::json> report(const std::filesystem::path& folder, std::string_view query,
                              int64_t now);
// GET /api/study/export?what=record|report&format=csv|json: {fileName, text}.
Result<nlohmann::json> export_study(const std::filesystem::path& folder, std::string_view query,
                                    int64_t now);

// The request's clock: the query's or the body's "now" (milliseconds) when it reads as one, else
// the system clock's.
int64_t request_now(std::string_view query, const std::optional<nlohmann::json>& body);

}  // namespace ofc_library::study
