// The library's own thin layer over SQLiteCpp: a connection and a prepared statement that close
// themselves, binds that keep every integer 64-bit and every text at its byte length, reads that
// check the stored type instead of converting it, and a write transaction for work that must land
// whole or not at all.
//
// Every operation that fails throws db::Error, whose text is SQLite's own message (or the
// typed-read message below), with SQLite's extended result code and the connection's file.
// db::attempt turns that into a Result at the edge of an operation, with a text that names the
// file and says what kind of failure it was (describe); any other exception is not a database
// failure and is left alone.
#pragma once

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "ofc_library/result.hpp"

struct sqlite3;

namespace SQLite {
class Database;
class Statement;
class Transaction;
}  // namespace SQLite

namespace ofc_library::db {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  Error(const std::string& message, int code, std::string file)
      : std::runtime_error(message), code_(code), file_(std::move(file)) {}
  // SQLite's extended result code; 0 for a failure of the library's own (a typed read, ...).
  int code() const noexcept { return code_; }
  // The connection's file as text; empty when the failure is not tied to a file.
  const std::string& file() const noexcept { return file_; }

 private:
  int code_ = 0;
  std::string file_;
};

// The leads of the texts describe gives; each is followed by the file. failure_code reads the
// kind of failure from them, and a file name, which comes after the lead, cannot change it.
inline constexpr std::string_view kLockedLead =
    "The library stayed locked by another writer for longer than the 5-second wait";
inline constexpr std::string_view kDiskFullLead = "The disk is full: the library could not be written";
inline constexpr std::string_view kDamagedLead = "The library is damaged or not a database";
inline constexpr std::string_view kUnreadableLead =
    "The library does not hold the tables and columns this program reads";
inline constexpr std::string_view kStorageLead = "The library could not be read or written";

// The failure as the caller is told it: SQLite's own text when it is tied to no file; else the
// lead of its kind, SQLite's text in parentheses (but for a full disk), ": " and the file:
//   locked (busy) -> kLockedLead; a full disk (SQLITE_FULL, or an I/O error with ENOSPC) ->
//   kDiskFullLead; SQLITE_CORRUPT, SQLITE_NOTADB -> kDamagedLead; a missing table or column, a
//   stored value of another type (SQLITE_ERROR, SQLITE_MISMATCH, a typed read) ->
//   kUnreadableLead; anything else (I/O, permissions, a read-only file, ...) -> kStorageLead.
std::string describe(const Error& error);

// The open flags the library uses: read-write, create when missing, and no connection mutex (a
// connection is only ever used by one thread at a time). File names are never read as URIs.
int library_open_flags() noexcept;

// The name SQLite is given for `path`: the path itself, with "./" put before a relative one, so
// that no folder name (one beginning with "file:", say) is ever read as a URI, even where SQLite
// is built to read URIs whatever the open flags say. A relative path stays relative.
std::string plain_file_name(const std::filesystem::path& path);

// The URI that opens `path` (made absolute) as an immutable file: "file://", the path with every
// byte but ASCII letters, digits and "/-._~" percent-encoded (so "?", "#", "%" and spaces stay
// part of the name), then "?immutable=1". SQLite reads such a file without locks and without
// making or reading its "-wal" and "-shm" companions; it is opened with SQLITE_OPEN_URI.
std::string immutable_uri(const std::filesystem::path& path);

class Connection {
 public:
  // Opens the file with the flags and the busy wait (milliseconds), with extended result codes.
  // Throws Error with SQLite's message ("unable to open database file", ...).
  Connection(const std::filesystem::path& path, int flags, int busy_timeout_ms);
  // Opens `sqlite_name` (a plain file name or, with SQLITE_OPEN_URI in the flags, a URI made by
  // this program); failures name `path`.
  Connection(const std::filesystem::path& path, const std::string& sqlite_name, int flags,
             int busy_timeout_ms);
  Connection(Connection&&) noexcept;
  Connection& operator=(Connection&&) noexcept;
  ~Connection();

  // Runs one or more statements that return nothing the caller needs (rows are discarded).
  void execute(const std::string& sql);
  int64_t last_insert_rowid() const noexcept;
  // Rows changed by the last insert, update or delete.
  int64_t changes() const noexcept;

  SQLite::Database& native() noexcept { return *db_; }
  // The file as the failures name it.
  const std::string& file() const noexcept { return file_; }

 private:
  std::unique_ptr<SQLite::Database> db_;
  std::string file_;
};

// The name of a stored type as the typed reads report it: "Integer", "Real", "Text", "Blob",
// "Null".
std::string_view type_name(int sqlite_type) noexcept;

class Statement {
 public:
  // Prepares one statement; throws Error ("no such column: ...", a syntax error, ...).
  Statement(Connection& connection, const std::string& sql);
  Statement(Statement&&) noexcept;
  Statement& operator=(Statement&&) noexcept;
  ~Statement();

  // Parameters are numbered from 1. Texts are bound with their byte length, so a NUL byte inside
  // stays part of the value.
  void bind(int index, std::string_view text);
  void bind(int index, const std::string& text) { bind(index, std::string_view(text)); }
  void bind(int index, const char* text) { bind(index, std::string_view(text)); }
  void bind(int index, int64_t value);
  void bind(int index, double value);
  void bind_null(int index);
  // Every other integer type goes through int64; a 64-bit unsigned value must be converted by
  // the caller, who knows whether it fits.
  template <std::integral I>
    requires(!std::same_as<I, int64_t> && !std::same_as<I, bool> && !std::same_as<I, char>)
  void bind(int index, I value) {
    static_assert(sizeof(I) < sizeof(int64_t) || std::is_signed_v<I>,
                  "convert 64-bit unsigned values to int64_t explicitly");
    bind(index, static_cast<int64_t>(value));
  }
  void bind(int index, bool) = delete;
  // NULL when absent.
  void bind(int index, const std::optional<std::string>& text);
  void bind(int index, std::optional<int64_t> value) { value ? bind(index, *value) : bind_null(index); }
  void bind(int index, std::optional<double> value) { value ? bind(index, *value) : bind_null(index); }
  // The value of `column` of `from`'s current row, whatever its type (a copy between files).
  void bind_column(int index, const Statement& from, int column);

  // Steps once: true when a row is ready to be read.
  bool step();
  // Steps to the end (for statements that return no rows).
  void run();
  // Makes the statement ready to run again; the bindings stay.
  void reset();

  // Typed reads of the current row's columns, numbered from 0. A stored value of another type,
  // or NULL where a value is required, throws
  //   "Invalid column type <type> at index <i>, name <column>."
  // Integers must be stored as integers; reals may be stored as reals or integers; texts as texts.
  int64_t integer(int column) const;
  double real(int column) const;
  std::string text(int column) const;
  std::optional<int64_t> optional_integer(int column) const;
  std::optional<double> optional_real(int column) const;
  std::optional<std::string> optional_text(int column) const;

 private:
  [[noreturn]] void wrong_type(int column, int stored) const;
  int stored_type(int column) const;

  std::unique_ptr<SQLite::Statement> st_;
  // The connection's handle and file, for the failures' descriptions.
  sqlite3* handle_ = nullptr;
  std::string file_;
};

// The files that passed SQLite's quick check as they are now, by their text as a connection
// names them. A file counts as checked while its state (device, inode, size and modification time
// of the file and of its "-wal", an empty "-wal" counting as none) is the one recorded with it. A commit of this process through a
// checked file records the new state (the program's own writes keep a sound file sound), so the
// check runs again only once another process or program changed the file.
bool checked_sound(const std::string& file);
void record_sound(const std::string& file);

// BEGIN IMMEDIATE on construction (the write lock is taken at once, waiting as long as the busy
// wait allows), COMMIT on commit(), ROLLBACK when it goes out of scope uncommitted, so an
// exception between the two leaves nothing written.
class Transaction {
 public:
  explicit Transaction(Connection& connection);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();
  void commit();

 private:
  std::unique_ptr<SQLite::Transaction> tx_;
  sqlite3* handle_ = nullptr;
  std::string file_;
};

// Runs f; a db::Error becomes the Failure with its description.
template <class F>
auto attempt(F&& f) -> Result<std::invoke_result_t<F>> {
  using T = std::invoke_result_t<F>;
  try {
    if constexpr (std::is_void_v<T>) {
      std::forward<F>(f)();
      return Result<void>();
    } else {
      return Result<T>(std::forward<F>(f)());
    }
  } catch (const Error& e) {
    return Failure{describe(e)};
  }
}

}  // namespace ofc_library::db
