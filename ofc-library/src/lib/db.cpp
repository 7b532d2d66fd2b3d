#include "ofc_library/db.hpp"

#include <charconv>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

namespace ofc_library::db {
namespace {

// Runs one SQLiteCpp call and gives its failure the library's exception type.
template <class F>
decltype(auto) translated(F&& f) {
  try {
    return std::forward<F>(f)();
  } catch (const SQLite::Exception& e) {
    throw Error(e.what());
  }
}

}  // namespace

int library_open_flags() noexcept {
  return SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX;
}

std::string plain_file_name(const std::filesystem::path& path) {
  return path.is_relative() ? "./" + path.native() : path.native();
}

Connection::Connection(const std::filesystem::path& path, int flags, int busy_timeout_ms) {
  translated([&] {
    db_ = std::make_unique<SQLite::Database>(plain_file_name(path), flags, busy_timeout_ms);
  });
  sqlite3_extended_result_codes(db_->getHandle(), 1);
}

Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;
Connection::~Connection() = default;

void Connection::execute(const std::string& sql) {
  translated([&] { db_->exec(sql); });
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

Statement::Statement(Connection& connection, const std::string& sql) {
  translated([&] { st_ = std::make_unique<SQLite::Statement>(connection.native(), sql); });
}

Statement::Statement(Statement&&) noexcept = default;
Statement& Statement::operator=(Statement&&) noexcept = default;
Statement::~Statement() = default;

void Statement::bind(int index, std::string_view text) {
  // SQLiteCpp binds a std::string with its size (and its own copy), never up to a NUL.
  translated([&] { st_->bind(index, std::string(text)); });
}

void Statement::bind(int index, int64_t value) {
  translated([&] { st_->bind(index, value); });
}

void Statement::bind(int index, double value) {
  translated([&] { st_->bind(index, value); });
}

void Statement::bind_null(int index) {
  translated([&] { st_->bind(index); });
}

void Statement::bind(int index, const std::optional<std::string>& text) {
  if (text) {
    bind(index, std::string_view(*text));
  } else {
    bind_null(index);
  }
}

bool Statement::step() {
  return translated([&] { return st_->executeStep(); });
}

void Statement::run() {
  while (step()) {
  }
}

void Statement::reset() {
  translated([&] { st_->reset(); });
}

int Statement::stored_type(int column) const {
  return translated([&] { return st_->getColumn(column).getType(); });
}

void Statement::wrong_type(int column, int stored) const {
  char index[16];
  auto [end, ec] = std::to_chars(index, index + sizeof index, column);
  (void)ec;  // an int always fits
  std::string message = "Invalid column type ";
  message.append(type_name(stored));
  message.append(" at index ");
  message.append(index, end);
  message.append(", name ");
  message.append(translated([&] { return std::string(st_->getColumnName(column)); }));
  message.push_back('.');
  throw Error(message);
}

int64_t Statement::integer(int column) const {
  int type = stored_type(column);
  if (type != SQLITE_INTEGER) wrong_type(column, type);
  return st_->getColumn(column).getInt64();
}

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

Transaction::Transaction(Connection& connection) {
  translated([&] {
    tx_ = std::make_unique<SQLite::Transaction>(connection.native(),
                                                SQLite::TransactionBehavior::IMMEDIATE);
  });
}

// SQLite::Transaction rolls back in its destructor when it was not committed, and swallows a
// failure to do so (the connection then rolls back when it closes).
Transaction::~Transaction() = default;

void Transaction::commit() {
  translated([&] { tx_->commit(); });
}

}  // namespace ofc_library::db
