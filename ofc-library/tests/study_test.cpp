#include "ofc_library/study.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <SQLiteCpp/SQLiteCpp.h>

#include "library_site.hpp"
#include "ofc_library/library_file.hpp"
#include "study_detail.hpp"

namespace ofc_library::study {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int64_t kDay = 86'400'000;
// 2026-03-02 00:00 UTC, a Monday.
constexpr int64_t kMonday = 20'514 * kDay;

// ---- SM-2 against its published description ------------------------------------------------------

TEST(Sm2, EFactorChangeOfEachQuality) {
  // EF' = EF + (0.1 - (5 - q) * (0.08 + (5 - q) * 0.02)).
  const int expected[6] = {-80, -54, -32, -14, 0, 10};
  for (int q = 0; q <= 5; ++q) {
    EXPECT_EQ(sm2_ef_delta_centi(q), expected[q]) << q;
    double formula = 0.1 - (5 - q) * (0.08 + (5 - q) * 0.02);
    EXPECT_NEAR(formula * 100, expected[q], 1e-9) << q;
  }
}

TEST(Sm2, IntervalsOfCorrectAnswers) {
  struct Case {
    int quality;
    std::vector<int> intervals;
    std::vector<int> ef;
  } cases[] = {
      // q = 4 leaves EF at 2.5: I(1) = 1, I(2) = 6, then I(n-1) * 2.5 rounded up.
      {4, {1, 6, 15, 38, 95, 238}, {250, 250, 250, 250, 250, 250}},
      // q = 5 raises EF by 0.1 each time; each interval uses the EF before its answer.
      {5, {1, 6, 17, 48, 140}, {260, 270, 280, 290, 300}},
      // q = 3 lowers EF by 0.14 down to 1.3, and the intervals follow.
      {3, {1, 6, 14, 30, 59, 107, 178, 271}, {236, 222, 208, 194, 180, 166, 152, 138}},
  };
  for (const Case& c : cases) {
    Sm2State s;
    for (size_t i = 0; i < c.intervals.size(); ++i) {
      s = sm2_review(s, c.quality);
      EXPECT_EQ(s.interval_days, c.intervals[i]) << "q " << c.quality << " repetition " << i + 1;
      EXPECT_EQ(s.ef_centi, c.ef[i]) << "q " << c.quality << " repetition " << i + 1;
      EXPECT_EQ(s.repetitions, static_cast<int>(i) + 1);
    }
  }
}

TEST(Sm2, EFactorNeverBelowOnePointThree) {
  Sm2State s;
  for (int i = 0; i < 20; ++i) s = sm2_review(s, 3);
  EXPECT_EQ(s.ef_centi, kMinEfCenti);
  Sm2State low{5, 131, 30};
  EXPECT_EQ(sm2_review(low, 3).ef_centi, 130);
  EXPECT_EQ(sm2_review(low, 3).interval_days, 40);  // 30 * 1.31 = 39.3, rounded up
}

TEST(Sm2, AWrongAnswerStartsAgainWithTheSameEFactor) {
  Sm2State s;
  for (int q : {5, 4, 4}) s = sm2_review(s, q);
  ASSERT_EQ(s.interval_days, 16);  // 6 * 2.6 = 15.6
  for (int q : {0, 1, 2}) {
    Sm2State after = sm2_review(s, q);
    EXPECT_EQ(after.repetitions, 0) << q;
    EXPECT_EQ(after.interval_days, 1) << q;
    EXPECT_EQ(after.ef_centi, s.ef_centi) << q;
    // ... and then the intervals of a new item: I(1), I(2), with the kept E-Factor.
    after = sm2_review(after, 4);
    EXPECT_EQ(after.interval_days, 1);
    after = sm2_review(after, 4);
    EXPECT_EQ(after.interval_days, 6);
    after = sm2_review(after, 4);
    EXPECT_EQ(after.interval_days, 16);
  }
}

TEST(Sm2, QualityOfAnAnswerFromItsLoss) {
  struct Case {
    double loss;
    bool best;
    int quality;
    std::string_view verdict;
  } cases[] = {{0.0, true, 5, "best"},        {0.0, false, 4, "best"},
               {0.149, false, 4, "best"},     {0.15, false, 3, "inaccuracy"},
               {0.749, false, 3, "inaccuracy"}, {0.75, false, 1, "mistake"},
               {9.0, false, 1, "mistake"}};
  for (const Case& c : cases) {
    EXPECT_EQ(answer_quality(c.loss, c.best), c.quality) << c.loss;
    EXPECT_EQ(verdict_of(c.loss), c.verdict) << c.loss;
  }
}

TEST(StudyDays, CalendarDaysAndWeeks) {
  EXPECT_EQ(day_text(0), "1970-01-01");
  EXPECT_EQ(day_text(-1), "1969-12-31");
  EXPECT_EQ(day_text(19'782), "2024-02-29");
  EXPECT_EQ(day_text(day_of(kMonday)), "2026-03-02");
  EXPECT_EQ(day_of(-1), -1);
  EXPECT_EQ(day_of(kDay - 1), 0);
  EXPECT_EQ(day_text(week_of(0)), "1969-12-29");
  for (int d = 0; d < 7; ++d) EXPECT_EQ(week_of(day_of(kMonday) + d), day_of(kMonday)) << d;
  EXPECT_EQ(week_of(day_of(kMonday) - 1), day_of(kMonday) - 7);
}

// ---- the record through the router ----------------------------------------------------------------

// A street-1 pineapple decision: the tray Ah Ac 7s (codes 25, 38, 5), the best line Ah in the
// middle and Ac at the bottom, 7s discarded; the user put Ah on top and Ac in the middle.
json decision(double loss, int64_t at, std::string mode = "pineapple") {
  return json{
      {"at", at},
      {"mode", mode},
      {"players", 3},
      {"street", 1},
      {"source", "trainer"},
      {"kind", "placement"},
      {"position",
       {{"hero", {{"top", {12}}, {"mid", {11}}, {"bot", {1, 14, 15}}}},
        {"opponents", json::array({{{"top", json::array()}, {"mid", {2, 3}}, {"bot", {4}}}})},
        {"tray", {25, 38, 5}},
        {"dead", json::array()},
        {"text", "hero ..."}}},
      {"userLine",
       {{"top", {25}}, {"mid", {38}}, {"bot", json::array()}, {"discard", 5}, {"ev", -loss},
        {"foul", 0.40}, {"flq", 0.1}, {"roy", 1.0}}},
      {"bestLine",
       {{"top", json::array()}, {"mid", {25}}, {"bot", {38}}, {"discard", 5}, {"ev", 0.0},
        {"foul", 0.10}, {"flq", 0.1}, {"roy", 1.0}}},
      {"lines", json::array({{{"top", {5}}, {"mid", {25}}, {"bot", json::array()},
                               {"discard", 38}, {"ev", -0.3}}})},
      {"loss", loss},
      {"lossLo", loss - 0.1},
      {"lossHi", loss + 0.1},
      {"samples", 800},
      {"seed", 42},
      {"settings", {{"mode", mode}, {"samples", 800}}}};
}

json line(json top, json mid, json bot) { return json{{"top", top}, {"mid", mid}, {"bot", bot}}; }

class Study : public ofc_library_test::LibrarySite {
 protected:
  json post(const std::string& url, const json& body) {
    auto r = call("POST", url, body);
    EXPECT_TRUE(r) << url << ": " << r.error();
    return r ? *r : json();
  }
  std::string error(std::string_view method, const std::string& url, json body = json::object()) {
    auto r = call(method, url, body);
    EXPECT_FALSE(r) << url;
    return r ? std::string() : r.error();
  }
  json record(double loss, int64_t at, std::string mode = "pineapple") {
    return post("/api/study/decisions", decision(loss, at, std::move(mode)));
  }
  json answer(int64_t card, const json& placed, int64_t now, json extra = json::object()) {
    json body = extra;
    body["line"] = placed;
    body["now"] = now;
    return post("/api/study/cards/" + std::to_string(card) + "/answer", body);
  }
  json due(int64_t now) { return get("/api/study/due?now=" + std::to_string(now)); }
};

TEST_F(Study, AMistakeBecomesACardDueTheNextDay) {
  json r = record(1.7, kMonday + 3600'000);
  EXPECT_EQ(r["verdict"], "mistake");
  EXPECT_EQ(r["effect"], "foul");
  EXPECT_EQ(r["card"]["dueDay"], "2026-03-03");
  EXPECT_EQ(record(0.4, kMonday)["card"], nullptr);  // an inaccuracy is no card by default
  json with = decision(0.4, kMonday);
  with["reviewInaccuracies"] = true;
  EXPECT_TRUE(post("/api/study/decisions", with)["card"].is_object());
  EXPECT_EQ(record(0.0, kMonday)["card"], nullptr);

  EXPECT_EQ(due(kMonday + 20 * 3600'000)["due"], 0);
  json next = due(kMonday + kDay);
  ASSERT_EQ(next["due"], 2);
  EXPECT_EQ(next["today"], "2026-03-03");
  EXPECT_EQ(next["cards"][0]["decisionId"], r["id"]);
  EXPECT_EQ(next["cards"][0]["position"]["tray"], json({25, 38, 5}));
  EXPECT_FALSE(next["cards"][0].contains("bestLine"));  // the card does not give the answer away

  // The file is the data folder's own and no library.
  EXPECT_TRUE(fs::exists(folder / "study.db"));
  EXPECT_EQ(get("/api/databases")["databases"], json::array());
}

TEST_F(Study, AnswersMoveTheCardOnItsSchedule) {
  int64_t card = record(1.7, kMonday)["card"]["id"];
  int64_t now = kMonday + kDay;
  // Right (the best line, in any order within a row): q 5, I(1) = 1.
  json a = answer(card, line(json::array(), {25}, {38}), now);
  EXPECT_EQ(a["quality"], 5);
  EXPECT_EQ(a["intervalDays"], 1);
  EXPECT_EQ(a["dueDay"], "2026-03-04");
  EXPECT_EQ(due(now)["due"], 0);
  now += kDay;
  // A stored line the grade measured: 0.3 lost, an inaccuracy, still correct (q 3): I(2) = 6.
  a = answer(card, line({5}, {25}, json::array()), now);
  EXPECT_EQ(a["quality"], 3);
  EXPECT_EQ(a["verdict"], "inaccuracy");
  EXPECT_NEAR(a["loss"].get<double>(), 0.3, 1e-12);
  EXPECT_EQ(a["intervalDays"], 6);
  EXPECT_NEAR(a["eFactor"].get<double>(), 2.46, 1e-12);  // 2.5 + 0.1 - 0.14
  // An unmeasured line: nothing moves until the page has solved it at the stored settings.
  now += 6 * kDay;
  a = answer(card, line({25}, {38}, json::array()), now);
  EXPECT_EQ(a["needsSolve"], true);
  EXPECT_EQ(a["settings"]["samples"], 800);
  EXPECT_EQ(a["line"]["discard"], 5);
  EXPECT_EQ(due(now)["cards"][0]["repetitions"], 2);
  // Its re-solve says 1.6 lost: wrong, so the card starts again at one day, EF kept.
  a = answer(card, line({25}, {38}, json::array()), now, {{"measured", {{"loss", 1.6}}}});
  EXPECT_EQ(a["quality"], 1);
  EXPECT_EQ(a["correct"], false);
  EXPECT_EQ(a["repetitions"], 0);
  EXPECT_EQ(a["intervalDays"], 1);
  EXPECT_NEAR(a["eFactor"].get<double>(), 2.46, 1e-12);
  EXPECT_EQ(a["bestLine"]["mid"], json({25}));

  json report = get("/api/study/report?now=" + std::to_string(now));
  EXPECT_EQ(report["reviews"]["answered"], 3);
  EXPECT_EQ(report["reviews"]["correct"], 2);
  EXPECT_EQ(report["decisions"], 1);  // the review's own answers are not play
  json reviews = get("/api/study/report?source=review&now=" + std::to_string(now));
  EXPECT_EQ(reviews["decisions"], 3);
}

TEST_F(Study, AnIllegalAnswerIsRefusedWithTheTrainersMessages) {
  int64_t card = record(1.7, kMonday)["card"]["id"];
  std::string url = "/api/study/cards/" + std::to_string(card) + "/answer";
  struct Case {
    json placed;
    std::string message;
  } cases[] = {
      {line({7}, {25}, json::array()), "9s is not dealt"},
      {line({25}, {25}, json::array()), "Ah is already placed"},
      {line({25, 38, 5}, json::array(), json::array()), "Top has no room for that many"},
      {line(json::array(), json::array(), {25, 38, 5}), "Bottom has no room for that many"},
      {line({25}, {38}, {5}), "Only 2 more cards are placed this street"},
      {line(json::array(), {25}, json::array()), "Place 1 more"},
      {line({54}, json::array(), json::array()), std::string(kAnswerLineMessage)},
      {json("top Ah"), std::string(kAnswerLineMessage)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error("POST", url, {{"line", c.placed}, {"now", kMonday + kDay}}), c.message)
        << c.placed;
  }
  EXPECT_EQ(error("POST", "/api/study/cards/99/answer",
                  {{"line", line(json::array(), {25}, {38})}}),
            kCardNotFoundMessage);
  EXPECT_EQ(error("POST", "/api/study/cards/x/answer"), kCardNotFoundMessage);
  // Nothing moved.
  EXPECT_EQ(due(kMonday + kDay)["cards"][0]["repetitions"], 0);
  EXPECT_EQ(get("/api/study/report?source=review")["decisions"], 0);
}

TEST_F(Study, ABadDecisionIsRefusedByName) {
  auto with = [](const char* key, json value) {
    json d = decision(1.0, kMonday);
    if (value.is_discarded()) {
      d.erase(key);
    } else {
      d[key] = value;
    }
    return d;
  };
  const json drop(json::value_t::discarded);
  struct Case {
    json body;
    std::string field;
  } cases[] = {
      {json::array(), "body"},
      {with("mode", "holdem"), "mode"},
      {with("mode", drop), "mode"},
      {with("players", 1), "players"},
      {with("street", 5), "street"},
      {with("street", drop), "street"},
      {with("flSize", 14), "street"},
      {with("source", "elsewhere"), "source"},
      {with("kind", 3), "kind"},
      {with("position", {{"hero", {{"top", {99}}, {"mid", json::array()}, {"bot", json::array()}}},
                         {"tray", {1}}}),
       "position"},
      {with("position", {{"hero", {{"top", json::array()}, {"mid", json::array()},
                                   {"bot", json::array()}}}, {"tray", json::array()}}),
       "position"},
      {with("userLine", {{"top", {1, 2, 3, 4}}, {"mid", json::array()}, {"bot", json::array()}}),
       "userLine"},
      {with("bestLine", drop), "bestLine"},
      {with("lines", {{{"top", json::array()}, {"mid", json::array()}, {"bot", json::array()}}}),
       "lines"},
      {with("loss", "1.0"), "loss"},
      {with("lossLo", "low"), "lossLo"},
      {with("samples", -1), "samples"},
      {with("seed", 1LL << 33), "seed"},
      {with("settings", "fast"), "settings"},
      {with("verdict", "great"), "verdict"},
      {with("at", -5), "at"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error("POST", "/api/study/decisions", c.body),
              std::string(kDecisionFieldMessage) + "\"" + c.field + "\".")
        << c.body.dump().substr(0, 80);
  }
  json big = decision(1.0, kMonday);
  big["settings"]["note"] = std::string(kMaxDecisionBytes, 'x');
  EXPECT_EQ(error("POST", "/api/study/decisions", big),
            std::string(kDecisionFieldMessage) + "\"size\".");
  EXPECT_EQ(get("/api/study/report")["decisions"], 0);
  // A Fantasyland hand has its size and no street.
  json fl = with("street", drop);
  fl["flSize"] = 14;
  fl["kind"] = "fantasyland";
  EXPECT_TRUE(post("/api/study/decisions", fl)["id"].is_number());
}

TEST_F(Study, TheLeakReportGroupsWithIntervals) {
  // Three pineapple street-1 decisions of 1, 2 and 3 lost and one ultimate best line.
  record(1.0, kMonday);
  record(2.0, kMonday + kDay);
  record(3.0, kMonday + 7 * kDay);
  record(0.0, kMonday + 7 * kDay, "ultimate");
  json r = get("/api/study/report?now=" + std::to_string(kMonday + 8 * kDay));
  EXPECT_EQ(r["decisions"], 4);
  EXPECT_EQ(r["mistakes"], 3);
  EXPECT_DOUBLE_EQ(r["per100"].get<double>(), 150.0);
  // Mean 2, standard deviation 1 over three: 2 +- 1.96 / sqrt(3), per 100.
  json pineapple = r["byFormat"][0];
  EXPECT_EQ(pineapple["key"], "pineapple");
  EXPECT_EQ(pineapple["count"], 3);
  double half = 1.959963984540054 / std::sqrt(3.0) * 100;
  EXPECT_NEAR(pineapple["per100"].get<double>(), 200.0, 1e-9);
  EXPECT_NEAR(pineapple["per100Lo"].get<double>(), 200.0 - half, 1e-9);
  EXPECT_NEAR(pineapple["per100Hi"].get<double>(), 200.0 + half, 1e-9);
  EXPECT_EQ(r["byFormat"][1]["key"], "ultimate");
  EXPECT_EQ(r["byFormat"][1]["per100"], 0.0);
  EXPECT_EQ(r["byStreet"][0]["label"], "Street 1");
  EXPECT_EQ(r["byKind"][0]["label"], "Street placement");
  // The fouling risk: 6 lost over four decisions.
  ASSERT_EQ(r["byEffect"].size(), 1u);
  EXPECT_EQ(r["byEffect"][0]["key"], "foul");
  EXPECT_EQ(r["byEffect"][0]["count"], 3);
  EXPECT_DOUBLE_EQ(r["byEffect"][0]["per100"].get<double>(), 150.0);
  // The costliest first; the best line is none of them.
  ASSERT_EQ(r["costliest"].size(), 3u);
  EXPECT_EQ(r["costliest"][0]["loss"], 3.0);
  EXPECT_EQ(r["costliest"][2]["loss"], 1.0);
  EXPECT_EQ(r["costliest"][0]["settings"]["samples"], 800);
  // Two weeks from their Mondays.
  ASSERT_EQ(r["progress"].size(), 2u);
  EXPECT_EQ(r["progress"][0]["week"], "2026-03-02");
  EXPECT_EQ(r["progress"][0]["decisions"], 2);
  EXPECT_DOUBLE_EQ(r["progress"][0]["lossPerDecision"].get<double>(), 1.5);
  EXPECT_EQ(r["progress"][1]["week"], "2026-03-09");
  EXPECT_DOUBLE_EQ(r["progress"][1]["lossPerDecision"].get<double>(), 1.5);
  EXPECT_EQ(r["cards"]["total"], 3);
  EXPECT_EQ(r["cards"]["due"], 3);

  // Filters: a format, a period.
  EXPECT_EQ(get("/api/study/report?mode=ultimate")["decisions"], 1);
  std::string week2 = "/api/study/report?since=" + std::to_string(kMonday + 7 * kDay);
  EXPECT_EQ(get(week2)["decisions"], 2);
  std::string week1 = "/api/study/report?until=" + std::to_string(kMonday + 7 * kDay);
  EXPECT_EQ(get(week1)["decisions"], 2);
}

TEST_F(Study, TheTenCostliest) {
  for (int i = 0; i < 14; ++i) record(1.0 + (i % 7), kMonday + i);
  json c = get("/api/study/report")["costliest"];
  ASSERT_EQ(c.size(), 10u);
  EXPECT_EQ(c[0]["loss"], 7.0);
  EXPECT_EQ(c[0]["id"], 7);  // the earlier of a tie first
  EXPECT_EQ(c[1]["id"], 14);
  EXPECT_EQ(c[9]["loss"], 3.0);
}

TEST_F(Study, ExportsTheRecordAndTheReport) {
  json d = decision(1.7, kMonday);
  d["position"]["text"] = "=HYPERLINK(\"x\")";
  post("/api/study/decisions", d);
  json csv = get("/api/study/export?what=record&format=csv&now=" + std::to_string(kMonday));
  EXPECT_EQ(csv["fileName"], "corvane-study-record-2026-03-02.csv");
  std::string text = csv["text"];
  EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(text.find("Id,Day,Time (ms),Format"), std::string::npos);
  EXPECT_NE(text.find("top Ah | mid Ac | discard 7s"), std::string::npos);
  EXPECT_NE(text.find("\"'=HYPERLINK(\"\"x\"\")\"\r\n"), std::string::npos);
  json record = json::parse(get("/api/study/export?what=record&format=json")["text"].get<std::string>());
  EXPECT_EQ(record["kind"], "corvane-study-record");
  EXPECT_EQ(record["decisions"][0]["loss"], 1.7);
  json report = json::parse(get("/api/study/export?what=report&format=json")["text"].get<std::string>());
  EXPECT_EQ(report["report"]["decisions"], 1);
  std::string rcsv = get("/api/study/export?what=report&format=csv")["text"];
  EXPECT_NE(rcsv.find("all,all,All decisions,1,1,170,,\r\n"), std::string::npos);
  EXPECT_EQ(error("GET", "/api/study/export?what=all"), kExportKindMessage);
  EXPECT_EQ(error("GET", "/api/study/export?format=xml"), kExportKindMessage);
}

std::string bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(Study, ADamagedFileIsNamedAndNotWritten) {
  fs::create_directories(folder);
  fs::path file = folder / "study.db";
  ofc_library_test::write_file(file, "my notes, not a database at all; long enough to be a page?");
  std::string before = bytes_of(file);
  for (const char* url : {"/api/study/due", "/api/study/report", "/api/study/cards"}) {
    std::string e = error("GET", url);
    EXPECT_EQ(e.rfind(std::string(kStudyDamagedMessage) + ": ", 0), 0u) << e;
    EXPECT_NE(e.find(file.string()), std::string::npos) << e;
    EXPECT_EQ(failure_code(e), "storage");
  }
  error("POST", "/api/study/decisions", decision(1.0, kMonday));
  EXPECT_EQ(bytes_of(file), before);

  // A real study file with one page overwritten: quick_check finds it; nothing is written.
  fs::remove(file);
  for (int i = 0; i < 40; ++i) record(1.0, kMonday + i);
  {
    SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);
    db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(4096 * 2 + 16);
    std::string junk(2000, '\x5a');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  before = bytes_of(file);
  std::string e = error("POST", "/api/study/decisions", decision(1.0, kMonday));
  EXPECT_EQ(e.rfind(std::string(kStudyDamagedMessage), 0), 0u) << e;
  EXPECT_EQ(bytes_of(file), before);

  // A file of a newer schema is left alone too.
  fs::remove(file);
  {
    SQLite::Database db(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("PRAGMA user_version = 7");
  }
  e = error("GET", "/api/study/due");
  EXPECT_EQ(e.rfind(std::string(kStudyNewerMessage), 0), 0u) << e;
  EXPECT_NE(e.find("(schema 7)"), std::string::npos) << e;
}

// The quick check reads the whole file, so it runs once per change of the file: a read leaves
// the file (in WAL mode, its "-wal" comes and goes with the connections) as it was checked. A
// decision page overwritten behind the program's back, the file's size and time kept, shows
// whether a request read the file through again; a changed time brings the check back.
TEST_F(Study, AnUnchangedFileIsReadThroughOncePerChange) {
  for (int i = 0; i < 60; ++i) record(0.3, kMonday + i);  // no mistakes: no cards
  due(kMonday + kDay);
  fs::path file = folder / "study.db";
  int64_t page = 0;
  {
    SQLite::Database db(file.string(), SQLite::OPEN_READONLY);
    page = db.execAndGet("SELECT max(pageno) FROM dbstat WHERE name = 'decisions' AND pagetype = 'leaf'")
               .getInt64();
  }
  ASSERT_GT(page, 1);
  // Every change is in the file itself (a read-only reader may leave an empty "-wal").
  ASSERT_TRUE(!fs::exists(folder / "study.db-wal") || fs::file_size(folder / "study.db-wal") == 0);
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp((page - 1) * 4096);
    std::string junk(4096, '\x5a');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  // The due list reads no decision page: answered from the file as it was checked, twice.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(due(kMonday + kDay)["due"], 0) << i;
  // Once the file's time moves, the next request reads it through and finds the page.
  const struct timespec later[2] = {before.st_atim, {before.st_mtim.tv_sec + 5, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), later, 0), 0);
  std::string e = error("GET", "/api/study/due");
  EXPECT_EQ(e.rfind(std::string(kStudyDamagedMessage) + ": ", 0), 0u) << e;
}

TEST_F(Study, TheFileSurvivesLibrariesComingAndGoing) {
  record(1.7, kMonday);
  post("/api/databases/new", {{"name", "Other"}});
  fs::remove(folder / "Library.sqlite");
  EXPECT_EQ(due(kMonday + kDay)["due"], 1);
  json list = get("/api/databases")["databases"];
  for (const json& item : list) EXPECT_NE(item["name"], "study.db");
}

// ---- a writer killed at random moments --------------------------------------------------------

// A child writes decisions (every other one a mistake with its card) and answers cards as fast
// as it can; the parent kills it at a random moment, then checks that the file reads whole and
// that every decision's card and every review's decision landed with it.
TEST(StudyKill, TheFileIsWholeAtEveryKill) {
  ofc_library_test::TempFolder tmp;
  fs::path folder = tmp / "Corvane";
  std::mt19937 random(20260302);
  int64_t last_decisions = 0;
  const int kills = 12;
  for (int k = 0; k < kills; ++k) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) {
        int64_t at = kMonday + (k * 10'000 + i) * 1000;
        auto r = record_decision(folder, decision(i % 2 ? 1.5 : 0.0, at), at);
        if (!r) ::_exit(3);
        if (i % 5 == 4) {
          auto due = due_cards(folder, "limit=1", at + 2 * kDay);
          if (due && !(*due)["cards"].empty()) {
            (void)answer_card(folder, (*due)["cards"][0]["id"].get<int64_t>(),
                              {{"line", line(json::array(), {25}, {38})}}, at + 2 * kDay);
          }
        }
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30 + random() % 120));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: " << status;

    SQLite::Database db(study_path(folder).string(), SQLite::OPEN_READONLY);
    EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok") << k;
    int64_t decisions = db.execAndGet("SELECT count(*) FROM decisions").getInt64();
    EXPECT_GE(decisions, last_decisions) << k;
    last_decisions = decisions;
    EXPECT_EQ(db.execAndGet("SELECT count(*) FROM decisions WHERE verdict = 'mistake' AND source "
                            "<> 'review' AND id NOT IN (SELECT decision_id FROM cards)")
                  .getInt64(),
              0)
        << k;
    EXPECT_EQ(db.execAndGet("SELECT count(*) FROM decisions WHERE source = 'review' AND id NOT IN "
                            "(SELECT decision_id FROM reviews)")
                  .getInt64(),
              0)
        << k;
    EXPECT_EQ(db.execAndGet("SELECT count(*) FROM cards c WHERE c.repetitions <> (SELECT "
                            "count(*) FROM reviews r WHERE r.card_id = c.id)")
                  .getInt64(),
              0)
        << k;
    EXPECT_EQ(db.execAndGet("SELECT count(*) FROM decisions WHERE json_valid(position_json) = 0 "
                            "OR json_valid(best_line_json) = 0")
                  .getInt64(),
              0)
        << k;
  }
  EXPECT_GT(last_decisions, 0);
  // And the program reads it on.
  EXPECT_TRUE(report(folder, "", kMonday));
}

}  // namespace
}  // namespace ofc_library::study
