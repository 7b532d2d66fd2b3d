// The value of a Fantasyland from measured shares: the chain of stays, the
// cap of what the opponents can pay, and the estimate's deal seeds.
#include <cmath>

#include "fantasyland_detail.hpp"

namespace ofc_engine {
namespace fantasyland::detail {

double estimate_cap(std::span<const double> stacks) {
  if (stacks.size() < 2) return 0.0;
  double sum = 0.0;
  for (size_t i = 1; i < stacks.size(); ++i) {
    if (!(stacks[i] > 0.0)) return 0.0;
    sum += stacks[i];
  }
  return sum;
}

double power(double q, uint64_t e) { return std::pow(q, static_cast<double>(e)); }

namespace {
double bounded_share(double stay) {
  // 0 ... 0.999999, so a chain of stays stays finite.
  if (stay < 0.0) return 0.0;
  if (stay > 0.999999) return 0.999999;
  return stay;
}
// A minimum whose result would be NaN keeps the value.
double capped(double v, double cap) { return (cap > 0.0 && v > cap) ? cap : v; }
}  // namespace

double chain_value(bool repeats_itself, double delta, double stay, uint32_t max_refantasy,
                   double cap, double base_value, double base_delta, double base_stay) {
  const uint32_t m = max_refantasy;
  if (repeats_itself) {
    double q = bounded_share(stay);
    double v = m >= 1 ? delta * (1.0 - power(q, uint64_t{m} + 1)) / (1.0 - q)
                      : delta / (1.0 - q);
    return capped(v, cap);
  }
  double continuation;
  if (m == 0) {
    continuation = base_value;
  } else {
    double qb = bounded_share(base_stay);
    continuation = capped((1.0 - power(qb, m)) * base_delta / (1.0 - qb), cap);
  }
  return capped(delta + stay * continuation, cap);
}

uint32_t estimate_seed(int32_t count, uint32_t iteration, uint32_t hand) {
  uint32_t seed0 = static_cast<uint32_t>(count) * 7919u + iteration * 104729u + 12345u;
  return seed0 + hand * 0x9E3779B1u;
}

uint32_t opponent_table_seed(uint32_t index) { return (index * 0x9E3779B1u) ^ 0x51F15E5Du; }

}  // namespace fantasyland::detail

}  // namespace ofc_engine
