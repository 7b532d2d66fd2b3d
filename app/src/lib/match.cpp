/*
 * Plays two strategies against each other over seeded deals and reports the result as JSON.
 * read_strategy and check turn text and settings into something playable; play_deal then shuffles
 * one deck and plays it once for each seat A can take, so both sides meet the same cards.
 * deal_record stores a deal, and summary works from those stored records alone, not from the
 * played deals. Settings must pass check before play_deal, which deals without testing the number
 * of players. Seconds spent are kept out of the records and reported by timing.
 */
#include "corvane_lib/match.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "command_bodies.hpp"
#include "input_checks.hpp"
#include "jscompat/jscompat.hpp"
#include "ofc_engine/rollout.hpp"
#include "ofc_engine/score.hpp"

namespace corvane_lib::match {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using ofc_engine::Board;

// The screen's modes and the rollout policy each runs.
struct ModeName {
  std::string_view name;
  std::string_view policy;
  bool races;  // the pruned race runs at this mode
};
constexpr std::array<ModeName, 3> kModes = {{
    {"fast", "v4", true},
    {"accurate", "v5", true},
    {"precise", "v3", false},
}};

// The screen's default Fantasyland value of each format.
constexpr std::array<std::pair<std::string_view, double>, 5> kDefaultFl = {{
    {"pineapple", 15},
    {"pineapple27", 10},
    {"progressive", 15},
    {"ultimate", 15},
    {"upj27", 22},
}};

constexpr int32_t kStreets = 4;       // after the opening
constexpr size_t kOpeningCards = 5;
constexpr size_t kStreetCards = 3;

// A 32-bit finaliser: seeds of nearby deals, seats and streets share nothing.
constexpr uint32_t mix(uint32_t h) noexcept {
  // Each step can be undone in 32 bits, so different inputs never give the same output; within one
  // match seed no two deals share a deal seed. Zero maps to zero; the constant deal_seed adds
  // keeps deal 0 from passing 0 through.
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
}
uint32_t deal_seed(uint32_t seed, uint32_t deal) { return mix(seed ^ mix(deal + 0x9e3779b9u)); }
// The seed of one decision: the deal's cards, the seat and the street fix it, not who sits
// there, so both strategies meet the same draws in the same chair.
uint32_t decision_seed(uint32_t deal, uint32_t seat, int32_t street, uint32_t salt) {
  return mix(deal ^ mix(seat * 0x27d4eb2fu + static_cast<uint32_t>(street) * 0x165667b1u + salt));
}

std::optional<uint32_t> whole(std::string_view text) {
  uint32_t n = 0;
  // from_chars takes no sign or leading space for an unsigned number, and the end test refuses
  // trailing text: 200 passes, while 200x, -5, an empty text and a value above 4294967295 do not.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

json cards_json(const std::vector<uint8_t>& cards) {
  json a = json::array();
  for (uint8_t c : cards) a.push_back(c);
  return a;
}
json rows_json(const Board& b) {
  return json{{"top", cards_json(b.top)}, {"mid", cards_json(b.mid)}, {"bot", cards_json(b.bot)}};
}
std::vector<uint8_t> cards_of(const json& a) { return a.get<std::vector<uint8_t>>(); }

void add_cards(std::vector<bool>& seen, const std::vector<uint8_t>& cards) {
  for (uint8_t c : cards) {
    if (c < seen.size()) seen[c] = true;
  }
}
void add_board(std::vector<bool>& seen, const Board& b) {
  add_cards(seen, b.top);
  add_cards(seen, b.mid);
  add_cards(seen, b.bot);
}

// What one seat knows when it acts, and the table it acts at.
struct Table {
  // Settings and rules are references and must outlive the table. boards and discards are indexed
  // by seat and updated after every move, so the next seat acts on what the last one played.
  const Settings& settings;
  const ofc_engine::Rules& rules;
  std::vector<Board> boards;
  std::vector<std::vector<uint8_t>> discards;  // each seat's own, hidden from the others
};

// The tray cards a move left off the board: its discard.
std::vector<uint8_t> left_over(const Board& after, const std::vector<uint8_t>& tray) {
  // 256 flags cover every uint8_t, so no card code can index past the end. With a tray of 3, 17,
  // 40 and a board now holding 3 and 40, the result is 17; an opening places its whole tray and
  // leaves nothing.
  std::vector<bool> placed(256, false);
  add_board(placed, after);
  std::vector<uint8_t> out;
  for (uint8_t c : tray) {
    if (!placed[c]) out.push_back(c);
  }
  return out;
}

// The solver's move: the screen's line valuation of this seat's position, its best line played.
Board solver_move(const Table& t, const Strategy& s, uint32_t seat, int32_t street,
                  const std::vector<uint8_t>& tray, uint32_t seed) {
  // The others' discards are hidden: the valuation burns as many unseen cards as their boards
  // imply, so no further unknown discards are named.
  json opponents = json::array();
  for (uint32_t o = 0; o < t.boards.size(); ++o) {
    if (o != seat) opponents.push_back(rows_json(t.boards[o]));
  }
  json body = {{"mode", t.settings.mode},
               {"tray", cards_json(tray)},
               {"hero", rows_json(t.boards[seat])},
               {"opponents", opponents},
               {"discards", cards_json(t.discards[seat])},
               {"unknownDiscards", 0u},
               {"street", street},
               {"fl", t.settings.fl},
               {"policy", s.policy},
               {"seed", seed},
               {"samples", s.samples},
               {"pruning", s.pruning},
               {"threads", 1u},
               {"job", 1u}};
  auto read = read_record<LinesBody>(body);
  if (auto* error = std::get_if<ReadError>(&read)) {
    throw std::runtime_error("the solver's request was refused: " + error->message);
  }
  const LinesBody& lines_body = std::get<LinesBody>(read);
  // lines_body points into read, which must stay alive through the call. The gate is left empty,
  // and one processor caps the pruned drivers at one thread.
  BodyResult result = bodies::solve_trainer_lines(engine_calls(), lines_body,
                                                  lines_share(lines_body), {}, 1);
  if (auto* error = std::get_if<ApiError>(&result)) {
    throw std::runtime_error("the solver failed: " + error->message);
  }
  json reply = json::parse(std::get<JsonText>(result).text);
  // With no sample dealt every line stands at 0, so a best line would mean nothing.
  if (reply.value("samples", 0u) == 0) throw std::runtime_error("the solver dealt no sample");
  // On a non-const object [] yields null for a missing key, so this one test covers both an absent
  // and a null best.
  if (!reply["best"].is_number_unsigned()) throw std::runtime_error("the solver found no line");
  const json& line = reply["lines"].at(reply["best"].get<size_t>());
  return Board{cards_of(line["top"]), cards_of(line["mid"]), cards_of(line["bot"])};
}

Board policy_move(const Table& t, const Strategy& s, uint32_t seat, int32_t street,
                  const std::vector<uint8_t>& tray, uint32_t seed) {
  // Every card this seat has not seen, in code order: the others' hidden discards and every
  // card still to come alike.
  std::vector<bool> seen(t.rules.deck_size, false);
  for (const Board& b : t.boards) add_board(seen, b);
  add_cards(seen, t.discards[seat]);
  add_cards(seen, tray);
  std::vector<uint8_t> unseen;
  for (uint32_t c = 0; c < t.rules.deck_size; ++c) {
    if (!seen[c]) unseen.push_back(static_cast<uint8_t>(c));
  }
  jscompat::Mulberry32 rng(seed);
  const ofc_engine::Player player{t.rules, ofc_engine::policy_of(s.policy), t.settings.fl};
  const ofc_engine::DealSource deals{unseen, rng, 0};
  if (street == 0) return engine_calls().policy_initial(player, tray, deals, /*lookahead=*/true);
  // kStreets - street counts the streets still to come after this one: 3 on street 1, 0 on street
  // 4.
  return engine_calls().policy_street(player, t.boards[seat], tray, kStreets - street, deals);
}

size_t card_count(const Board& b) { return b.top.size() + b.mid.size() + b.bot.size(); }

// One rotation of a deal: A in seat `a_seat`, B in the others.
Rotation play_rotation(const Settings& settings, const ofc_engine::Rules& rules,
                       const std::vector<uint8_t>& deck, uint32_t dseed, uint32_t a_seat,
                       DealResult& timing) {
  const uint32_t players = settings.players;
  Table t{settings, rules, std::vector<Board>(players), std::vector<std::vector<uint8_t>>(players)};
  // next walks the deck in street order and then seat order, whatever strategy sits where, so a
  // seat gets the same cards in every rotation. With two players seat 0 opens with positions 0 to
  // 4, seat 1 with 5 to 9, and street 1 gives seat 0 positions 10 to 12.
  size_t next = 0;
  for (int32_t street = 0; street <= kStreets; ++street) {
    const size_t count = street == 0 ? kOpeningCards : kStreetCards;
    for (uint32_t seat = 0; seat < players; ++seat) {
      // The range must stay inside the deck: each seat draws 5 + 4 * 3 = 17 cards over the hand,
      // 51 for three seats.
      std::vector<uint8_t> tray(deck.begin() + static_cast<std::ptrdiff_t>(next),
                                deck.begin() + static_cast<std::ptrdiff_t>(next + count));
      next += count;
      const Strategy& s = seat == a_seat ? settings.a : settings.b;
      // The salt depends on the kind of strategy: two solvers, or two policies, get the same seed
      // in the same seat and street, a solver and a policy different ones.
      const uint32_t seed = decision_seed(dseed, seat, street, s.solver ? 0x51u : 0xa7u);
      const auto start = std::chrono::steady_clock::now();
      Board after = s.solver ? solver_move(t, s, seat, street, tray, seed)
                             : policy_move(t, s, seat, street, tray, seed);
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      (seat == a_seat ? timing.a_seconds : timing.b_seconds).push_back(seconds);
      const size_t placed = street == 0 ? kOpeningCards : kStreetCards - 1;
      // An opening places 5 cards and each later street 2 of its 3, so a board at 7 must come back
      // at 9, and a full one ends at 13.
      if (card_count(after) != card_count(t.boards[seat]) + placed) {
        throw std::runtime_error("a move placed the wrong number of cards");
      }
      std::vector<uint8_t> discarded = left_over(after, tray);
      t.discards[seat].insert(t.discards[seat].end(), discarded.begin(), discarded.end());
      t.boards[seat] = std::move(after);
    }
  }
  std::vector<ofc_engine::Analysis> analyses;
  for (const Board& b : t.boards) analyses.push_back(ofc_engine::score::analyze_board(rules, b));
  ofc_engine::rollout::Settlement settled =
      ofc_engine::rollout::settle_table(rules, analyses, settings.fl, {});
  Rotation r;
  r.a_seat = a_seat;
  for (uint32_t seat = 0; seat < players; ++seat) {
    SeatOutcome o;
    o.net = settled.nets.at(seat);
    o.foul = analyses[seat].foul;
    o.fantasyland = analyses[seat].fl_qualifies && !analyses[seat].foul;
    // Scoops are counted against each opponent separately, so a seat can score two in a
    // three-player hand.
    for (uint32_t other = 0; other < players; ++other) {
      if (other == seat) continue;
      // All three rows and the scoop bonus: the whole of the row points a pair can give.
      auto parts = ofc_engine::score::pair_parts(rules, analyses[seat], analyses[other], settings.fl);
      if (parts.row_points >= 6.0) o.scoops += 1;
    }
    r.seats.push_back(o);
  }
  return r;
}

// Takes its own copy because it sorts. 1, 2, 9 gives the middle value 2; 1, 2, 4, 9 gives (2 + 4)
// / 2 = 3.
double median(std::vector<double> v) {
  if (v.empty()) return std::nan("");
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2.0;
}

// NaN marks a figure with no data behind it, such as the median of nothing; JSON has no NaN, so it
// is written as null.
ordered_json number_or_null(double x) { return std::isfinite(x) ? ordered_json(x) : ordered_json(nullptr); }

}  // namespace

// Accepts policy:v1 to policy:v5, or a mode with a sample count from 1 to 100000 and an optional
// suffix. For fast:200:noprune the mode is fast, the suffix's 8 characters are cut from the rest,
// and 200 is left as the count. Anything else gives no value.
std::optional<Strategy> read_strategy(std::string_view text) {
  Strategy s;
  s.text = std::string(text);
  if (text.starts_with("policy:")) {
    std::string_view name = text.substr(7);
    if (name.size() != 2 || name[0] != 'v' || name[1] < '1' || name[1] > '5') return std::nullopt;
    s.policy = std::string(name);
    return s;
  }
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view mode = text.substr(0, colon);
  std::string_view rest = text.substr(colon + 1);
  bool prune = true;
  if (rest.ends_with(":noprune")) {
    prune = false;
    rest.remove_suffix(8);
  }
  for (const ModeName& m : kModes) {
    if (m.name != mode) continue;
    std::optional<uint32_t> samples = whole(rest);
    if (!samples || *samples == 0 || *samples > 100000) return std::nullopt;
    s.solver = true;
    s.policy = std::string(m.policy);
    s.samples = *samples;
    // precise never races, so precise:500 and precise:500:noprune get the same settings and differ
    // only in their text.
    s.pruning = m.races && prune;
    return s;
  }
  return std::nullopt;
}

std::optional<double> default_fl(std::string_view mode) {
  for (const auto& [key, fl] : kDefaultFl) {
    if (key == mode) return fl;
  }
  return std::nullopt;
}

std::optional<std::string> check(const Settings& s) {
  if (!request_rules(s.mode, std::nullopt)) return "unknown format " + s.mode;
  if (s.players != 2 && s.players != 3) return std::string("players must be 2 or 3");
  if (s.deals == 0) return std::string("deals must be at least 1");
  // The finite test is needed for NaN, which fl < 0 alone would let through.
  if (!std::isfinite(s.fl) || s.fl < 0) return std::string("the Fantasyland value must be 0 or more");
  return std::nullopt;
}

ordered_json header(const Settings& s) {
  ordered_json m = ordered_json::object();
  m["a"] = s.a.text;
  m["b"] = s.b.text;
  m["mode"] = s.mode;
  m["players"] = s.players;
  m["deals"] = s.deals;
  m["seed"] = s.seed;
  m["fl"] = s.fl;
  return ordered_json{{"match", m}};
}

DealResult play_deal(const Settings& settings, uint32_t deal) {
  std::optional<ofc_engine::Rules> rules = request_rules(settings.mode, std::nullopt);
  if (!rules) throw std::runtime_error("unknown format " + settings.mode);
  const uint32_t dseed = deal_seed(settings.seed, deal);
  std::vector<uint8_t> deck(rules->deck_size);
  for (size_t c = 0; c < deck.size(); ++c) deck[c] = static_cast<uint8_t>(c);
  jscompat::Mulberry32 rng(dseed);
  jscompat::shuffle_in_place(deck, rng);
  DealResult result;
  result.deal = deal;
  // One rotation per seat: with three players A sits once in each chair and B fills the other two
  // each time. result also collects the seconds of every move.
  for (uint32_t a_seat = 0; a_seat < settings.players; ++a_seat) {
    result.rotations.push_back(play_rotation(settings, *rules, deck, dseed, a_seat, result));
  }
  return result;
}

ordered_json deal_record(const DealResult& result) {
  double a = 0;
  ordered_json rotations = ordered_json::array();
  for (const Rotation& r : result.rotations) {
    a += r.seats.at(r.a_seat).net;
    ordered_json net = ordered_json::array(), foul = ordered_json::array(),
                 fl = ordered_json::array(), scoops = ordered_json::array();
    for (const SeatOutcome& o : r.seats) {
      net.push_back(o.net);
      foul.push_back(o.foul);
      fl.push_back(o.fantasyland);
      scoops.push_back(o.scoops);
    }
    ordered_json j = ordered_json::object();
    j["aSeat"] = r.a_seat;
    j["net"] = std::move(net);
    j["foul"] = std::move(foul);
    j["fl"] = std::move(fl);
    j["scoops"] = std::move(scoops);
    rotations.push_back(std::move(j));
  }
  ordered_json j = ordered_json::object();
  j["deal"] = result.deal;
  // A's points are averaged over the rotations: nets of 6 and -2 give 2. summary takes this figure
  // as the deal's one observation.
  j["a"] = result.rotations.empty() ? 0.0 : a / static_cast<double>(result.rotations.size());
  j["rotations"] = std::move(rotations);
  return j;
}

ordered_json summary(const Settings& settings, const std::vector<ordered_json>& records) {
  struct Side {
    double hands = 0, fouls = 0, fls = 0, scoops = 0, faced = 0;
  } a, b;
  double sum = 0, sum2 = 0;
  for (const ordered_json& rec : records) {
    const double x = rec.at("a").get<double>();
    sum += x;
    sum2 += x * x;
    for (const ordered_json& r : rec.at("rotations")) {
      const size_t a_seat = r.at("aSeat").get<size_t>();
      const size_t seats = r.at("net").size();
      for (size_t seat = 0; seat < seats; ++seat) {
        // With three players B holds two seats in each rotation, so one deal adds 3 hands to A and
        // 6 to B; the rates divide by each side's own count.
        Side& side = seat == a_seat ? a : b;
        side.hands += 1;
        side.fouls += r.at("foul")[seat].get<bool>() ? 1 : 0;
        side.fls += r.at("fl")[seat].get<bool>() ? 1 : 0;
        side.scoops += r.at("scoops")[seat].get<double>();
        side.faced += static_cast<double>(seats - 1);
      }
    }
  }
  const double n = static_cast<double>(records.size());
  const double mean = n > 0 ? sum / n : std::nan("");
  // The interval is over deals: each deal's rotations are one paired observation.
  const double var = n > 1 ? std::max(0.0, (sum2 - sum * sum / n) / (n - 1)) : std::nan("");
  const double half = n > 1 ? 1.959963984540054 * std::sqrt(var / n) : std::nan("");
  auto side_json = [](const Strategy& s, const Side& side) {
    ordered_json j = ordered_json::object();
    j["strategy"] = s.text;
    j["hands"] = static_cast<uint64_t>(side.hands);
    j["foulRate"] = number_or_null(side.hands > 0 ? side.fouls / side.hands : std::nan(""));
    j["fantasylandRate"] = number_or_null(side.hands > 0 ? side.fls / side.hands : std::nan(""));
    j["scoopRate"] = number_or_null(side.faced > 0 ? side.scoops / side.faced : std::nan(""));
    return j;
  };
  ordered_json j = ordered_json::object();
  j["mode"] = settings.mode;
  j["players"] = settings.players;
  j["deals"] = records.size();
  j["pointsPerHand"] = number_or_null(mean);
  j["ci95"] = number_or_null(half);
  j["a"] = side_json(settings.a, a);
  j["b"] = side_json(settings.b, b);
  return ordered_json{{"summary", j}};
}

ordered_json timing(std::vector<double> a_seconds, std::vector<double> b_seconds) {
  auto side = [](std::vector<double> v) {
    ordered_json j = ordered_json::object();
    // The size is read first because the next line moves v away.
    j["decisions"] = v.size();
    j["medianSeconds"] = number_or_null(median(std::move(v)));
    return j;
  };
  ordered_json j = ordered_json::object();
  j["a"] = side(std::move(a_seconds));
  j["b"] = side(std::move(b_seconds));
  return ordered_json{{"timing", j}};
}

}  // namespace corvane_lib::match
