/*
 * Turns each line's running sums of paired differences into a confidence interval and decides from
 * those intervals which lines can stop being sampled. Both cuts rest on diff_summary: paired_prune
 * compares intervals directly, while v4_quick_prune collects records through live_lines, marks the
 * leaders of several rankings as kept and tests the rest. The functions hold no state and change
 * no input. They return positions in the caller's vector, so marking a line dead is left to the
 * caller.
 */
#include "prune_detail.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ofc_engine {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

bool admits(uint32_t count, int32_t minimum) {
  // Compared as unsigned: a negative minimum becomes huge and admits nothing.
  return count >= static_cast<uint32_t>(minimum);
}

// Limits the prior's part of rank_score to 0.035 * 20 = 0.7 either way. NaN fails both comparisons
// and passes through.
double clamp_prior(double v) {
  if (v < -20.0) return -20.0;
  if (v > 20.0) return 20.0;
  return v;
}

// "Larger first" as a strict weak order. The solver keeps non-finite
// statistics out of these records; should a NaN slip through it sorts after
// every number instead of breaking the sort's ordering contract.
bool desc(double a, double b) {
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a > b;
}
bool asc(double a, double b) {
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a < b;
}
// Equality as desc sees it, so two NaNs tie and the next sort key decides.
bool same(double a, double b) { return !desc(a, b) && !desc(b, a); }

}  // namespace

DiffSummary diff_summary(const PruneLine& line) {
  DiffSummary s;
  s.paired = line.paired;
  const double p = static_cast<double>(line.paired);
  s.mean = line.paired > 0 ? line.diff_sum / p : 0.0;
  if (line.paired <= 1) {
    s.half_width = kInf;
  } else {
    // Sample variance from the two sums. Differences 1 and 3 give (10 - 4 * 4 / 2) / 1 = 2, a
    // standard error of sqrt(2 / 2) = 1 and a half width of 4.5. Rounding can push nearly equal
    // differences slightly below zero, which v0 stops before the square root.
    const double v = (line.diff_sumsq - line.diff_sum * line.diff_sum / p) / (p - 1.0);
    const double v0 = v > 0.0 ? v : 0.0;
    s.half_width = 4.5 * std::sqrt(v0 / p);
  }
  return s;
}

std::vector<Live> live_lines(const std::vector<PruneLine>& lines, int32_t min_samples) {
  std::vector<Live> out;
  for (size_t i = 0; i < lines.size(); ++i) {
    const PruneLine& l = lines[i];
    if (l.dead || !admits(l.samples, min_samples) || !admits(l.paired, min_samples)) continue;
    const DiffSummary d = diff_summary(l);
    Live v;
    v.index = i;
    v.mean = d.mean;
    v.half_width = d.half_width;
    v.pct0 = l.pct0;
    v.pct1 = l.pct1;
    v.avg = std::isfinite(l.avg) ? l.avg : l.pct1;
    v.prior = l.prior;
    v.fl_potential = l.fl_potential;
    v.pressure = l.pressure;
    v.fl_flag = l.fl_flag;
    // Recovers the standard error. A line with one pair has an infinite one, so it ranks at the
    // top instead of being judged on a single difference.
    const double se = d.half_width / 4.5;
    v.rank_score = (((2.9 * se + v.mean) + 0.012 * v.avg) - 0.008 * v.pct0) +
                   0.035 * clamp_prior(v.prior);
    out.push_back(v);
  }
  return out;
}

std::vector<size_t> paired_prune(const std::vector<PruneLine>& lines, int32_t min_paired) {
  struct Considered {
    size_t index;
    DiffSummary d;
  };
  std::vector<Considered> c;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].dead || !admits(lines[i].paired, min_paired)) continue;
    c.push_back({i, diff_summary(lines[i])});
  }
  std::vector<size_t> drop;
  if (c.size() < 2) return drop;
  // The bar is the highest lower bound, protected lines included. With 2 ± 0.5 the bar is 1.5, and
  // a line at 0.5 ± 0.5 reaches only 1.0 and goes.
  double best = -kInf;
  for (const auto& e : c) {
    const double lower = e.d.mean - e.d.half_width;
    if (lower > best) best = lower;
  }
  for (const auto& e : c) {
    if (lines[e.index].is_protected) continue;
    if (e.d.mean + e.d.half_width < best) drop.push_back(e.index);
  }
  return drop;
}

std::vector<size_t> v4_quick_prune(const std::vector<PruneLine>& lines, int32_t min_samples) {
  std::vector<size_t> drop;
  const std::vector<Live> live = live_lines(lines, min_samples);
  const size_t n = live.size();
  if (n <= 48) return drop;

  std::vector<char> keep(lines.size(), 0);
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].is_protected) keep[i] = 1;

  const size_t h = n <= 110 ? 40 : (n <= 180 ? 48 : 56);

  // Sorts a copy and marks through the original index, so calls add up to a union. The stable sort
  // leaves ties in candidate order.
  auto keep_first = [&](std::vector<Live> order, size_t count, auto less) {
    std::stable_sort(order.begin(), order.end(), less);
    for (size_t i = 0; i < order.size() && i < count; ++i) keep[order[i].index] = 1;
  };
  keep_first(live, h, [](const Live& a, const Live& b) { return desc(a.rank_score, b.rank_score); });
  keep_first(live, 14, [](const Live& a, const Live& b) { return desc(a.mean, b.mean); });
  keep_first(live, 14, [](const Live& a, const Live& b) {
    if (!same(a.avg, b.avg)) return desc(a.avg, b.avg);
    return desc(a.fl_potential, b.fl_potential);
  });
  keep_first(live, 12, [](const Live& a, const Live& b) { return desc(a.prior, b.prior); });
  std::vector<Live> flagged;
  for (const Live& v : live)
    if (v.fl_flag) flagged.push_back(v);
  keep_first(std::move(flagged), 10, [](const Live& a, const Live& b) { return asc(a.pct0, b.pct0); });

  double best = -kInf;
  for (const Live& v : live)
    if (v.mean > best) best = v.mean;  // NaN never compares greater
  // With 100 live lines h is 40 and 100 > 80, so every unkept line goes whatever its interval
  // says. With 60 lines a drop needs one of the two tests below.
  const bool many = n > 2 * h;

  for (const Live& v : live) {
    if (keep[v.index]) continue;
    const double se = v.half_width / 4.5;
    const bool hopeless = !v.fl_flag && v.pct1 < 0.5 && (v.pressure >= 0.28 || v.pct0 >= 32.0) &&
                          v.mean + 2.75 * se < 0.5;
    const bool below = best > v.mean + 3.25 * se;
    if (hopeless || below || many) drop.push_back(v.index);
  }
  return drop;
}

}  // namespace ofc_engine
