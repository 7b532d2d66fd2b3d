/*
 * Checks the text helpers for white space, trimming, UTF-8 repair and ASCII case by comparing
 * their results with literal tables. The tests share no state and run in any order. A small
 * encoder here builds the non-ASCII input for trimming, so those expectations don't depend on the
 * helpers being tested.
 */
#include "text_detail.hpp"

#include <gtest/gtest.h>

namespace ofc_library {
namespace {

// Picks the sequence length from the code point's range, then spreads its bits six to a trailing
// byte: U+00A0 gives C2 A0, U+3000 gives E3 80 80. Surrogates and values above U+10FFFF are not
// rejected, so callers pass valid code points.
std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return out;
}

TEST(Text, WhiteSpaceIsExactlyTheUnicodeProperty) {
  const char32_t spaces[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                             0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                             0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028,
                             0x2029, 0x202F, 0x205F, 0x3000};
  int count = 0;
  // The count and the list work together: 25 hits in the scan, with all 25 listed values accepted,
  // leave no room for an extra one below 0x11000.
  for (char32_t c = 0; c < 0x11000; ++c) count += is_white_space(c) ? 1 : 0;
  EXPECT_EQ(count, 25);
  for (char32_t c : spaces) EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<uint32_t>(c);
  // Look-alikes that are not white space: zero-width space, byte order mark, Mongolian vowel
  // separator (no longer a space), word joiner.
  for (char32_t c : {0x200B, 0xFEFF, 0x180E, 0x2060, 0x08, 0x0E, 0x1F}) {
    EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<uint32_t>(c);
  }
}

TEST(Text, TrimsUnicodeWhiteSpaceAtBothEndsOnly) {
  const std::string nbsp = utf8(0xA0), ideographic = utf8(0x3000), zwsp = utf8(0x200B);
  // The lone FF byte must survive, since trimming does not repair text, and U+0085 between letters
  // stays because only the ends are cut.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"  a b  ", "a b"},
      {nbsp + "x" + ideographic + "\t\r\n", "x"},
      {zwsp + "x" + zwsp, zwsp + "x" + zwsp},
      {" \xFF ", "\xFF"},
      {"   ", ""},
      {"", ""},
      {utf8(0x2028).append("a").append(utf8(0x85)).append("b").append(utf8(0x2029)),
       std::string("a").append(utf8(0x85)).append("b")},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.in), c.out) << c.in;
}

TEST(Text, LossyUtf8ReplacesEachIllFormedPartOnce) {
  const std::string fffd = "\xEF\xBF\xBD";
  // E2 82 could still begin a valid character, so it yields one replacement; ED cannot be followed
  // by A0, so each byte of that surrogate yields its own. The NUL row passes its length, as a
  // plain literal would stop at "a".
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"\xF0\x9F\x82\xA1", "\xF0\x9F\x82\xA1"},  // a four-byte character stays
      {"a\xFF" "b", "a" + fffd + "b"},
      {"\xE2\x82", fffd},               // a cut-off sequence is one part
      {"\xE2\x82" "A", fffd + "A"},
      {"\xF0\x9F\x98", fffd},
      {"\xC0\x80", fffd + fffd},        // overlong lead bytes are never valid
      {"\xED\xA0\x80", fffd + fffd + fffd},  // a surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
      {"\xE0\x80\x80", fffd + fffd + fffd},  // overlong three-byte form
      {"\x80\x80", fffd + fffd},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(lossy_utf8(c.in), c.out) << c.in;
}

TEST(Text, AsciiCaseLeavesOtherBytes) {
  // C3 89 is É in UTF-8; full Unicode lowering would turn it into C3 A9.
  EXPECT_EQ(ascii_lower("DISK I/O \xC3\x89"), "disk i/o \xC3\x89");
  EXPECT_EQ(ascii_upper("v5 \xC3\xA9"), "V5 \xC3\xA9");
}

}  // namespace
}  // namespace ofc_library
