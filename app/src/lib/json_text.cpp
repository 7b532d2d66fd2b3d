/*
 * Turns nlohmann JSON values into compact text, appended to one growing string. json and
 * ordered_json share one recursive writer, which visits a value depth first and hands strings and
 * numbers to helpers of their own. What it appends is valid UTF-8 whatever bytes the strings hold,
 * and values JSON cannot express come out as null.
 */
#include "corvane_lib/json_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace corvane_lib {
namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when the bytes there are not one.
size_t utf8_sequence(std::string_view s, size_t i) noexcept {
  // char may be signed, so bytes go through unsigned char before the range tests below.
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) return 1;
  size_t len;
  uint32_t cp;
  // C0 and C1 are left out because they could only start overlong forms, so two-byte sequences
  // need no later check. For C3 A9, cp starts at 3 and the loop makes it 3 * 64 + 0x29 = 0xE9.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the input is refused before the loop reads past it.
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    unsigned char d = byte(i + k);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)) return 0;  // overlong
  // Surrogates are not characters in UTF-8, and F4 90 80 80 would decode to 0x110000, past the
  // last code point.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

void append_string(std::string_view s, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      size_t len = utf8_sequence(s, i);
      if (len == 0) {
        out.append("\xEF\xBF\xBD");
        // Only one byte is skipped, so the scan can resume at a good byte right after a bad one:
        // E2 82 41 gives two replacement characters and then A.
        ++i;
      } else {
        out.append(s.substr(i, len));
        i += len;
      }
      continue;
    }
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        if (c < 0x20) {
          out.append("\\u00");
          // Two hex digits are enough below 0x20: 0x1F ends in 1f.
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
    ++i;
  }
  out.push_back('"');
}

template <class Int>
void append_integer(Int v, std::string& out) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;  // 24 bytes hold every 64-bit integer
  out.append(buf, end);
}

template <class J>
void append_value(const J& v, std::string& out) {
  using nlohmann::detail::value_t;
  switch (v.type()) {
    case value_t::null:
    case value_t::discarded:
    case value_t::binary:
      out.append("null");
      return;
    case value_t::boolean:
      out.append(v.template get<bool>() ? "true" : "false");
      return;
    case value_t::number_integer:
      append_integer(v.template get<int64_t>(), out);
      return;
    case value_t::number_unsigned:
      append_integer(v.template get<uint64_t>(), out);
      return;
    case value_t::number_float:
      append_number(v.template get<double>(), out);
      return;
    case value_t::string:
      append_string(v.template get_ref<const typename J::string_t&>(), out);
      return;
    case value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& e : v) {
        if (!first) out.push_back(',');
        first = false;
        append_value(e, out);
      }
      out.push_back(']');
      return;
    }
    case value_t::object: {
      out.push_back('{');
      bool first = true;
      // Keys come in the container's own order: sorted for json, insertion order for ordered_json.
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out.push_back(',');
        first = false;
        append_string(it.key(), out);
        out.push_back(':');
        append_value(it.value(), out);
      }
      out.push_back('}');
      return;
    }
  }
  out.append("null");
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) noexcept {
  for (size_t i = 0; i < bytes.size();) {
    size_t len = utf8_sequence(bytes, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

void append_number(double value, std::string& out) {
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;  // 32 bytes hold the shortest form of every double
  std::string_view text(buf, static_cast<size_t>(end - buf));
  out.append(text);
  // The shortest form of a whole double has no point, so 3.0 would print as 3 and be read back as
  // an integer; it becomes 3.0, while 1e+30 stays as it is.
  if (text.find_first_of(".e") == std::string_view::npos) out.append(".0");
}

void append_json(const nlohmann::json& value, std::string& out) { append_value(value, out); }
void append_json(const nlohmann::ordered_json& value, std::string& out) {
  append_value(value, out);
}

std::string json_text(const nlohmann::json& value) {
  std::string out;
  append_value(value, out);
  return out;
}

std::string json_text(const nlohmann::ordered_json& value) {
  std::string out;
  append_value(value, out);
  return out;
}

}  // namespace corvane_lib
