// The study record's routes over a large record: the leak report (all of it, one format, one
// period) and today's due cards, on a study file of 50,000 decisions (five formats, every street,
// a Fantasyland hand now and then, over 40 weeks), 5,000 of them mistakes with their review
// cards, and 10,000 answers. The file is written once by direct SQL after the record route has
// made its schema. Each benchmark's checksum sums what its replies held (counts, losses, ids), so
// a route that silently answers less shows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include <SQLiteCpp/SQLiteCpp.h>
#include <nlohmann/json.hpp>

#include "checksum.hpp"
#include "ofc_library/study.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
namespace study = ofc_library::study;

constexpr int64_t kDay = 86'400'000;
constexpr int64_t kStart = 20'514 * kDay;  // Monday 2026-03-02, 00:00 UTC
constexpr int kDecisions = 50'000;
constexpr int kCards = 5'000;
constexpr int kReviews = 10'000;
constexpr int kSpanDays = 280;
// The clock of every request: the day after the last decision.
constexpr int64_t kNow = kStart + (kSpanDays + 1) * kDay;

json seed_decision() {
  return json{{"at", kStart},
              {"mode", "pineapple"},
              {"players", 3},
              {"street", 1},
              {"source", "trainer"},
              {"kind", "placement"},
              {"position",
               {{"hero", {{"top", {12}}, {"mid", {11}}, {"bot", {1, 14, 15}}}},
                {"opponents", json::array({{{"top", json::array()}, {"mid", {2, 3}}, {"bot", {4}}}})},
                {"tray", {25, 38, 5}},
                {"dead", json::array()},
                {"text", "As | Ks | 3s 3h 4h"}}},
              {"userLine", {{"top", {25}}, {"mid", {38}}, {"bot", json::array()}, {"discard", 5},
                            {"ev", -1.2}, {"foul", 0.4}, {"flq", 0.1}, {"roy", 1.0}}},
              {"bestLine", {{"top", json::array()}, {"mid", {25}}, {"bot", {38}}, {"discard", 5},
                            {"ev", 0.0}, {"foul", 0.1}, {"flq", 0.1}, {"roy", 1.0}}},
              {"lines", json::array()},
              {"loss", 1.2},
              {"lossLo", 1.0},
              {"lossHi", 1.4},
              {"samples", 800},
              {"seed", 7},
              {"settings", {{"mode", "pineapple"}, {"samples", 800}}}};
}

struct Record {
  fs::path root;
  fs::path folder;

  Record() {
    root = fs::temp_directory_path() / ("corvane-bench-study-" + std::to_string(::getpid()));
    folder = root / "Corvane";
    fs::remove_all(root);
    fs::create_directories(folder);
    // The route makes the file, its schema and one decision (a mistake) with its card; the rest
    // are copies of that row with their own figures.
    auto first = study::record_decision(folder, seed_decision(), kStart);
    if (!first) {
      std::fprintf(stderr, "bench_study: the first decision was refused: %s\n", first.error().c_str());
      std::abort();
    }
    SQLite::Database db(study::study_path(folder).string(), SQLite::OPEN_READWRITE);
    SQLite::Transaction tx(db);
    const std::string start = std::to_string(kStart), day = std::to_string(kDay);
    // Decision i (2 ... 50,000): a day in 40 weeks, one of five formats, every street and a
    // Fantasyland hand one time in 25; one in ten a mistake (loss 0.75 to 3; with the first
    // decision's, 5,000), the rest spread over [0, 0.75).
    db.exec("WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(kDecisions) +
            "), m AS (SELECT i, i % 10 = 0 AND i < " + std::to_string(kDecisions) +
            " AS mistake FROM n), l AS (SELECT i, mistake, CASE WHEN mistake THEN 0.75 + (i * "
            "37 % 225) / 100.0 ELSE (i * 13 % 75) / 100.0 END AS loss FROM m) "
            "INSERT INTO decisions(id, at_ms, mode, players, street, fl_size, source, kind, "
            "position_json, user_line_json, best_line_json, lines_json, ev_loss, loss_lo, "
            "loss_hi, samples, seed, settings_json, verdict, effect) SELECT i, " +
            start + " + (i * 7919 % " + std::to_string(kSpanDays) + ") * " + day +
            " + i * 1009 % " + day +
            ", CASE i % 5 WHEN 0 THEN 'pineapple' WHEN 1 THEN 'pineapple27' WHEN 2 THEN "
            "'progressive' WHEN 3 THEN 'ultimate' ELSE 'upj27' END, 2 + i % 2, "
            "CASE WHEN i % 25 = 0 THEN NULL ELSE i % 5 END, CASE WHEN i % 25 = 0 THEN 14 END, "
            "CASE i % 3 WHEN 0 THEN 'trainer' WHEN 1 THEN 'drill' ELSE 'library' END, "
            "CASE WHEN i % 25 = 0 THEN 'fantasyland' WHEN i % 5 = 0 THEN 'opening' WHEN i % 2 = "
            "0 THEN 'discard' ELSE 'placement' END, d.position_json, d.user_line_json, "
            "d.best_line_json, d.lines_json, l.loss, l.loss - 0.2, l.loss + 0.2, 800, i, "
            "d.settings_json, CASE WHEN l.mistake THEN 'mistake' WHEN l.loss < 0.15 THEN "
            "'best' ELSE 'inaccuracy' END, CASE i % 5 WHEN 0 THEN 'foul' WHEN 1 THEN 'flMissed' "
            "WHEN 2 THEN 'flChased' WHEN 3 THEN 'royalties' ELSE 'other' END "
            "FROM l, (SELECT * FROM decisions WHERE id = 1) d");
    // Every other mistake's card (the route made the first decision's), due over 400 days around
    // the request's day, and two answers of each.
    db.exec("INSERT INTO cards(decision_id, repetitions, ef_centi, interval_days, due_day, "
            "created_ms) SELECT id, id % 4, 250 - id % 5 * 14, id % 4 * 6, " +
            std::to_string(kNow / kDay - 200) + " + id * 31 % 400, at_ms FROM decisions WHERE "
            "verdict = 'mistake' AND id > 1");
    db.exec("UPDATE decisions SET card_id = (SELECT c.id FROM cards c WHERE c.decision_id = "
            "decisions.id) WHERE verdict = 'mistake'");
    db.exec("INSERT INTO reviews(card_id, decision_id, at_ms, quality, correct, ev_loss, "
            "interval_before, interval_after, ef_before, ef_after, due_day) SELECT c.id, "
            "c.decision_id, c.created_ms + k.k * " + day +
            ", 1 + c.id % 5, c.id % 5 >= 2, 0.3, 1, 6, 250, 250, c.due_day FROM cards c, "
            "(SELECT 1 AS k UNION ALL SELECT 2) k");
    tx.commit();
    int decisions = db.execAndGet("SELECT count(*) FROM decisions").getInt();
    int cards = db.execAndGet("SELECT count(*) FROM cards").getInt();
    int reviews = db.execAndGet("SELECT count(*) FROM reviews").getInt();
    if (decisions != kDecisions || cards != kCards || reviews != kReviews) {
      std::fprintf(stderr, "bench_study: %d decisions, %d cards, %d reviews written\n", decisions, cards, reviews);
      std::abort();
    }
  }
  ~Record() { fs::remove_all(root); }
};


// Made once; its first request reads the file through (the check a changed file gets), so the
// timed ones do not.
Record& record() {
  static Record r;
  static bool checked = static_cast<bool>(study::decision_detail(r.folder, 1));
  if (!checked) std::abort();
  return r;
}

void add_group_rows(bench::Checksum& sum, const json& rows) {
  for (const json& g : rows) {
    sum.word(g.value("count", int64_t{0}));
    sum.word(g.value("mistakes", int64_t{0}));
  }
}

// The whole report, as the Review screen first asks for it.
void report(benchmark::State& state, const std::string& query) {
  const fs::path& folder = record().folder;
  bench::Checksum sum;
  int64_t decisions = 0;
  for (auto _ : state) {
    sum = bench::Checksum();
    auto r = study::report(folder, query, kNow);
    if (!r) {
      state.SkipWithError(r.error().c_str());
      return;
    }
    const json& v = *r;
    decisions = v["decisions"].get<int64_t>();
    sum.word(static_cast<uint64_t>(decisions));
    sum.word(v["mistakes"].get<uint64_t>());
    sum.add(v["per100"].is_number() ? v["per100"].get<double>() : 0.0);
    for (const char* k : {"byStreet", "byFormat", "byKind", "byEffect"}) add_group_rows(sum, v[k]);
    for (const json& d : v["costliest"]) sum.word(d["id"].get<uint64_t>());
    sum.word(v["progress"].size());
    sum.word(v["reviews"]["answered"].get<uint64_t>());
    sum.word(v["cards"]["due"].get<uint64_t>());
    benchmark::DoNotOptimize(v);
  }
  state.counters["decisions"] = static_cast<double>(decisions);
  state.counters["checksum"] = static_cast<double>(sum.h % 1000000007);
  state.SetLabel(sum.hex());
}

void BM_StudyReport(benchmark::State& state) { report(state, ""); }
BENCHMARK(BM_StudyReport)->Unit(benchmark::kMillisecond);

void BM_StudyReportOneFormat(benchmark::State& state) { report(state, "mode=ultimate"); }
BENCHMARK(BM_StudyReportOneFormat)->Unit(benchmark::kMillisecond);

// Four weeks of the 40.
void BM_StudyReportFourWeeks(benchmark::State& state) {
  report(state, "since=" + std::to_string(kStart + 140 * kDay) +
                    "&until=" + std::to_string(kStart + 168 * kDay));
}
BENCHMARK(BM_StudyReportFourWeeks)->Unit(benchmark::kMillisecond);

// Today's due cards, as the Review screen and the app bar's count ask for them.
void BM_StudyDue(benchmark::State& state) {
  const fs::path& folder = record().folder;
  bench::Checksum sum;
  size_t due = 0;
  for (auto _ : state) {
    sum = bench::Checksum();
    auto r = study::due_cards(folder, "", kNow);
    if (!r) {
      state.SkipWithError(r.error().c_str());
      return;
    }
    const json& v = *r;
    const json& cards = v.contains("cards") ? v["cards"] : v;
    due = v["due"].get<size_t>();
    sum.word(due);
    sum.word(cards.size());
    for (const json& c : cards) sum.word(c["id"].get<uint64_t>());
    benchmark::DoNotOptimize(v);
  }
  state.counters["cards"] = static_cast<double>(due);
  state.counters["checksum"] = static_cast<double>(sum.h % 1000000007);
  state.SetLabel(sum.hex());
}
BENCHMARK(BM_StudyDue)->Unit(benchmark::kMillisecond);

// One stored decision: what opening the study file for a request costs.
void BM_StudyOpenOneDecision(benchmark::State& state) {
  const fs::path& folder = record().folder;
  bench::Checksum sum;
  for (auto _ : state) {
    sum = bench::Checksum();
    auto r = study::decision_detail(folder, 4242);
    if (!r) {
      state.SkipWithError(r.error().c_str());
      return;
    }
    sum.word((*r)["id"].get<uint64_t>());
    benchmark::DoNotOptimize(*r);
  }
  state.counters["checksum"] = static_cast<double>(sum.h % 1000000007);
  state.SetLabel(sum.hex());
}
BENCHMARK(BM_StudyOpenOneDecision)->Unit(benchmark::kMillisecond);

}  // namespace
