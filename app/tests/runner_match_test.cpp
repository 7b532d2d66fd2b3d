// corvane-run match through the real runner and engines: the same bytes on 1 and 8 threads, shards
// merged into the single run's file, a stopped file continued to the same end, wrong usage and a
// file of another match refused.
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "runner_pipe.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using runner_pipe::run;
using runner_pipe::Outcome;
using runner_pipe::lines_of;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Match : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("corvane-match-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string file(const std::string& name) const { return (dir / name).string(); }
  fs::path dir;
};

// Three-handed, so that seats see one another's boards at every street and the deck runs short
// (51 of 54 cards dealt);
// the solver at a small sample count against a look-ahead policy.
const std::string kMatch =
    "match --a fast:60 --b policy:v3 --mode upj27 --players 3 --deals 7 --seed 11";

TEST_F(Match, SameBytesOnOneAndEightThreadsAndAcrossShards) {
  Outcome one = run(kMatch + " --threads 1 --out " + file("one.jsonl"));
  ASSERT_EQ(one.status, 0) << one.out;
  std::vector<std::string> lines = lines_of(one.out);
  ASSERT_EQ(lines.size(), 8u);  // seven deals and the summary
  json summary = json::parse(lines.back())["summary"];
  EXPECT_EQ(summary["deals"], 7);
  EXPECT_EQ(summary["a"]["hands"], 7 * 3);
  EXPECT_EQ(summary["b"]["hands"], 7 * 3 * 2);
  for (size_t d = 0; d < 7; ++d) {
    json deal = json::parse(lines[d]);
    EXPECT_EQ(deal["deal"], d);
    ASSERT_EQ(deal["rotations"].size(), 3u);
    double points = 0;
    for (size_t r = 0; r < 3; ++r) {
      EXPECT_EQ(deal["rotations"][r]["aSeat"], r);
      double table = 0;
      for (double net : deal["rotations"][r]["net"]) table += net;
      EXPECT_NEAR(table, 0.0, 1e-9) << "points change hands, none are made";
      points += deal["rotations"][r]["net"][r].get<double>();
    }
    EXPECT_DOUBLE_EQ(deal["a"].get<double>(), points / 3);
  }

  Outcome eight = run(kMatch + " --threads 8 --out " + file("eight.jsonl"));
  EXPECT_EQ(eight.out, one.out);
  EXPECT_EQ(slurp(file("eight.jsonl")), slurp(file("one.jsonl")));

  std::string shards;
  for (int i = 0; i < 3; ++i) {
    std::string name = file("shard-" + std::to_string(i) + ".jsonl");
    ASSERT_EQ(run(kMatch + " --threads 2 --shard " + std::to_string(i) + " --shards 3 --out " + name)
                  .status,
              0);
    shards += " " + name;
  }
  Outcome merged = run("match-merge --out " + file("merged.jsonl") + shards);
  ASSERT_EQ(merged.status, 0) << merged.out;
  EXPECT_EQ(slurp(file("merged.jsonl")), slurp(file("one.jsonl")));
  json report = json::parse(merged.out);
  EXPECT_EQ(report["missing"], json::array());
  EXPECT_EQ(report["summary"], summary);

  // A merge short of a shard names the deals it lacks.
  Outcome short_merge = run("match-merge --out " + file("short.jsonl") + " " + file("shard-0.jsonl") +
                        " " + file("shard-2.jsonl"));
  EXPECT_EQ(short_merge.status, 1);
  EXPECT_EQ(json::parse(short_merge.out)["missing"], json({1, 4}));
}

TEST_F(Match, AStoppedFileContinuesToTheSameEnd) {
  const std::string match = "match --a fast:30:noprune --b policy:v2 --mode pineapple --deals 5 --seed 3";
  ASSERT_EQ(run(match + " --out " + file("whole.jsonl")).status, 0);
  const std::vector<std::string> whole = lines_of(slurp(file("whole.jsonl")));
  ASSERT_EQ(whole.size(), 6u);  // the header and five deals
  {
    // The header, two deals, and a third cut short as a kill would leave it.
    std::ofstream cut(file("cut.jsonl"), std::ios::binary);
    cut << whole[0] << "\n" << whole[1] << "\n" << whole[2] << "\n" << whole[3].substr(0, 20);
  }
  Outcome resumed = run(match + " --out " + file("cut.jsonl"));
  ASSERT_EQ(resumed.status, 0) << resumed.out;
  EXPECT_EQ(slurp(file("cut.jsonl")), slurp(file("whole.jsonl")));
  EXPECT_EQ(lines_of(resumed.out).size(), 4u) << "three deals played again, then the summary";
  EXPECT_EQ(lines_of(resumed.out).back(), lines_of(run(match).out).back());

  // A file of another match is left alone.
  Outcome other = run("match --a fast:30:noprune --b policy:v2 --mode pineapple --deals 5 --seed 4 --out " +
                  file("whole.jsonl"));
  EXPECT_EQ(other.status, 1);
  EXPECT_NE(other.out.find("another match"), std::string::npos);
  EXPECT_EQ(lines_of(slurp(file("whole.jsonl"))), whole);
}

TEST_F(Match, WrongUsageAndBadSettings) {
  struct Case {
    std::string args;
    int status;
  };
  const Case cases[] = {
      {"match --a fast:200 --mode pineapple --deals 3", 3},
      {"match --a fast --b policy:v1 --mode pineapple --deals 3", 3},
      {"match --a fast:0 --b policy:v1 --mode pineapple --deals 3", 3},
      {"match --a policy:v6 --b policy:v1 --mode pineapple --deals 3", 3},
      {"match --a slow:200 --b policy:v1 --mode pineapple --deals 3", 3},
      {"match --a policy:v2 --b policy:v1 --mode pineapple --deals 3 --shard 3 --shards 3", 3},
      {"match --a policy:v2 --b policy:v1 --mode pineapple --deals 3 --threads 0", 3},
      {"match --a policy:v2 --b policy:v1 --mode nope --deals 3", 1},
      {"match --a policy:v2 --b policy:v1 --mode pineapple --deals 3 --players 4", 1},
      {"match --a policy:v2 --b policy:v1 --mode pineapple --deals 0", 1},
      {"match-merge --out /dev/null", 3},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.args).status, c.status) << c.args;
}

}  // namespace
