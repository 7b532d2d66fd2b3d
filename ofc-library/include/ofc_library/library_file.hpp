// A library file: where it lives, how a name becomes its file name, how a connection to it is
// opened (with the schema brought up on every open), the metadata "mode", the formats with their
// labels, and the classification of error texts into the codes the pages see.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "ofc_library/db.hpp"
#include "ofc_library/result.hpp"

namespace ofc_library {

inline constexpr std::string_view kBadNameMessage =
    "Database names must start with a letter or number and use only letters, numbers, spaces, "
    "dashes, or underscores.";
inline constexpr std::string_view kGenerationRunningMessage =
    "A database generation is already running.";
// A book (the runner's book command, or a book job) holds the library file.
inline constexpr std::string_view kBookRunningMessage = "An opening book is already being built.";
// The start of the answer for a library that fails SQLite's quick check; the file follows.
inline constexpr std::string_view kDamagedLibraryLead =
    "The library is damaged and is only read, never written";
// The start of the answer for a file that holds tables (or views or triggers) of its own beside
// a library's; the names and the file follow.
inline constexpr std::string_view kForeignTablesLead =
    "The file holds tables that are not a library's, so nothing is written into it";
// Any route the library does not serve.
inline constexpr std::string_view kNotAvailableMessage = "That library action is not available.";

// The start of open_database's answer for a library file (or companion) that is a symbolic link.
inline constexpr std::string_view kLinkedFileMessage =
    "unable to open database file, a symbolic link is not followed";

// How long a connection waits for a locked file before it gives up.
inline constexpr int kBusyTimeoutMs = 5000;

// The schema batch run on every open: eight statements that each create their table or index
// only when it is missing, so an existing file is never altered (an older file gains the tables
// it lacks, saved_positions the last of them).
extern const char* const kSchema;

// The file of the library `name` in `folder`: the name without white space at either end, without
// any run of ".sqlite" and then of ".SQLITE" at its end, must be 1 to 64 bytes of ASCII letters,
// digits, spaces, "-" and "_", beginning with a letter or digit; the file is that name with
// ".sqlite" appended. Else kBadNameMessage. The file system is not touched.
// This is the only way a name from a request becomes a path.
Result<std::filesystem::path> database_path(const std::filesystem::path& folder,
                                            std::string_view name);

// The name as database_path accepts it (without the folder and ".sqlite"), or kBadNameMessage.
Result<std::string> clean_database_name(std::string_view name);

// The operating system's text for a failure: "<system message> (os error <code>)".
std::string os_error_text(const std::error_code& error);

// Creates the folder with its missing ancestors; an existing folder is no error.
Result<void> create_folder(const std::filesystem::path& folder);

// Creates the file's folder, opens or creates the file, turns on foreign keys and the WAL journal
// and runs the schema batch (not on a file that lacks tables and fails check_sound: a damaged file
// is never written). A failed open answers SQLite's message, ": " and the path; any later
// failure closes the connection and answers SQLite's message. A file (or its "-wal", "-shm" or
// "-journal" companion) that is a symbolic link is never opened: kLinkedFileMessage, ": " and the
// link's path. The path is a plain file name, never a URI.
Result<db::Connection> open_database(const std::filesystem::path& path);

// Opens an existing file for reading only: never created, never written, no schema run. A file
// (or companion) that is a link is refused as by open_database; a failed open answers SQLite's
// message, ": " and the path.
Result<db::Connection> open_read_only(const std::filesystem::path& path);

// Opens an existing file as immutable (db::immutable_uri): read only, no locks, no companions
// made or read. Only for a file that nothing writes while it is open and whose every page is in
// the main file (no "-wal" beside it, or an empty one). Links are refused as by open_read_only.
Result<db::Connection> open_immutable(const std::filesystem::path& path);

// SQLite's quick check of the whole file: nothing when it answers "ok" (or the file passed it and
// has not changed since, db::checked_sound), else kDamagedLibraryLead, SQLite's first complaint
// in parentheses, ": " and the file; a file that is no database answers its open failure. Its
// cost grows with the file (about half a second for 400 MB read from the cache).
Result<void> check_sound(db::Connection& connection);

// Nothing unless the file exists and fails SQLite's quick check (then check_sound's answer). A
// file that cannot be opened, or is no database, passes here and fails where it is opened.
// Every route that writes into a library asks this first.
Result<void> refuse_damaged(const std::filesystem::path& path);

// Nothing when every table, view and trigger of the file is one the library's schema makes (or
// SQLite's own); else kForeignTablesLead, the other names in parentheses, ": " and the file.
Result<void> check_own_tables(db::Connection& connection);

// The checks a book run or a merge makes on a file before it writes into it: a missing file
// passes; an existing one is opened read-only and must pass check_sound and check_own_tables.
Result<void> check_writable_library(const std::filesystem::path& path);

// What holds a library's generation lock, as a refused start names it.
enum class LockHolder { Generation, Book };

// The exclusive right to generate into one library file, shared by every process on the machine:
// an flock(2) lock on the companion file "<library file>-lock" beside it (created when missing,
// never followed when it is a link, never removed). The system lets go of it when the holder's
// process ends, killed or not, so no stale lock outlives a generator. The lock sits on its own
// file and not on the database: SQLite's locks on the database are POSIX record locks, which a
// process loses on every close of any descriptor of that file.
class GenerationLock {
 public:
  // Takes the lock without waiting and writes what holds it into the lock file. While another
  // holder (this process or another) has it: kBookRunningMessage when that holder is a book,
  // else kGenerationRunningMessage. A lock file that is a link: kLinkedFileMessage, ": " and its
  // path. The system's text when the folder or the lock file cannot be made.
  static Result<GenerationLock> take(const std::filesystem::path& library,
                                     LockHolder holder = LockHolder::Generation);

  GenerationLock(GenerationLock&& other) noexcept;
  GenerationLock& operator=(GenerationLock&& other) noexcept;
  GenerationLock(const GenerationLock&) = delete;
  GenerationLock& operator=(const GenerationLock&) = delete;
  ~GenerationLock();

  // The companion file that carries the lock of `library`.
  static std::filesystem::path file_of(const std::filesystem::path& library);

  // Whether a holder (this process or another) has the lock of `library` now. Only reads: the
  // lock file is opened read-only, never made, so this answers on a folder this user cannot
  // write too. No lock file (or one that is a link): false.
  static bool held(const std::filesystem::path& library);

 private:
  explicit GenerationLock(int fd) noexcept : fd_(fd) {}
  int fd_ = -1;
};

// The text without every leading and trailing double quote.
std::string_view strip_quotes(std::string_view text) noexcept;

// The metadata value of `key`, none when the key is not stored. A row that cannot be read as a
// text throws db::Error.
std::optional<std::string> read_metadata(db::Connection& connection, std::string_view key);

// The library's solutions of each scenario type. Throws db::Error (a table without the column,
// a locked file).
struct SolutionCounts {
  int64_t blind = 0;
  int64_t after = 0;
};
SolutionCounts count_solutions(db::Connection& connection);

// The stored "mode" without its surrounding double quotes; none when it is not stored; the error
// text when the query fails.
Result<std::optional<std::string>> metadata_mode(db::Connection& connection);

// "busy" for exactly kGenerationRunningMessage or kBookRunningMessage, for a text that begins
// with db::kLockedLead and for SQLite's own "database is locked"; "storage" for a text that
// begins with another of db::describe's leads or kDamagedLibraryLead, or that, in ASCII lower
// case, mentions "sqlite", "disk", "os error", "unable to open" or "i/o"; else "invalid_input".
std::string_view failure_code(std::string_view message) noexcept;

// The library's five formats.
class Format {
 public:
  enum Value : uint8_t { Pineapple, Pineapple27, Progressive, Ultimate, Upj27 };

  constexpr Format(Value value) noexcept : value_(value) {}

  // The exact, case-sensitive key; none for any other text.
  static std::optional<Format> parse(std::string_view key) noexcept;
  static constexpr std::array<Value, 5> all() noexcept {
    return {Pineapple, Pineapple27, Progressive, Ultimate, Upj27};
  }

  constexpr Value value() const noexcept { return value_; }
  std::string_view key() const noexcept;    // "pineapple", ..., "upj27"
  std::string_view label() const noexcept;  // "Pineapple OFC", ...
  friend constexpr bool operator==(Format a, Format b) noexcept { return a.value_ == b.value_; }

 private:
  Value value_;
};

}  // namespace ofc_library
