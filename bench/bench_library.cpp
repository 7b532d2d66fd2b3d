// The library routes on fixture libraries: every route runs on the window thread, so its time is
// time the window stands still. One library of 10,000 blind solutions with 8 candidates each,
// 1,000 "after" solutions with removal rows and 100,000 practice rows; a folder of 20 libraries.
// Each benchmark's checksum sums what its replies held (items, ids), so a route that silently
// answers less shows.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include <unistd.h>

#include "fixture.hpp"
#include "ofc_library/card_text.hpp"
#include "ofc_library/router.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Folders {
  fs::path root;
  fs::path big;     // holds Library.sqlite, the large library
  fs::path twenty;  // holds 20 libraries
  std::string hero_text;  // the cards of a stored blind hand, in other suits and order

  Folders() {
    root = fs::temp_directory_path() / ("corvane-bench-library-" + std::to_string(::getpid()));
    big = root / "big" / "Corvane";
    twenty = root / "twenty" / "Corvane";
    fs::remove_all(root);
    fs::create_directories(big);
    fs::create_directories(twenty);
    ofc_library_fixture::Generated g;
    g.blind = 10000;
    g.candidates = 8;
    g.after = 1000;
    g.practice = 100000;
    g.seed = 7;
    ofc_library_fixture::generate_library(big / "Library.sqlite", g);
    for (int i = 0; i < 20; ++i) {
      ofc_library_fixture::Generated small;
      small.blind = 500;
      small.candidates = 4;
      small.after = 50;
      small.practice = 200;
      small.seed = 100 + i;
      small.mode = i % 2 ? "upj27" : "pineapple";
      ofc_library_fixture::generate_library(twenty / ("lib" + std::to_string(i) + ".sqlite"), small);
    }
    // Solution 1's hand, with its suits swapped round and its cards reversed: the canonical key
    // must still find it.
    std::string active = "Library";
    ofc_library::api::Site site{big, active, 8};
    json detail = *ofc_library::api::dispatch(site, "GET", "/api/solution/1", std::nullopt);
    for (auto it = detail["heroCards"].rbegin(); it != detail["heroCards"].rend(); ++it) {
      int c = it->get<int>();
      int swapped = c % 13 + 13 * ((c / 13 + 1) % 4);
      hero_text += ofc_library::api::card_text(static_cast<uint8_t>(swapped)) + "%20";
    }
  }
  ~Folders() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

Folders& folders() {
  static Folders f;
  return f;
}

double checksum_of(const json& reply) {
  if (reply.is_array()) {
    double sum = static_cast<double>(reply.size());
    for (const json& item : reply) sum += item.value("id", int64_t{0});
    return sum;
  }
  if (reply.contains("databases")) return static_cast<double>(reply["databases"].size());
  if (reply.contains("candidates")) return static_cast<double>(reply["candidates"].size());
  if (reply.contains("counts")) {
    return static_cast<double>(reply["counts"]["blind"].get<int64_t>() +
                               reply["counts"]["after"].get<int64_t>());
  }
  return reply.value("ok", false) ? 1.0 : 0.0;
}

void run(benchmark::State& state, const fs::path& folder, const char* method,
         const std::string& url, std::optional<json> body = std::nullopt) {
  std::string active = "Library";
  ofc_library::api::Site site{folder, active, 8};
  double checksum = 0;
  for (auto _ : state) {
    auto reply = ofc_library::api::dispatch(site, method, url, body);
    if (!reply) {
      state.SkipWithError(reply.error().c_str());
      return;
    }
    checksum += checksum_of(*reply);
  }
  state.counters["checksum"] = checksum / static_cast<double>(state.iterations());
}

void BM_Summary(benchmark::State& s) { run(s, folders().big, "GET", "/api/summary"); }
void BM_Databases20(benchmark::State& s) { run(s, folders().twenty, "GET", "/api/databases"); }
void BM_ListBlind(benchmark::State& s) { run(s, folders().big, "GET", "/api/solutions"); }
void BM_ListAfter(benchmark::State& s) {
  run(s, folders().big, "GET", "/api/solutions?scenario=after");
}
void BM_ListFiveCards(benchmark::State& s) {
  run(s, folders().big, "GET", "/api/solutions?q=" + folders().hero_text);
}
void BM_ListText(benchmark::State& s) {
  run(s, folders().big, "GET", "/api/solutions?q=high-card&archetype=pair&limit=200");
}
void BM_Detail(benchmark::State& s) { run(s, folders().big, "GET", "/api/solution/5000"); }
void BM_PracticeNext(benchmark::State& s) {
  run(s, folders().big, "GET", "/api/practice/next?exclude=17");
}
void BM_RecordPractice(benchmark::State& s) {
  run(s, folders().big, "POST", "/api/practice/42",
      json{{"result", "close"}, {"chosenSetKey", "T:0|M:1,2|B:3,4|D:-1"}});
}

BENCHMARK(BM_Summary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Databases20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListBlind)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListAfter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListFiveCards)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Detail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PracticeNext)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordPractice)->Unit(benchmark::kMillisecond);

}  // namespace
