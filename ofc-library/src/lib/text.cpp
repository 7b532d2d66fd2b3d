/*
 * Decodes UTF-8 one step at a time and builds trimming and repair on that. trim_white_space and
 * lossy_utf8 both advance by the length utf8_step returns, which is at least one even for bad
 * bytes, so their loops end. The two case functions stand apart and change ASCII letters only.
 */
#include "text_detail.hpp"

namespace ofc_library {

// The caller must keep at below s.size(), since the first byte is read without a check.
Utf8Step utf8_step(std::string_view s, size_t at) noexcept {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(at);
  if (c < 0x80) return {c, 1, true};
  size_t need;
  char32_t cp;
  unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    need = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 3;
    cp = c & 0x0F;
    if (c == 0xE0) low = 0xA0;   // no overlong forms
    if (c == 0xED) high = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 4;
    cp = c & 0x07;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return {0, 1, false};
  }
  size_t k = 1;
  for (; k < need && at + k < s.size(); ++k) {
    unsigned char d = byte(at + k);
    bool ok = k == 1 ? (d >= low && d <= high) : (d >= 0x80 && d <= 0xBF);
    if (!ok) break;
    // Each further byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (d & 0x3F);
  }
  // k counts the bytes that fitted, so the byte that broke the sequence is read afresh on the next
  // step. E2 82 followed by "A" is one bad part of length 2, then "A".
  if (k < need) return {0, k, false};
  return {cp, need, true};
}

bool is_white_space(char32_t c) noexcept {
  if (c >= 0x09 && c <= 0x0D) return true;
  if (c >= 0x2000 && c <= 0x200A) return true;
  switch (c) {
    case 0x20: case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F:
    case 0x205F: case 0x3000:
      return true;
    default:
      return false;
  }
}

std::string_view trim_white_space(std::string_view text) noexcept {
  size_t begin = 0;
  while (begin < text.size()) {
    Utf8Step step = utf8_step(text, begin);
    if (!step.valid || !is_white_space(step.code_point)) break;
    begin += step.length;
  }
  // From the end: find the last code point that is not white space by walking forward.
  size_t end = begin;
  for (size_t i = begin; i < text.size();) {
    Utf8Step step = utf8_step(text, i);
    i += step.length;
    // Ill-formed bytes count as content and are kept. When nothing but white space was there, end
    // stays at begin and the result is empty.
    if (!step.valid || !is_white_space(step.code_point)) end = i;
  }
  return text.substr(begin, end - begin);
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    Utf8Step step = utf8_step(bytes, i);
    if (step.valid) {
      out.append(bytes.substr(i, step.length));
    } else {
      out.append("\xEF\xBF\xBD");
    }
    i += step.length;
  }
  return out;
}

std::string path_text(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace ofc_library
