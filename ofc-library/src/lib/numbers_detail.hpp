// Number text that never depends on the locale: the decimal grammar of numbers sent as text, the
// signed 64-bit grammar of ids and limits, and the fixed forms of the library's sentences.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ofc_library {

// A decimal floating-point number, read whole with no trimming:
//   [+|-] ( digits [. [digits]] | . digits ) [ (e|E) [+|-] digits ]
//   [+|-] ( inf | infinity | nan )            (any letter case)
// One leading sign at most. A value too large for a double reads as an infinity of its sign, one
// too small as a zero of its sign. Anything else (empty text, spaces, hexadecimal, "1e",
// "nan(1)") is none.
std::optional<double> parse_decimal(std::string_view text) noexcept;

// A signed 64-bit decimal integer: one optional "+" or "-", then one or more ASCII digits, and
// nothing else; none for any other text and for a value outside the 64-bit range.
std::optional<int64_t> parse_int64(std::string_view text) noexcept;

// The value with exactly three decimals, as the C locale's "%.3f" prints it ("1.235", "-0.000",
// "inf").
std::string fixed3(double value);

// The integer in decimal with a "," between groups of three digits from the right ("12,000",
// "-1,234,567").
std::string grouped(int64_t value);

}  // namespace ofc_library
