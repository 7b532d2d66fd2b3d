// The library's Fantasyland solve as the window sees it: one request end to end, through the
// library file. A cached hit in a library of 10,000 saved solutions, and fresh solves (refresh on,
// so every iteration calibrates, searches and saves) for each hand size and precision, with a
// high middle (upj27) and a 2-7 middle (pineapple27). The window stands still for the whole of
// a request, so these are the times it freezes. Each label carries a checksum of the answers.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "checksum.hpp"
#include "fixture.hpp"
#include "jscompat/jscompat.hpp"
#include "ofc_library/card_text.hpp"
#include "ofc_library/fantasyland.hpp"
#include "ofc_library/library_file.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ofc_library::Card;

// One folder for the whole run, removed at exit.
const fs::path& bench_folder() {
  static struct Folder {
    fs::path path;
    Folder() {
      std::string templ = (fs::temp_directory_path() / "corvane-bench-XXXXXX").string();
      path = ::mkdtemp(templ.data());
    }
    ~Folder() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } folder;
  return folder.path;
}

// The rows and the score of one answer.
void add_answer(bench::Checksum& sum, const json& answer) {
  if (answer["rows"].is_object()) {
    for (const char* row : {"top", "mid", "bot"}) {
      for (const json& c : answer["rows"][row]) sum.word(c.get<uint64_t>());
      sum.word(0xFF);
    }
  }
  sum.add(answer["score"].is_number() ? answer["score"].get<double>() : 0.0);
}

std::string hand_text(uint32_t deck_size, int n, uint32_t seed) {
  std::vector<uint8_t> deck(deck_size);
  for (uint32_t k = 0; k < deck_size; ++k) deck[k] = static_cast<uint8_t>(k);
  jscompat::Mulberry32 rng(seed);
  jscompat::shuffle_in_place(deck, rng);
  std::string text;
  for (int i = 0; i < n; ++i) {
    if (i > 0) text += ' ';
    text += ofc_library::api::card_text(deck[i]);
  }
  return text;
}

json answer_of(const json& body, std::string_view library) {
  auto a = ofc_library::api::solve_fl(bench_folder(), library, body);
  if (!a) {
    std::fprintf(stderr, "solve failed: %s\n", a.error().c_str());
    std::abort();
  }
  return *a;
}

// A library of 10,000 saved solutions (the fixture builder's), one of them the hand asked for.
void BM_CachedHit(benchmark::State& state) {
  const char* library = "Cached";
  static json body;  // the benchmark body runs more than once; the library is built once
  if (body.is_null()) {
    const fs::path file = bench_folder() / "Cached.sqlite";
    ofc_library_fixture::Generated g;
    g.fantasyland = 10000;
    ofc_library_fixture::generate_library(file, g);
    auto c = ofc_library::open_database(file);
    ofc_library::db::Statement st(*c,
                                  "SELECT cards_text, precision FROM fantasyland_solutions WHERE "
                                  "mode = 'pineapple' ORDER BY id LIMIT 1 OFFSET 1000");
    st.step();
    body = {{"mode", "pineapple"}, {"cards", st.text(0)}, {"precision", st.text(1)},
            {"stayValue", 15}, {"stackDepth", 100}, {"maxRefantasy", 0}};
  }
  bench::Checksum sum;
  for (auto _ : state) {
    json a = answer_of(body, library);
    if (!a["cached"].get<bool>()) state.SkipWithError("not answered from the library");
    benchmark::DoNotOptimize(a);
  }
  add_answer(sum, answer_of(body, library));
  state.SetLabel("10000 rows " + sum.hex());
}
BENCHMARK(BM_CachedHit)->Unit(benchmark::kMillisecond)->UseRealTime();

// args: format (0 upj27, 1 pineapple27), hand size, precision (0 standard, 1 high, 2 maximum)
void BM_FreshSolve(benchmark::State& state) {
  const bool low = state.range(0) == 1;
  const int n = static_cast<int>(state.range(1));
  const char* precision[] = {"standard", "high", "maximum"};
  const json body = {{"mode", low ? "pineapple27" : "upj27"},
                     {"cards", hand_text(low ? 52 : 54, n, 7 + static_cast<uint32_t>(n))},
                     {"precision", precision[state.range(2)]},
                     {"refresh", true}};
  bench::Checksum sum;
  bool first = true;
  for (auto _ : state) {
    json a = answer_of(body, "Fresh");
    if (first) add_answer(sum, a);
    first = false;
    benchmark::DoNotOptimize(a);
  }
  state.SetLabel(std::string(low ? "pineapple27 " : "upj27 ") + precision[state.range(2)] + " " +
                 std::to_string(n) + " cards " + sum.hex());
}
void FreshArgs(benchmark::internal::Benchmark* b) {
  for (int p = 0; p < 3; ++p) {
    for (int n = 14; n <= 17; ++n) b->Args({0, n, p});
    for (int n = 14; n <= 15; ++n) b->Args({1, n, p});
  }
}
BENCHMARK(BM_FreshSolve)->Apply(FreshArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
