// The arguments of a merge command: --out FILE and the shard files, in any order.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane_runner {

struct MergeArgs {
  std::filesystem::path out;
  std::vector<std::filesystem::path> shards;
};

// None for another option, a missing --out or no shard file.
inline std::optional<MergeArgs> read_merge_args(const std::vector<std::string_view>& args) {
  std::optional<std::filesystem::path> out;
  MergeArgs m;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--out" && i + 1 < args.size()) {
      out = std::filesystem::path(std::string(args[++i]));
    } else if (args[i].starts_with("--")) {
      return std::nullopt;
    } else {
      m.shards.emplace_back(std::string(args[i]));
    }
  }
  if (!out || m.shards.empty()) return std::nullopt;
  m.out = std::move(*out);
  return m;
}

}  // namespace corvane_runner
