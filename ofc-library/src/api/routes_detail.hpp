// The routes behind the router: the active library's summary, the list of library files, creating
// and switching libraries, the practice pick and record, and the solution list and detail.
// Each opens its own connection and closes it before it answers. Objects are nlohmann::json, so
// their keys come out in ascending byte order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ofc_library/db.hpp"
#include "ofc_library/result.hpp"
#include "ofc_library/router.hpp"

namespace ofc_library::api {

inline constexpr std::string_view kSolutionNotFoundMessage = "Solution not found.";
inline constexpr std::string_view kDatabaseExistsMessage =
    "A database with that name already exists.";
inline constexpr std::string_view kDatabaseNotFoundMessage = "Database not found.";
inline constexpr std::string_view kEmptySectionMessage =
    "No library solutions are available in this section.";
inline constexpr std::string_view kInvalidPracticeResultMessage = "Invalid practice result.";
inline constexpr std::string_view kPositionNotFoundMessage = "Saved position not found.";
inline constexpr std::string_view kPositionLabelMessage =
    "A position label must be text of at most 100 characters.";
inline constexpr std::string_view kPositionResultMessage =
    "A saved position's result must hold its candidate lines.";
inline constexpr std::string_view kPositionTooLargeMessage =
    "A saved position must be at most 1 MB.";
inline constexpr size_t kMaxPositionLabel = 100;        // characters (code points)
inline constexpr size_t kMaxPositionBytes = 1u << 20;  // label, request and result as stored
inline constexpr std::string_view kNoRemovalReason =
    "This after-opponent line did not store a removal effect.";

// GET /api/summary: counts, metadata, the file, the generation status and the thread hints.
Result<nlohmann::json> summary(const Site& site);
// GET /api/databases: every "*.sqlite" entry of the folder, opened (and so brought up to the
// schema) one after another.
Result<nlohmann::json> databases(const Site& site);
// POST /api/databases/new and /api/databases/load: the body's "name" (when it is a text).
Result<nlohmann::json> new_database(const Site& site, const std::optional<nlohmann::json>& body);
Result<nlohmann::json> load_database(const Site& site, const std::optional<nlohmann::json>& body);

// GET /api/practice/next (and /api/trainer/random): the detail of a least-practised solution.
Result<nlohmann::json> practice_next(const Site& site, std::string_view query);
// POST /api/practice/<id>: stores one graded attempt.
Result<nlohmann::json> record_practice(const Site& site, int64_t id, const nlohmann::json& body);

// GET /api/solutions: the filtered, ordered list.
Result<nlohmann::json> list_solutions(const Site& site, std::string_view query);
// GET /api/solution/<id>: one solution with its candidates.
Result<nlohmann::json> solution_detail(const Site& site, int64_t id);
// GET /api/book/answer?mode=<format>&cards=<five codes>: {"found": false} unless the active
// library is of that format and holds the opening's canonical hand as a blind solution; then
// {"found": true, "book": the library's book record or null, "solution": the solution's detail
// with the hero cards and every candidate's rows in the asked suits ("storedCards" keeps the
// stored ones)}.
Result<nlohmann::json> book_answer(const Site& site, std::string_view query);
// What knowing the opponent's opening was worth in an "after" solution; the fallback record when
// there is none or it cannot be read. Never fails.
nlohmann::json removal_record(db::Connection& connection, int64_t solution_id);

// POST /api/positions/save {label, request, result}: {id}. The request passes the site's check
// and is stored without the worker's share (job, worker); the result reads as line rows.
Result<nlohmann::json> save_position(const Site& site, const nlohmann::json& body);
// GET /api/positions[?mode=]: {id, label, mode, createdAt}, newest first.
Result<nlohmann::json> list_positions(const Site& site, std::string_view query);
// GET /api/positions/<id>: {id, label, mode, request, result, createdAt}.
Result<nlohmann::json> load_position(const Site& site, int64_t id);
// POST /api/positions/<id>/delete: {deleted: true}.
Result<nlohmann::json> delete_position(const Site& site, int64_t id);

// A JSON column as stored: the parsed value, or none when the text is not JSON or nests deeper
// than any record the library writes. Never throws.
std::optional<nlohmann::json> parse_json_column(std::string_view text);
// A card or row column: the parsed array, or [] for anything else.
nlohmann::json card_list_column(std::string_view text);

}  // namespace ofc_library::api
