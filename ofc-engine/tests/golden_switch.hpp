// The goldens' one update switch: CORVANE_UPDATE_GOLDENS=1 (that value only) makes a golden
// test write its file from the code instead of comparing; any other value, or none, compares.
#pragma once

#include <cstdlib>
#include <string_view>

namespace golden_switch {

inline bool update_goldens() {
  const char* v = std::getenv("CORVANE_UPDATE_GOLDENS");
  return v != nullptr && std::string_view(v) == "1";
}

}  // namespace golden_switch
