// The review schedule (SM-2) and the calendar the study record counts days and weeks by.
#include <algorithm>
#include <array>
#include <cstdio>

#include "ofc_library/study.hpp"

namespace ofc_library::study {

int sm2_ef_delta_centi(int quality) noexcept {
  // 100 * (0.1 - (5 - q) * (0.08 + (5 - q) * 0.02)), in whole hundredths.
  int d = 5 - quality;
  return 10 - d * (8 + d * 2);
}

Sm2State sm2_review(Sm2State state, int quality) noexcept {
  quality = std::clamp(quality, 0, 5);
  if (quality < 3) {
    // Start again from I(1); the E-Factor stays as it was.
    state.repetitions = 0;
    state.interval_days = 1;
    return state;
  }
  // The interval of this repetition uses the E-Factor the item had before it; the E-Factor is
  // then changed by the quality of the response.
  if (state.repetitions == 0) {
    state.interval_days = 1;
  } else if (state.repetitions == 1) {
    state.interval_days = 6;
  } else {
    int64_t scaled = static_cast<int64_t>(state.interval_days) * state.ef_centi;
    state.interval_days = static_cast<int>((scaled + 99) / 100);  // a fraction rounds up
  }
  state.repetitions += 1;
  state.ef_centi = std::max(kMinEfCenti, state.ef_centi + sm2_ef_delta_centi(quality));
  return state;
}

std::string_view verdict_of(double loss) noexcept {
  if (loss < kLossOk) return "best";
  if (loss < kLossMistake) return "inaccuracy";
  return "mistake";
}

int answer_quality(double loss, bool best_line) noexcept {
  if (loss < kLossOk) return best_line ? 5 : 4;
  if (loss < kLossMistake) return 3;
  return 1;
}

namespace {

constexpr int64_t kDayMs = 86'400'000;

int64_t floor_div(int64_t a, int64_t b) noexcept {
  int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

}  // namespace

int64_t day_of(int64_t ms) noexcept { return floor_div(ms, kDayMs); }

int64_t week_of(int64_t day) noexcept {
  // 1970-01-01 was a Thursday: (day + 3) mod 7 counts from Monday.
  return day - (day + 3 - floor_div(day + 3, 7) * 7);
}

std::string day_text(int64_t day) {
  // Civil date from a day count (the proleptic Gregorian calendar).
  int64_t z = day + 719468;
  int64_t era = floor_div(z, 146097);
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1;
  int64_t m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
  std::array<char, 32> out{};
  std::snprintf(out.data(), out.size(), "%04lld-%02lld-%02lld", static_cast<long long>(y),
                static_cast<long long>(m), static_cast<long long>(d));
  return out.data();
}

}  // namespace ofc_library::study
