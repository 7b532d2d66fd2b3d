/*
 * Reads text into doubles and 64-bit integers and writes both back as text through from_chars and
 * to_chars. parse_decimal walks the grammar by hand first and calls from_chars only on text that
 * has already matched from end to end. It keeps the integer and fraction digits as slices, so that
 * a result outside a double's range can still be turned into an infinity or a zero. parse_int64
 * leaves the digits and the range check to from_chars and tests the sign itself. The formatters
 * write into stack buffers larger than their longest output.
 */
#include "numbers_detail.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace ofc_library {
namespace {

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Only text is folded to lower case, so lower must already be lower case. Bytes outside A-Z
// compare as they are.
bool same_letters(std::string_view text, std::string_view lower) noexcept {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// The decimal exponent, saturated far beyond any double's range.
int64_t saturated_exponent(std::string_view digits, bool negative) noexcept {
  int64_t e = 0;
  for (char c : digits) {
    e = e * 10 + (c - '0');
    // e was at most 1'000'000'000 before this step, so it ends at 10'000'000'009 or less. Without
    // the break a long run of exponent digits would overflow int64_t.
    if (e > 1'000'000'000) break;
  }
  return negative ? -e : e;
}

}  // namespace

std::optional<double> parse_decimal(std::string_view text) noexcept {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::string_view rest = text.substr(i);
  // The whole rest must match, so "info" falls through to the digit scan and is refused there.
  if (same_letters(rest, "inf") || same_letters(rest, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  if (same_letters(rest, "nan")) {
    return std::copysign(std::numeric_limits<double>::quiet_NaN(), negative ? -1.0 : 1.0);
  }

  size_t int_begin = i;
  while (i < text.size() && is_digit(text[i])) ++i;
  std::string_view int_digits = text.substr(int_begin, i - int_begin);
  std::string_view frac_digits;
  if (i < text.size() && text[i] == '.') {
    size_t frac_begin = ++i;
    while (i < text.size() && is_digit(text[i])) ++i;
    frac_digits = text.substr(frac_begin, i - frac_begin);
  }
  // A lone ".", a lone sign and empty text end here, so text.front() below has a character to
  // read.
  if (int_digits.empty() && frac_digits.empty()) return std::nullopt;
  int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      exp_negative = text[i] == '-';
      ++i;
    }
    size_t exp_begin = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    if (i == exp_begin) return std::nullopt;
    exponent = saturated_exponent(text.substr(exp_begin, i - exp_begin), exp_negative);
  }
  if (i != text.size()) return std::nullopt;

  // from_chars takes a leading "-" but not a "+".
  const char* first = text.data() + (text.front() == '+' ? 1 : 0);
  const char* last = text.data() + text.size();
  double value = 0;
  auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ec == std::errc() && end == last) return value;
  if (ec != std::errc::result_out_of_range) return std::nullopt;

  // Out of range: the order of magnitude of the first significant digit tells which way.
  int64_t order = 0;
  // The value is 0.d... times 10 to the power order. "12e400" gives 2 + 400 = 402, an infinity;
  // "0.001e-400" has j = 2 and gives -400 - 2 = -402, a zero.
  size_t k = int_digits.find_first_not_of('0');
  if (k != std::string_view::npos) {
    order = static_cast<int64_t>(int_digits.size() - k) + exponent;
  } else {
    size_t j = frac_digits.find_first_not_of('0');
    if (j == std::string_view::npos) return negative ? -0.0 : 0.0;
    order = exponent - static_cast<int64_t>(j);
  }
  double magnitude = order >= 1 ? std::numeric_limits<double>::infinity() : 0.0;
  return negative ? -magnitude : magnitude;
}

std::optional<int64_t> parse_int64(std::string_view text) noexcept {
  // from_chars reads a "-" itself but not a "+"; after the one sign a digit must follow.
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  size_t sign = text.empty() ? 0 : (text.front() == '+' || text.front() == '-') ? 1 : 0;
  // Without this test "+-5" would pass: the "+" is already stripped from digits, and from_chars
  // would read the "-5" left over.
  if (text.size() <= sign || !is_digit(text[sign])) return std::nullopt;
  int64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::string fixed3(double value) {
  char buf[400];  // the largest double has 309 integer digits
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 3);
  (void)ec;
  return std::string(buf, end);
}

std::string grouped(int64_t value) {
  // The longest value, "-9223372036854775808", takes 20 characters.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  std::string_view digits(buf, static_cast<size_t>(end - buf));
  std::string out;
  // The sign must not count as a digit, or -123 would come out as "-,123".
  if (!digits.empty() && digits.front() == '-') {
    out.push_back('-');
    digits.remove_prefix(1);
  }
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where a multiple of three digits is still to come: in 12000, at i = 2, three
    // are left, giving "12,000".
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

}  // namespace ofc_library
