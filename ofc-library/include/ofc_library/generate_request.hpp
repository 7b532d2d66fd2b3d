// A generation request: read leniently from the start route's JSON body, then checked strictly
// against fixed rules and against the library file it names. The result is what a job runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ofc_library/library_file.hpp"
#include "ofc_library/result.hpp"

namespace ofc_library::generate {

// Which solutions a job generates: exactly "blind" or "after"; any other text is both.
enum class Scope : uint8_t { Blind, After, Both };
Scope parse_scope(std::string_view text) noexcept;

// The body as read; nothing is checked yet. A text field that is not a JSON string is empty, a
// list keeps the string elements of a JSON array, "restart" is a JSON boolean or false. A number
// is a JSON number or a string holding a whole decimal number (no spaces); anything else is none.
struct GenerateRequest {
  std::string name, mode, scope, policy;
  std::vector<std::string> include_types, exclude_types;
  bool restart = false;
  std::optional<double> blind, after, samples, screen_samples, stage_samples, removal_attempts,
      threads, fl_value, stack_depth, max_refantasy;
  // The logical processors the process may use, at least 1; the bound of "threads". Supplied by
  // the caller, not read from the body.
  int32_t parallelism = 1;

  static GenerateRequest from_json(const nlohmann::json& body, int32_t parallelism);
};

// A checked request; the job keeps it (and a copy for restarting).
struct ValidatedGenerate {
  std::filesystem::path path;
  Format format = Format::Upj27;
  std::string policy;  // "v3" or "v5"
  Scope scope = Scope::Both;
  std::vector<std::string> include_types, exclude_types;  // known type names only
  int32_t blind = 0, after = 0, samples = 0, screen_samples = 0, stage_samples = 0,
          removal_attempts = 0, threads = 0, max_refantasy = 0;
  double fl_value = 0, stack_depth = 0;
};

inline constexpr std::string_view kBadPolicyMessage = "Solution policy must be v3 or v5.";
inline constexpr std::string_view kTypeConflictMessage =
    "A hand type cannot be both included and excluded.";
inline constexpr std::string_view kHasSolutionsMessage =
    "That database already contains solutions. Choose a new or empty database name.";
inline constexpr std::string_view kAfterNeedsBlindMessage =
    "After-opponent generation requires an existing database with blind solutions.";

// The value (or the default when none) when finite and within [minimum, maximum]; else
// "<label> must be between <minimum> and <maximum>." with the bounds in their shortest decimal
// form ("1", "0.5"). `numeric` then rounds half away from zero: the range is tested first.
Result<int32_t> numeric(std::optional<double> value, double fallback, double minimum,
                        double maximum, std::string_view label);
Result<double> decimal(std::optional<double> value, double fallback, double minimum,
                       double maximum, std::string_view label);

// The parts of the check that need no file: the policy ("v5" when empty, else "v3" or "v5" in any
// letter case) and the ten numbers in table order, with the format's defaults (`out.format` must
// be set). Each fills its fields of `out` or answers the first broken rule's message.
Result<void> check_policy(const GenerateRequest& request, ValidatedGenerate& out);
Result<void> check_numbers(const GenerateRequest& request, ValidatedGenerate& out);

// Checks the request in a fixed order and answers the first broken rule's message: the policy,
// the hand-type lists, the library name, the file (opened, and so created when missing, before
// any rule about its contents: a request rejected later leaves the file behind), its solutions
// and stored format, then the ten numbers.
Result<ValidatedGenerate> prepare_generation(const std::filesystem::path& folder,
                                             const GenerateRequest& request);

}  // namespace ofc_library::generate
