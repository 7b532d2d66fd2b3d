// The line valuation through the headless runner, on the real engines: a pruned solve answers
// the same bytes whatever its thread count, and the sums of a valuation split over four workers
// add up to those of one worker.
#include <array>
#include <cstdio>
#include <sys/wait.h>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// The runner's stdout for one request; events on stderr are dropped. Eight processors, whatever
// the machine has, so that no thread count is cut down.
std::string run(const json& body, int status = 0) {
  std::string command = std::string(CORVANE_RUNNER) + " --processors 8 solve_trainer_lines '" +
                        json({{"body", body}}).dump() + "' 2>/dev/null";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
  const int wait = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(wait) && WEXITSTATUS(wait) == status) << wait << " " << out;
  return out;
}

const json kEmpty = {{"top", json::array()}, {"mid", json::array()}, {"bot", json::array()}};

json opening() {
  return {{"mode", "pineapple"}, {"tray", {0, 14, 28, 42, 12}}, {"hero", kEmpty},
          {"street", 0},         {"fl", 8},                     {"seed", 3}};
}

TEST(RunnerLines, PrunedSolveIsTheSameForEveryThreadCount) {
  json body = opening();
  body.update({{"samples", 400}, {"pruning", true}, {"policy", "v4"}});
  body["threads"] = 1;
  std::string one = run(body);
  ASSERT_EQ(json::parse(one)["samples"], 400);
  for (int threads : {2, 8}) {
    body["threads"] = threads;
    EXPECT_EQ(run(body), one) << threads << " threads";
  }
}

// Every sum of a line over the workers' replies (the page's merge).
json merged(const std::vector<json>& replies) {
  static const char* sums[] = {"n",   "sum",    "sum2",  "foul",  "oppFoul", "flq",  "roy",
                               "rowPts", "royNet", "flNet", "winT", "winM",    "winB"};
  json out = replies.front()["lines"];
  for (size_t w = 1; w < replies.size(); ++w) {
    const json& lines = replies[w]["lines"];
    EXPECT_EQ(lines.size(), out.size());
    for (size_t i = 0; i < out.size() && i < lines.size(); ++i) {
      EXPECT_EQ(lines[i]["top"], out[i]["top"]);
      EXPECT_EQ(lines[i]["discard"], out[i]["discard"]);
      for (const char* key : sums) {
        if (lines[i][key].is_number_unsigned()) {
          out[i][key] = out[i][key].get<uint64_t>() + lines[i][key].get<uint64_t>();
        } else {
          out[i][key] = out[i][key].get<double>() + lines[i][key].get<double>();
        }
      }
    }
  }
  for (json& line : out) line.erase("ev");
  return out;
}

// Three-handed at street 3: the hero on 8 cards with a tray of 3, one opponent on 5 cards, one
// still to open.
json street_three(uint32_t samples) {
  return {{"mode", "pineapple"},
          {"tray", {34, 5, 18}},
          {"hero", {{"top", {12, 11}}, {"mid", {0, 14, 28, 42}}, {"bot", {30, 31}}}},
          {"opponents", {{{"top", {38}}, {"mid", {1, 2}}, {"bot", {20, 21}}}, kEmpty}},
          {"street", 3},
          {"fl", 8},
          {"seed", 11},
          {"samples", samples}};
}

// One request of each full-sample driver: an opening, a position, a position with an opponent
// in Fantasyland.
std::vector<json> full_sample_requests() {
  json position = street_three(41);
  json fantasyland = position;
  fantasyland["opponentFlCounts"] = {0, 14};
  json opening_v1 = opening();
  opening_v1.update({{"samples", 21}, {"policy", "v1"}});
  return {opening_v1, position, fantasyland};
}

TEST(RunnerLines, FourWorkersAddUpToOne) {
  for (const json& base : full_sample_requests()) {
    json one = base;
    one["workers"] = 1;
    std::vector<json> whole = {json::parse(run(one))};
    std::vector<json> parts;
    for (int w = 0; w < 4; ++w) {
      json part = base;
      part.update({{"worker", w}, {"workers", 4}});
      parts.push_back(json::parse(run(part)));
    }
    json a = merged(whole), b = merged(parts);
    EXPECT_EQ(a, b) << base.dump();
    EXPECT_EQ(a[0]["n"], base["samples"]);
  }
}

}  // namespace

// An opening where a line dropped after 48 samples holds the greatest value of the reply: the
// best line is the best of the lines the race kept, and the dropped one stays below it.
TEST(RunnerLines, BestLineIsAKeptLineWhenADroppedOneLooksBetter) {
  json body = {{"mode", "pineapple"}, {"tray", {3, 23, 11, 15, 43}}, {"hero", kEmpty},
               {"street", 0},         {"fl", 15},                    {"seed", 24},
               {"samples", 2000},     {"policy", "v4"},              {"pruning", true},
               {"threads", 1}};
  json reply = json::parse(run(body));
  const json& lines = reply["lines"];
  std::vector<bool> dropped(lines.size(), false);
  for (size_t i : reply["pruned"].get<std::vector<size_t>>()) dropped.at(i) = true;
  size_t greatest = 0, best_kept = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    double ev = lines[i]["ev"].get<double>();
    if (ev > lines[greatest]["ev"].get<double>()) greatest = i;
    if (!dropped[i] && (best_kept == lines.size() || ev > lines[best_kept]["ev"].get<double>()))
      best_kept = i;
  }
  ASSERT_TRUE(dropped[greatest]) << "the case no longer shows a dropped line on top";
  EXPECT_LT(lines[greatest]["n"].get<uint32_t>(), 2000u);
  EXPECT_EQ(reply["best"], best_kept);
}

// A pair beside a pruned solve: the rows are the bytes of the solve without it, and the pair's
// sums are those of the two lines' per-deal difference over the deals both played (the engine's
// tests check the sums deal by deal): a line against itself differs by nothing on every deal it
// played, and the sums turn sign when the pair is swapped.
TEST(RunnerLines, APairAddsItsSumsAndChangesNothingElse) {
  json body = opening();
  body.update({{"samples", 200}, {"pruning", true}, {"policy", "v4"}, {"threads", 2}});
  const json plain = json::parse(run(body));
  const uint32_t best = plain["best"].get<uint32_t>();
  const uint32_t dropped = plain["pruned"].at(0).get<uint32_t>();
  const auto paired = [&](uint32_t a, uint32_t b) {
    json with = body;
    with["pair"] = {a, b};
    json reply = json::parse(run(with));
    json rest = reply;
    for (const char* key : {"pairN", "pairSum", "pairSum2"}) rest.erase(key);
    EXPECT_EQ(rest, plain);
    return reply;
  };
  const json self = paired(best, best);
  EXPECT_EQ(self["pairN"], plain["lines"][best]["n"]);
  EXPECT_EQ(self["pairSum"], 0.0);
  EXPECT_EQ(self["pairSum2"], 0.0);
  const json loss = paired(best, dropped);
  const json gain = paired(dropped, best);
  EXPECT_EQ(loss["pairN"], plain["lines"][dropped]["n"]);
  EXPECT_LT(loss["pairN"].get<uint32_t>(), 200u);
  EXPECT_EQ(loss["pairSum"].get<double>(), -gain["pairSum"].get<double>());
  EXPECT_EQ(loss["pairSum2"], gain["pairSum2"]);
  EXPECT_GT(loss["pairSum2"].get<double>(), 0.0);
  EXPECT_FALSE(plain.contains("pairN"));
}

// A pair beside an unpruned solve (the trainer's grades at v1 to v3): every line plays every deal,
// so the pair's deals are all of them; the rows are the bytes of the solve without it, and the
// pair's sums of a valuation split over four workers add up to those of one worker, as the
// page merges them. A line against itself differs by nothing, a swapped pair turns the sum's
// sign, and the sum of the differences is the difference of the two lines' sums.
TEST(RunnerLines, APairOfAnUnprunedSolveCoversEveryDealOfEveryWorker) {
  std::vector<json> requests = full_sample_requests();
  requests[1]["policy"] = "v3";  // Precise
  for (const json& base : requests) {
    SCOPED_TRACE(base.dump());
    const json plain = json::parse(run(base));
    const uint32_t samples = base["samples"].get<uint32_t>();
    const uint32_t best = plain["best"].get<uint32_t>();
    const uint32_t other = best == 0 ? 1 : 0;
    const auto paired = [&](uint32_t a, uint32_t b, int worker, int workers) {
      json with = base;
      with.update({{"pair", {a, b}}, {"worker", worker}, {"workers", workers}});
      json reply = json::parse(run(with));
      EXPECT_TRUE(reply.contains("pairN")) << reply.dump().substr(0, 200);
      return reply;
    };
    const json whole = paired(best, other, 0, 1);
    json rest = whole;
    for (const char* key : {"pairN", "pairSum", "pairSum2"}) rest.erase(key);
    EXPECT_EQ(rest, plain);
    EXPECT_EQ(whole["pairN"], samples);
    EXPECT_DOUBLE_EQ(whole["pairSum"].get<double>(), plain["lines"][best]["sum"].get<double>() -
                                                         plain["lines"][other]["sum"].get<double>());
    EXPECT_GT(whole["pairSum2"].get<double>(), 0.0);

    const json self = paired(best, best, 0, 1);
    EXPECT_EQ(self["pairN"], samples);
    EXPECT_EQ(self["pairSum"], 0.0);
    EXPECT_EQ(self["pairSum2"], 0.0);
    const json swapped = paired(other, best, 0, 1);
    EXPECT_EQ(swapped["pairSum"].get<double>(), -whole["pairSum"].get<double>());
    EXPECT_EQ(swapped["pairSum2"], whole["pairSum2"]);

    uint32_t n = 0;
    double sum = 0.0, sum2 = 0.0;
    for (int w = 0; w < 4; ++w) {
      const json part = paired(best, other, w, 4);
      n += part["pairN"].get<uint32_t>();
      sum += part["pairSum"].get<double>();
      sum2 += part["pairSum2"].get<double>();
    }
    EXPECT_EQ(n, samples);
    EXPECT_EQ(sum, whole["pairSum"].get<double>());
    EXPECT_EQ(sum2, whole["pairSum2"].get<double>());

    // The pair's sums alone: the two lines played without the others give the same sums.
    for (int workers : {1, 4}) {
      for (int w = 0; w < workers; ++w) {
        json full = base, alone = base;
        full.update({{"pair", {best, other}}, {"worker", w}, {"workers", workers}});
        alone.update({{"pair", {best, other}}, {"worker", w}, {"workers", workers}, {"pairOnly", true}});
        const json a = json::parse(run(full)), b = json::parse(run(alone));
        const json want = {{"samples", a["samples"]},     {"lines", json::array()},
                           {"pruned", json::array()},     {"best", nullptr},
                           {"pairN", a["pairN"]},         {"pairSum", a["pairSum"]},
                           {"pairSum2", a["pairSum2"]}};
        EXPECT_EQ(b, want) << w << " of " << workers;
      }
    }
  }
}
namespace {

// The street-3 position leaves 36 cards and its world needs 32 of them before any unseen discard,
// or 29 when the empty seat plays a Fantasyland of 14. Every driver is asked at the last count that deals
// and at the first that does not: the second is an error, never a reply of 0 samples that reads
// like a result.
struct ShortDeckCase {
  const char* driver;
  json extra;
  uint32_t most_discards;  // the largest unknownDiscards the deck still deals
};

TEST(RunnerLines, ADeckTooShortForTheTableIsAnErrorOnEveryDriver) {
  const json position = street_three(21);
  const ShortDeckCase cases[] = {
      {"full samples", {{"policy", "v1"}}, 4},
      {"pruned", {{"policy", "v4"}, {"pruning", true}, {"threads", 2}}, 4},
      {"one worker of three", {{"policy", "v1"}, {"worker", 1}, {"workers", 3}}, 4},
      {"Fantasyland seat", {{"opponentFlCounts", {0, 14}}}, 7},
  };
  for (const ShortDeckCase& c : cases) {
    json body = position;
    body.update(c.extra);
    body["unknownDiscards"] = c.most_discards;
    json dealt = json::parse(run(body));
    EXPECT_GT(dealt.value("samples", 0), 0) << c.driver << ": " << dealt.dump();
    body["unknownDiscards"] = c.most_discards + 1;
    json refused = json::parse(run(body, 1));
    EXPECT_EQ(refused.value("code", ""), "invalid_input") << c.driver << ": " << refused.dump();
    EXPECT_EQ(refused.value("message", ""),
              "The deck is too short for this table: the unseen discards and the cards still to "
              "come need more cards than are left.")
        << c.driver;
  }
}

// A worker whose shard holds no sample plays none by right: its reply is the empty share.
TEST(RunnerLines, AWorkerWithAnEmptyShareIsNotAShortDeck) {
  json body = opening();
  body.update({{"samples", 2}, {"policy", "v1"}, {"worker", 3}, {"workers", 4}});
  json reply = json::parse(run(body));
  EXPECT_EQ(reply.value("samples", -1), 0) << reply.dump();
  ASSERT_TRUE(reply.contains("lines"));
}

}  // namespace
