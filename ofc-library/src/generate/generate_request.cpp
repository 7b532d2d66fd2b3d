/*
 * Turns the JSON body of a generation request into settings that a run can use, in two stages.
 * Reading is lenient: a missing or wrongly typed entry becomes empty or unset and raises no error.
 * Checking then fills in defaults, tests ranges and compares the request with the contents of the
 * chosen database, and the first rule broken supplies the one failure message returned. The order
 * of the checks therefore decides which message a caller sees. The format has to be settled before
 * the numbers, since two of their defaults depend on it.
 */
#include "ofc_library/generate_request.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "ofc_library/db.hpp"
#include "ofc_library/hand_pool.hpp"
#include "numbers_detail.hpp"
#include "text_detail.hpp"

namespace ofc_library::generate {
namespace {

using nlohmann::json;

// The pointer refers into the body, so it is good only while the body lives unchanged. A key
// present with a JSON null gives a non-null pointer; callers go on to test the type.
const json* member(const json& body, const char* key) {
  if (!body.is_object()) return nullptr;
  auto it = body.find(key);
  return it == body.end() ? nullptr : &*it;
}

std::string text_of(const json& body, const char* key) {
  const json* v = member(body, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

// A list with mixed items keeps its strings in order and drops the rest; a lone string instead of
// an array gives an empty list.
std::vector<std::string> texts_of(const json& body, const char* key) {
  std::vector<std::string> out;
  const json* v = member(body, key);
  if (!v || !v->is_array()) return out;
  for (const json& item : *v) {
    if (item.is_string()) out.push_back(item.get<std::string>());
  }
  return out;
}

// Takes a JSON number or a number written as text. Other types, such as true or null, count as
// unset, so they later get the default instead of an error.
std::optional<double> number_of(const json& body, const char* key) {
  const json* v = member(body, key);
  if (!v) return std::nullopt;
  if (v->is_number()) return v->get<double>();
  if (v->is_string()) return parse_decimal(v->get_ref<const std::string&>());
  return std::nullopt;
}

// The shortest decimal text of a bound, never in exponent form and without a trailing ".0".
std::string bound_text(double value) {
  // The largest double has 309 digits in fixed form and the tiniest ones stay below 350
  // characters, so the conversion cannot run out of room and its error code can be ignored.
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  (void)ec;
  return std::string(buf, end);
}

// The fallback goes through the same range test as a given value, so a default outside the bounds
// would be refused too.
Result<double> in_range(std::optional<double> value, double fallback, double minimum,
                        double maximum, std::string_view label) {
  double v = value.value_or(fallback);
  // NaN compares false with both bounds, so the range tests alone would let it through.
  if (!std::isfinite(v) || v < minimum || v > maximum) {
    return fail(std::string(label) + " must be between " + bound_text(minimum) + " and " +
                bound_text(maximum) + ".");
  }
  return v;
}

// Unknown names are dropped without an error; order and duplicates stay.
std::vector<std::string> known_types(const std::vector<std::string>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) {
    if (is_hand_type(e)) out.push_back(e);
  }
  return out;
}

double default_fl_value(Format format) {
  switch (format.value()) {
    case Format::Pineapple27:
      return 10;
    case Format::Upj27:
      return 22;
    default:
      return 15;
  }
}

double default_max_refantasy(Format format) {
  return format == Format::Ultimate || format == Format::Upj27 ? 3 : 0;
}

// Keeps the first failure of a run of checks; each success stores its value.
struct FirstFailure {
  std::optional<Failure> failed;
  template <class T>
  void operator()(Result<T> result, T& field) {
    // Once a check has failed, later results are ignored, even good ones, and their fields keep
    // the values they had.
    if (failed) return;
    if (result) {
      field = *result;
    } else {
      failed = std::move(result).failure();
    }
  }
};

}  // namespace

// The match is exact: "Blind", an empty text or an unknown word all select both scopes.
Scope parse_scope(std::string_view text) noexcept {
  if (text == "blind") return Scope::Blind;
  if (text == "after") return Scope::After;
  return Scope::Both;
}

GenerateRequest GenerateRequest::from_json(const json& body, int32_t parallelism) {
  GenerateRequest r;
  r.name = text_of(body, "name");
  r.mode = text_of(body, "mode");
  r.scope = text_of(body, "scope");
  r.policy = text_of(body, "policy");
  r.include_types = texts_of(body, "includeTypes");
  r.exclude_types = texts_of(body, "excludeTypes");
  const json* restart = member(body, "restart");
  // Only a JSON true counts; the text "true" or the number 1 reads as false.
  r.restart = restart && restart->is_boolean() && restart->get<bool>();
  r.blind = number_of(body, "blind");
  r.after = number_of(body, "after");
  r.samples = number_of(body, "samples");
  r.screen_samples = number_of(body, "screenSamples");
  r.stage_samples = number_of(body, "stageSamples");
  r.removal_attempts = number_of(body, "removalAttempts");
  r.threads = number_of(body, "threads");
  r.fl_value = number_of(body, "flValue");
  r.stack_depth = number_of(body, "stackDepth");
  r.max_refantasy = number_of(body, "maxRefantasy");
  r.parallelism = parallelism;
  return r;
}

// The range is tested before rounding, which also keeps the cast defined. With bounds 1 to 250,
// 12.5 becomes 13, but 0.6 and 250.4 are refused although they would round to 1 and 250.
Result<int32_t> numeric(std::optional<double> value, double fallback, double minimum,
                        double maximum, std::string_view label) {
  auto v = in_range(value, fallback, minimum, maximum, label);
  if (!v) return std::move(v).failure();
  // std::round halves away from zero; callers' bounds lie within 32 bits.
  return static_cast<int32_t>(std::round(*v));
}

Result<double> decimal(std::optional<double> value, double fallback, double minimum,
                       double maximum, std::string_view label) {
  return in_range(value, fallback, minimum, maximum, label);
}

Result<void> check_policy(const GenerateRequest& request, ValidatedGenerate& out) {
  if (request.policy.empty()) {
    out.policy = "v5";
  } else {
    // Lower-casing beyond ASCII cannot matter here: no other character lower-cases to "v", "3"
    // or "5", so a text that does not match in ASCII lower case matches in no lower case.
    out.policy = ascii_lower(request.policy);
    if (out.policy != "v3" && out.policy != "v5") return fail(std::string(kBadPolicyMessage));
  }
  return {};
}

// Reads out.format for two defaults, so the caller must have set it already.
Result<void> check_numbers(const GenerateRequest& request, ValidatedGenerate& out) {
  // In table order; the first failure is the answer (the later helpers are pure, so running
  // them anyway changes nothing).
  FirstFailure check;
  // At least 1 even when parallelism is zero or negative; otherwise the default of one thread
  // would fail its own range.
  const double thread_limit = std::max<double>(request.parallelism, 1);
  check(numeric(request.blind, 12, 1, 250, "Blind hands"), out.blind);
  check(numeric(request.after, 6, 0, 100, "After-opponent cases"), out.after);
  check(numeric(request.samples, 5000, 50, 100000, "Final samples"), out.samples);
  check(numeric(request.screen_samples, 80, 10, 5000, "Screen samples"), out.screen_samples);
  check(numeric(request.stage_samples, 300, 20, 20000, "Stage samples"), out.stage_samples);
  check(numeric(request.removal_attempts, 60, 1, 5000, "Removal attempts"), out.removal_attempts);
  check(numeric(request.threads, 1, 1, thread_limit, "Threads"), out.threads);
  check(decimal(request.fl_value, default_fl_value(out.format), 0, 1000, "Fantasyland value"),
        out.fl_value);
  check(decimal(request.stack_depth, 100, 1, 100000, "Effective stack"), out.stack_depth);
  check(numeric(request.max_refantasy, default_max_refantasy(out.format), 0, 100,
                "Maximum re-Fantasylands"),
        out.max_refantasy);
  if (check.failed) return std::move(*check.failed);
  return {};
}

Result<ValidatedGenerate> prepare_generation(const std::filesystem::path& folder,
                                             const GenerateRequest& request) {
  ValidatedGenerate out;
  out.scope = parse_scope(request.scope);
  // An unknown or empty mode is not an error; it selects Upj27.
  out.format = Format::parse(request.mode).value_or(Format::Upj27);

  if (auto policy = check_policy(request, out); !policy) return std::move(policy).failure();

  out.include_types = known_types(request.include_types);
  out.exclude_types = known_types(request.exclude_types);
  // Runs on the filtered lists, so an unknown name given in both is no conflict.
  for (const auto& entry : out.include_types) {
    for (const auto& other : out.exclude_types) {
      if (entry == other) return fail(std::string(kTypeConflictMessage));
    }
  }

  auto path = database_path(folder, request.name);
  if (!path) return std::move(path).failure();
  out.path = std::move(*path);

  SolutionCounts counts;
  std::optional<std::string> stored_mode;
  {
    // A generation writes: a damaged library is refused before it is opened.
    if (auto sound = refuse_damaged(out.path); !sound) return std::move(sound).failure();
    auto connection = open_database(out.path);
    if (!connection) return std::move(connection).failure();
    auto counted = db::attempt([&] { return count_solutions(*connection); });
    if (!counted) return std::move(counted).failure();
    counts = *counted;
    auto mode = metadata_mode(*connection);
    if (!mode) return std::move(mode).failure();
    stored_mode = std::move(*mode);
  }  // closed here, before the rules about the contents

  // Solutions of either kind block a new run, so 0 blind and 3 after is refused as well. Adding
  // after cases or restarting is the way to work on a filled database.
  if (counts.blind + counts.after >= 1 && out.scope != Scope::After && !request.restart) {
    return fail(std::string(kHasSolutionsMessage));
  }
  // A restart does not lift this rule.
  if (out.scope == Scope::After && counts.blind == 0) {
    return fail(std::string(kAfterNeedsBlindMessage));
  }
  // These runs build on what the database holds, so the formats must agree. A stored mode that is
  // absent or cannot be parsed skips the comparison.
  if (out.scope == Scope::After || request.restart) {
    std::optional<Format> stored = stored_mode ? Format::parse(*stored_mode) : std::nullopt;
    if (stored && !(*stored == out.format)) {
      return fail("That database uses " + std::string(stored->label()) +
                  "; choose the matching format.");
    }
  }

  // Comes last, so a number out of range is reported only when the database rules have passed.
  if (auto numbers = check_numbers(request, out); !numbers) return std::move(numbers).failure();
  return out;
}

}  // namespace ofc_library::generate
