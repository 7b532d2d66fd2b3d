/*
 * Reads the JSON argument of each command into a plain record, or into one message that says what
 * did not fit. Each read_record makes an ObjectReader, asks it for the record's keys one after
 * another, and ends with finish, which picks the record or the message. The read_value overloads
 * do the type checks and call each other for nested arrays and rows, while each level puts its key
 * or index in front of the message. Only JSON types and integer ranges are checked here; card
 * codes, list lengths and mode names pass through as sent.
 */
#include "requests.hpp"

#include <charconv>
#include <limits>
#include <string_view>
#include <type_traits>

namespace corvane_lib {
namespace {

using nlohmann::json;
using Error = std::optional<std::string>;

// Names only the kind of the value, so message text built from it doesn't echo the content of a
// string or array.
std::string found(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::string: return "a string";
    case json::value_t::array: return "an array";
    case json::value_t::object: return "an object";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "an integer";
    case json::value_t::number_float: return "a number with a fraction or an exponent";
    default: return "a value of another kind";
  }
}

Error misfit(const json& v, std::string_view expected) {
  return "expected " + std::string(expected) + ", found " + found(v);
}

template <class Int>
constexpr std::string_view int_name() {
  if constexpr (std::is_same_v<Int, uint8_t>) return "an unsigned 8-bit integer";
  if constexpr (std::is_same_v<Int, uint32_t>) return "an unsigned 32-bit integer";
  if constexpr (std::is_same_v<Int, uint64_t>) return "an unsigned 64-bit integer";
  if constexpr (std::is_same_v<Int, int32_t>) return "a signed 32-bit integer";
}

// Leaves out untouched on failure. The unsigned test has to come first, because is_number_integer
// is also true for unsigned values. Numbers written like 3.0 or 1e2 are stored as floats and reach
// the misfit at the end.
template <class Int>
Error read_int(const json& v, Int& out) {
  if (v.is_number_unsigned()) {
    uint64_t u = v.get<uint64_t>();
    // Comparing in 64 bits before the cast prevents silent truncation: for uint8_t, 255 passes and
    // 256 is refused instead of becoming 0.
    if (u > static_cast<uint64_t>(std::numeric_limits<Int>::max())) {
      return "the integer " + std::to_string(u) + " is outside the range of " +
             std::string(int_name<Int>());
    }
    out = static_cast<Int>(u);
    return std::nullopt;
  }
  if (v.is_number_integer()) {  // negative
    int64_t s = v.get<int64_t>();
    // A negative number never fits an unsigned type, so -1 is refused for uint32_t; for int32_t
    // the lower limit is -2147483648.
    if (std::is_unsigned_v<Int> || s < static_cast<int64_t>(std::numeric_limits<Int>::min())) {
      return "the integer " + std::to_string(s) + " is outside the range of " +
             std::string(int_name<Int>());
    }
    out = static_cast<Int>(s);
    return std::nullopt;
  }
  return misfit(v, int_name<Int>());
}

Error read_value(const json& v, std::string& out) {
  if (!v.is_string()) return misfit(v, "a string");
  out = v.get<std::string>();
  return std::nullopt;
}
Error read_value(const json& v, bool& out) {
  if (!v.is_boolean()) return misfit(v, "a boolean");
  out = v.get<bool>();
  return std::nullopt;
}
// Accepts integers as well as fractions, so 3 is read as 3.0.
Error read_value(const json& v, double& out) {
  if (!v.is_number()) return misfit(v, "a number");
  out = v.get<double>();
  return std::nullopt;
}
Error read_value(const json& v, uint8_t& out) { return read_int(v, out); }
Error read_value(const json& v, uint32_t& out) { return read_int(v, out); }
Error read_value(const json& v, uint64_t& out) { return read_int(v, out); }
Error read_value(const json& v, int32_t& out) { return read_int(v, out); }
// Takes a value of whatever kind and copies it whole, so this overload cannot report a misfit.
Error read_value(const json& v, json& out) {
  out = v;
  return std::nullopt;
}
// Nested rows go through their own record reader. Its message comes back without the outer key,
// which the caller adds.
Error read_value(const json& v, RowsIn& out) {
  auto r = read_record<RowsIn>(v);
  if (auto* e = std::get_if<ReadError>(&r)) return std::move(e->message);
  out = std::move(std::get<RowsIn>(r));
  return std::nullopt;
}

// Stops at the first bad element and names its index from 0. The elements are gathered in a local
// list, so out keeps its old content if one fails. An empty array is valid and gives an empty
// list.
template <class T>
Error read_value(const json& v, std::vector<T>& out) {
  if (!v.is_array()) return misfit(v, "an array");
  std::vector<T> items;
  items.reserve(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    T item{};
    if (Error e = read_value(v[i], item)) return "[" + std::to_string(i) + "]: " + *e;
    items.push_back(std::move(item));
  }
  out = std::move(items);
  return std::nullopt;
}

// JSON member names are text, so the hand size has to be parsed from the name. An empty object is
// accepted and gives an empty map; neither the size nor the multiplier is checked for being
// sensible.
Error read_value(const json& v, MultiplierMap& out) {
  if (!v.is_object()) return misfit(v, "an object of card counts");
  MultiplierMap map;
  for (auto it = v.begin(); it != v.end(); ++it) {
    const std::string& name = it.key();
    int32_t count = 0;
    // The end pointer must reach the end of the name: "14" is accepted, while "14a" stops early
    // and is refused. from_chars also takes no leading space or plus sign.
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), count);
    if (name.empty() || ec != std::errc() || end != name.data() + name.size()) {
      return "the member name \"" + name + "\" is not a signed 32-bit integer";
    }
    double multiplier = 0;
    if (Error e = read_value(it.value(), multiplier)) return name + ": " + *e;
    // Names such as "7" and "07" parse to the same size; the one visited later replaces the
    // earlier.
    map[count] = multiplier;
  }
  out = std::move(map);
  return std::nullopt;
}

// Reads one object member by member, in declaration order. The first misfit wins over a missing
// required key, whatever their order.
class ObjectReader {
 public:
  // Keeps a reference to the value, which must outlive the reader. A value that is not an object
  // is recorded as the misfit at once; the key calls that follow then find nothing and finish
  // reports it.
  ObjectReader(const json& value, std::string_view record) : value_(value) {
    if (!value.is_object()) {
      misfit_ = "expected " + std::string(record) + " as an object, found " + found(value);
    }
  }

  // A key that is present but null counts as present, so the value reader refuses it where the
  // type does not allow null. Only the first missing key is remembered. The check on misfit_
  // matters because member also returns nullptr after a misfit, when the key may well be there.
  template <class T>
  void required(const char* key, T& out) {
    const json* v = member(key);
    if (v == nullptr) {
      if (!missing_ && !misfit_) missing_ = std::string("the key ") + key + " is missing";
      return;
    }
    note(key, read_value(*v, out));
  }

  // Reads into a local first, so out gets a value only if the whole read succeeds.
  template <class T>
  void optional(const char* key, std::optional<T>& out) {
    const json* v = member(key);
    if (v == nullptr || v->is_null()) return;
    T value{};
    if (Error e = read_value(*v, value)) {
      note(key, std::move(e));
      return;
    }
    out = std::move(value);
  }

  // The reader's own default stays when the key is absent; null is refused.
  template <class T>
  void defaulted(const char* key, T& out) {
    const json* v = member(key);
    if (v == nullptr) return;
    note(key, read_value(*v, out));
  }

  // Call it last, since it moves the stored message out. If an opening request lacks "mode" and
  // has a string for "fl", the missing key is noted first, but the result is "fl: expected a
  // number, found a string".
  template <class R>
  ReadResult<R> finish(R&& record) {
    if (misfit_) return ReadError{std::move(*misfit_)};
    if (missing_) return ReadError{std::move(*missing_)};
    return std::move(record);
  }

 private:
  // Returns nullptr after the first misfit, so later keys are not read and cannot replace the
  // message. The pointer leads into the caller's JSON value; nothing is copied.
  const json* member(const char* key) const {
    if (misfit_ || !value_.is_object()) return nullptr;
    auto it = value_.find(key);
    return it == value_.end() ? nullptr : &*it;
  }

  // A message that starts with an index is joined directly to the key: a 300 as the third card
  // gives "cards[2]: the integer 300 is outside the range of an unsigned 8-bit integer". Other
  // messages get a colon and a space in between.
  void note(const char* key, Error e) {
    if (e && !misfit_) {
      // Nested readers already name their own path; prefix ours.
      misfit_ = std::string(key) + ((*e)[0] == '[' ? "" : ": ") + *e;
    }
  }

  const json& value_;
  std::optional<std::string> misfit_;
  std::optional<std::string> missing_;
};

}  // namespace

// A bare string has no key, so the message stands without a prefix.
template <>
ReadResult<std::string> read_record<std::string>(const json& value) {
  std::string out;
  if (Error e = read_value(value, out)) return ReadError{std::move(*e)};
  return out;
}

// All three rows must be present, but each may be an empty array.
template <>
ReadResult<RowsIn> read_record<RowsIn>(const json& value) {
  ObjectReader r(value, "rows");
  RowsIn out;
  r.required("top", out.top);
  r.required("mid", out.mid);
  r.required("bot", out.bot);
  return r.finish(std::move(out));
}

// Every key is required here, policy included; the trainer request below lets policy be absent.
template <>
ReadResult<OpeningBody> read_record<OpeningBody>(const json& value) {
  ObjectReader r(value, "the opening request");
  OpeningBody out;
  r.required("mode", out.mode);
  r.required("cards", out.cards);
  r.required("fl", out.fl);
  r.required("policy", out.policy);
  r.required("seed", out.seed);
  return r.finish(std::move(out));
}

template <>
ReadResult<FantasylandBody> read_record<FantasylandBody>(const json& value) {
  ObjectReader r(value, "the Fantasyland request");
  FantasylandBody out;
  r.required("mode", out.mode);
  r.required("cards", out.cards);
  r.required("fl", out.fl);
  r.optional("precision", out.precision);
  r.required("seed", out.seed);
  return r.finish(std::move(out));
}

// An absent policy, samples or stack stays an empty optional, so the code that uses the record can
// tell it from a value that was sent.
template <>
ReadResult<TrainerBody> read_record<TrainerBody>(const json& value) {
  ObjectReader r(value, "the trainer opening request");
  TrainerBody out;
  r.required("mode", out.mode);
  r.required("cards", out.cards);
  r.required("fl", out.fl);
  r.optional("policy", out.policy);
  r.required("seed", out.seed);
  r.optional("samples", out.samples);
  r.optional("stack", out.stack);
  return r.finish(std::move(out));
}

// The camelCase keys are mapped to their snake_case fields by hand, so a renamed key has to be
// changed here. unseenStart is not compared with the length of unseen, and streetsLeft is signed,
// so a negative number passes.
template <>
ReadResult<ActBody> read_record<ActBody>(const json& value) {
  ObjectReader r(value, "the trainer action");
  ActBody out;
  r.required("kind", out.kind);
  r.required("mode", out.mode);
  r.required("policy", out.policy);
  r.required("cards", out.cards);
  r.optional("rows", out.rows);
  r.optional("opponents", out.opponents);
  r.required("unseen", out.unseen);
  r.required("unseenStart", out.unseen_start);
  r.required("streetsLeft", out.streets_left);
  r.required("fl", out.fl);
  r.required("seed", out.seed);
  r.optional("stack", out.stack);
  r.optional("players", out.players);
  r.optional("seat", out.seat);
  r.optional("stacks", out.stacks);
  r.optional("flMultipliers", out.fl_multipliers);
  return r.finish(std::move(out));
}

// Defaulted keys keep the initial values of LinesBody when absent, such as true for crn, so
// changing an initializer there changes what a request without the key means. Worker numbers and
// the length of pair are taken as sent.
template <>
ReadResult<LinesBody> read_record<LinesBody>(const json& value) {
  ObjectReader r(value, "the line valuation request");
  LinesBody out;
  r.required("mode", out.mode);
  r.required("tray", out.tray);
  r.required("hero", out.hero);
  r.optional("opponents", out.opponents);
  r.optional("discards", out.discards);
  r.required("street", out.street);
  r.required("fl", out.fl);
  r.optional("policy", out.policy);
  r.required("seed", out.seed);
  r.optional("samples", out.samples);
  r.optional("stack", out.stack);
  r.optional("worker", out.worker);
  r.optional("workers", out.workers);
  r.optional("stacks", out.stacks);
  r.defaulted("unknownDiscards", out.unknown_discards);
  r.defaulted("opponentDiscards", out.opponent_discards);
  r.optional("opponentFlCounts", out.opponent_fl_counts);
  r.optional("job", out.job);
  r.defaulted("crn", out.crn);
  r.optional("flMultipliers", out.fl_multipliers);
  r.defaulted("pruning", out.pruning);
  r.defaulted("threads", out.threads);
  r.optional("pair", out.pair);
  r.defaulted("pairOnly", out.pair_only);
  return r.finish(std::move(out));
}

// players is read as 8 bits, so 256 is refused here, while the range that makes sense for a game
// is not checked.
template <>
ReadResult<GradeBody> read_record<GradeBody>(const json& value) {
  ObjectReader r(value, "the Fantasyland grade request");
  GradeBody out;
  r.required("mode", out.mode);
  r.required("cards", out.cards);
  r.required("rows", out.rows);
  r.required("fl", out.fl);
  r.optional("players", out.players);
  r.required("seed", out.seed);
  r.optional("calib", out.calib);
  r.optional("stacks", out.stacks);
  r.optional("job", out.job);
  r.optional("flMultipliers", out.fl_multipliers);
  r.optional("exact", out.exact);
  return r.finish(std::move(out));
}

template <>
ReadResult<BaselineBody> read_record<BaselineBody>(const json& value) {
  ObjectReader r(value, "the baseline request");
  BaselineBody out;
  r.required("mode", out.mode);
  r.optional("hands", out.hands);
  r.optional("players", out.players);
  r.required("fl", out.fl);
  r.required("seed", out.seed);
  r.optional("worker", out.worker);
  r.optional("workers", out.workers);
  r.optional("from", out.from);
  r.optional("job", out.job);
  r.optional("panel", out.panel);
  r.optional("stacks", out.stacks);
  r.optional("flMultipliers", out.fl_multipliers);
  return r.finish(std::move(out));
}

// Only mode is required; even fl, which the other solve requests demand, may be left out.
template <>
ReadResult<FlValueBody> read_record<FlValueBody>(const json& value) {
  ObjectReader r(value, "the Fantasyland value request");
  FlValueBody out;
  r.required("mode", out.mode);
  r.optional("players", out.players);
  r.optional("stacks", out.stacks);
  r.optional("maxRefantasy", out.max_refantasy);
  r.optional("calib", out.calib);
  r.optional("hands", out.hands);
  r.optional("iters", out.iters);
  r.optional("bottoms", out.bottoms);
  r.optional("mids", out.mids);
  r.optional("fl", out.fl);
  r.optional("opponentCounts", out.opponent_counts);
  r.optional("job", out.job);
  r.optional("flMultipliers", out.fl_multipliers);
  r.optional("exact", out.exact);
  return r.finish(std::move(out));
}

// The counts and samples have no default: leaving one out is an error, not a zero.
template <>
ReadResult<TaiwaneseBody> read_record<TaiwaneseBody>(const json& value) {
  ObjectReader r(value, "the Taiwanese request");
  TaiwaneseBody out;
  r.required("heroCards", out.hero_cards);
  r.required("playerCount", out.player_count);
  r.required("jokerCount", out.joker_count);
  r.required("samples", out.samples);
  r.required("policy", out.policy);
  r.required("seed", out.seed);
  r.optional("threads", out.threads);
  r.optional("job", out.job);
  return r.finish(std::move(out));
}

// body may be of any JSON kind and is copied as it is; method and url are not checked beyond being
// strings.
template <>
ReadResult<LibraryRequest> read_record<LibraryRequest>(const json& value) {
  ObjectReader r(value, "the library request");
  LibraryRequest out;
  r.required("url", out.url);
  r.optional("method", out.method);
  r.optional("body", out.body);
  return r.finish(std::move(out));
}

// The braces fill the board by position, so the order top, mid, bot matters.
ofc_engine::Board rows_of(const RowsIn& rows) {
  return ofc_engine::Board{rows.top, rows.mid, rows.bot};
}

// Keeps the order, so board i belongs to record i.
std::vector<ofc_engine::Board> rows_of(const std::vector<RowsIn>& rows) {
  std::vector<ofc_engine::Board> boards;
  boards.reserve(rows.size());
  for (const auto& r : rows) boards.push_back(rows_of(r));
  return boards;
}

}  // namespace corvane_lib
