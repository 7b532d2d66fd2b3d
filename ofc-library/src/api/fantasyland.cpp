// Reading a Fantasyland request, the figures derived from a result, and rows read back from a
// library file.
#include "ofc_library/fantasyland.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "ofc_engine/score.hpp"
#include "ofc_library/card_text.hpp"
#include "ofc_library/library_file.hpp"
#include "numbers_detail.hpp"
#include "routes_detail.hpp"
#include "fantasyland_detail.hpp"

namespace ofc_library::api {
namespace {

using nlohmann::json;
using ofc_engine::Rules;

// std::to_chars writes no terminating zero, so the digits are appended as the range from buf to
// end.
void append_decimal(int64_t value, std::string& out) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;  // 24 bytes hold any 64-bit value
  out.append(buf, end);
}

// Null for a missing key and for a body that is not an object, so callers need one test. The
// pointer refers into body and holds only while body lives unchanged.
const json* member(const json& body, const char* key) {
  if (!body.is_object()) return nullptr;
  auto it = body.find(key);
  return it == body.end() ? nullptr : &*it;
}

std::optional<double> finite(std::optional<double> v) {
  if (v && std::isfinite(*v)) return v;
  return std::nullopt;
}

// Takes a number or its decimal text. Other JSON types, unreadable text and non-finite values give
// none, which read_fl_request replaces with the format's default.
std::optional<double> read_stay_value(const json* v) {
  if (!v) return std::nullopt;
  if (v->is_number()) return finite(v->get<double>());
  if (v->is_string()) return finite(parse_decimal(v->get_ref<const std::string&>()));
  return std::nullopt;
}

// nlohmann keeps a non-negative integer it parsed as unsigned and a negative one as signed; a
// number written with a point or an exponent, or beyond 64 bits, is a float.
std::optional<int64_t> read_max_refantasy(const json* v) {
  if (!v || !v->is_number_integer()) return std::nullopt;
  if (v->is_number_unsigned()) {
    // A value above the signed 64-bit maximum gives none, so the caller uses the rules' default; a
    // smaller one is capped, for example 250 becomes 100.
    uint64_t u = v->get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return std::min<int64_t>(static_cast<int64_t>(u), 100);
  }
  // A negative number counts as 0 instead of falling back to the default: -5 gives 0.
  int64_t s = v->get<int64_t>();
  return s < 0 ? 0 : std::min<int64_t>(s, 100);
}

// Keeps the low 32 bits of a non-negative integer, so 4294967297 becomes 1. A negative or
// non-integer value gives none, and read_fl_request then uses kDefaultFlSeed.
std::optional<uint32_t> read_seed(const json* v) {
  if (!v || !v->is_number_integer()) return std::nullopt;
  if (v->is_number_unsigned()) return static_cast<uint32_t>(v->get<uint64_t>());
  int64_t s = v->get<int64_t>();
  if (s < 0) return std::nullopt;
  return static_cast<uint32_t>(static_cast<uint64_t>(s));
}

}  // namespace

double default_stay_value(const Rules& rules) noexcept {
  switch (rules.mode.value) {
    case ofc_engine::Mode::Pineapple27: return 10;
    case ofc_engine::Mode::Upj27: return 22;
    default: return 15;
  }
}

// Checks run in a fixed order: format, card text, card count, jokers. A hand with several faults
// reports the first of them.
Result<FlHand> read_fl_hand(const json& body) {
  // A missing or non-text mode keeps this default; only a text that names no format is refused.
  std::optional<Format> format = Format::Upj27;
  if (const json* mode = member(body, "mode"); mode && mode->is_string()) {
    format = Format::parse(mode->get_ref<const std::string&>());
  }
  if (!format) return fail(std::string(kUnknownFormatMessage));
  // The dereference relies on every Format key also being a name that the engine's Mode can parse.
  FlHand hand{Rules::for_mode(*ofc_engine::Mode::parse(format->key())), {}};

  const json* text = member(body, "cards");
  auto cards = parse_cards(text && text->is_string() ? text->get_ref<const std::string&>() : "");
  if (!cards) return std::move(cards).failure();
  hand.cards = std::move(*cards);

  const Rules& rules = hand.rules;
  const auto& counts = rules.fl_counts;
  // The hand size must equal one of the format's counts. If those were 14 and 15 and 12 cards came
  // in, the message would end "requires 14 or 15 cards; received 12."
  if (std::find(counts.begin(), counts.end(), static_cast<int64_t>(hand.cards.size())) ==
      counts.end()) {
    std::string m = rules.full_name + " Fantasyland requires ";
    for (size_t i = 0; i < counts.size(); ++i) {
      if (i > 0) m += " or ";
      append_decimal(counts[i], m);
    }
    m += " cards; received ";
    append_decimal(static_cast<int64_t>(hand.cards.size()), m);
    m += ".";
    return fail(std::move(m));
  }
  // Codes 0 to 51 are the ordinary cards and the codes from 52 up are jokers, which only Upj27
  // accepts.
  if (rules.mode != ofc_engine::Mode::Upj27 &&
      std::any_of(hand.cards.begin(), hand.cards.end(), [](Card c) { return c >= 52; })) {
    return fail(rules.full_name + " does not use jokers.");
  }
  return hand;
}

// Cannot fail: a field that is missing or of the wrong type takes its default. The rules must be
// those of the same body's hand, since two of the defaults come from them.
FlRequest read_fl_request(const json& body, const Rules& rules) {
  FlRequest r;
  r.stay_value = read_stay_value(member(body, "stayValue")).value_or(default_stay_value(rules));
  const json* stack = member(body, "stackDepth");
  // Only a JSON number counts here, unlike stayValue, which may also be text. The next step holds
  // the depth between 1 and 100000.
  r.stack_depth = stack && stack->is_number() ? stack->get<double>() : 100.0;
  // Written so that a NaN (which no parsed JSON holds) would land on the floor too.
  r.stack_depth = r.stack_depth > 100000.0 ? 100000.0 : (r.stack_depth >= 1.0 ? r.stack_depth : 1.0);
  r.max_refantasy =
      read_max_refantasy(member(body, "maxRefantasy")).value_or(rules.max_refantasy_default);
  const json* refresh = member(body, "refresh");
  // Only a literal true asks for a new solve; 1 or the text "true" does not.
  r.refresh = refresh && refresh->is_boolean() && refresh->get<bool>();
  const json* precision = member(body, "precision");
  if (precision && precision->is_string()) {
    auto named = ofc_engine::fl_precision(precision->get_ref<const std::string&>());
    // "high" is the default, so only the other two need naming.
    if (named) r.precision = *named;
  }
  r.seed = read_seed(member(body, "seed")).value_or(kDefaultFlSeed);
  return r;
}

// Shared by the solve, the cached answer and the saved detail, so the same rules and precision
// describe the same search in each.
ofc_engine::FlEffort fl_search_effort(const Rules& rules,
                                      ofc_engine::FlPrecision precision) noexcept {
  return ofc_engine::fl_effort(precision, rules.mid_high != 0);
}

// Builds the derived figures for fresh, cached and saved results alike. A null rows pointer stands
// for a forced foul and leaves the stay reason unset.
FlPresented fl_presentation(const Rules& rules, const json* rows, std::optional<double> score,
                            std::optional<double> royalties, bool stay, double stay_value,
                            size_t bottoms, size_t mids, bool exact_search) {
  FlPresented p;
  if (rows) {
    // The reason is read off the made hands in the rows, not off the stay flag, which affects only
    // the continuation value below.
    ofc_engine::Analysis a = ofc_engine::score::analyze_board(rules, board_from_rows(*rows));
    const bool trips = ofc_engine::eval::top_stays(a.top.cat);
    const bool quads = ofc_engine::eval::bottom_stays(a.bot.cat);
    if (trips && quads) {
      p.stay_reason = "Trips on top and quads-or-better on bottom";
    } else if (trips) {
      p.stay_reason = "Trips on top";
    } else if (quads) {
      p.stay_reason = "Quads-or-better on bottom";
    }
  }
  // The exact wording also applies to rules without mid_high, whatever the search setting. The
  // exact flag below tests the same condition, so change both together or the text and the flag
  // disagree.
  if (rules.mid_high && !exact_search) {
    p.search = "Best-found beam search (";
    append_decimal(static_cast<int64_t>(bottoms), p.search);
    p.search += " bottom \u00D7 ";
    append_decimal(static_cast<int64_t>(mids), p.search);
    p.search += " middle finalists)";
  } else {
    p.search = "Exact exhaustive search";
  }
  p.continuation_value = stay ? stay_value : 0.0;
  // Takes royalties and continuation out of the score, with an absent figure counting as 0. A
  // score of 30 with royalties of 12 and a stay worth 15 leaves 3.
  p.expected_row_points = score.value_or(0.0) - royalties.value_or(0.0) - p.continuation_value;
  p.exact = exact_search || !rules.mid_high;
  return p;
}

// Drops elements that are not usable card codes instead of failing, so the result may be shorter
// than the array; the order is kept.
std::vector<Card> json_cards(const json& array) {
  std::vector<Card> cards;
  if (!array.is_array()) return cards;
  for (const json& e : array) {
    if (!e.is_number_integer()) continue;
    uint64_t v;
    if (e.is_number_unsigned()) {
      v = e.get<uint64_t>();
    } else {
      int64_t s = e.get<int64_t>();
      if (s < 0) continue;
      v = static_cast<uint64_t>(s);
    }
    // Reduced to one byte before the range test, so 300 becomes 44 and is kept, while 310 becomes
    // 54 and is dropped.
    v %= 256;
    if (v >= 54) continue;
    cards.push_back(static_cast<Card>(v));
  }
  return cards;
}

// Rows longer than 3, 5 and 5 cards are cut to size. A missing or short row is not padded, so the
// board may be incomplete.
ofc_engine::Board board_from_rows(const json& rows) {
  auto row = [&](const char* key, size_t size) {
    const json* v = member(rows, key);
    std::vector<Card> cards = v ? json_cards(*v) : std::vector<Card>{};
    if (cards.size() > size) cards.resize(size);
    return cards;
  };
  return ofc_engine::Board{row("top", 3), row("mid", 5), row("bot", 5)};
}

namespace fantasyland_detail {

json stored_list(const std::optional<std::string>& text) {
  return text ? card_list_column(*text) : json::array();
}

json stored_rows(const std::optional<std::string>& top, const std::optional<std::string>& mid,
                 const std::optional<std::string>& bot) {
  json rows = json::object();
  rows["top"] = stored_list(top);
  rows["mid"] = stored_list(mid);
  rows["bot"] = stored_list(bot);
  return rows;
}

void put_presented(json& answer, const FlPresented& p) {
  answer["expectedRowPoints"] = p.expected_row_points;
  // The key is written even without a reason, as null, so the answer has the same shape either
  // way.
  answer["stayReason"] = p.stay_reason ? json(*p.stay_reason) : json(nullptr);
  answer["continuationValue"] = p.continuation_value;
  answer["exact"] = p.exact;
  answer["search"] = p.search;
}

}  // namespace fantasyland_detail
}  // namespace ofc_library::api
