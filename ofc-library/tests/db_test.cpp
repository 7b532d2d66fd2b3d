/*
 * Exercises the SQLite wrapper against real database files in a temporary folder. Statements are
 * prepared on a Connection, bound, stepped and read by column; a failed call throws Error, and
 * attempt turns that into a result whose text describe has built from the code, the message and
 * the file. The checks go from single values, through error wording, to transactions seen from one
 * and then two connections to the same file.
 */
#include "ofc_library/db.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "temp_folder.hpp"

namespace ofc_library::db {
namespace {

using ofc_library_test::TempFolder;

// c takes its path from tmp, so tmp must stay declared first; destruction runs in reverse, and the
// connection closes before the folder object goes.
class Db : public ::testing::Test {
 protected:
  TempFolder tmp;
  Connection c{tmp / "t.sqlite", library_open_flags(), 0};
};

TEST_F(Db, TextBindsKeepTheirByteLength) {
  Statement st(c, "SELECT hex(?1), typeof(?1), hex(?2)");
  // The explicit length carries the NUL: a plain C string would end after "a" and give 61 instead
  // of 610062.
  st.bind(1, std::string_view("a\0b", 3));
  // These bytes are not valid UTF-8 and must pass unchanged. The temporary string is gone before
  // step() runs, so the statement cannot depend on the caller's buffer.
  st.bind(2, std::string("\xFF\xFE"));
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.text(0), "610062");
  EXPECT_EQ(st.text(1), "text");
  EXPECT_EQ(st.text(2), "FFFE");
  // And they read back whole.
  Statement back(c, "SELECT ?1");
  back.bind(1, std::string_view("x\0y", 3));
  ASSERT_TRUE(back.step());
  EXPECT_EQ(back.text(0), std::string("x\0y", 3));
}

TEST_F(Db, IntegersAreSixtyFourBit) {
  c.execute("CREATE TABLE t(v INTEGER)");
  Statement insert(c, "INSERT INTO t(v) VALUES (?1)");
  const uint32_t seed = std::numeric_limits<uint32_t>::max();
  const int64_t values[] = {std::numeric_limits<int64_t>::min(), -1, 0,
                            std::numeric_limits<int64_t>::max()};
  insert.bind(1, seed);
  insert.run();
  for (int64_t v : values) {
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so each
    // round resets first.
    insert.reset();
    insert.bind(1, v);
    insert.run();
  }
  insert.reset();
  // Read as a signed byte, 200 would come back as -56.
  insert.bind(1, uint8_t{200});
  insert.run();
  // Row order is insertion order: the seed, the four values, then 200, which makes six rows before
  // step() returns false.
  Statement read(c, "SELECT v, typeof(v) FROM t ORDER BY rowid");
  ASSERT_TRUE(read.step());
  EXPECT_EQ(read.integer(0), 4294967295) << "a u32 seed must not wrap to a negative number";
  for (int64_t v : values) {
    ASSERT_TRUE(read.step());
    EXPECT_EQ(read.integer(0), v);
    EXPECT_EQ(read.text(1), "integer");
  }
  ASSERT_TRUE(read.step());
  EXPECT_EQ(read.integer(0), 200);
  EXPECT_FALSE(read.step());
}

TEST_F(Db, TypedReadsCheckTheStoredType) {
  c.execute(
      "CREATE TABLE t(i INTEGER, r REAL, s TEXT, b BLOB, n TEXT);"
      "INSERT INTO t VALUES (7, 2.5, 'x', x'00ff', NULL);");
  // The last two columns are expressions without a declared type, so the value's own storage class
  // decides, and the alias is the name an error reports.
  Statement st(c, "SELECT i, r, s, b, n, 3.5 AS half, 4 AS whole FROM t");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.integer(0), 7);
  EXPECT_EQ(st.real(1), 2.5);
  EXPECT_EQ(st.real(0), 7.0) << "an integer reads as a real";
  EXPECT_EQ(st.real(6), 4.0);
  EXPECT_EQ(st.text(2), "x");
  // The optional readers forgive NULL and nothing else; a blob or text of the wrong type still
  // throws, as the last two cases show.
  EXPECT_EQ(st.optional_text(4), std::nullopt);
  EXPECT_EQ(st.optional_integer(4), std::nullopt);
  EXPECT_EQ(st.optional_real(4), std::nullopt);
  EXPECT_EQ(st.optional_text(2), "x");
  EXPECT_EQ(st.optional_integer(0), 7);
  struct Case {
    std::function<void()> read;
    const char* message;
  } cases[] = {
      {[&] { st.integer(1); }, "Invalid column type Real at index 1, name r."},
      {[&] { st.integer(2); }, "Invalid column type Text at index 2, name s."},
      {[&] { st.integer(4); }, "Invalid column type Null at index 4, name n."},
      {[&] { st.integer(5); }, "Invalid column type Real at index 5, name half."},
      {[&] { st.real(2); }, "Invalid column type Text at index 2, name s."},
      {[&] { st.real(4); }, "Invalid column type Null at index 4, name n."},
      {[&] { st.text(0); }, "Invalid column type Integer at index 0, name i."},
      {[&] { st.text(1); }, "Invalid column type Real at index 1, name r."},
      {[&] { st.text(3); }, "Invalid column type Blob at index 3, name b."},
      {[&] { st.text(4); }, "Invalid column type Null at index 4, name n."},
      {[&] { st.optional_text(3); }, "Invalid column type Blob at index 3, name b."},
      {[&] { st.optional_integer(2); }, "Invalid column type Text at index 2, name s."},
  };
  // Every case reads the same current row, so a refused read must leave the statement usable for
  // the next one.
  for (const auto& k : cases) {
    try {
      k.read();
      ADD_FAILURE() << "no error for " << k.message;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), k.message);
    }
  }
}

TEST_F(Db, FailuresCarrySqlitesMessage) {
  // Preparation happens in the constructor, so the unknown column fails before any step.
  auto prepare = attempt([&] { Statement st(c, "SELECT nope FROM sqlite_master"); });
  ASSERT_FALSE(prepare);
  EXPECT_EQ(prepare.error(), ofc_library_test::described(kUnreadableLead, "no such column: nope", c.file()));
  c.execute("CREATE TABLE u(v TEXT NOT NULL)");
  auto constraint = attempt([&] { c.execute("INSERT INTO u VALUES (NULL)"); });
  ASSERT_FALSE(constraint);
  EXPECT_EQ(constraint.error(),
            ofc_library_test::described(kStorageLead, "NOT NULL constraint failed: u.v", c.file()));
  auto fine = attempt([&] { return 5; });
  ASSERT_TRUE(fine);
  EXPECT_EQ(*fine, 5);
}

// Each kind of failure gets its lead and the file; a failure tied to no file keeps its text.
TEST_F(Db, FailuresAreDescribedByKindWithTheFile) {
  c.execute("CREATE TABLE big(v BLOB)");
  // SQLite's "database or disk is full" (SQLITE_FULL) is the disk being full.
  c.execute("PRAGMA max_page_count = 8");
  // At SQLite's default page size of 4096 bytes, 8 pages hold 32768 bytes, too few for a
  // 100000-byte blob.
  auto full = attempt([&] { c.execute("INSERT INTO big VALUES (zeroblob(100000))"); });
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error(), std::string(kDiskFullLead) + ": " + c.file());
  // Extended SQLite codes keep the primary code in the low byte, and the lead follows that byte:
  // 266 is 10 + 256, 267 is 11 + 256, 517 is 5 + 2 * 256.
  struct Case {
    int code;
    std::string_view lead;
  } cases[] = {{5, kLockedLead},      {6, kLockedLead},      {11, kDamagedLead},
               {26, kDamagedLead},    {0, kUnreadableLead},  {1, kUnreadableLead},
               {20, kUnreadableLead}, {10, kStorageLead},    {8, kStorageLead},
               {14, kStorageLead},    {266, kStorageLead},   {267, kDamagedLead},
               {517, kLockedLead}};
  for (const Case& k : cases) {
    EXPECT_EQ(describe(Error("some text", k.code, "/x/L.sqlite")),
              std::string(k.lead) + " (some text): /x/L.sqlite")
        << k.code;
  }
  EXPECT_EQ(describe(Error("The library's book record cannot be read.")),
            "The library's book record cannot be read.");
}

TEST_F(Db, TransactionCommitsOrRollsBack) {
  c.execute("CREATE TABLE t(v INTEGER)");
  // The statement is finalized on return, so no open read lingers into the next transaction.
  auto rows = [&] {
    Statement st(c, "SELECT COUNT(*) FROM t");
    st.step();
    return st.integer(0);
  };
  {
    Transaction tx(c);
    c.execute("INSERT INTO t VALUES (1)");
    tx.commit();
  }
  EXPECT_EQ(rows(), 1);
  {
    Transaction tx(c);
    c.execute("INSERT INTO t VALUES (2)");
  }
  EXPECT_EQ(rows(), 1) << "an uncommitted transaction is rolled back";
  // The second insert throws past commit(), and unwinding destroys tx, which takes row 3 back
  // before attempt returns.
  auto failed = attempt([&] {
    Transaction tx(c);
    c.execute("INSERT INTO t VALUES (3)");
    c.execute("INSERT INTO missing VALUES (4)");
    tx.commit();
  });
  EXPECT_FALSE(failed);
  EXPECT_EQ(rows(), 1) << "a failure inside leaves nothing written";
}

TEST_F(Db, TransactionTakesTheWriteLockAtOnce) {
  c.execute("CREATE TABLE t(v INTEGER)");
  // SQLite's file locks stand between connections, so a second one on the same file is needed to
  // see the block.
  Connection other(tmp / "t.sqlite", library_open_flags(), 0);
  Transaction tx(c);
  // Nothing written yet, but BEGIN IMMEDIATE already holds the lock.
  auto blocked = attempt([&] { other.execute("INSERT INTO t VALUES (1)"); });
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(), std::string(kLockedLead) + " (database is locked): " + other.file());
  auto second = attempt([&] { Transaction again(other); });
  EXPECT_FALSE(second);
  tx.commit();
  // The same insert that was refused now succeeds, which shows that commit released the lock.
  EXPECT_TRUE(attempt([&] { other.execute("INSERT INTO t VALUES (1)"); }));
}

TEST(DbOpen, MissingFolderIsSqlitesOpenMessage) {
  TempFolder tmp;
  try {
    // SQLite can create a missing file but not a missing folder. The thrown text is SQLite's own;
    // lead and path are added only by describe.
    Connection c(tmp / "no" / "such" / "x.sqlite", library_open_flags(), 0);
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "unable to open database file");
  }
}

}  // namespace
}  // namespace ofc_library::db
