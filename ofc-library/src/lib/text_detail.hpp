// UTF-8 text helpers shared by the library name rule, card text and everything the library writes
// from bytes it did not make (query values, file names, paths).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace ofc_library {

// One step through UTF-8 bytes: a code point and its length, or, where the bytes are not valid
// UTF-8, the length of the ill-formed part (the longest start of a valid sequence, at least one
// byte) with valid false.
struct Utf8Step {
  char32_t code_point = 0;
  size_t length = 1;
  bool valid = false;
};
Utf8Step utf8_step(std::string_view bytes, size_t at) noexcept;

// The Unicode White_Space property (25 code points: tab to carriage return, space, U+0085, the
// no-break spaces, U+1680, U+2000-U+200A, the line and paragraph separators, U+205F, U+3000).
bool is_white_space(char32_t c) noexcept;

// Without the white space at both ends.
std::string_view trim_white_space(std::string_view text) noexcept;

// The bytes as valid UTF-8: each ill-formed part becomes one U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// A path or a file name as text for replies and messages, through lossy_utf8.
std::string path_text(const std::filesystem::path& path);

std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);

}  // namespace ofc_library
