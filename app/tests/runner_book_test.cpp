// The runner's book commands on files that are not theirs to write: an empty name, a lock file
// that is a link, a library a book holds, a damaged shard.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ofc_library/library_file.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs the runner's book commands in a shell and judges them by exit status, stdout and the files
// left on disk. Each test works in a scratch folder named from the process id and the test's name,
// so parallel runs do not meet; it is emptied before the test and removed after it. The refusal
// tests check the reply and also that no library or lock file appeared.
class RunnerBook : public ::testing::Test {
 protected:
  fs::path tmp = fs::temp_directory_path() /
                 ("corvane-runner-book-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());

  void SetUp() override {
    fs::remove_all(tmp);
    fs::create_directories(tmp);
  }
  void TearDown() override { fs::remove_all(tmp); }

  struct Run {
    int status = -1;
    std::string out;
  };
  // The runner in `tmp` as its working folder, with `tmp` as its data folder; `args` is shell
  // text.
  Run run(const std::string& args) {
    // The quotes keep a path with spaces as one word. `args` goes in unquoted so that a test can
    // write '' for an empty argument. Dropping stderr leaves stdout as the bare reply, which tests
    // compare byte for byte.
    std::string command = "cd '" + tmp.string() + "' && APPDATA='" + tmp.string() + "' " +
                          CORVANE_RUNNER + " " + args + " 2>/dev/null";
    Run r;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) r.out.append(buf.data(), n);
    int status = pclose(pipe);
    // pclose gives a wait status, not an exit code. Anything but a normal exit becomes -1, as
    // after a failed popen, and no test accepts that value.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
  }
  static std::string error_line(const std::string& message) {
    return json{{"error", message}}.dump() + "\n";
  }
};

TEST_F(RunnerBook, EmptyNamesAreUsageErrors) {
  for (const char* args : {"book --out '' --mode pineapple", "book-merge --out '' s.sqlite",
                           "book-merge --out m.sqlite ''"}) {
    EXPECT_EQ(run(args).status, 3) << args;
  }
  EXPECT_TRUE(fs::is_empty(tmp)) << "no lock file made in the working folder";
}

TEST_F(RunnerBook, ALinkedLockFileIsNamedAndNotFollowed) {
  // The link points at a file that does not exist, so opening the lock through it would create
  // `outside`; its absence below shows the link was not followed.
  fs::create_symlink(tmp / "outside", tmp / "lib.sqlite-lock");
  Run r = run("book --out lib.sqlite --mode pineapple --limit 1");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, error_line(std::string(ofc_library::kLinkedFileMessage) + ": lib.sqlite-lock"));
  EXPECT_FALSE(fs::exists(tmp / "outside"));
  EXPECT_FALSE(fs::exists(tmp / "lib.sqlite"));
}

// While a book holds a library, a second book and a generation are refused as a book's.
TEST_F(RunnerBook, ARunningBookIsCalledABook) {
  // `held` must live to the end of the test, or the two runs would find the library free. The
  // generation names only "Lib"; with `tmp` as data folder that is this same Corvane/Lib.sqlite.
  auto held = ofc_library::GenerationLock::take(tmp / "Corvane" / "Lib.sqlite",
                                                ofc_library::LockHolder::Book);
  ASSERT_TRUE(held) << held.error();
  Run book = run("book --out Corvane/Lib.sqlite --mode pineapple --limit 1");
  EXPECT_EQ(book.status, 1);
  EXPECT_EQ(book.out, error_line(std::string(ofc_library::kBookRunningMessage)));
  Run generation = run(
      "library_api '{\"request\":{\"url\":\"/api/generate\",\"method\":\"POST\",\"body\":"
      "{\"name\":\"Lib\",\"mode\":\"pineapple\",\"blind\":1}}}'");
  EXPECT_EQ(generation.status, 1);
  EXPECT_EQ(json::parse(generation.out),
            json({{"code", "busy"}, {"message", ofc_library::kBookRunningMessage}}));
  EXPECT_FALSE(fs::exists(tmp / "Corvane" / "Lib.sqlite"));
}

TEST_F(RunnerBook, ADamagedShardIsRefusedByName) {
  const std::string plan = "--mode pineapple --limit 2 --samples 50 --screen-samples 10 --stage-samples 20";
  ASSERT_EQ(run("book --out s0.sqlite --shard 0 --shards 2 " + plan).status, 0);
  ASSERT_EQ(run("book --out s1.sqlite --shard 1 --shards 2 " + plan).status, 0);
  {
    // Random bytes over every page but the first.
    const auto size = fs::file_size(tmp / "s1.sqlite");
    // Opening with both in and out keeps the content; out alone would truncate the file.
    std::fstream f(tmp / "s1.sqlite", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(4096);
    uint32_t x = 7;
    // The fixed seed makes the damage the same on every run. Unsigned arithmetic wraps at 32 bits
    // and the top byte is written: 7 becomes 3429651764, whose top byte is 204.
    for (uintmax_t i = 4096; i < size; ++i) f.put(static_cast<char>((x = x * 1103515245u + 12345u) >> 24));
  }
  Run r = run("book-merge --out merged.sqlite s0.sqlite s1.sqlite");
  EXPECT_EQ(r.status, 1);
  ASSERT_FALSE(r.out.empty());
  const std::string error = json::parse(r.out).value("error", "");
  EXPECT_TRUE(error.starts_with("The shard s1.sqlite is damaged, so nothing was merged. ")) << r.out;
  EXPECT_FALSE(fs::exists(tmp / "merged.sqlite"));
  // The target is the undamaged shard, so the refusal can only be about the target being among the
  // sources.
  Run onto = run("book-merge --out s0.sqlite s0.sqlite");
  EXPECT_EQ(onto.out, error_line("The merge's target s0.sqlite is one of its shards; nothing was written."));
}

}  // namespace
