// The study file, the decisions written into it and the review cards made from them.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <system_error>

#include "ofc_library/card_text.hpp"
#include "ofc_library/library_file.hpp"
#include "ofc_library/router.hpp"
#include "ofc_library/study.hpp"
#include "numbers_detail.hpp"
#include "routes_detail.hpp"
#include "study_detail.hpp"
#include "text_detail.hpp"

namespace ofc_library::study {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using api::query_param;

// Version 1. Every statement creates what is missing only; the file's user_version says which
// schema it holds, so a later version can tell an older file from its own.
constexpr const char* kStudySchema = R"sql(
CREATE TABLE IF NOT EXISTS decisions (
  id INTEGER PRIMARY KEY,
  at_ms INTEGER NOT NULL,
  mode TEXT NOT NULL,
  players INTEGER NOT NULL,
  street INTEGER,
  fl_size INTEGER,
  source TEXT NOT NULL,
  kind TEXT NOT NULL,
  position_json TEXT NOT NULL,
  user_line_json TEXT NOT NULL,
  best_line_json TEXT NOT NULL,
  lines_json TEXT NOT NULL DEFAULT '[]',
  ev_loss REAL NOT NULL,
  loss_lo REAL,
  loss_hi REAL,
  samples INTEGER NOT NULL,
  seed INTEGER NOT NULL,
  settings_json TEXT NOT NULL,
  verdict TEXT NOT NULL,
  effect TEXT NOT NULL,
  card_id INTEGER
);
CREATE INDEX IF NOT EXISTS decisions_at ON decisions(at_ms);
CREATE TABLE IF NOT EXISTS cards (
  id INTEGER PRIMARY KEY,
  decision_id INTEGER NOT NULL UNIQUE REFERENCES decisions(id),
  repetitions INTEGER NOT NULL DEFAULT 0,
  ef_centi INTEGER NOT NULL DEFAULT 250,
  interval_days INTEGER NOT NULL DEFAULT 0,
  due_day INTEGER NOT NULL,
  created_ms INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS cards_due ON cards(due_day);
CREATE TABLE IF NOT EXISTS reviews (
  id INTEGER PRIMARY KEY,
  card_id INTEGER NOT NULL REFERENCES cards(id),
  decision_id INTEGER NOT NULL REFERENCES decisions(id),
  at_ms INTEGER NOT NULL,
  quality INTEGER NOT NULL,
  correct INTEGER NOT NULL,
  ev_loss REAL NOT NULL,
  interval_before INTEGER NOT NULL,
  interval_after INTEGER NOT NULL,
  ef_before INTEGER NOT NULL,
  ef_after INTEGER NOT NULL,
  due_day INTEGER NOT NULL
);
)sql";

// Every figure the report reads, so that it reads this index and never the rows with their
// positions and lines. Added beside version 1: made when missing, by every open.
constexpr const char* kFiguresIndex =
    "CREATE INDEX IF NOT EXISTS decisions_figures ON decisions(at_ms, mode, source, players, "
    "street, fl_size, kind, ev_loss, loss_lo, loss_hi, samples, seed, verdict, effect)";

// Cards are numbered from 0 to 53, which is why a position's dead list may hold up to 54.
constexpr int kMaxCard = 53;

// Puts the file's path and the reason into one message. The path goes through path_text so that
// the message stays valid UTF-8 whatever bytes the name has.
std::string damaged(const fs::path& path, std::string_view why) {
  return std::string(kStudyDamagedMessage) + ": " + path_text(path) + " (SQLite: " +
         std::string(why) + ")";
}

// symlink_status looks at the link itself, where status would follow it to its target. A missing
// file or a failed lookup counts as no link.
bool is_link(const fs::path& path) {
  std::error_code ignored;
  return fs::is_symlink(fs::symlink_status(path, ignored));
}

// ---- reading a request ------------------------------------------------------------------------

bool int_in(const json& v, int64_t low, int64_t high) {
  if (v.is_number_unsigned()) return v.get<uint64_t>() <= static_cast<uint64_t>(high);
  // A number held as floating point is refused even when it is whole, such as 3.0.
  if (!v.is_number_integer()) return false;
  int64_t i = v.get<int64_t>();
  return i >= low && i <= high;
}

bool card_list(const json& v, size_t most) {
  if (!v.is_array() || v.size() > most) return false;
  return std::all_of(v.begin(), v.end(), [](const json& c) { return int_in(c, 0, kMaxCard); });
}

// All three rows must be present, though each may be empty, with at most 3, 5 and 5 cards. Later
// code relies on this when it calls at() on the rows without a test.
bool rows_of(const json& v) {
  if (!v.is_object()) return false;
  for (auto [row, size] : {std::pair{"top", 3}, {"mid", 5}, {"bot", 5}}) {
    auto it = v.find(row);
    if (it == v.end() || !card_list(*it, size)) return false;
  }
  return true;
}

bool finite_or_absent(const json& obj, const char* key) {
  auto it = obj.find(key);
  // Null counts as absent. A value of another type, or one that is not finite, is refused rather
  // than ignored.
  return it == obj.end() || it->is_null() || (it->is_number() && std::isfinite(it->get<double>()));
}

// A line: the rows it places (whole rows of a board, or the cards of one decision), the discard
// (-1, a card, or a list of cards) and optional figures.
bool line_of(const json& v) {
  if (!rows_of(v)) return false;
  auto d = v.find("discard");
  // One field covers three cases: -1 for no discard, a number for one card and a list for several.
  // cards_of reads all three, and answer_line writes the same forms.
  if (d != v.end() && !d->is_null() && !int_in(*d, -1, kMaxCard) && !card_list(*d, 17))
    return false;
  for (const char* key : {"ev", "foul", "flq", "roy"}) {
    if (!finite_or_absent(v, key)) return false;
  }
  return true;
}

// Requires the hero's rows and a tray with at least one card; opponents, dead cards and text may
// be missing. It is used twice: on a decision sent in, and on the stored position in answer_card
// before placement_error reads it.
bool position_of(const json& v) {
  if (!v.is_object()) return false;
  auto hero = v.find("hero");
  if (hero == v.end() || !rows_of(*hero)) return false;
  auto tray = v.find("tray");
  if (tray == v.end() || !card_list(*tray, 17) || tray->empty()) return false;
  auto opponents = v.find("opponents");
  if (opponents != v.end()) {
    if (!opponents->is_array() || opponents->size() > 3) return false;
    for (const json& o : *opponents) {
      if (!rows_of(o)) return false;
    }
  }
  auto dead = v.find("dead");
  if (dead != v.end() && !card_list(*dead, 54)) return false;
  auto text = v.find("text");
  return text == v.end() || text->is_string();
}

// Gives none for a missing key, another type and a value that is not finite alike, so a caller
// that must tell these apart uses finite_or_absent first.
std::optional<double> number_of(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return std::nullopt;
  double d = it->get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

// A figure missing from both lines gives a difference of zero in effect_of, but one missing from a
// single line is compared as 0.
double figure(const json& line, const char* key) { return number_of(line, key).value_or(0.0); }

// What a mistake did, read from the two lines' figures: a fouling risk taken, a Fantasyland
// chance missed or chased, or royalties left; "other" when none stands out, "none" for a best
// line.
std::string effect_of(std::string_view verdict, const json& user, const json& best) {
  if (verdict == "best") return "none";
  // foul and flq are the user's figure minus the best line's, while roy is the other way round, so
  // a positive roy means royalties given up.
  double foul = figure(user, "foul") - figure(best, "foul");
  double flq = figure(user, "flq") - figure(best, "flq");
  double roy = figure(best, "roy") - figure(user, "roy");
  // The order decides when several hold. With foul 0.20 against 0.12 the difference is 0.08, so
  // the result is "foul" even if flq also fell by 0.10.
  if (foul >= 0.05) return "foul";
  if (flq <= -0.05) return "flMissed";
  if (flq >= 0.05) return "flChased";
  if (roy >= 0.25) return "royalties";
  return "other";
}

// Every refused field ends in the same message with the field's name in quotes.
Failure field(std::string_view name) {
  return fail(std::string(kDecisionFieldMessage) + "\"" + std::string(name) + "\".");
}

// "review" matters beyond this list: record_decision makes no card for it, and filtered leaves it
// out when no source is named.
constexpr std::string_view kSources[] = {"trainer", "drill", "practice", "review"};
constexpr std::string_view kKinds[] = {"opening", "placement", "discard", "fantasyland"};
// The same three words verdict_of returns, so a verdict sent in and one worked out here are
// interchangeable.
constexpr std::string_view kVerdicts[] = {"best", "inaccuracy", "mistake"};

// The array's length is deduced from the list passed in, so a word added to a list needs no change
// here. A value that is not a string matches nothing.
template <size_t N>
bool one_of(const json& v, const std::string_view (&names)[N]) {
  if (!v.is_string()) return false;
  const auto& s = v.get_ref<const std::string&>();
  return std::find(std::begin(names), std::end(names), s) != std::end(names);
}

// A checked decision, ready to be written.
struct Decision : DecisionHead {
  json position;
  json user_line;
  json best_line;
  // Starts as an empty array, so a decision sent without lines is stored as "[]", the same as the
  // column's default.
  json lines = json::array();
  double loss = 0;
  // An absent bound stays empty and is stored as NULL, which keeps an unknown interval apart from
  // one at zero.
  std::optional<double> loss_lo;
  std::optional<double> loss_hi;
  int64_t samples = 0;
  int64_t seed = 0;
  json settings;
  std::string verdict;
  std::string effect;
};

// Checks the fields one after another and returns at the first that fails, naming it. No database
// is touched here, so a refused body leaves no trace. now is used only when the body has no time
// of its own.
Result<Decision> read_decision_body(const json& body, int64_t now) {
  if (!body.is_object()) return field("body");
  // member returns a reference, so the null it hands out for a missing key has to outlive the
  // call. It also makes a missing key and an explicit null look the same to the checks below.
  static const json kAbsent;
  auto member = [&](const char* key) -> const json& {
    auto it = body.find(key);
    return it == body.end() ? kAbsent : *it;
  };
  Decision d;
  const json& at = member("at");
  if (!at.is_null() && !int_in(at, 0, std::numeric_limits<int64_t>::max())) return field("at");
  d.at_ms = at.is_null() ? now : at.get<int64_t>();
  const json& mode = member("mode");
  if (!mode.is_string() || !Format::parse(mode.get<std::string>())) return field("mode");
  d.mode = mode.get<std::string>();
  if (!int_in(member("players"), 2, 4)) return field("players");
  d.players = member("players").get<int64_t>();
  const json& street = member("street");
  const json& fl = member("flSize");
  if (!street.is_null() && !int_in(street, 0, 4)) return field("street");
  if (!fl.is_null() && !int_in(fl, 13, 17)) return field("flSize");
  // Exactly one of the two must be given: both missing and both present make the sides equal, and
  // either case is reported as "street".
  if (street.is_null() == fl.is_null()) return field("street");
  if (!street.is_null()) d.street = street.get<int64_t>();
  if (!fl.is_null()) d.fl_size = fl.get<int64_t>();
  if (!one_of(member("source"), kSources)) return field("source");
  d.source = member("source").get<std::string>();
  if (!one_of(member("kind"), kKinds)) return field("kind");
  d.kind = member("kind").get<std::string>();
  if (!position_of(member("position"))) return field("position");
  d.position = member("position");
  if (!line_of(member("userLine"))) return field("userLine");
  d.user_line = member("userLine");
  if (!line_of(member("bestLine"))) return field("bestLine");
  d.best_line = member("bestLine");
  const json& lines = member("lines");
  if (!lines.is_null()) {
    // Every candidate line needs its "ev", because answer_card works out the loss of a matching
    // answer from it.
    if (!lines.is_array() || lines.size() > kMaxStoredLines ||
        !std::all_of(lines.begin(), lines.end(),
                     [](const json& l) { return line_of(l) && number_of(l, "ev"); }))
      return field("lines");
    d.lines = lines;
  }
  auto loss = number_of(body, "loss");
  if (!loss) return field("loss");
  d.loss = *loss;
  // Each key is paired with the field it fills. A bad value is refused by name, while an absent
  // one leaves the field empty.
  for (auto [key, out] : {std::pair{"lossLo", &d.loss_lo}, {"lossHi", &d.loss_hi}}) {
    if (!finite_or_absent(body, key)) return field(key);
    *out = number_of(body, key);
  }
  // Up to the 32-bit unsigned maximum, which fits in the signed 64-bit field without loss.
  if (!int_in(member("samples"), 0, std::numeric_limits<uint32_t>::max())) return field("samples");
  d.samples = member("samples").get<int64_t>();
  if (!int_in(member("seed"), 0, std::numeric_limits<uint32_t>::max())) return field("seed");
  d.seed = member("seed").get<int64_t>();
  const json& settings = member("settings");
  if (!settings.is_object()) return field("settings");
  d.settings = settings;
  const json& verdict = member("verdict");
  if (!verdict.is_null() && !one_of(verdict, kVerdicts)) return field("verdict");
  // A verdict in the body is kept even where the loss alone would give another; without one the
  // loss decides.
  d.verdict = verdict.is_null() ? std::string(verdict_of(d.loss)) : verdict.get<std::string>();
  // Worked out here from the two lines' figures; an effect sent in the body is not read.
  d.effect = effect_of(d.verdict, d.user_line, d.best_line);
  return d;
}

// card is empty for a decision from record_decision and holds the card's id when the decision is
// an answer to that card. The bound numbers follow the column list, so a new column has to be
// added in the list, the placeholders and the bindings together.
int64_t insert_decision(db::Connection& c, const Decision& d, std::optional<int64_t> card) {
  db::Statement st(c,
                   "INSERT INTO decisions(at_ms, mode, players, street, fl_size, source, kind, "
                   "position_json, user_line_json, best_line_json, lines_json, ev_loss, loss_lo, "
                   "loss_hi, samples, seed, settings_json, verdict, effect, card_id) VALUES "
                   "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, "
                   "?18, ?19, ?20)");
  st.bind(1, d.at_ms);
  st.bind(2, d.mode);
  st.bind(3, d.players);
  st.bind(4, d.street);
  st.bind(5, d.fl_size);
  st.bind(6, d.source);
  st.bind(7, d.kind);
  st.bind(8, d.position.dump());
  st.bind(9, d.user_line.dump());
  st.bind(10, d.best_line.dump());
  st.bind(11, d.lines.dump());
  st.bind(12, d.loss);
  st.bind(13, d.loss_lo);
  st.bind(14, d.loss_hi);
  st.bind(15, d.samples);
  st.bind(16, d.seed);
  st.bind(17, d.settings.dump());
  st.bind(18, d.verdict);
  st.bind(19, d.effect);
  st.bind(20, card);
  st.run();
  // Has to be read before the next insert on this connection, which would replace it.
  return c.last_insert_rowid();
}

// ---- lines --------------------------------------------------------------------------------------

std::vector<int> cards_of(const json& v) {
  // Reads a list, a single card, or -1 and null as no cards. The entries are taken as integers
  // without a test, so the value should have passed card_list or line_of first.
  std::vector<int> out;
  if (v.is_array()) {
    for (const json& c : v) out.push_back(c.get<int>());
  } else if (v.is_number_integer() && v.get<int>() >= 0) {
    out.push_back(v.get<int>());
  }
  return out;
}

// A line as a comparable key: each row's cards in ascending order.
std::string line_key(const json& line) {
  // Top [5, 2] and top [2, 5] both begin "2,5,|", so the order in which cards were laid down does
  // not matter. The comma keeps 1 and 12 apart from 11 and 2, and the bar keeps the rows apart.
  // The discard is left out, since for one tray the placed cards already settle it.
  std::string key;
  for (const char* row : {"top", "mid", "bot"}) {
    auto cards = cards_of(line.at(row));
    std::sort(cards.begin(), cards.end());
    for (int c : cards) key += std::to_string(c) + ",";
    key += "|";
  }
  return key;
}

// The check of a placed answer against the position, with the trainer's own messages.
std::optional<std::string> placement_error(const json& position, const json& best,
                                           const json& line) {
  // Relies on position_of, line_of and rows_of having passed for its three arguments: at() throws
  // on a missing row. It returns the text to show for the first problem found, and none when the
  // answer can be graded.
  const json& hero = position.at("hero");
  std::vector<int> tray = cards_of(position.at("tray"));
  // The best line tells how many cards the street throws away. A tray of 3 with one discard leaves
  // 2 to place.
  size_t discards = best.contains("discard") ? cards_of(best.at("discard")).size() : 0;
  // The sizes are unsigned, so a plain subtraction would wrap to a huge number if the discards
  // outnumbered the tray.
  size_t to_place = tray.size() > discards ? tray.size() - discards : 0;
  std::vector<int> placed;
  size_t count = 0;
  static const std::pair<const char*, const char*> kRows[] = {
      {"top", "Top"}, {"mid", "Middle"}, {"bot", "Bottom"}};
  for (auto [row, name] : kRows) {
    // Free places in the row: a top row that already holds 2 cards has room for 1. rows_of caps
    // the hero's rows at the same sizes, so the subtraction cannot wrap.
    size_t room = (std::string_view(row) == "top" ? 3 : 5) - hero.at(row).size();
    auto cards = cards_of(line.at(row));
    for (int c : cards) {
      std::string text = api::card_text(static_cast<Card>(c));
      if (std::find(tray.begin(), tray.end(), c) == tray.end()) return text + " is not dealt";
      // placed is shared by all three rows, so a card used in two rows is caught as well as one
      // repeated within a row.
      if (std::find(placed.begin(), placed.end(), c) != placed.end())
        return text + " is already placed";
      placed.push_back(c);
    }
    if (cards.size() > room) return std::string(name) + " has no room for that many";
    count += cards.size();
  }
  // The totals are compared last, so a wrong card or a full row gets its own message before any
  // count is mentioned.
  if (count > to_place) {
    return "Only " + std::to_string(to_place) +
           (to_place == 1 ? " more card is" : " more cards are") + " placed this street";
  }
  if (count < to_place) return "Place " + std::to_string(to_place - count) + " more";
  return std::nullopt;
}

// The answer as a whole line: its rows, and the tray's cards it did not place as the discard.
json answer_line(const json& position, const json& line) {
  // Called after placement_error has accepted the line, so every placed card comes from the tray
  // and what is left over is the discard.
  std::vector<int> tray = cards_of(position.at("tray"));
  json out{{"top", line.at("top")}, {"mid", line.at("mid")}, {"bot", line.at("bot")}};
  json discard = json::array();
  for (int c : tray) {
    bool used = false;
    for (const char* row : {"top", "mid", "bot"}) {
      auto cards = cards_of(line.at(row));
      used = used || std::find(cards.begin(), cards.end(), c) != cards.end();
    }
    if (!used) discard.push_back(c);
  }
  // Written in the forms line_of accepts: the bare number for one card, -1 for none and a list for
  // more.
  out["discard"] = discard.size() == 1 ? json(discard[0]) : discard.empty() ? json(-1) : discard;
  return out;
}

std::string day_or(int64_t day) { return day_text(day); }

// The column numbers are those of kCardSelect, so a change to that list must be matched here. The
// row is read at the statement's current position, after a step that returned true.
json card_json(const db::Statement& st, int64_t today) {
  // Columns: card id, decision id, repetitions, ef, interval, due day, created, mode, players,
  // street, fl_size, source, kind, position, ev_loss, verdict, effect, at, best line.
  int64_t due = st.integer(5);
  // The E-Factor is stored in whole hundredths, so 250 goes out as 2.5. A card counts as due on
  // its due day and on every later one.
  json card{{"id", st.integer(0)},
            {"decisionId", st.integer(1)},
            {"repetitions", st.integer(2)},
            {"eFactor", static_cast<double>(st.integer(3)) / 100.0},
            {"intervalDays", st.integer(4)},
            {"dueDay", day_or(due)},
            {"due", due <= today},
            {"mode", st.text(7)},
            {"players", st.integer(8)},
            {"source", st.text(11)},
            {"kind", st.text(12)},
            {"position", api::parse_json_column(st.text(13)).value_or(json())},
            {"loss", st.real(14)},
            {"verdict", st.text(15)},
            {"effect", st.text(16)},
            {"at", st.integer(17)}};
  // How many of the tray's cards an answer places: all but the best line's discards.
  json position = card["position"];
  // A best line that does not parse becomes an empty object, which counts as no discards, so the
  // card is still listed.
  json best = api::parse_json_column(st.text(18)).value_or(json::object());
  // A position without a readable tray counts as 0 cards here. answer_card is where such a card is
  // refused.
  size_t tray = position.is_object() && position.contains("tray") && position["tray"].is_array()
                    ? position["tray"].size()
                    : 0;
  size_t discards = best.is_object() && best.contains("discard") ? cards_of(best["discard"]).size() : 0;
  card["toPlace"] = tray > discards ? tray - discards : 0;
  auto street = st.optional_integer(9);
  auto fl = st.optional_integer(10);
  card["street"] = street ? json(*street) : json();
  card["flSize"] = fl ? json(*fl) : json();
  return card;
}

constexpr const char* kCardSelect =
    "SELECT c.id, c.decision_id, c.repetitions, c.ef_centi, c.interval_days, c.due_day, "
    "c.created_ms, d.mode, d.players, d.street, d.fl_size, d.source, d.kind, d.position_json, "
    "d.ev_loss, d.verdict, d.effect, d.at_ms, d.best_line_json FROM cards c JOIN decisions d ON "
    "d.id = c.decision_id ";

// Text that is no number, zero and negative values all give the fallback, and larger values are
// cut to 1000: "0" gives the fallback and "5000" gives 1000.
int64_t limit_of(std::string_view query, int64_t fallback) {
  auto text = query_param(query, "limit");
  auto value = text ? parse_int64(*text) : std::nullopt;
  return value && *value > 0 ? std::min<int64_t>(*value, 1000) : fallback;
}

}  // namespace

fs::path study_path(const fs::path& folder) { return folder / std::string(kStudyFileName); }

// The order of the steps matters: the folder is made, links are refused, the file is opened, its
// content and version are read, and only then are the settings and the schema written. A damaged
// file or one from a newer schema is therefore turned away before this function changes it. On
// success the caller owns the connection, and each request opens its own.
Result<db::Connection> open_study(const fs::path& folder) {
  auto made = create_folder(folder);
  if (!made) return std::move(made).failure();
  fs::path path = study_path(folder);
  // The empty name is the study file itself; the others are the files SQLite keeps beside it. A
  // link at any of them would send reads and writes to some other place.
  for (const char* companion : {"", "-wal", "-shm", "-journal"}) {
    fs::path file = path;
    file += companion;
    if (is_link(file)) return fail(std::string(kLinkedFileMessage) + ": " + path_text(file));
  }
  std::error_code size_error;
  // Taken before the connection is made, so it describes the file as it was found. An empty file
  // counts as new. If the size cannot be read, the file counts as not fresh and is checked.
  bool fresh = !fs::exists(path) || fs::file_size(path, size_error) == 0;
  // An optional, because the connection is made inside the try block but has to outlive it.
  std::optional<db::Connection> c;
  try {
    c.emplace(path, db::library_open_flags(), kBusyTimeoutMs);
  } catch (const db::Error& e) {
    return fail(std::string(e.what()) + ": " + path_text(path));
  }
  // A file that does not read whole is never written: every check reads before anything writes.
  int64_t version = 0;
  auto read_through = [&]() -> std::optional<std::string> {
    // A file this process checked (or wrote) and nobody changed since is not read through again.
    if (!fresh && !db::checked_sound(c->file())) {
      // quick_check gives the single row "ok" for a sound file and otherwise a row for each
      // problem, which are joined with "; " into one text.
      db::Statement check(*c, "PRAGMA quick_check");
      std::string verdict;
      while (check.step()) verdict += (verdict.empty() ? "" : "; ") + check.text(0);
      if (verdict != "ok") return verdict;
      // Reached only after "ok", so a file that failed is read through again at the next open.
      db::record_sound(c->file());
    }
    db::Statement v(*c, "PRAGMA user_version");
    // A new database has user_version 0, which is below the schema's version and leads to the
    // creation step further down.
    version = v.step() ? v.integer(0) : 0;
    return std::nullopt;
  };
  // SQLite's own text, not the library's description: this file is the study record.
  auto checked = [&]() -> Result<std::optional<std::string>> {
    // There are three outcomes: a failure when SQLite could not read the file, a text when it read
    // it and found damage, and an empty value when all is well. The first two both end in the
    // damaged message.
    try {
      return read_through();
    } catch (const db::Error& e) {
      return fail(e.what());
    }
  };
  auto verdict = checked();
  if (!verdict) return fail(damaged(path, verdict.error()));
  if (*verdict) return fail(damaged(path, **verdict));
  // A later schema may hold rows this code would misread, so the file is refused before the
  // journal mode or the tables are touched.
  if (version > kStudySchemaVersion) {
    return fail(std::string(kStudyNewerMessage) + ": " + path_text(path) + " (schema " +
                std::to_string(version) + ")");
  }
  auto ready = db::attempt([&] {
    c->execute("PRAGMA foreign_keys = ON");
    c->execute("PRAGMA journal_mode = WAL");
    // A decision is answered only once it is on the disk.
    c->execute("PRAGMA synchronous = FULL");
    if (version < kStudySchemaVersion) {
      // The schema and its version in one transaction: a stop while making it leaves none.
      c->execute("BEGIN IMMEDIATE");
      // If two connections both saw version 0, the second waits at BEGIN IMMEDIATE and then finds
      // the tables made; IF NOT EXISTS turns its statements into no-ops.
      c->execute(kStudySchema);
      c->execute(kFiguresIndex);
      c->execute("PRAGMA user_version = " + std::to_string(kStudySchemaVersion));
      c->execute("COMMIT");
      db::record_sound(c->file());
    } else {
      // A no-op, and no write, once the index is there.
      c->execute(kFiguresIndex);
    }
  });
  if (!ready) return std::move(ready).failure();
  return std::move(*c);
}

// Takes the time from the query first, then from the body, then from the system clock, in
// milliseconds since 1970. A negative or unreadable value is passed over for the next source and
// causes no error.
int64_t request_now(std::string_view query, const std::optional<json>& body) {
  if (auto text = query_param(query, "now")) {
    if (auto value = parse_int64(*text); value && *value >= 0) return *value;
  }
  if (body && body->is_object()) {
    auto it = body->find("now");
    if (it != body->end() && int_in(*it, 0, std::numeric_limits<int64_t>::max()))
      return it->get<int64_t>();
  }
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

Result<json> record_decision(const fs::path& folder, const json& body, int64_t now) {
  // Measured on the body as it is written out again, so spaces in the request do not count. It is
  // reported like a field, under the name "size".
  if (body.is_object() && body.dump().size() > kMaxDecisionBytes) return field("size");
  auto decision = read_decision_body(body, now);
  if (!decision) return std::move(decision).failure();
  const Decision& d = *decision;
  // contains comes first because [] on a constant object needs the key to exist. Only a literal
  // true switches this on; 1 or "true" does not.
  bool inaccuracies = body.contains("reviewInaccuracies") && body["reviewInaccuracies"] == true;
  // An answer to a card already belongs to that card, so it gets no second one however much it
  // lost.
  bool carded = d.source != "review" &&
                (d.verdict == "mistake" || (inaccuracies && d.verdict == "inaccuracy"));
  auto open = open_study(folder);
  if (!open) return std::move(open).failure();
  return db::attempt([&] {
    // The decision and its card land together or not at all.
    db::Transaction tx(*open);
    int64_t id = insert_decision(*open, d, std::nullopt);
    json card;
    if (carded) {
      // Repetitions, E-Factor and interval are left to the table's defaults of 0, 250 and 0, the
      // state sm2_review starts from.
      db::Statement st(*open,
                       "INSERT INTO cards(decision_id, due_day, created_ms) VALUES (?1, ?2, ?3)");
      st.bind(1, id);
      // The mistake is the first meeting; the first repetition comes a day later.
      int64_t due = day_of(d.at_ms) + 1;
      // Counted from the time of the decision and not from now, so a decision sent in days later
      // may be due at once. One made on day 0 is due on day 1, 1970-01-02.
      st.bind(2, due);
      st.bind(3, d.at_ms);
      st.run();
      card = json{{"id", open->last_insert_rowid()}, {"dueDay", day_text(due)}};
    }
    tx.commit();
    // card stays null when none was made, which tells the page that this decision will not come
    // back for review.
    return json{{"id", id}, {"verdict", d.verdict}, {"effect", d.effect}, {"card", card}};
  });
}

// Lists the cards due by the end of today, the longest overdue first, and by id within a day so
// that the order is stable. An empty mode takes every format.
Result<json> due_cards(const fs::path& folder, std::string_view query, int64_t now) {
  auto open = open_study(folder);
  if (!open) return std::move(open).failure();
  const std::string mode = query_param(query, "mode").value_or("");
  int64_t today = day_of(now);
  int64_t limit = limit_of(query, 100);
  return db::attempt([&] {
    json cards = json::array();
    db::Statement st(*open, std::string(kCardSelect) +
                                "WHERE c.due_day <= ?1 AND (?2 = '' OR d.mode = ?2) "
                                "ORDER BY c.due_day, c.id LIMIT ?3");
    st.bind(1, today);
    st.bind(2, mode);
    st.bind(3, limit);
    while (st.step()) cards.push_back(card_json(st, today));
    // Counted apart from the list, which stops at the limit: with 250 cards due and the default of
    // 100, "due" says 250 while "cards" holds 100.
    db::Statement count(*open,
                        "SELECT count(*) FROM cards c WHERE c.due_day <= ?1 AND (?2 = '' OR "
                        "(SELECT d.mode FROM decisions d WHERE d.id = c.decision_id) = ?2)");
    count.bind(1, today);
    count.bind(2, mode);
    count.step();
    return json{{"today", day_text(today)}, {"due", count.integer(0)}, {"cards", cards}};
  });
}

// The same rows as due_cards but without the date condition, so cards that lie ahead are included
// and each one's "due" tells them apart.
Result<json> list_cards(const fs::path& folder, std::string_view query, int64_t now) {
  auto open = open_study(folder);
  if (!open) return std::move(open).failure();
  const std::string mode = query_param(query, "mode").value_or("");
  int64_t today = day_of(now);
  return db::attempt([&] {
    json cards = json::array();
    db::Statement st(*open, std::string(kCardSelect) +
                                "WHERE (?1 = '' OR d.mode = ?1) ORDER BY c.due_day, c.id LIMIT ?2");
    st.bind(1, mode);
    st.bind(2, limit_of(query, 500));
    while (st.step()) cards.push_back(card_json(st, today));
    return json{{"today", day_text(today)}, {"cards", cards}};
  });
}

// Grades one answer to a card and moves the card on. The answer is checked against the stored
// position and its loss is found; then the answer, the review and the card's new schedule are
// written together. If the loss is not known, it returns before any of these writes and asks for a
// solve, and the page calls again with the result.
Result<json> answer_card(const fs::path& folder, int64_t id, const json& body, int64_t now) {
  // Points into body, so no copy is made; it is null when there is no line. The shape is checked
  // before the study is opened.
  const json* line = body.is_object() && body.contains("line") ? &body["line"] : nullptr;
  if (!line || !rows_of(*line)) return fail(std::string(kAnswerLineMessage));
  auto open = open_study(folder);
  if (!open) return std::move(open).failure();

  // decision is filled only in part: time, source, user line, loss, verdict and effect are missing
  // until the review copy below sets them.
  struct Stored {
    Decision decision;
    int64_t decision_id = 0;
    Sm2State state;
    json lines;
  };
  // The outer result tells a failed read from a good one; the optional inside it tells a missing
  // card from a found one.
  auto stored = db::attempt([&]() -> std::optional<Stored> {
    db::Statement st(*open,
                     "SELECT c.decision_id, c.repetitions, c.ef_centi, c.interval_days, d.mode, "
                     "d.players, d.street, d.fl_size, d.kind, d.position_json, d.best_line_json, "
                     "d.lines_json, d.seed, d.settings_json, d.samples FROM cards c JOIN decisions "
                     "d ON d.id = c.decision_id WHERE c.id = ?1");
    st.bind(1, id);
    if (!st.step()) return std::nullopt;
    Stored s;
    s.decision_id = st.integer(0);
    // The values are given by position, so their order must match the fields of Sm2State and the
    // order of the selected columns.
    s.state = {static_cast<int>(st.integer(1)), static_cast<int>(st.integer(2)),
               static_cast<int>(st.integer(3))};
    Decision& d = s.decision;
    d.mode = st.text(4);
    d.players = st.integer(5);
    d.street = st.optional_integer(6);
    d.fl_size = st.optional_integer(7);
    d.kind = st.text(8);
    // Text that does not parse becomes null here, and position_of below then refuses the card as
    // damaged.
    d.position = api::parse_json_column(st.text(9)).value_or(json());
    d.best_line = api::parse_json_column(st.text(10)).value_or(json());
    s.lines = api::parse_json_column(st.text(11)).value_or(json::array());
    d.seed = st.integer(12);
    d.settings = api::parse_json_column(st.text(13)).value_or(json::object());
    d.samples = st.integer(14);
    return s;
  });
  if (!stored) return std::move(stored).failure();
  if (!*stored) return fail(std::string(kCardNotFoundMessage));
  Stored& s = **stored;
  // Stored text is checked again with the rules used when it came in, because placement_error and
  // line_key call at() on it and would throw on a missing row.
  if (!position_of(s.decision.position) || !line_of(s.decision.best_line)) {
    return fail(damaged(study_path(folder), "the card's position does not read"));
  }
  // The refusal leaves card and schedule as they were, so the same card can be answered again.
  if (auto refused = placement_error(s.decision.position, s.decision.best_line, *line)) {
    return fail(std::move(*refused));
  }

  // The answer's loss: none for the best line itself, the stored figure of a line the grade
  // measured, else the page's re-solve at the stored settings (or the request for one).
  json answer = answer_line(s.decision.position, *line);
  // Built from the rows alone, so cards laid in another order still match the best line or a
  // stored one.
  std::string key = line_key(answer);
  bool best = key == line_key(s.decision.best_line);
  std::optional<double> loss;
  std::optional<double> lo, hi;
  // The original solve's count, kept unless a fresh measurement brings its own.
  int64_t samples = s.decision.samples;
  if (best) loss = 0.0;
  double best_ev = figure(s.decision.best_line, "ev");
  if (!loss && s.lines.is_array()) {
    for (const json& l : s.lines) {
      if (line_of(l) && line_key(l) == key) {
        // With a best line at 4.2 and this one at 3.9 the loss is 0.3. A stored line whose figure
        // is above the best line's counts as no loss, not as a gain.
        loss = std::max(0.0, best_ev - figure(l, "ev"));
        // The figures are copied onto the answer so that effect_of can compare them with the best
        // line's.
        for (const char* k : {"foul", "flq", "roy", "ev"}) {
          if (l.contains(k)) answer[k] = l[k];
        }
        break;
      }
    }
  }
  if (!loss) {
    // Looked at only when the answer is neither the best line nor a stored one; otherwise a
    // measurement in the body is ignored.
    const json* measured = body.contains("measured") ? &body["measured"] : nullptr;
    if (measured && measured->is_object() && number_of(*measured, "loss")) {
      loss = std::max(0.0, *number_of(*measured, "loss"));
      lo = number_of(*measured, "lossLo");
      hi = number_of(*measured, "lossHi");
      // An unusable sample count is passed over and the stored one stays; it does not make the
      // measurement fail.
      if (measured->contains("samples") && int_in((*measured)["samples"], 0, 1 << 30))
        samples = (*measured)["samples"].get<int64_t>();
      for (const char* k : {"foul", "flq", "roy", "ev"}) {
        if (number_of(*measured, k)) answer[k] = (*measured)[k];
      }
    } else {
      // A successful reply, not a failure, and nothing about the answer has been stored yet. It
      // carries the stored settings and seed, so the new solve can be made under the same
      // conditions as the first.
      return json{{"needsSolve", true},
                  {"mode", s.decision.mode},
                  {"position", s.decision.position},
                  {"settings", s.decision.settings},
                  {"seed", s.decision.seed},
                  {"line", answer}};
    }
  }
  // Without measured bounds the interval shrinks to the loss itself, so both optionals hold a
  // value when they are read for the reply.
  if (!lo) lo = loss;
  if (!hi) hi = loss;

  // The best line gets 5, another line with a loss below kLossOk 4, an inaccuracy 3 and a mistake
  // 1.
  int quality = answer_quality(*loss, best);
  // A new card answered with the best line goes to interval 1 and E-Factor 260; the same again
  // gives 6 days and 270; a third gives 6 * 270 / 100 = 16.2, rounded up to 17. A mistake sets the
  // interval back to 1 and leaves the E-Factor alone.
  Sm2State after = sm2_review(s.state, quality);
  // Counted from the day of the answer and not from the old due day, so a card answered late still
  // gets its full interval.
  int64_t due = day_of(now) + after.interval_days;
  // The copy keeps the mode, players, street, kind, position, best line, seed and settings, so the
  // review is stored as a full decision of its own.
  Decision review = s.decision;
  review.at_ms = now;
  review.source = "review";
  review.user_line = answer;
  // The candidate lines stay with the original decision, where the next answer to this card looks
  // them up.
  review.lines = json::array();
  review.loss = *loss;
  review.loss_lo = lo;
  review.loss_hi = hi;
  review.samples = samples;
  review.verdict = std::string(verdict_of(*loss));
  review.effect = effect_of(review.verdict, answer, s.decision.best_line);
  // The same limit at which sm2_review starts a card again, so "not correct" and "back to one day"
  // go together.
  bool correct = quality >= 3;
  auto written = db::attempt([&] {
    db::Transaction tx(*open);
    // Comes first because the review row refers to the new decision's id. That id is the answer's
    // own row, not the decision the card was made from, and the card's id is stored with it.
    int64_t decision = insert_decision(*open, review, id);
    db::Statement r(*open,
                    "INSERT INTO reviews(card_id, decision_id, at_ms, quality, correct, ev_loss, "
                    "interval_before, interval_after, ef_before, ef_after, due_day) VALUES (?1, "
                    "?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    r.bind(1, id);
    r.bind(2, decision);
    r.bind(3, now);
    r.bind(4, quality);
    r.bind(5, correct ? 1 : 0);
    r.bind(6, *loss);
    // State before and after are both kept, so the history of a card can be read from its reviews
    // although the card row holds only the latest state.
    r.bind(7, s.state.interval_days);
    r.bind(8, after.interval_days);
    r.bind(9, s.state.ef_centi);
    r.bind(10, after.ef_centi);
    r.bind(11, due);
    r.run();
    // In the same transaction as the review, so a card cannot move on without the review that
    // moved it.
    db::Statement u(*open,
                    "UPDATE cards SET repetitions = ?2, ef_centi = ?3, interval_days = ?4, "
                    "due_day = ?5 WHERE id = ?1");
    u.bind(1, id);
    u.bind(2, after.repetitions);
    u.bind(3, after.ef_centi);
    u.bind(4, after.interval_days);
    u.bind(5, due);
    u.run();
    tx.commit();
  });
  if (!written) return std::move(written).failure();
  // The best line is part of the reply only now that the answer is stored; the needsSolve reply
  // does not include it.
  return json{{"card", id},
              {"quality", quality},
              {"correct", correct},
              {"verdict", review.verdict},
              {"loss", *loss},
              {"lossLo", *lo},
              {"lossHi", *hi},
              {"line", answer},
              {"bestLine", s.decision.best_line},
              {"repetitions", after.repetitions},
              {"eFactor", static_cast<double>(after.ef_centi) / 100.0},
              {"intervalDays", after.interval_days},
              {"dueDay", day_text(due)}};
}

// The single decision with its candidate lines, which decision_json leaves out to keep the lists
// and exports smaller.
Result<json> decision_detail(const fs::path& folder, int64_t id) {
  auto open = open_study(folder);
  if (!open) return std::move(open).failure();
  auto read = db::attempt([&]() -> std::optional<json> {
    db::Statement st(*open, std::string("SELECT ") + kDecisionColumns +
                                ", lines_json FROM decisions WHERE id = ?1");
    st.bind(1, id);
    if (!st.step()) return std::nullopt;
    json out = decision_json(read_decision(st));
    // read_decision uses columns 0 to 18, so the extra one appended to the select is number 19. A
    // column added to kDecisionColumns moves it.
    out["lines"] = api::parse_json_column(st.text(19)).value_or(json::array());
    return out;
  });
  if (!read) return std::move(read).failure();
  if (!*read) return fail(std::string(kDecisionNotFoundMessage));
  return std::move(**read);
}

// Reads columns 0 to 14, which must stay in the order of kFigureColumns. The row's four JSON texts
// are left unset.
DecisionRow read_figures(const db::Statement& st) {
  DecisionRow r;
  r.id = st.integer(0);
  r.at_ms = st.integer(1);
  r.mode = st.text(2);
  r.players = st.integer(3);
  r.street = st.optional_integer(4);
  r.fl_size = st.optional_integer(5);
  r.source = st.text(6);
  r.kind = st.text(7);
  r.loss = st.real(8);
  r.loss_lo = st.optional_real(9);
  r.loss_hi = st.optional_real(10);
  r.samples = st.integer(11);
  r.seed = st.integer(12);
  r.verdict = st.text(13);
  r.effect = st.text(14);
  return r;
}

// Calls read_figures for the first fifteen columns, so kDecisionColumns has to begin with the same
// list in the same order.
DecisionRow read_decision(const db::Statement& st) {
  DecisionRow r = read_figures(st);
  r.position_json = st.text(15);
  r.user_line_json = st.text(16);
  r.best_line_json = st.text(17);
  r.settings_json = st.text(18);
  return r;
}

// The one JSON form of a decision, used by the record export, the costliest list and
// decision_detail. It parses the four JSON texts, so it needs a row from read_decision; one from
// read_figures has nothing in them. Missing values and text that does not parse become null.
json decision_json(const DecisionRow& r) {
  auto opt = [](const auto& v) { return v ? json(*v) : json(); };
  return json{{"id", r.id},
              {"at", r.at_ms},
              {"day", day_text(day_of(r.at_ms))},
              {"mode", r.mode},
              {"players", r.players},
              {"street", opt(r.street)},
              {"flSize", opt(r.fl_size)},
              {"source", r.source},
              {"kind", r.kind},
              {"loss", r.loss},
              {"lossLo", opt(r.loss_lo)},
              {"lossHi", opt(r.loss_hi)},
              {"samples", r.samples},
              {"seed", r.seed},
              {"verdict", r.verdict},
              {"effect", r.effect},
              {"position", api::parse_json_column(r.position_json).value_or(json())},
              {"userLine", api::parse_json_column(r.user_line_json).value_or(json())},
              {"bestLine", api::parse_json_column(r.best_line_json).value_or(json())},
              {"settings", api::parse_json_column(r.settings_json).value_or(json())}};
}

std::string street_label(const DecisionHead& r) {
  // The size is tested first, so a row with a Fantasyland size is named by it whatever its street
  // holds. Street 0 reads "Initial" and street 3 "Street 3".
  if (r.fl_size) return "Fantasyland " + std::to_string(*r.fl_size);
  int64_t s = r.street.value_or(0);
  return s == 0 ? std::string("Initial") : "Street " + std::to_string(s);
}

// Nothing is refused here: an unknown mode or source simply matches no rows, and a bound that is
// not a whole number counts as not given.
Filter read_filter(std::string_view query) {
  Filter f;
  f.mode = api::query_param(query, "mode").value_or("");
  f.source = api::query_param(query, "source").value_or("");
  auto ms = [&](const char* name) -> std::optional<int64_t> {
    auto text = api::query_param(query, name);
    return text ? parse_int64(*text) : std::nullopt;
  };
  f.since_ms = ms("since");
  f.until_ms = ms("until");
  return f;
}

namespace {

// Both forms share one WHERE clause, so figures and whole rows agree on what the filter selects.
// INDEXED BY makes the statement fail if the index is missing, which is why open_study creates it
// on every open.
std::vector<DecisionRow> filtered(db::Connection& c, const Filter& f, bool whole) {
  // The figures from their own index (the planner would take the narrower one on at_ms).
  db::Statement st(c, std::string("SELECT ") + (whole ? kDecisionColumns : kFigureColumns) +
                          (whole ? " FROM decisions" : " FROM decisions INDEXED BY decisions_figures") +
                          " WHERE (?1 = '' OR mode = ?1) AND "
                          "(?2 = 'all' OR (?2 = '' AND source <> 'review') OR source = ?2) AND at_ms >= ?3 AND "
                          "at_ms < ?4 ORDER BY at_ms, id");
  st.bind(1, f.mode);
  // Empty means everything but reviews, "all" means everything, and another word must match
  // exactly. Reviews stay out by default because they repeat positions that are already counted.
  st.bind(2, f.source);
  st.bind(3, f.since_ms.value_or(std::numeric_limits<int64_t>::min()));
  // The end is exclusive, so one period can begin where another ends without counting a decision
  // twice.
  st.bind(4, f.until_ms.value_or(std::numeric_limits<int64_t>::max()));
  std::vector<DecisionRow> rows;
  while (st.step()) rows.push_back(whole ? read_decision(st) : read_figures(st));
  return rows;
}

}  // namespace

// For the export, which needs the positions and lines; it reads far more data than
// filtered_figures.
std::vector<DecisionRow> filtered_decisions(db::Connection& c, const Filter& f) {
  return filtered(c, f, true);
}

// For the report's sums and groups. The rows come in time order, which the tie rule of the
// costliest list depends on.
std::vector<DecisionRow> filtered_figures(db::Connection& c, const Filter& f) {
  return filtered(c, f, false);
}

// Gives none when the id is unknown, so the caller decides whether that is an error; build_report
// skips the row.
std::optional<DecisionRow> stored_decision(db::Connection& c, int64_t id) {
  db::Statement st(c, std::string("SELECT ") + kDecisionColumns + " FROM decisions WHERE id = ?1");
  st.bind(1, id);
  if (!st.step()) return std::nullopt;
  return read_decision(st);
}

}  // namespace ofc_library::study
