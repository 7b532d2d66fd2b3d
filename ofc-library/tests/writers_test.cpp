// The library's writes beside another writer of the same file: a second process committing as
// fast as it can while practice answers are posted, and a write lock held past the busy wait.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <gtest/gtest.h>

#include "library_site.hpp"
#include "ofc_library/db.hpp"
#include "ofc_library/library_file.hpp"

namespace ofc_library::api {
namespace {

using nlohmann::json;
using ofc_library_test::LibrarySite;

class Writers : public LibrarySite {
 protected:
  int64_t count(const std::string& sql) {
    auto db = open_database(folder / "Library.sqlite");
    EXPECT_TRUE(db) << db.error();
    db::Statement st(*db, sql);
    st.step();
    return st.integer(0);
  }
};

// A child process that commits one small write after another into the library, a millisecond
// apart (as a generation commits its hands, only faster), until it is killed; it writes one byte
// to `ready` once its first commit is in.
pid_t start_writer(const std::filesystem::path& file, int ready) {
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  int status = 1;
  {
    auto db = open_database(file);
    if (db) {
      try {
        for (int64_t i = 0;; ++i) {
          db::Transaction tx(*db);
          db::Statement st(*db, "INSERT OR REPLACE INTO metadata(key, value) VALUES ('writer', ?1)");
          st.bind(1, i);
          st.run();
          tx.commit();
          if (i == 0 && ::write(ready, "x", 1) != 1) break;
          ::usleep(1000);
        }
      } catch (const db::Error&) {
        status = 2;
      }
    }
  }
  ::_exit(status);
}

TEST_F(Writers, EveryPracticeAnswerIsStoredBesideAnotherProcessWriting) {
  library({{"solutions", {{{"id", 4}, {"hero", "As Kd Qh 7c 2s"}}}}});
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  pid_t writer = start_writer(folder / "Library.sqlite", pipe_fds[1]);
  ASSERT_GT(writer, 0);
  char byte = 0;
  ASSERT_EQ(::read(pipe_fds[0], &byte, 1), 1) << "the writer never committed";
  std::vector<std::string> lost;
  for (int i = 0; i < 100; ++i) {
    auto r = call("POST", "/api/practice/4", json{{"result", i % 2 ? "close" : "correct"}});
    if (!r) lost.push_back(r.error());
  }
  ::kill(writer, SIGKILL);
  int status = 0;
  ::waitpid(writer, &status, 0);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  EXPECT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own, status " << status;
  EXPECT_EQ(lost, std::vector<std::string>{});
  EXPECT_EQ(count("SELECT COUNT(*) FROM practice_log WHERE solution_id = 4"), 100);
}

// A writer that keeps the lock past the wait: the answer waits it out, then is "busy", names the
// file and stores nothing.
TEST_F(Writers, ALockPastTheWaitIsBusyAndNamesTheLibrary) {
  library({{"solutions", {{{"id", 4}, {"hero", "As Kd Qh 7c 2s"}}}}});
  auto holder = open_database(folder / "Library.sqlite");
  ASSERT_TRUE(holder) << holder.error();
  holder->execute("BEGIN IMMEDIATE");
  const auto start = std::chrono::steady_clock::now();
  auto refused = call("POST", "/api/practice/4", json{{"result", "correct"}});
  const auto waited = std::chrono::steady_clock::now() - start;
  holder->execute("ROLLBACK");
  EXPECT_GE(waited, std::chrono::milliseconds(kBusyTimeoutMs - 500)) << "the busy wait was not used";
  ASSERT_FALSE(refused);
  EXPECT_EQ(failure_code(refused.error()), "busy") << refused.error();
  EXPECT_TRUE(refused.error().starts_with(db::kLockedLead)) << refused.error();
  EXPECT_TRUE(refused.error().ends_with((folder / "Library.sqlite").string())) << refused.error();
  EXPECT_EQ(count("SELECT COUNT(*) FROM practice_log"), 0);
}

}  // namespace
}  // namespace ofc_library::api
