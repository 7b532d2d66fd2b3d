// Build-time tool: writes the formats as the pages know them, taken from the engine's rule sets,
// as one line of JSON (the page bundler reads it as CORVANE_FORMATS).
//
//   corvane_format_table OUT.json
//
// Each format: its key, the rule set's display name, the library label (also the pages' long
// name), the pages' name and short tag, the deck and its jokers, whether the middle is a high
// hand, the Fantasyland hand sizes and the re-Fantasyland default and limit.
#include <nlohmann/json.hpp>

#include <fstream>
#include <iostream>
#include <string>

#include "ofc_engine/rules.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: corvane_format_table OUT.json\n";
    return 2;
  }
  using namespace ofc_engine::rules;
  nlohmann::ordered_json table = nlohmann::ordered_json::array();
  for (Mode::Value v : Mode::all()) {
    const Rules r = Rules::for_mode(v);
    const FormatNames names = format_names(v);
    table.push_back({
        {"key", r.id},
        {"displayName", r.full_name},
        {"label", names.label},
        {"name", names.name},
        {"short", names.short_name},
        {"deck", r.deck_size},
        {"jokers", r.jokers},
        {"midHigh", r.mid_high != 0},
        {"flCounts", r.fl_counts},
        {"reFantasyDefault", r.max_refantasy_default},
        {"reFantasyLimit", r.max_refantasy_limit},
    });
  }
  const std::string text = table.dump() + "\n";
  // Write only when the text changed, so the pages are not rebundled for nothing.
  std::ifstream old_in(argv[1], std::ios::binary);
  std::string old((std::istreambuf_iterator<char>(old_in)), std::istreambuf_iterator<char>());
  if (old == text) return 0;
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::cerr << "corvane_format_table: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
