/*
 * Pins the number texts accepted from input and the ones written to output, as tables of exact
 * cases. Parsing must take the whole text or fail, and writing must match the same characters
 * every time, because stored keys, logs and reasons are compared as text.
 */
#include "numbers_detail.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace ofc_library {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Digits and exponent are judged together: 0.0000001e316 is 1e309 and overflows to infinity, while
// the same digits with e315 give 1e308. Overflow and underflow are values here, not rejections.
TEST(Numbers, DecimalGrammar) {
  struct Case {
    const char* text;
    double value;
  } accepted[] = {
      {"12", 12},
      {"+12", 12},
      {"-12", -12},
      {"22.5", 22.5},
      {".5", 0.5},
      {"5.", 5},
      {"-.5", -0.5},
      {"+5.", 5},
      {"1e2", 100},
      {"1E2", 100},
      {"1e+2", 100},
      {"2.5e-1", 0.25},
      {".5e1", 5},
      {"5.e1", 50},
      {"007", 7},
      {"0.1", 0.1},
      {"1e400", kInf},  // overflow
      {"-1e400", -kInf},
      {"123456789e301", kInf},
      {"0.0000001e316", kInf},
      {"0.0000001e315", 1e308},
      {"1e-400", 0},  // underflow
      {"4.9e-324", 4.9e-324},  // the smallest subnormal still reads
      {"1e0000000000000000000000000002", 100},
      {"1e-99999999999999999999", 0},
      {"inf", kInf},
      {"-Infinity", -kInf},
      {"INF", kInf},
      {"+infinity", kInf},
  };
  for (const auto& c : accepted) {
    auto v = parse_decimal(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(*v, c.value) << c.text;
  }
  auto negative_zero = parse_decimal("-1e-400");
  ASSERT_TRUE(negative_zero);
  EXPECT_EQ(*negative_zero, 0.0);
  // Negative zero equals 0.0, so the comparison above cannot see the sign and signbit has to.
  EXPECT_TRUE(std::signbit(*negative_zero));
  for (const char* nan : {"nan", "NaN", "-nan", "+NAN"}) {
    auto v = parse_decimal(nan);
    ASSERT_TRUE(v) << nan;
    // NaN is unequal to itself, so it cannot stand in the table of values.
    EXPECT_TRUE(std::isnan(*v)) << nan;
  }
  for (const char* rejected :
       {"", " 12", "12 ", "+", "-", ".", "+.", "e5", "1e", "1e+", "1.2.3", "++1", "+-1", "-+1",
        "0x10", "1,5", "1_000", "nan(1)", "infin", "in", "12abc", "abc", "1 2", "\xC2\xA0" "1",
        "1e5.5", "--1"}) {
    EXPECT_FALSE(parse_decimal(rejected)) << '"' << rejected << '"';
  }
}

// The lowest value has no positive counterpart, so a parser that reads the digits first and
// negates afterwards would overflow on it. Digits outside ASCII are refused.
TEST(Numbers, Int64Grammar) {
  struct Case {
    const char* text;
    int64_t value;
  } accepted[] = {
      {"12", 12},
      {"+12", 12},
      {"-3", -3},
      {"-0", 0},
      {"0007", 7},
      {"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
  };
  for (const auto& c : accepted) EXPECT_EQ(parse_int64(c.text), c.value) << c.text;
  for (const char* rejected : {"", "+", "-", "+-1", "-+1", "++1", " 1", "1 ", "1.0", "1e3",
                               "9223372036854775808", "-9223372036854775809", "abc", "0x1", "١"}) {
    EXPECT_FALSE(parse_int64(rejected)) << '"' << rejected << '"';
  }
}

// A negative value that rounds to zero keeps its sign. 2.0625 is stored exactly, so its tie goes
// to the even digit and gives 2.062.
TEST(Numbers, ThreeDecimalsAsPrintfWouldWriteThem) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {1.23456, "1.235"},       {0.0004, "0.000"},     {-0.0004, "-0.000"},
      {0, "0.000"},             {-0.0, "-0.000"},      {12, "12.000"},
      {0.0005, "0.001"},        // 0.0005 is stored slightly above one half of a thousandth
      {0.125, "0.125"},         {2.0625, "2.062"},     // an exact tie goes to the even digit
      {1e20, "100000000000000000000.000"},
      {kInf, "inf"},            {-kInf, "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(fixed3(c.value), c.text) << c.value;
}

// The minus sign takes no part in the grouping: -100 must not become "-,100". The lowest value
// again has no positive form to work from.
TEST(Numbers, GroupedThousands) {
  struct Case {
    int64_t value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {12000, "12,000"},
      {1234567, "1,234,567"},
      {-1234567, "-1,234,567"},
      {-100, "-100"},
      {std::numeric_limits<int64_t>::min(), "-9,223,372,036,854,775,808"},
  };
  for (const auto& c : cases) EXPECT_EQ(grouped(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace ofc_library
