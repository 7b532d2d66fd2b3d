// The arguments of a merge command: --out FILE and the shard files, in any order.
#pragma once

#include <algorithm>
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

// None for another option, a missing or empty --out, no shard file or an empty shard name (an
// empty name is no file: it would put the lock file in the working folder).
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
  const bool unnamed = std::any_of(m.shards.begin(), m.shards.end(),
                                   [](const std::filesystem::path& shard) { return shard.empty(); });
  if (!out || out->empty() || m.shards.empty() || unnamed) return std::nullopt;
  m.out = std::move(*out);
  return m;
}

}  // namespace corvane_runner
