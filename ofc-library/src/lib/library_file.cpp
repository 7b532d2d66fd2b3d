/*
 * Opens, locks and checks the SQLite file that holds a library, and reports failures as message
 * texts that failure_code sorts into busy, storage or invalid_input. A name becomes a path through
 * clean_database_name and database_path; open_database then makes the folder, refuses links,
 * connects and adds absent schema, while open_read_only and open_immutable add none. kSchema both
 * creates the tables and, parsed by schema_names, tells which ones belong here. GenerationLock
 * works apart from SQLite's own locks: it keeps an flock on a file beside the library for as long
 * as the object lives. The checks before a write build on check_sound, whose wording other
 * functions here match by its lead.
 */
#include "ofc_library/library_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string_view>
#include <utility>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include "ofc_engine/rules.hpp"
#include "text_detail.hpp"

namespace ofc_library {

namespace fs = std::filesystem;

// schema_names searches this text for the exact "CREATE ... IF NOT EXISTS " leads, so a new
// statement must keep that spelling and spacing to be noticed. opponent_key is NOT NULL because
// SQLite treats NULLs in a UNIQUE constraint as distinct, which would let duplicate solutions in.
// The ON DELETE CASCADE clauses act only on connections with foreign keys switched on, as
// open_database does. practice_log has no such reference, so its rows outlast a deleted solution.
const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS metadata (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS solutions (
  id INTEGER PRIMARY KEY,
  scenario_type TEXT NOT NULL CHECK (scenario_type IN ('blind', 'after')),
  hero_key TEXT NOT NULL,
  hero_cards_json TEXT NOT NULL,
  opponent_key TEXT NOT NULL DEFAULT '',
  opponent_cards_json TEXT,
  opponent_top_json TEXT,
  opponent_mid_json TEXT,
  opponent_bot_json TEXT,
  opponent_policy TEXT,
  opponent_samples INTEGER,
  opponent_seed INTEGER,
  opponent_best_set_key TEXT,
  opponent_best_ev REAL,
  opponent_best_ci95 REAL,
  archetype TEXT NOT NULL,
  features_json TEXT NOT NULL,
  samples INTEGER NOT NULL,
  screen_samples INTEGER NOT NULL,
  seed INTEGER NOT NULL,
  policy TEXT NOT NULL DEFAULT 'v5',
  fl_value REAL NOT NULL DEFAULT 22,
  effective_stack REAL NOT NULL DEFAULT 100,
  max_refantasy INTEGER NOT NULL DEFAULT 3,
  best_set_key TEXT NOT NULL,
  best_ev REAL NOT NULL,
  best_ci95 REAL NOT NULL,
  foul_pct REAL NOT NULL,
  fantasyland_pct REAL NOT NULL,
  avg_royalties REAL NOT NULL,
  accuracy_signature TEXT,
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
  UNIQUE (scenario_type, hero_key, opponent_key)
);
CREATE TABLE IF NOT EXISTS candidates (
  id INTEGER PRIMARY KEY,
  solution_id INTEGER NOT NULL REFERENCES solutions(id) ON DELETE CASCADE,
  rank INTEGER NOT NULL,
  set_key TEXT NOT NULL,
  top_json TEXT NOT NULL,
  mid_json TEXT NOT NULL,
  bot_json TEXT NOT NULL,
  ev REAL NOT NULL,
  ci95 REAL NOT NULL,
  ev_loss REAL NOT NULL,
  loss_ci95 REAL NOT NULL,
  samples INTEGER NOT NULL,
  foul_pct REAL NOT NULL,
  opponent_foul_pct REAL NOT NULL,
  fantasyland_pct REAL NOT NULL,
  fantasyland_weighted_pct REAL,
  avg_fantasyland_count REAL,
  avg_fantasyland_value REAL,
  avg_royalties REAL NOT NULL,
  row_points REAL NOT NULL,
  royalty_net REAL NOT NULL,
  fantasyland_net REAL NOT NULL,
  UNIQUE (solution_id, rank),
  UNIQUE (solution_id, set_key)
);
CREATE TABLE IF NOT EXISTS fantasyland_solutions (
  id INTEGER PRIMARY KEY,
  mode TEXT NOT NULL,
  card_key TEXT NOT NULL,
  cards_text TEXT NOT NULL,
  cards_json TEXT NOT NULL,
  card_count INTEGER NOT NULL,
  stay_value REAL NOT NULL,
  effective_stack REAL NOT NULL,
  max_refantasy INTEGER NOT NULL,
  precision TEXT NOT NULL,
  exact INTEGER NOT NULL CHECK (exact IN (0, 1)),
  forced_foul INTEGER NOT NULL CHECK (forced_foul IN (0, 1)),
  top_json TEXT,
  mid_json TEXT,
  bot_json TEXT,
  discard_json TEXT,
  score REAL,
  royalties REAL,
  expected_row_points REAL,
  stay INTEGER CHECK (stay IS NULL OR stay IN (0, 1)),
  stay_reason TEXT,
  continuation_value REAL,
  calibration_hands INTEGER NOT NULL,
  calibration_foul_rate REAL,
  search TEXT NOT NULL,
  elapsed_ms INTEGER NOT NULL,
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
  updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
  UNIQUE (mode, card_key, stay_value, effective_stack, max_refantasy, precision)
);
CREATE TABLE IF NOT EXISTS removal_effects (
  solution_id INTEGER PRIMARY KEY REFERENCES solutions(id) ON DELETE CASCADE,
  blind_solution_id INTEGER NOT NULL REFERENCES solutions(id) ON DELETE CASCADE,
  blind_set_key TEXT NOT NULL,
  blind_action_conditioned_ev REAL NOT NULL,
  knowledge_gain REAL NOT NULL,
  gain_ci95 REAL NOT NULL,
  action_changed INTEGER NOT NULL CHECK (action_changed IN (0, 1)),
  significance_score REAL NOT NULL,
  significance_reason TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_removal_gain ON removal_effects(knowledge_gain DESC);
CREATE TABLE IF NOT EXISTS practice_log (
  id INTEGER PRIMARY KEY,
  solution_id INTEGER NOT NULL,
  result TEXT NOT NULL CHECK (result IN ('correct', 'close', 'missed')),
  chosen_set_key TEXT,
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);
CREATE TABLE IF NOT EXISTS saved_positions (
  id INTEGER PRIMARY KEY,
  label TEXT NOT NULL DEFAULT '',
  mode TEXT NOT NULL,
  request_json TEXT NOT NULL,
  result_json TEXT NOT NULL,
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);
)sql";

namespace {

// The type and name of every table and index kSchema makes, read from the schema itself.
std::vector<std::pair<std::string, std::string>> schema_names() {
  std::vector<std::pair<std::string, std::string>> names;
  const std::string_view schema(kSchema);
  for (const auto& [type, lead] : {std::pair<const char*, std::string_view>{"table", "CREATE TABLE IF NOT EXISTS "},
                                   {"index", "CREATE INDEX IF NOT EXISTS "}}) {
    // The next search starts past the lead just found; starting at the same place would find it
    // again and never end.
    for (size_t at = schema.find(lead); at != std::string_view::npos;
         at = schema.find(lead, at + lead.size())) {
      // A name ends at the first space or bracket: "metadata (" gives "metadata", and
      // "idx_removal_gain ON" gives "idx_removal_gain".
      const size_t from = at + lead.size();
      names.emplace_back(type, schema.substr(from, schema.find_first_of(" (", from) - from));
    }
  }
  return names;
}

// Whether every table and index of kSchema is there already.
bool has_whole_schema(db::Connection& connection) {
  // One prepared statement serves all the names. Only type and name are compared, so a table with
  // the right name but other columns counts as present.
  db::Statement st(connection, "SELECT 1 FROM sqlite_master WHERE type = ? AND name = ?");
  for (const auto& [type, name] : schema_names()) {
    // SQLite refuses new bindings on a statement that has been stepped and not reset.
    st.reset();
    st.bind(1, type);
    st.bind(2, name);
    if (!st.step()) return false;
  }
  return true;
}

// A library file, or a companion SQLite keeps beside it, that is a link would take the
// connection out of the folder (and make a dangling link's target): such a file is not opened.
Result<void> refuse_links(const fs::path& path) {
  // Besides the library itself, these are the names SQLite derives for its write-ahead log, shared
  // memory and rollback journal.
  for (const char* companion : {"", "-wal", "-shm", "-journal"}) {
    fs::path file = path;
    file += companion;
    std::error_code ignored;
    // symlink_status looks at the link and not its target, so a dangling link is caught too. A
    // path that does not exist is no link and passes, which lets a new library be created.
    if (fs::is_symlink(fs::symlink_status(file, ignored))) {
      return fail(std::string(kLinkedFileMessage) + ": " + path_text(file));
    }
  }
  return {};
}

// Written out by ranges so that the locale has no say and the bytes of non-ASCII UTF-8 text are
// turned down.
bool ascii_alnum(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Takes off repeated endings, so "a.sqlite.sqlite" becomes "a". A name that is nothing but the
// suffix comes back empty, which the caller has to handle.
std::string_view strip_suffix_runs(std::string_view name, std::string_view suffix) noexcept {
  while (name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix) {
    name.remove_suffix(suffix.size());
  }
  return name;
}


}  // namespace

// Gives the bare name without its ending, or fails. Since dots and slashes are not allowed in what
// remains, the name cannot lead out of the folder it is joined to. A mixed-case ending such as
// "a.Sqlite" is not stripped, and its dot then gets the name refused.
Result<std::string> clean_database_name(std::string_view name) {
  name = trim_white_space(name);
  name = strip_suffix_runs(name, ".sqlite");
  name = strip_suffix_runs(name, ".SQLITE");
  // The empty test comes first because front() on an empty view is undefined. The limit of 64
  // counts what is left after trimming and stripping.
  bool ok = !name.empty() && name.size() <= 64 && ascii_alnum(name.front()) &&
            std::all_of(name.begin(), name.end(), [](char c) {
              return ascii_alnum(c) || c == ' ' || c == '-' || c == '_';
            });
  if (!ok) return fail(std::string(kBadNameMessage));
  return std::string(name);
}

// The ending is put back after cleaning, so "main" and "main.sqlite" lead to the same file.
Result<fs::path> database_path(const fs::path& folder, std::string_view name) {
  auto clean = clean_database_name(name);
  if (!clean) return std::move(clean).failure();
  return folder / (*clean + ".sqlite");
}

// Error 2 on Linux reads "No such file or directory (os error 2)". failure_code looks for "os
// error", so changing this wording can change how a failure is classed.
std::string os_error_text(const std::error_code& error) {
  // An int needs at most 11 characters, as in -2147483648, so to_chars cannot run out of room.
  char code[16];
  auto [end, ec] = std::to_chars(code, code + sizeof code, error.value());
  (void)ec;
  return error.message() + " (os error " + std::string(code, end) + ")";
}

Result<void> create_folder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  // Only the error code is tested: create_directories also returns false when the folder was
  // already there, which is a success here.
  if (error) return fail(os_error_text(error));
  return {};
}

// Appends to the file name instead of adding a path component: "main.sqlite" gives
// "main.sqlite-lock" in the same folder.
fs::path GenerationLock::file_of(const fs::path& library) {
  fs::path file = library;
  file += "-lock";
  return file;
}

namespace {

// held_by_book compares the start of the lock file with the first of these, so neither text may
// begin with the other.
constexpr std::string_view kBookHolder = "book\n";
constexpr std::string_view kGenerationHolder = "generation\n";

// Whether the lock file says a book holds it (what its holder wrote when it took the lock).
bool held_by_book(int fd) {
  char text[16];
  ssize_t n = ::pread(fd, text, sizeof text, 0);
  // The cast keeps the comparison signed: a failed read gives -1, which as an unsigned number
  // would pass for a long read. A short, empty or unreadable file counts as not held by a book.
  return n >= static_cast<ssize_t>(kBookHolder.size()) &&
         std::string_view(text, kBookHolder.size()) == kBookHolder;
}

}  // namespace

// Tries once for the exclusive lock and does not wait for another holder. On success the returned
// object owns the descriptor and with it the lock; the failure paths after the open close it
// themselves. The lock file stays on disk afterwards, since it is the flock and not the file's
// presence that counts.
Result<GenerationLock> GenerationLock::take(const fs::path& library, LockHolder holder) {
  fs::path parent = library.parent_path();
  if (!parent.empty()) {
    auto made = create_folder(parent);
    if (!made) return std::move(made).failure();
  }
  const fs::path file = file_of(library);
  // Close-on-exec: a child process (the web view's) must not carry the lock past our end.
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    // Copied at once, because later calls may overwrite errno.
    const int error = errno;
    // With O_NOFOLLOW, open reports a link in the last path component as ELOOP.
    if (error == ELOOP) return fail(std::string(kLinkedFileMessage) + ": " + path_text(file));
    return fail(os_error_text(std::error_code(error, std::system_category())));
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    // A signal interrupted the call and nothing was decided, so it is tried again.
    if (error == EINTR) continue;
    if (error == EWOULDBLOCK) {
      // The holder's text is read through this descriptor, so it has to happen before the close.
      // flock is advisory and does not stop the read.
      const bool book = held_by_book(fd);
      ::close(fd);
      return fail(std::string(book ? kBookRunningMessage : kGenerationRunningMessage));
    }
    ::close(fd);
    return fail(os_error_text(std::error_code(error, std::system_category())));
  }
  // The holder's kind, for the starts it refuses; the lock holds whether or not this is written.
  const std::string_view kind = holder == LockHolder::Book ? kBookHolder : kGenerationHolder;
  // Emptied first because the texts differ in length: "book\n" written over "generation\n" would
  // leave "book\nation\n".
  if (::ftruncate(fd, 0) == 0) {
    [[maybe_unused]] ssize_t written = ::pwrite(fd, kind.data(), kind.size(), 0);
  }
  return GenerationLock(fd);
}

// Probes by asking for a shared lock without waiting. The answer holds only for that moment, so
// work that needs the lock must still call take. Without O_CREAT the probe leaves no file behind,
// and a lock file that cannot be opened counts as not held.
bool GenerationLock::held(const fs::path& library) {
  const int fd = ::open(file_of(library).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  int taken;
  while ((taken = ::flock(fd, LOCK_SH | LOCK_NB)) != 0 && errno == EINTR) {
  }
  // Worked out before the close, which may change errno. Failures other than EWOULDBLOCK do not
  // count as held.
  const bool busy = taken != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // lets go of the shared lock, when it was had
  return busy;
}

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
GenerationLock::GenerationLock(GenerationLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

GenerationLock& GenerationLock::operator=(GenerationLock&& other) noexcept {
  // Without this test, assigning an object to itself would close its own descriptor and lose the
  // lock while still keeping the number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

// Closing the only descriptor of the lock's open file lets go of the lock.
GenerationLock::~GenerationLock() {
  if (fd_ >= 0) ::close(fd_);
}

// Creates the library when there is none. A file that fails the soundness check is still opened,
// only without additions to its schema, so a caller that must refuse damage has to check for it
// separately.
Result<db::Connection> open_database(const fs::path& path) {
  fs::path parent = path.parent_path();
  if (!parent.empty()) {
    auto made = create_folder(parent);
    if (!made) return std::move(made).failure();
  }
  // Must come before the connection is made, since opening may already create or touch files
  // through a link.
  if (auto linked = refuse_links(path); !linked) return std::move(linked).failure();
  std::optional<db::Connection> connection;
  try {
    connection.emplace(path, db::library_open_flags(), kBusyTimeoutMs);
  } catch (const db::Error& e) {
    return fail(std::string(e.what()) + ": " + path_text(path));
  }
  auto ready = db::attempt([&] {
    // SQLite keeps this setting per connection and ignores changes to it inside a transaction, so
    // it is set on each open and ahead of BEGIN.
    connection->execute("PRAGMA foreign_keys = ON");
    // The switch to write-ahead logging cannot be made inside a transaction either. The mode is
    // stored in the file and lasts after this connection.
    connection->execute("PRAGMA journal_mode = WAL");
    // The schema is made in one transaction, so that a process stopped while making it leaves
    // none of it rather than some of its tables; a library that holds it all takes no write lock.
    // A damaged file is not written: it keeps the tables it has.
    if (!has_whole_schema(*connection) && check_sound(*connection)) {
      // IMMEDIATE takes the write lock at the start. If two processes both found the schema
      // incomplete, the second waits its turn, and IF NOT EXISTS then skips what the first has
      // made.
      connection->execute("BEGIN IMMEDIATE");
      connection->execute(kSchema);
      // If a statement before this one throws, the transaction is still open and closing the
      // connection rolls it back.
      connection->execute("COMMIT");
    }
  });
  if (!ready) return std::move(ready).failure();  // the connection closes here
  return std::move(*connection);
}

// Makes neither folder nor file: without the create flag, a missing library is a failure.
Result<db::Connection> open_read_only(const fs::path& path) {
  if (auto linked = refuse_links(path); !linked) return std::move(linked).failure();
  try {
    // NOMUTEX drops SQLite's own locking around the connection, so two threads must not use it at
    // the same time.
    return db::Connection(path, SQLite::OPEN_READONLY | SQLite::OPEN_NOMUTEX, kBusyTimeoutMs);
  } catch (const db::Error& e) {
    return fail(std::string(e.what()) + ": " + path_text(path));
  }
}

Result<db::Connection> open_immutable(const fs::path& path) {
  if (auto linked = refuse_links(path); !linked) return std::move(linked).failure();
  try {
    // The URI flag makes SQLite read the second argument as a URI with parameters; without it the
    // text would be taken as a plain file name.
    return db::Connection(path, db::immutable_uri(path),
                          SQLite::OPEN_READONLY | SQLite::OPEN_NOMUTEX | SQLITE_OPEN_URI,
                          kBusyTimeoutMs);
  } catch (const db::Error& e) {
    return fail(std::string(e.what()) + ": " + path_text(path));
  }
}

// Succeeds for a sound file and otherwise fails in one of two ways: damage gives a message
// starting with kDamagedLibraryLead, while a check that could not be carried out gives the plain
// database error. refuse_damaged relies on that difference.
Result<void> check_sound(db::Connection& connection) {
  // quick_check reads through the whole database, so a file already recorded as sound is not read
  // again.
  if (db::checked_sound(connection.file())) return {};
  std::string verdict;
  try {
    db::Statement st(connection, "PRAGMA quick_check");
    verdict = st.step() ? st.text(0) : std::string("ok");
  } catch (const db::Error& e) {
    // A check that cannot read its way through the file has found the damage too.
    // A file that is no database at all is not a damaged library; its open says what it is.
    if ((e.code() & 0xff) != SQLITE_CORRUPT) return fail(db::describe(e));
    // The low byte of an extended SQLite code is its primary code: 267 masks to 11,
    // SQLITE_CORRUPT, and so lands here as damage.
    verdict = e.what();
  }
  if (verdict == "ok") {
    // Only a good verdict is recorded; a damaged file is checked afresh each time.
    db::record_sound(connection.file());
    return {};
  }
  // The first complaint: SQLite puts a "*** in database main ***" line and then one line each.
  std::string_view first = verdict;
  // "*** in database main ***\nPage 5: ..." is cut down to "Page 5: ...". A heading with no line
  // after it is kept, so that the message still says something.
  while (first.starts_with("***") && first.find('\n') != std::string_view::npos) {
    first.remove_prefix(first.find('\n') + 1);
  }
  // When there is no further newline, find gives npos and substr takes all that is left.
  verdict = std::string(first.substr(0, first.find('\n')));
  return fail(std::string(kDamagedLibraryLead) + " (" + verdict + "): " + connection.file());
}

// Fails when the file holds tables, views or triggers that kSchema does not name, and lists them
// in the message. Absent tables of our own are no failure, and foreign indexes are not looked at.
Result<void> check_own_tables(db::Connection& connection) {
  const auto ours = schema_names();
  auto others = db::attempt([&] {
    std::string names;
    // In LIKE a bare underscore matches any character. Escaped, the pattern leaves out SQLite's
    // internal names such as sqlite_sequence, but not a table called "sqlitex".
    db::Statement st(connection,
                     "SELECT name FROM sqlite_master WHERE type IN ('table', 'view', 'trigger') "
                     "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name");
    while (st.step()) {
      std::string name = st.text(0);
      if (std::any_of(ours.begin(), ours.end(), [&](const auto& o) { return o.second == name; })) continue;
      if (!names.empty()) names += ", ";
      names += name;
    }
    return names;
  });
  if (!others) return std::move(others).failure();
  if (others->empty()) return {};
  return fail(std::string(kForeignTablesLead) + " (" + *others + "): " + connection.file());
}

// Fails only on damage that was actually found. A missing file, one that cannot be opened and a
// check that could not run all pass, leaving those cases to whatever opens the library next.
Result<void> refuse_damaged(const fs::path& path) {
  std::error_code error;
  if (fs::symlink_status(path, error).type() == fs::file_type::not_found) return {};
  auto connection = open_read_only(path);
  if (!connection) return {};
  auto sound = check_sound(*connection);
  // The lead tells a verdict of damage from other errors of check_sound.
  if (!sound && sound.error().starts_with(kDamagedLibraryLead)) return sound;
  return {};
}

// Stricter than refuse_damaged: here a file that cannot be opened or checked is refused as well. A
// missing file passes, as there is nothing in it to protect.
Result<void> check_writable_library(const fs::path& path) {
  std::error_code error;
  const auto status = fs::symlink_status(path, error);
  if (status.type() == fs::file_type::not_found) return {};
  auto connection = open_read_only(path);
  if (!connection) return std::move(connection).failure();
  // Soundness comes first, because the table names are read from the same file and mean little if
  // it is damaged.
  if (auto sound = check_sound(*connection); !sound) return sound;
  return check_own_tables(*connection);
}

// Takes whole runs of quotes off both ends and leaves inner ones: "\"\"a\"b\"" becomes "a\"b".
// Text made only of quotes gives an empty view. The result points into the argument and must not
// outlive it.
std::string_view strip_quotes(std::string_view text) noexcept {
  size_t begin = text.find_first_not_of('"');
  if (begin == std::string_view::npos) return {};
  size_t end = text.find_last_not_of('"');
  return text.substr(begin, end - begin + 1);
}

// The key is the table's primary key, so one step is enough. An absent key gives nullopt, while a
// database error is not caught here; metadata_mode wraps the call for that reason.
std::optional<std::string> read_metadata(db::Connection& connection, std::string_view key) {
  db::Statement st(connection, "SELECT value FROM metadata WHERE key = ?1");
  st.bind(1, key);
  if (!st.step()) return std::nullopt;
  return st.text(0);
}

SolutionCounts count_solutions(db::Connection& connection) {
  SolutionCounts counts;
  db::Statement st(connection,
                   "SELECT scenario_type, COUNT(*) FROM solutions GROUP BY scenario_type");
  // GROUP BY gives no row for a type without solutions, so that count keeps its starting value.
  while (st.step()) {
    std::string type = st.text(0);
    if (type == "blind") counts.blind = st.integer(1);
    if (type == "after") counts.after = st.integer(1);
  }
  return counts;
}

// Three outcomes are kept apart: the read failed, it worked but no mode is stored, or there is a
// mode, given without its surrounding quotes.
Result<std::optional<std::string>> metadata_mode(db::Connection& connection) {
  return db::attempt([&]() -> std::optional<std::string> {
    auto mode = read_metadata(connection, "mode");
    if (!mode) return std::nullopt;
    return std::string(strip_quotes(*mode));
  });
}

// Classes a failure by its text alone, and the first match wins: busy is tested before storage,
// and what matches nothing is invalid_input. Rewording a message can therefore move it to another
// class.
std::string_view failure_code(std::string_view message) noexcept {
  if (message == kGenerationRunningMessage || message == kBookRunningMessage ||
      message.starts_with(db::kLockedLead) || message == "database is locked") {
    return "busy";
  }
  for (std::string_view lead : {db::kDiskFullLead, db::kDamagedLead, db::kUnreadableLead,
                                db::kStorageLead, kDamagedLibraryLead}) {
    if (message.starts_with(lead)) return "storage";
  }
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // These must be in lower case, since only the message's letters are folded. "No space left on
  // device (os error 28)" is caught by "os error" wherever it stands in the text.
  for (std::string_view word : {"sqlite", "disk", "os error", "unable to open", "i/o"}) {
    auto hit = std::search(message.begin(), message.end(), word.begin(), word.end(),
                           [&](char a, char b) { return lower(a) == b; });
    if (hit != message.end()) return "storage";
  }
  return "invalid_input";
}

// The library's formats are the engine's, in the same order, with the labels the engine gives.
static_assert(static_cast<int>(Format::Upj27) == static_cast<int>(ofc_engine::rules::Mode::Upj27));

// The engine decides which keys exist, and an unknown one gives nullopt. The number is carried
// over by a cast, so both enums have to keep the same values.
std::optional<Format> Format::parse(std::string_view key) noexcept {
  auto mode = ofc_engine::rules::Mode::parse(key);
  if (!mode) return std::nullopt;
  return Format(static_cast<Value>(mode->value));
}

std::string_view Format::key() const noexcept {
  return ofc_engine::rules::Mode(static_cast<ofc_engine::rules::Mode::Value>(value_)).key();
}
std::string_view Format::label() const noexcept {
  return ofc_engine::rules::format_names(static_cast<ofc_engine::rules::Mode::Value>(value_)).label;
}

}  // namespace ofc_library
