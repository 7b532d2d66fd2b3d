// Compact JSON text for replies and event payloads, independent of the locale.
// Records are built as nlohmann::ordered_json (members in declaration order); objects a body
// builds member by member are nlohmann::json (members in ascending byte order of their keys).
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace corvane_lib {

// No spaces or line breaks. A finite 64-bit float is written as the shortest text that reads back
// as the same value and keeps a fractional part or an exponent (3.0, not 3); NaN and infinities
// are written as null. Integers are plain decimal. Text that is not valid UTF-8 has each bad byte
// replaced by U+FFFD.
std::string json_text(const nlohmann::json& value);
std::string json_text(const nlohmann::ordered_json& value);
void append_json(const nlohmann::json& value, std::string& out);
void append_json(const nlohmann::ordered_json& value, std::string& out);

// One number as json_text writes it.
void append_number(double value, std::string& out);

// True when the bytes are valid UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool is_valid_utf8(std::string_view bytes) noexcept;

}  // namespace corvane_lib
