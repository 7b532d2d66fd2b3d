/*
 * Checks the JSON writer byte for byte: append_number writes one double, json_text writes a whole
 * nlohmann value and is_valid_utf8 judges raw bytes. Expected texts are spelled out where the
 * exact form matters. Numbers are also read back, through std::from_chars or the JSON parser, to
 * show that no bit was lost. The tests share no state except the process locale, which one of them
 * changes and puts back.
 */
#include "corvane_lib/json_text.hpp"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

namespace corvane_lib {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

struct NumberCase {
  double value;
  const char* text;
};

TEST(JsonText, NumbersAreShortestAndKeepAFraction) {
  const double inf = std::numeric_limits<double>::infinity();
  const NumberCase cases[] = {
      {2.0, "2.0"},
      {3.0, "3.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {1e21, "1e+21"},
      {1e-7, "1e-07"},
      {123456789012.0, "123456789012.0"},
      {0.30000000000000004, "0.30000000000000004"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {std::nan(""), "null"},
      {inf, "null"},
      {-inf, "null"},
  };
  for (const auto& c : cases) {
    std::string out;
    append_number(c.value, out);
    EXPECT_EQ(out, c.text);
    if (std::isfinite(c.value)) {
      double back = 0;
      auto [p, ec] = std::from_chars(out.data(), out.data() + out.size(), back);
      EXPECT_EQ(ec, std::errc());
      // -0.0 == 0.0 is true, so the value comparison below would miss a lost minus sign.
      EXPECT_EQ(std::signbit(back), std::signbit(c.value));
      EXPECT_EQ(back, c.value) << out;
    }
  }
}

TEST(JsonText, NumbersIgnoreTheLocale) {
  // A desktop toolkit installs the user's locale; a decimal comma must never reach the pages, and
  // the pages' numbers must still read.
#ifdef CORVANE_TEST_LOCPATH
  setenv("LOCPATH", CORVANE_TEST_LOCPATH, 1);
#endif
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
    GTEST_SKIP() << "no locale with a decimal comma available";
  }
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  // Having the locale is not enough: unless 1.5 prints as "1,5" here, the checks below would pass
  // without proving anything.
  bool comma = std::string(probe) == "1,5";
  json parsed = json::parse(R"({"x":1.25,"y":[2.5e-3]})");
  std::string written = json_text(parsed);
  std::string number;
  append_number(0.5, number);
  // The locale belongs to the whole process and a failed ASSERT returns at once, so "C" is
  // restored before the first check; otherwise later tests could run with a decimal comma.
  std::setlocale(LC_ALL, "C");
  ASSERT_TRUE(comma) << "the test locale does not use a decimal comma: " << probe;
  EXPECT_EQ(parsed["x"].get<double>(), 1.25);
  EXPECT_EQ(written, R"({"x":1.25,"y":[0.0025]})");
  EXPECT_EQ(number, "0.5");
}

TEST(JsonText, EveryFiniteNumberReadsBackBitForBit) {
  // Random bit patterns cover subnormals, huge and tiny exponents and integral values alike.
  uint64_t x = 0x9E3779B97F4A7C15ull;
  int checked = 0;
  for (int i = 0; i < 20000; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    double d;
    // Every fourth pattern keeps its sign and 52 fraction bits and gets the exponent field 0x433,
    // which stands for 2^52. That makes a whole number between 2^52 and 2^53 - 1 in magnitude, a
    // range random exponents would seldom hit.
    uint64_t bits = (i % 4 == 0) ? (x & 0x801FFFFFFFFFFFFFull) | 0x4330000000000000ull : x;
    std::memcpy(&d, &bits, sizeof d);
    if (!std::isfinite(d)) continue;
    std::string text;
    append_number(d, text);
    // Without a point or an exponent the parser would take the text for an integer, and "-0" would
    // lose its sign.
    ASSERT_NE(text.find_first_of(".e"), std::string::npos) << text;
    double back = json::parse(text).get<double>();
    uint64_t back_bits;
    std::memcpy(&back_bits, &back, sizeof back);
    ASSERT_EQ(back_bits, bits) << text;
    ++checked;
  }
  EXPECT_GT(checked, 19000);
}

TEST(JsonText, IntegersKeepAllSixtyFourBits) {
  // A double cannot hold 2^64 - 1; passing through one would give 18446744073709551616.
  json j = json::array({std::numeric_limits<uint64_t>::max(), std::numeric_limits<int64_t>::min(),
                        0, -1});
  EXPECT_EQ(json_text(j), "[18446744073709551615,-9223372036854775808,0,-1]");
}

TEST(JsonText, BuiltObjectsSortKeysByByteRecordsKeepTheirOrder) {
  json built;
  built["oppFL"] = 1;
  built["heroFoul"] = true;
  built["heroFL"] = false;
  built["net"] = nullptr;
  EXPECT_EQ(json_text(built), R"({"heroFL":false,"heroFoul":true,"net":null,"oppFL":1})");

  ordered_json record;
  record["top"] = json::array();
  record["mid"] = json::array({1});
  record["bot"] = json::array({2, 3});
  EXPECT_EQ(json_text(record), R"({"top":[],"mid":[1],"bot":[2,3]})");
}

TEST(JsonText, StringsAreEscapedAndBadBytesReplaced) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Each byte outside a valid sequence becomes its own U+FFFD (EF BF BD), so the surrogate's three
  // bytes give three. "a\xFF" "b" is split because a hex escape swallows all hex digits after it,
  // and b is one.
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"q\"b\\s/", "\"q\\\"b\\\\s/\""},
      {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
      {std::string("\x01\x1f", 2), "\"\\u0001\\u001f\""},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x82\xA1", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x82\xA1\""},
      {"a\xFF" "b", "\"a\xEF\xBF\xBD" "b\""},
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},          // overlong
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // surrogate
      {"\xE2\x82", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},          // cut short
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json_text(json(c.in)), c.out);
  }
}

TEST(JsonText, Utf8Validation) {
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("/home/\xC3\xA9"));
  EXPECT_TRUE(is_valid_utf8("\xF4\x8F\xBF\xBF"));  // U+10FFFF
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_FALSE(is_valid_utf8("\xFF"));
  EXPECT_FALSE(is_valid_utf8("\xE0\x80\x80"));
}

TEST(JsonText, ParsedTextComesBackCompact) {
  const char* text = R"({ "b" : [ 1 , 2.5 , true ] , "a" : { "z" : null , "y" : "s" } })";
  // json sorts the keys at both levels, ordered_json keeps them as read. The integer 1 gains no
  // fraction.
  EXPECT_EQ(json_text(json::parse(text)), R"({"a":{"y":"s","z":null},"b":[1,2.5,true]})");
  EXPECT_EQ(json_text(ordered_json::parse(text)), R"({"b":[1,2.5,true],"a":{"z":null,"y":"s"}})");
}

}  // namespace
}  // namespace corvane_lib
