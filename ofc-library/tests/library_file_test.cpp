/*
 * Checks how a library name becomes an open SQLite file: a name is cleaned into a path, the path
 * is opened and given its schema, and any failure text is sorted into a code a caller can act on.
 * Tests that touch the disk work inside their own TempFolder. They look at the returned value or
 * error first and then at the file system or the tables, because a refused open must also leave
 * nothing behind. Raw db::Connection objects play the part of another program, since they go past
 * open_database and so add no schema. Locks and metadata are tested on the same files.
 */
#include "ofc_library/library_file.hpp"

#include <gtest/gtest.h>

#include "temp_folder.hpp"

namespace ofc_library {
namespace {

namespace fs = std::filesystem;
using ofc_library_test::described;
using ofc_library_test::TempFolder;
using ofc_library_test::write_file;

// Trimming comes first, then the suffixes, then the check of what is left. "x.SQLITE.sqlite" loses
// both endings and becomes "x". "x.sqlite.SQLITE" loses just the last one and is refused for the
// dot still inside it, as "a.b" is.
TEST(DatabasePath, CleansTheName) {
  const fs::path folder = "/data/Corvane";
  struct Case {
    std::string name;
    const char* file;  // nullptr: rejected
  } cases[] = {
      {"Library", "Library.sqlite"},
      {"  my lib.sqlite \t", "my lib.sqlite"},
      {"x.sqlite.sqlite", "x.sqlite"},
      {"x.SQLITE.sqlite", "x.sqlite"},
      {"x.sqlite.SQLITE", nullptr},  // ".sqlite" comes off only before ".SQLITE"
      {"x.Sqlite", nullptr},
      {" lib .sqlite", "lib .sqlite"},  // no second trim after the suffix
      {"\xC2\xA0" "lib\xE3\x80\x80", "lib.sqlite"},
      {"9 lives_and-more", "9 lives_and-more.sqlite"},
      {"_x", nullptr},
      {"-x", nullptr},
      {" x", "x.sqlite"},
      {"\xC3\xA9", nullptr},
      {"", nullptr},
      {"   ", nullptr},
      {".sqlite", nullptr},
      {"..", nullptr},
      {"../x", nullptr},
      {"a/b", nullptr},
      {"/etc/passwd", nullptr},
      {"a\\b", nullptr},
      {"C:x", nullptr},
      {std::string("a\0b", 3), nullptr},
      {"a.b", nullptr},
      {"a\tb", nullptr},
  };
  for (const auto& c : cases) {
    auto path = database_path(folder, c.name);
    if (c.file == nullptr) {
      // ASSERT ends the test here on an accepted name, so the next line does not ask a success for
      // its error.
      ASSERT_FALSE(path) << c.name;
      // Bad characters, empty names and path tricks share one message, so a caller cannot tell the
      // reasons apart by the text.
      EXPECT_EQ(path.error(), kBadNameMessage);
    } else {
      ASSERT_TRUE(path) << c.name;
      EXPECT_EQ(*path, folder / c.file) << c.name;
    }
  }
  // The limit of 64 applies to the cleaned name. 64 letters plus ".sqlite" make 71 characters of
  // input and still pass, while 65 letters alone do not.
  EXPECT_EQ(*database_path(folder, std::string(64, 'a')), folder / (std::string(64, 'a') + ".sqlite"));
  EXPECT_FALSE(database_path(folder, std::string(65, 'a')));
  EXPECT_EQ(*database_path(folder, std::string(64, 'a') + ".sqlite"),
            folder / (std::string(64, 'a') + ".sqlite"));
  // The cleaned name is the bare stem; database_path puts the suffix back on, which is why both
  // spellings of a name lead to one file.
  EXPECT_EQ(*clean_database_name(" Library.sqlite "), "Library");
}

// The code is read from the text alone, so wording is part of the contract. The running message
// must match whole: one trailing space turns "busy" into "invalid_input". The storage phrases
// match in any letter case and inside a longer text. The lead constants count at the start, so
// "file is not a database" alone is "invalid_input" but becomes "storage" behind kDamagedLead.
TEST(FailureCode, ClassifiesMessages) {
  struct Case {
    std::string message;
    const char* code;
  } cases[] = {
      {"A database generation is already running.", "busy"},
      {"A database generation is already running. ", "invalid_input"},
      {"disk I/O error", "storage"},
      {"UNABLE TO OPEN DATABASE FILE: /x/Library.sqlite", "storage"},
      {"database disk image is malformed", "storage"},
      {"Not a directory (os error 20)", "storage"},
      {"SQLite failure", "storage"},
      {"a read i/o fault", "storage"},
      {"database is locked", "busy"},
      {std::string(db::kLockedLead) + " (database is locked): /x/Library.sqlite", "busy"},
      {std::string(kBookRunningMessage), "busy"},
      {std::string(db::kDiskFullLead) + ": /x/Library.sqlite", "storage"},
      {std::string(db::kDamagedLead) + " (file is not a database): /x/a", "storage"},
      {std::string(db::kUnreadableLead) + " (no such column: best_ev): /x/a", "storage"},
      {std::string(db::kStorageLead) + " (attempt to write a readonly database): /x/a", "storage"},
      {std::string(kDamagedLibraryLead) + ": /x/a", "storage"},
      // A lead further on (a file name) does not make the kind.
      {"Solution not found. " + std::string(db::kLockedLead), "invalid_input"},
      {"file is not a database", "invalid_input"},
      {"Solution not found.", "invalid_input"},
      {std::string(kBadNameMessage), "invalid_input"},
      {"Invalid column type Null at index 3, name hero_cards_json.", "invalid_input"},
      {"", "invalid_input"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure_code(c.message), c.code) << c.message;
}

// A key must survive the round trip through parse and key() unchanged, because it is also the text
// kept as the library's mode.
TEST(Format, KeysAndLabels) {
  struct Case {
    const char* key;
    const char* label;
  } cases[] = {
      {"pineapple", "Pineapple OFC"},
      {"pineapple27", "2-7 Pineapple OFC"},
      {"progressive", "Progressive Pineapple OFC"},
      {"ultimate", "Ultimate Progressive Pineapple OFC"},
      {"upj27", "Ultimate + Progressive + Jokers"},
  };
  for (const auto& c : cases) {
    auto f = Format::parse(c.key);
    ASSERT_TRUE(f) << c.key;
    EXPECT_EQ(f->key(), c.key);
    EXPECT_EQ(f->label(), c.label);
  }
  // Parsing neither trims nor folds case, so a caller with loose input has to clean it before the
  // call.
  for (const char* other : {"UPJ27", "Pineapple", " upj27", "upj27 ", "", "omaha"}) {
    EXPECT_FALSE(Format::parse(other)) << other;
  }
  // Ties the table above to the full list: a sixth format fails here until it gets a row of its
  // own.
  EXPECT_EQ(Format::all().size(), 5u);
}

// Whole runs of quotes go, not one matching pair, so uneven input such as two in front and one
// behind still gives the bare key. A quote between other characters stays.
TEST(StripQuotes, RemovesEveryQuoteAtBothEnds) {
  EXPECT_EQ(strip_quotes("\"upj27\""), "upj27");
  EXPECT_EQ(strip_quotes("\"\"pineapple\""), "pineapple");
  EXPECT_EQ(strip_quotes("a\"b"), "a\"b");
  EXPECT_EQ(strip_quotes("\"\"\""), "");
  EXPECT_EQ(strip_quotes(""), "");
}

// The schema as SQLite stores it, and every row of every table, as one text.
std::string snapshot(db::Connection& c) {
  std::string out;
  // The fixed order makes two snapshots comparable as plain strings. COALESCE is needed because
  // SQLite keeps a NULL sql for the indexes it makes itself.
  db::Statement schema(c, "SELECT type, name, COALESCE(sql, '') FROM sqlite_master ORDER BY name");
  std::vector<std::string> tables;
  while (schema.step()) {
    out += schema.text(0) + " " + schema.text(1) + " " + schema.text(2) + "\n";
    // Names are gathered first and the tables read afterwards, so the schema query is finished
    // before other statements run. Indexes are left out since they have no rows to select.
    if (schema.text(0) == "table") tables.push_back(schema.text(1));
  }
  for (const auto& t : tables) {
    // The table name is put in double quotes to be read as an identifier. A row adds its table's
    // name and its rowid to the text.
    db::Statement rows(c, "SELECT quote(t.rowid) FROM \"" + t + "\" t");
    while (rows.step()) out += t + ":" + rows.text(0) + "\n";
  }
  return out;
}

int64_t count(db::Connection& c, const std::string& sql) {
  db::Statement st(c, sql);
  st.step();
  return st.integer(0);
}

// A file made by another program first: runs sql on it and closes it.
fs::path made_before(const fs::path& path, const std::string& sql) {
  // Going past open_database matters: the file then holds just what sql made, and the connection
  // is gone when the function returns, so the open under test meets no other holder.
  db::Connection raw(path, db::library_open_flags(), 0);
  raw.execute(sql);
  return path;
}

TEST(OpenDatabase, CreatesTheFolderFileAndSchema) {
  TempFolder tmp;
  // Neither "a" nor "b" exists yet, so the open has to make the whole chain of folders before
  // SQLite can create the file.
  fs::path path = tmp / "a" / "b" / "Library.sqlite";
  auto db = open_database(path);
  ASSERT_TRUE(db) << db.error();
  EXPECT_TRUE(fs::is_regular_file(path));
  struct Table {
    const char* name;
    int columns;
  } tables[] = {{"metadata", 2},          {"solutions", 32},     {"candidates", 22},
                {"fantasyland_solutions", 28}, {"removal_effects", 9}, {"practice_log", 5},
                {"saved_positions", 6}};
  for (const auto& t : tables) {
    EXPECT_EQ(count(*db, std::string("SELECT COUNT(*) FROM pragma_table_info('") + t.name + "')"),
              t.columns)
        << t.name;
  }
  // The seven names above all have columns, so a total of seven also proves that no further table
  // is made.
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"), 7);
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_removal_gain'"), 1);
  // Foreign keys are a setting of the connection and are not stored in the file, so every open has
  // to turn them on. The cascades tested further down depend on it.
  EXPECT_EQ(count(*db, "PRAGMA foreign_keys"), 1);
  db::Statement mode(*db, "PRAGMA journal_mode");
  ASSERT_TRUE(mode.step());
  EXPECT_EQ(mode.text(0), "wal");
  // The declared defaults.
  db->execute(
      "INSERT INTO solutions(scenario_type, hero_key, hero_cards_json, archetype, features_json,"
      " samples, screen_samples, seed, best_set_key, best_ev, best_ci95, foul_pct,"
      " fantasyland_pct, avg_royalties) VALUES ('blind', 'k', '[]', 'a', '{}', 1, 1, 1, 's', 0, 0,"
      " 0, 0, 0)");
  db::Statement defaults(*db,
                         "SELECT opponent_key, policy, fl_value, effective_stack, max_refantasy,"
                         " length(created_at) FROM solutions");
  ASSERT_TRUE(defaults.step());
  EXPECT_EQ(defaults.text(0), "");
  EXPECT_EQ(defaults.text(1), "v5");
  EXPECT_EQ(defaults.real(2), 22.0);
  EXPECT_EQ(defaults.real(3), 100.0);
  EXPECT_EQ(defaults.integer(4), 3);
  EXPECT_EQ(defaults.integer(5), 19);  // "YYYY-MM-DD HH:MM:SS"
  // The solution with id 1 was just inserted, so the refusal is about the word 'wrong'. Other
  // tests store 'close' and 'missed' without trouble.
  EXPECT_THROW(db->execute("INSERT INTO practice_log(solution_id, result) VALUES (1, 'wrong')"),
               db::Error);
}

TEST(OpenDatabase, ReopeningChangesNothing) {
  TempFolder tmp;
  fs::path path = tmp / "Library.sqlite";
  std::string before;
  {
    // The inner block closes the first connection, so the second open works on a file at rest, and
    // the text in before outlives it.
    auto db = open_database(path);
    ASSERT_TRUE(db);
    db->execute("INSERT INTO metadata(key, value) VALUES ('mode', 'pineapple')");
    // No solution 7 exists. The row is accepted although foreign keys are on, which shows that
    // practice rows are not bound to a solution.
    db->execute("INSERT INTO practice_log(solution_id, result) VALUES (7, 'close')");
    before = snapshot(*db);
  }
  auto again = open_database(path);
  ASSERT_TRUE(again);
  EXPECT_EQ(snapshot(*again), before);
}

// SQLite takes a file of zero bytes as an empty database, so such a file is filled and not refused
// as damaged.
TEST(OpenDatabase, EmptyFileGetsTheSchema) {
  TempFolder tmp;
  write_file(tmp / "x.sqlite", "");
  auto db = open_database(tmp / "x.sqlite");
  ASSERT_TRUE(db) << db.error();
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"), 7);
}

// The schema is made whole or not at all: a file where one of its tables cannot be made (an
// index holds the name) is refused, and keeps none of the tables made before that one, as a
// process stopped midway keeps none.
TEST(OpenDatabase, TheSchemaIsMadeWholeOrNotAtAll) {
  TempFolder tmp;
  fs::path path =
      made_before(tmp / "blocked.sqlite", "CREATE TABLE notes(a); CREATE INDEX candidates ON notes(a)");
  auto db = open_database(path);
  ASSERT_FALSE(db);
  // Tables and indexes share one namespace in SQLite, so making the table candidates fails. The
  // message is built from the lead, SQLite's own text and the path.
  EXPECT_EQ(db.error(), described(db::kUnreadableLead, "there is already an index named candidates", path));
  // A raw connection looks at the file without starting the schema batch again. The single table
  // it must find is notes, made before the refused open.
  db::Connection raw(path, db::library_open_flags(), 0);
  EXPECT_EQ(count(raw, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"), 1);
}

// A table that already has the right name is kept as it is, even with the wrong columns. Here
// solutions keeps its two columns and the other six tables are added beside it, which makes seven.
TEST(OpenDatabase, ForeignTablesAreNotAltered) {
  TempFolder tmp;
  fs::path path =
      made_before(tmp / "foreign.sqlite", "CREATE TABLE solutions(id INTEGER PRIMARY KEY, scenario_type TEXT)");
  auto db = open_database(path);
  ASSERT_TRUE(db) << db.error();
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM pragma_table_info('solutions')"), 2);
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"), 7);
  // The open succeeded, so the missing column comes to light when a statement that names it is
  // prepared. The constructor throws, and FAIL is reached only if it does not.
  try {
    db::Statement st(*db, "SELECT archetype FROM solutions");
    FAIL() << "the missing column was found";
  } catch (const db::Error& e) {
    EXPECT_STREQ(e.what(), "no such column: archetype");
    // The bare SQLite text has no lead and counts as a bad request. The same kind of text behind
    // kUnreadableLead is classified as "storage".
    EXPECT_EQ(failure_code(e.what()), "invalid_input");
  }
}

TEST(OpenDatabase, StructuralFailures) {
  TempFolder tmp;
  // A file where the folder should be.
  write_file(tmp / "plain", "x");
  // The path needs the file "plain" to act as a folder, so making the folders fails before SQLite
  // is reached, and the text is the system's own error.
  auto under_file = open_database(tmp / "plain" / "Corvane" / "Library.sqlite");
  ASSERT_FALSE(under_file);
  EXPECT_EQ(under_file.error(), "Not a directory (os error 20)");
  EXPECT_EQ(failure_code(under_file.error()), "storage");

  // A directory named like a library.
  fs::create_directories(tmp / "dir.sqlite");
  // SQLite cannot open a folder as a file. The path at the end of the message tells the user which
  // library is meant.
  auto directory = open_database(tmp / "dir.sqlite");
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error(), "unable to open database file: " + (tmp / "dir.sqlite").string());
  EXPECT_EQ(failure_code(directory.error()), "storage");

  // A text file named like a library.
  write_file(tmp / "text.sqlite", "These are my notes, not a database. They go on for a while so "
                                  "that SQLite reads a whole header of them.\n");
  // SQLite does not read the header when it opens a file, so this failure appears at the first
  // real use. That is why the lead speaks of damage and not of a file that cannot be opened.
  auto text = open_database(tmp / "text.sqlite");
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), described(db::kDamagedLead, "file is not a database", tmp / "text.sqlite"));
  EXPECT_EQ(failure_code(text.error()), "storage");
}

TEST(OpenDatabase, DoesNotWaitForAnotherWriter) {
  TempFolder tmp;
  fs::path path = tmp / "Library.sqlite";
  auto writer = open_database(path);
  ASSERT_TRUE(writer);
  // The insert below stays uncommitted while hold lives. As hold is declared after writer, it is
  // destroyed first and ends its transaction on a connection that still exists.
  db::Transaction hold(*writer);
  writer->execute("INSERT INTO metadata(key, value) VALUES ('mode', 'upj27')");
  // The writer holds its lock until the end of the test: a schema batch that needed it would
  // fail once the busy wait ran out.
  auto reader = open_database(path);
  ASSERT_TRUE(reader) << reader.error() << ": the schema batch must not need the write lock";
  // WAL mode lets a reader in beside a writer and shows it the last committed state. The outer
  // result is a success; the empty optional inside says that no mode is stored.
  EXPECT_EQ(metadata_mode(*reader).value(), std::nullopt) << "the open transaction is not seen";
}

// The working directory for one test, put back afterwards.
class InFolder {
 public:
  // The old folder is read in the initializer list, before the change, or there would be nothing
  // right to go back to. The working directory belongs to the whole process, so other threads see
  // the change as well.
  explicit InFolder(const fs::path& folder) : before_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~InFolder() { fs::current_path(before_); }
  // A copy would put the old folder back a second time, possibly in the middle of another test.
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  fs::path before_;
};

TEST(OpenDatabase, AFolderThatReadsLikeAUriIsAPlainRelativePath) {
  TempFolder tmp;
  // Declared after tmp and so destroyed before it: the process leaves the temporary folder before
  // that folder is removed.
  InFolder here(tmp.path());
  const std::string target = (tmp / "target").string();
  // The trailing "x=" is chosen to swallow the "/Library.sqlite" that is appended. Read as a URI,
  // the first name would therefore open exactly target, and the second would open a database in
  // memory. Neither would leave a file at the path itself.
  for (const std::string& folder : {"file:" + target + "?vfs=unix-none&x=",
                                    std::string("file:mem?mode=memory&x="),
                                    std::string("file:Library.sqlite")}) {
    SCOPED_TRACE(folder);
    fs::path path = database_path(folder, "Library").value();
    // The URI risk exists just for a path that begins with "file:", so an absolute path here would
    // make the test prove nothing.
    ASSERT_TRUE(path.is_relative());
    {
      auto db = open_database(path);
      ASSERT_TRUE(db) << db.error();
      db->execute("INSERT INTO metadata(key, value) VALUES ('mode', 'pineapple')");
    }
    // Written where the path says, relative to the working directory, and nowhere else.
    EXPECT_TRUE(fs::is_regular_file(tmp.path() / path)) << (tmp.path() / path);
    // The absolute spelling cannot be taken for a URI, so finding the mode through it proves that
    // the first open wrote to this very file.
    auto again = open_database(tmp.path() / path);
    ASSERT_TRUE(again);
    EXPECT_EQ(metadata_mode(*again).value(), "pineapple");
  }
  EXPECT_FALSE(fs::exists(tmp / "target"));
  EXPECT_FALSE(fs::exists(tmp / "mem"));
  // A leading "./" is enough to stop the URI reading, as the name then no longer starts with
  // "file:". An absolute path is returned unchanged.
  EXPECT_EQ(db::plain_file_name("/abs/file:x"), "/abs/file:x");
  EXPECT_EQ(db::plain_file_name("file:x"), "./file:x");
}

// A name is never read as a URI's query, fragment or escape: each such character is encoded, and
// the immutable open reads the very file named, beside files an unencoded name would reach.
TEST(OpenImmutable, EveryNameOpensItsOwnFile) {
  // The percent sign is encoded too: "%41" becomes "%2541", which decodes back to "%41". Left
  // alone it would decode to "A" and name another file.
  EXPECT_EQ(db::immutable_uri("/x/a b?c#d%41e.sqlite"),
            "file:///x/a%20b%3Fc%23d%2541e.sqlite?immutable=1");
  // An empty authority is written first, giving four slashes, so "host" stays part of the path.
  EXPECT_EQ(db::immutable_uri("//host/x"), "file:////host/x?immutable=1") << "no authority";
  // Encoding works byte by byte, so the two UTF-8 bytes of one letter become two escapes.
  EXPECT_EQ(db::immutable_uri("/x/\xc3\xa9=&+"), "file:///x/%C3%A9%3D%26%2B?immutable=1");
  EXPECT_TRUE(db::immutable_uri("rel ative").starts_with("file:///")) << "made absolute";

  TempFolder tmp;
  // The names are chosen to collide if encoding fails: "a ?mode=rwc#x" cut at its query is "a ",
  // and "a %41" decoded is "a A".
  const std::vector<std::string> names = {"a ?mode=rwc#x", "a ", "a %41", "a A", "100%", "#", "?"};
  for (const std::string& name : names) {
    db::Connection c(tmp / name, db::library_open_flags(), 0);
    // Each connection closes at the end of its turn of the loop, which brings the WAL content back
    // into the main file before the immutable open reads it.
    c.execute("PRAGMA journal_mode = WAL; CREATE TABLE t(name TEXT)");
    db::Statement insert(c, "INSERT INTO t VALUES (?1)");
    insert.bind(1, name);
    insert.run();
  }
  for (const std::string& name : names) {
    auto opened = open_immutable(tmp / name);
    ASSERT_TRUE(opened) << name << ": " << opened.error();
    db::Statement st(*opened, "SELECT name FROM t");
    ASSERT_TRUE(st.step()) << name;
    // Every file holds its own name as its one row, so opening the wrong neighbour shows up here
    // as a different text.
    EXPECT_EQ(st.text(0), name);
  }
  auto absent = open_immutable(tmp / "absent ?x");
  // A missing file may be refused at the open or at the first read; both are accepted, as long as
  // no statement succeeds on it.
  if (absent) {
    EXPECT_FALSE(db::attempt([&] { db::Statement(*absent, "SELECT 1 FROM t").step(); }));
  }
  EXPECT_FALSE(fs::exists(tmp / "absent ?x")) << "an immutable open creates nothing";
}

TEST(OpenDatabase, NeverOpensThroughALink) {
  TempFolder tmp;
  fs::create_directories(tmp / "lib");
  fs::create_directories(tmp / "elsewhere");
  // A dangling link: its target is not made.
  fs::create_symlink(tmp / "elsewhere" / "made.sqlite", tmp / "lib" / "Dangling.sqlite");
  auto dangling = open_database(tmp / "lib" / "Dangling.sqlite");
  ASSERT_FALSE(dangling);
  EXPECT_EQ(dangling.error(), std::string(kLinkedFileMessage) + ": " +
                                  (tmp / "lib" / "Dangling.sqlite").string());
  EXPECT_EQ(failure_code(dangling.error()), "storage");
  EXPECT_FALSE(fs::exists(tmp / "elsewhere" / "made.sqlite"));

  // A link to an outside file: the file stays as it was.
  write_file(tmp / "elsewhere" / "empty", "");
  fs::create_symlink(tmp / "elsewhere" / "empty", tmp / "lib" / "Linked.sqlite");
  EXPECT_FALSE(open_database(tmp / "lib" / "Linked.sqlite"));
  // An empty file would normally receive the schema, so a size still at 0 shows that the link was
  // noticed before SQLite wrote anything.
  EXPECT_EQ(fs::file_size(tmp / "elsewhere" / "empty"), 0u);

  // A companion that is a link keeps the library closed too.
  fs::create_symlink(tmp / "elsewhere" / "wal", tmp / "lib" / "Plain.sqlite-wal");
  auto companion = open_database(tmp / "lib" / "Plain.sqlite");
  ASSERT_FALSE(companion);
  EXPECT_NE(companion.error().find("Plain.sqlite-wal"), std::string::npos) << companion.error();
  EXPECT_FALSE(fs::exists(tmp / "elsewhere" / "wal"));
  // The companions are checked before the database is created, so the refusal leaves no new file
  // in the folder.
  EXPECT_FALSE(fs::exists(tmp / "lib" / "Plain.sqlite"));
}

TEST(GenerationLock, OneHolderAtATimeAndNeverThroughALink) {
  TempFolder tmp;
  fs::path library = tmp / "new" / "Library.sqlite";
  EXPECT_EQ(GenerationLock::file_of(library), tmp / "new" / "Library.sqlite-lock");
  {
    auto first = GenerationLock::take(library);
    // The folder "new" does not exist yet; taking the lock makes it, since the lock comes before
    // the database in a first run.
    ASSERT_TRUE(first) << first.error();
    EXPECT_TRUE(fs::is_regular_file(tmp / "new" / "Library.sqlite-lock"));
    EXPECT_FALSE(fs::exists(library)) << "the lock leaves the database alone";
    // Even the process that already holds the lock is refused, so two jobs inside one program
    // exclude each other too.
    EXPECT_EQ(GenerationLock::take(library).error(), kGenerationRunningMessage);
    // The lock passes to moved, and first must no longer release it. The take on the next line
    // would succeed if the move had let go.
    GenerationLock moved = std::move(*first);
    EXPECT_EQ(GenerationLock::take(library).error(), kGenerationRunningMessage);
  }
  // The result is a temporary, so the lock is free again at the end of this statement and the next
  // block can take it.
  EXPECT_TRUE(GenerationLock::take(library)) << "let go of with its holder";
  {
    // A book's lock is refused as a book, whoever asks; a generation's as a generation.
    auto book = GenerationLock::take(library, LockHolder::Book);
    ASSERT_TRUE(book) << book.error();
    // The message names the kind of the present holder, not of the one asking, so the holder's
    // kind has to be readable by whoever is refused.
    EXPECT_EQ(GenerationLock::take(library).error(), kBookRunningMessage);
    EXPECT_EQ(GenerationLock::take(library, LockHolder::Book).error(), kBookRunningMessage);
    EXPECT_EQ(failure_code(kBookRunningMessage), "busy");
  }
  {
    auto generation = GenerationLock::take(library);
    ASSERT_TRUE(generation);
    EXPECT_EQ(GenerationLock::take(library, LockHolder::Book).error(), kGenerationRunningMessage);
  }

  // A lock file that is a link is not followed, so its target is neither made nor locked.
  fs::create_symlink(tmp / "outside", tmp / "Linked.sqlite-lock");
  // The library file is absent here; the refusal rests on its lock file alone and names that file
  // in the message.
  auto linked = GenerationLock::take(tmp / "Linked.sqlite");
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error(),
            std::string(kLinkedFileMessage) + ": " + (tmp / "Linked.sqlite-lock").string());
  EXPECT_EQ(failure_code(linked.error()), "storage");
  EXPECT_FALSE(fs::exists(tmp / "outside"));

  write_file(tmp / "plain", "x");
  EXPECT_EQ(GenerationLock::take(tmp / "plain" / "Library.sqlite").error(),
            "Not a directory (os error 20)");
}

TEST(MetadataMode, ReadsTheBareKey) {
  TempFolder tmp;
  auto db = open_database(tmp / "Library.sqlite");
  ASSERT_TRUE(db);
  // A library without a mode row is a success with an empty value, which keeps "not set" apart
  // from the errors in the next test.
  EXPECT_EQ(metadata_mode(*db).value(), std::nullopt);
  // SQL text quotes are single here, so the stored value really has two double quotes in front and
  // one behind.
  db->execute("INSERT INTO metadata(key, value) VALUES ('mode', '\"\"pineapple\"')");
  EXPECT_EQ(metadata_mode(*db).value(), "pineapple");
  db->execute("INSERT OR REPLACE INTO metadata(key, value) VALUES ('mode', 'upj27')");
  EXPECT_EQ(metadata_mode(*db).value(), "upj27");
}

TEST(MetadataMode, UnreadableValueIsAnError) {
  TempFolder tmp;
  fs::path path = made_before(tmp / "foreign.sqlite",
                              "CREATE TABLE metadata(key TEXT, value BLOB); INSERT INTO metadata VALUES ('mode', NULL)");
  // The open succeeds because tables that exist are left alone, so the reader of the metadata must
  // cope with foreign columns and values.
  auto db = open_database(path);
  ASSERT_TRUE(db);
  auto mode = metadata_mode(*db);
  ASSERT_FALSE(mode);
  // A NULL is an error and not an absent mode. The lead and the path are added around the text,
  // which makes the code "storage".
  EXPECT_EQ(mode.error(), described(db::kUnreadableLead,
                                    "Invalid column type Null at index 0, name value.", path));
  EXPECT_EQ(failure_code(mode.error()), "storage");

  {
    db::Connection raw(tmp / "other.sqlite", db::library_open_flags(), 0);
    raw.execute("CREATE TABLE metadata(name TEXT, val TEXT)");
  }
  auto other = open_database(tmp / "other.sqlite");
  ASSERT_TRUE(other);
  EXPECT_EQ(metadata_mode(*other).error(),
            described(db::kUnreadableLead, "no such column: value", tmp / "other.sqlite"));
}

TEST(OpenDatabase, DeletingASolutionCascadesButKeepsPracticeRows) {
  TempFolder tmp;
  auto db = open_database(tmp / "Library.sqlite");
  ASSERT_TRUE(db);
  // The three parameters are the only differences between the two rows, and together they give a
  // blind solution and an after solution for the same hero.
  const char* solution =
      "INSERT INTO solutions(id, scenario_type, hero_key, hero_cards_json, opponent_key, archetype,"
      " features_json, samples, screen_samples, seed, best_set_key, best_ev, best_ci95, foul_pct,"
      " fantasyland_pct, avg_royalties) VALUES (?1, ?2, 'k', '[]', ?3, 'a', '{}', 1, 1, 1, 's', 0,"
      " 0, 0, 0, 0)";
  for (auto [id, type, opp] : {std::tuple{1, "blind", ""}, std::tuple{2, "after", "0,1"}}) {
    db::Statement st(*db, solution);
    st.bind(1, id);
    st.bind(2, std::string_view(type));
    st.bind(3, std::string_view(opp));
    st.run();
  }
  db->execute(
      "INSERT INTO candidates(solution_id, rank, set_key, top_json, mid_json, bot_json, ev, ci95,"
      " ev_loss, loss_ci95, samples, foul_pct, opponent_foul_pct, fantasyland_pct, avg_royalties,"
      " row_points, royalty_net, fantasyland_net) VALUES (2, 1, 's', '[]', '[]', '[]', 0, 0, 0, 0,"
      " 1, 0, 0, 0, 0, 0, 0, 0)");
  // Solution 2 is the after case and 1 the blind solution it refers to, so deleting 2 reaches this
  // row while 1 stays in place.
  db->execute(
      "INSERT INTO removal_effects VALUES (2, 1, 's', 0, 0.5, 0.1, 1, 2.0, 'because')");
  db->execute("INSERT INTO practice_log(solution_id, result) VALUES (2, 'missed')");
  db->execute("DELETE FROM solutions WHERE id = 2");
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM candidates"), 0);
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM removal_effects"), 0);
  // Practice history outlives the solution it was made on, so code that joins the two must expect
  // rows without a partner.
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM practice_log"), 1);
}

}  // namespace
}  // namespace ofc_library
