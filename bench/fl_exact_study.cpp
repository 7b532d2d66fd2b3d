// How often each beam width misses the exact Fantasyland optimum, and by how
// much: random hands of each size in every format, against the calibration of
// "maximum" (15,000 hands, two seats). Not a bench_* binary: run it by hand,
//   build/bench/fl_exact_study [hands per format and size, default 60] [stay value, default 10]
// It prints one Markdown table row per format, size and width.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "jscompat/jscompat.hpp"
#include "ofc_engine/fantasyland.hpp"
#include "ofc_engine/fantasyland_effort.hpp"

namespace {

using namespace ofc_engine;

std::string fixed(double x, int digits) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, digits);
  return std::string(buf, r.ptr);
}

struct Width {
  const char* name;
  size_t bottoms, mids;
};

}  // namespace

int main(int argc, char** argv) {
  unsigned per = 60;
  double stay = 10.0;
  if (argc > 1) std::from_chars(argv[1], argv[1] + std::char_traits<char>::length(argv[1]), per);
  if (argc > 2) std::from_chars(argv[2], argv[2] + std::char_traits<char>::length(argv[2]), stay);
  const Width high[] = {{"rollout 10/4", 10, 4},
                        {"standard 60/20", 60, 20},
                        {"high 100/35", 100, 35},
                        {"maximum 160/55", 160, 55}};
  const Width low[] = {{"rollout 10 middles", 0, 10}, {"every middle", 0, 0}};
  std::printf("| format | cards | width | hands | missed | share | mean short when missed | worst |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  for (Mode::Value m : Mode::all()) {
    const Rules rules = Rules::for_mode(Mode(m));
    const FlEffort e = fl_effort(FlPrecision::Maximum, true);
    const Calibration cal = build_calibration(rules, e.calibration_hands, 0x5EEDu, 2);
    for (size_t n = 14; n <= 17; ++n) {
      std::vector<std::vector<uint8_t>> hands;
      std::vector<double> best;
      for (uint32_t i = 0; i < per; ++i) {
        std::vector<uint8_t> d(rules.deck_size);
        for (size_t k = 0; k < d.size(); ++k) d[k] = static_cast<uint8_t>(k);
        jscompat::Mulberry32 rng(0xA5A5u + 7919u * i + 104729u * static_cast<uint32_t>(n));
        jscompat::shuffle_in_place(d, rng);
        d.resize(n);
        auto x = solve_fantasyland_exact(rules, d, stay, cal);
        if (!x) continue;  // no legal arrangement at all
        hands.push_back(std::move(d));
        best.push_back(x->score);
      }
      const Width* ws = rules.mid_high ? high : low;
      const size_t nw = rules.mid_high ? std::size(high) : std::size(low);
      for (size_t w = 0; w < nw; ++w) {
        unsigned missed = 0;
        double short_sum = 0.0, worst = 0.0;
        for (size_t h = 0; h < hands.size(); ++h) {
          auto b = solve_fantasyland(rules, hands[h], stay, cal, ws[w].bottoms, ws[w].mids);
          // A beam that found nothing is short by the whole optimum over a foul.
          const double got = b ? b->score : -static_cast<double>(rules.foul_points + 1);
          if (got > best[h]) {
            std::fprintf(stderr, "beam above the exact optimum: %s %zu cards hand %zu\n",
                         std::string(Mode(m).key()).c_str(), n, h);
            return 1;
          }
          if (got < best[h]) {
            ++missed;
            short_sum += best[h] - got;
            if (best[h] - got > worst) worst = best[h] - got;
          }
        }
        const double share = hands.empty() ? 0.0 : 100.0 * missed / static_cast<double>(hands.size());
        std::printf("| %s | %zu | %s | %zu | %u | %s %% | %s | %s |\n",
                    std::string(Mode(m).key()).c_str(), n, ws[w].name, hands.size(), missed,
                    fixed(share, 1).c_str(), missed ? fixed(short_sum / missed, 2).c_str() : "-",
                    missed ? fixed(worst, 2).c_str() : "-");
        std::fflush(stdout);
      }
    }
  }
  return 0;
}
