/*
 * Wraps SQLiteCpp so that its failures surface as one Error type holding the SQLite code and the
 * file, which describe turns into a readable message. Statement and Transaction borrow the raw
 * handle of a Connection, so the connection must outlive them. Column reads check the stored type
 * first, so SQLite's silent conversions cannot hide a wrong value. Beside this, a process-wide
 * memo keeps the on-disk state in which a file was last recorded as sound, and a commit carries
 * that record forward if it held just before.
 */
#include "ofc_library/db.hpp"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <map>
#include <mutex>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include "text_detail.hpp"

namespace ofc_library::db {
namespace {

// A full disk, as SQLite reports it or as the system told it in an I/O error.
int with_full_disk(sqlite3* handle, int code) {
  // The low byte is the primary code: the extended write error 778 & 0xff gives 10, SQLITE_IOERR.
  // The handle is null while a database is being opened, and the code then passes through
  // unchanged.
  if ((code & 0xff) == SQLITE_IOERR && handle && sqlite3_system_errno(handle) == ENOSPC) {
    return SQLITE_FULL;
  }
  return code;
}

// Runs one SQLiteCpp call and gives its failure the library's exception type, with SQLite's
// code and the connection's file.
template <class F>
decltype(auto) translated(sqlite3* handle, const std::string& file, F&& f) {
  try {
    return std::forward<F>(f)();
  } catch (const SQLite::Exception& e) {
    // SQLiteCpp reports -1 for a code it does not have. The fallback goes from the extended code
    // to the plain one, then to 0, which is SQLITE_OK and which describe groups with unreadable
    // data.
    int code = e.getExtendedErrorCode();
    if (code < 0) code = e.getErrorCode();
    if (code < 0) code = 0;
    throw Error(e.what(), with_full_disk(handle, code), file);
  }
}

// What tells one state of a library file from the next.
using FileState = std::array<int64_t, 10>;

FileState file_state(const std::string& file) {
  FileState state{};
  size_t at = 0;
  // Five slots for the database, then five for its "-wal", since in WAL mode a commit can change
  // only the latter.
  for (const std::string& name : {file, file + "-wal"}) {
    struct stat st {};
    // An empty "-wal" holds nothing of the database: a file in WAL mode gets one when a
    // connection first reads it and loses it when the last one closes, so it counts as none.
    if (::stat(name.c_str(), &st) == 0 && (name == file || st.st_size > 0)) {
      for (int64_t v : {static_cast<int64_t>(st.st_dev), static_cast<int64_t>(st.st_ino),
                        static_cast<int64_t>(st.st_size), static_cast<int64_t>(st.st_mtim.tv_sec),
                        static_cast<int64_t>(st.st_mtim.tv_nsec)}) {
        state[at++] = v;
      }
    } else {
      // Leaves this file's slots at zero but still moves past them, so a value always belongs to
      // the same file and field.
      at += 5;
    }
  }
  return state;
}

// The mutex guards the map; go through it for each access.
struct SoundFiles {
  std::mutex lock;
  std::map<std::string, FileState> files;
};
SoundFiles& sound_files() {
  // Never destroyed, so calls made while the program's static objects are being torn down still
  // find it.
  static auto* memo = new SoundFiles();
  return *memo;
}

}  // namespace

// True only if the file was recorded and neither it nor its "-wal" has changed since by the
// measures in file_state. An unknown file gives false. The state is read before locking, so no
// thread waits on another's file access.
bool checked_sound(const std::string& file) {
  SoundFiles& memo = sound_files();
  const FileState now = file_state(file);
  std::lock_guard hold(memo.lock);
  auto it = memo.files.find(file);
  return it != memo.files.end() && it->second == now;
}

// Runs no check of its own: the caller vouches for the file, and the state at this moment replaces
// any earlier record.
void record_sound(const std::string& file) {
  SoundFiles& memo = sound_files();
  const FileState now = file_state(file);
  std::lock_guard hold(memo.lock);
  memo.files[file] = now;
}

int library_open_flags() noexcept {
  // NOMUTEX drops SQLite's own locking of the connection, so a connection and its statements must
  // not be used by two threads at once.
  return SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX;
}

std::string plain_file_name(const std::filesystem::path& path) {
  // The prefix keeps SQLite from giving a name a special meaning: ":memory:" becomes "./:memory:"
  // and names a file on disk.
  return path.is_relative() ? "./" + path.native() : path.native();
}

std::string immutable_uri(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::path whole = std::filesystem::absolute(path, ignored);
  // On an error absolute returns an empty path; the path as given is then used.
  if (whole.empty()) whole = path;
  static constexpr char kHex[] = "0123456789ABCDEF";
  // "file://" with an empty authority: the path that follows starts with "/", so even a path
  // that begins "//" is never read as a host.
  std::string uri = "file://";
  // Unsigned, so a byte such as 0xC3 gives the indexes 12 and 3 and becomes "%C3"; a negative char
  // would index outside kHex.
  for (const unsigned char c : whole.native()) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 0xf];
    }
  }
  return uri + "?immutable=1";
}

std::string describe(const Error& error) {
  if (error.file().empty()) return error.what();
  std::string_view lead;
  // Masked so that extended codes fall in with their primary one: 517, a busy snapshot, & 0xff
  // gives 5, SQLITE_BUSY.
  switch (error.code() & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: lead = kLockedLead; break;
    case SQLITE_FULL: return std::string(kDiskFullLead) + ": " + error.file();
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: lead = kDamagedLead; break;
    case SQLITE_OK:  // a typed read
    case SQLITE_ERROR:
    case SQLITE_MISMATCH: lead = kUnreadableLead; break;
    default: lead = kStorageLead; break;
  }
  return std::string(lead) + " (" + error.what() + "): " + error.file();
}

Connection::Connection(const std::filesystem::path& path, int flags, int busy_timeout_ms)
    : Connection(path, plain_file_name(path), flags, busy_timeout_ms) {}

// Takes the name SQLite opens apart from the path, so errors show the readable path even when the
// name is an encoded URI.
Connection::Connection(const std::filesystem::path& path, const std::string& sqlite_name,
                       int flags, int busy_timeout_ms)
    : file_(path_text(path)) {
  translated(nullptr, file_, [&] {
    db_ = std::make_unique<SQLite::Database>(sqlite_name, flags, busy_timeout_ms);
  });
  // Can only be set once the database is open; later failures then carry the detailed code.
  sqlite3_extended_result_codes(db_->getHandle(), 1);
}

// Defaulted here, where SQLite::Database is a complete type, as unique_ptr needs to delete it.
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;
Connection::~Connection() = default;

void Connection::execute(const std::string& sql) {
  translated(db_->getHandle(), file_, [&] { db_->exec(sql); });
}

int64_t Connection::last_insert_rowid() const noexcept {
  return sqlite3_last_insert_rowid(db_->getHandle());
}

int64_t Connection::changes() const noexcept { return sqlite3_changes64(db_->getHandle()); }

std::string_view type_name(int sqlite_type) noexcept {
  switch (sqlite_type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
  }
}

// Keeps its own copy of the handle and file name for reporting errors. Moving the Connection
// leaves the handle valid, because the database object itself stays where it is.
Statement::Statement(Connection& connection, const std::string& sql)
    : handle_(connection.native().getHandle()), file_(connection.file()) {
  translated(handle_, file_,
             [&] { st_ = std::make_unique<SQLite::Statement>(connection.native(), sql); });
}

Statement::Statement(Statement&&) noexcept = default;
Statement& Statement::operator=(Statement&&) noexcept = default;
Statement::~Statement() = default;

void Statement::bind(int index, std::string_view text) {
  // SQLiteCpp binds a std::string with its size (and its own copy), never up to a NUL.
  translated(handle_, file_, [&] { st_->bind(index, std::string(text)); });
}

void Statement::bind(int index, int64_t value) {
  translated(handle_, file_, [&] { st_->bind(index, value); });
}

void Statement::bind(int index, double value) {
  translated(handle_, file_, [&] { st_->bind(index, value); });
}

void Statement::bind_null(int index) {
  translated(handle_, file_, [&] { st_->bind(index); });
}

void Statement::bind(int index, const std::optional<std::string>& text) {
  if (text) {
    // The explicit string_view selects the text overload; a bare std::string would convert equally
    // well to this optional one and be ambiguous.
    bind(index, std::string_view(*text));
  } else {
    bind_null(index);
  }
}

// Copies a value with its stored type, so an integer is not turned into text on the way. The
// source must be on a row. Errors carry this statement's file, even when the source belongs to
// another connection.
void Statement::bind_column(int index, const Statement& from, int column) {
  translated(handle_, file_, [&] {
    const SQLite::Column value = from.st_->getColumn(column);
    switch (value.getType()) {
      case SQLITE_INTEGER: st_->bind(index, value.getInt64()); break;
      case SQLITE_FLOAT: st_->bind(index, value.getDouble()); break;
      case SQLITE_TEXT: st_->bind(index, value.getString()); break;
      case SQLITE_BLOB: st_->bind(index, value.getBlob(), value.getBytes()); break;
      default: st_->bind(index); break;
    }
  });
}

bool Statement::step() {
  return translated(handle_, file_, [&] { return st_->executeStep(); });
}

// Steps to the end and discards any rows.
void Statement::run() {
  while (step()) {
  }
}

// Makes the statement ready to step again; bound values stay until they are bound anew.
void Statement::reset() {
  translated(handle_, file_, [&] { st_->reset(); });
}

// Ask for the type before reading the value: SQLite leaves it undefined once a read has converted
// the value.
int Statement::stored_type(int column) const {
  return translated(handle_, file_, [&] { return st_->getColumn(column).getType(); });
}

// Always throws, and the typed reads rely on that. Text in column 2 gives "Invalid column type
// Text at index 2, name hero_cards_json." for a column of that name. The code is SQLITE_OK because
// SQLite itself reported no failure.
void Statement::wrong_type(int column, int stored) const {
  char index[16];
  auto [end, ec] = std::to_chars(index, index + sizeof index, column);
  (void)ec;  // an int always fits
  std::string message = "Invalid column type ";
  message.append(type_name(stored));
  message.append(" at index ");
  message.append(index, end);
  message.append(", name ");
  message.append(
      translated(handle_, file_, [&] { return std::string(st_->getColumnName(column)); }));
  message.push_back('.');
  throw Error(message, SQLITE_OK, file_);
}

int64_t Statement::integer(int column) const {
  int type = stored_type(column);
  if (type != SQLITE_INTEGER) wrong_type(column, type);
  return st_->getColumn(column).getInt64();
}

// Integers are accepted too, so a stored 3 reads as 3.0; text and NULL are refused.
double Statement::real(int column) const {
  int type = stored_type(column);
  if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) wrong_type(column, type);
  return st_->getColumn(column).getDouble();
}

std::string Statement::text(int column) const {
  int type = stored_type(column);
  if (type != SQLITE_TEXT) wrong_type(column, type);
  return st_->getColumn(column).getString();
}

// Only NULL becomes an empty optional; any other wrong type still throws from integer.
std::optional<int64_t> Statement::optional_integer(int column) const {
  if (stored_type(column) == SQLITE_NULL) return std::nullopt;
  return integer(column);
}

std::optional<double> Statement::optional_real(int column) const {
  if (stored_type(column) == SQLITE_NULL) return std::nullopt;
  return real(column);
}

std::optional<std::string> Statement::optional_text(int column) const {
  if (stored_type(column) == SQLITE_NULL) return std::nullopt;
  return text(column);
}

Transaction::Transaction(Connection& connection)
    : handle_(connection.native().getHandle()), file_(connection.file()) {
  // IMMEDIATE takes the write lock at the start, so a competing writer shows up as busy here and
  // not halfway through the work.
  translated(handle_, file_, [&] {
    tx_ = std::make_unique<SQLite::Transaction>(connection.native(),
                                                SQLite::TransactionBehavior::IMMEDIATE);
  });
}

// SQLite::Transaction rolls back in its destructor when it was not committed, and swallows a
// failure to do so (the connection then rolls back when it closes).
Transaction::~Transaction() = default;

void Transaction::commit() {
  // Must be asked before the commit, which changes the file's state. A file that was not recorded
  // as sound does not become so by being written to, and a commit that throws leaves the old
  // record in place.
  const bool sound = !file_.empty() && checked_sound(file_);
  translated(handle_, file_, [&] { tx_->commit(); });
  if (sound) record_sound(file_);
}

}  // namespace ofc_library::db
