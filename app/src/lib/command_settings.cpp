/*
 * Turns optional request fields into the concrete values the engines run on. plan_lines settles a
 * whole line valuation, from the board rows to the choice of driver, while the other functions
 * fill one settings record or answer one small question. Several share the clamp in count_setting
 * and the player rule in two_or_three. No state is kept between calls, so they can be called in
 * any order; logical_processors alone asks the system instead of reading arguments.
 */
#include "command_settings.hpp"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace corvane_lib {
namespace {

bool rows_empty(const ofc_engine::Board& b) {
  return b.top.empty() && b.mid.empty() && b.bot.empty();
}

// Absent: the default; 0: 1; otherwise at most `most`. Clamped in 64 bits before narrowing.
template <class Int>
uint32_t count_setting(std::optional<Int> value, uint32_t absent, uint32_t most) {
  // The default is returned without a clamp, so callers must pass one that already lies within 1
  // to `most`.
  if (!value) return absent;
  // Narrowing first would turn a 64-bit 4294967296 into 0 and then 1; widened, with `most` 20, it
  // gives 20.
  uint64_t v = *value;
  return static_cast<uint32_t>(std::clamp<uint64_t>(v, 1, most));
}

uint32_t two_or_three(std::optional<uint8_t> players) {
  return players.value_or(2) > 2 ? 3 : 2;
}

}  // namespace

LinesPlan plan_lines(const LinesBody& body) {
  LinesPlan plan;
  plan.policy = ofc_engine::policy_of(body.policy.value_or("v5"));
  plan.stack = body.stack.value_or(100.0);
  plan.hero = rows_of(body.hero);
  if (body.opponents) plan.opponents = rows_of(*body.opponents);
  plan.opponent_fl_counts = body.opponent_fl_counts.value_or(std::vector<int32_t>{});
  // A list of zeros does not count: {0, 0} leaves this false, {0, 14} sets it.
  plan.opponent_in_fantasyland =
      std::any_of(plan.opponent_fl_counts.begin(), plan.opponent_fl_counts.end(),
                  [](int32_t c) { return c > 0; });
  if (body.discards) plan.dead = *body.discards;
  // Merging loses whose cards they were, so the sizes are kept beside them: discards {3} with
  // opponents {7, 9} and {} give dead {3, 7, 9} and known_discards {2, 0}. Duplicates are not
  // removed.
  for (const auto& known : body.opponent_discards) {
    plan.dead.insert(plan.dead.end(), known.begin(), known.end());
    plan.known_discards.push_back(static_cast<uint32_t>(known.size()));
  }
  plan.unknown_discards = body.unknown_discards;
  // Streets 1, 2 and 3 leave 3, 2 and 1; street 4 or later leaves 0.
  plan.streets_left = body.street < 1 ? 4 : std::max<int32_t>(4 - body.street, 0);
  plan.threads = std::max<uint32_t>(body.threads, 1);
  // Two opponents make it a position even when all rows are empty. The empty() test must stay
  // ahead of front(), which is undefined on an empty list.
  plan.opening = !plan.opponent_in_fantasyland && body.street == 0 && rows_empty(plan.hero) &&
                 plan.opponents.size() <= 1 &&
                 (plan.opponents.empty() || rows_empty(plan.opponents.front())) &&
                 body.tray.size() == 5;
  // Pruning needs both flags and policy v4 or v5. It is decided before Fantasyland is looked at,
  // so a pruned request with an opponent in Fantasyland runs PositionPruned, `opening` being false
  // by then.
  bool pruned = body.pruning && body.crn &&
                (plan.policy == ofc_engine::Policy::v4 || plan.policy == ofc_engine::Policy::v5);
  if (pruned) {
    plan.driver = plan.opening ? LinesDriver::OpeningPruned : LinesDriver::PositionPruned;
  } else if (!plan.opponent_in_fantasyland) {
    plan.driver = plan.opening ? LinesDriver::OpeningShard : LinesDriver::PositionConfigured;
  } else {
    plan.driver = LinesDriver::PositionFantasyland;
  }
  plan.stacks = body.stacks.value_or(std::vector<double>{});
  plan.seat_stacks = plan.stacks.empty() ? std::vector<double>{plan.stack} : plan.stacks;
  return plan;
}

ofc_engine::Policy opening_policy(const std::string& policy) {
  return policy.empty() ? ofc_engine::Policy::v5 : ofc_engine::policy_of(policy);
}

std::optional<size_t> first_card_outside(const CardList& cards, uint32_t deck_size) {
  for (size_t i = 0; i < cards.size(); ++i) {
    if (cards[i] >= deck_size) return i;
  }
  return std::nullopt;
}

CardList unseen_cards(const CardList& cards, uint32_t deck_size) {
  CardList unseen;
  // Card codes are single bytes, so the 256 bound keeps the cast exact for a larger deck size.
  // Cards {0, 2, 2} with deck size 4 give {1, 3}.
  for (uint32_t c = 0; c < deck_size && c < 256; ++c) {
    if (std::find(cards.begin(), cards.end(), static_cast<uint8_t>(c)) == cards.end()) {
      unseen.push_back(static_cast<uint8_t>(c));
    }
  }
  return unseen;
}

TrainerOpeningSettings trainer_opening_settings(const TrainerBody& body) {
  TrainerOpeningSettings s;
  s.policy = ofc_engine::policy_of(body.policy.value_or("v5"));
  s.stack = body.stack.value_or(100.0);
  s.samples = count_setting(body.samples, 1, 20);
  return s;
}

FantasylandEffort fantasyland_effort(const std::optional<std::string>& precision, bool mid_high) {
  // A missing text and one that fl_precision yields nothing for both end at Standard below.
  auto named = precision ? ofc_engine::fl_precision(*precision) : std::nullopt;
  return ofc_engine::fl_effort(named.value_or(ofc_engine::FlPrecision::Standard), mid_high);
}

BaselineSettings baseline_settings(const BaselineBody& body) {
  BaselineSettings s;
  s.hands = count_setting(body.hands, 200, 10000000);
  s.players = two_or_three(body.players);
  s.worker = body.worker.value_or(0);
  s.workers = body.workers.value_or(1);
  // Must follow the clamp of `hands`, which is its limit: hands 0 becomes 1, so a `from` of 5
  // becomes 1.
  s.from = std::min(body.from.value_or(0), s.hands);
  s.stacks = body.stacks.value_or(std::vector<double>{});
  return s;
}

uint32_t taiwanese_policy(const std::string& policy) noexcept {
  if (policy == "homerun") return 1;
  if (policy == "bottom") return 2;
  if (policy == "random") return 3;
  return 0;
}

uint32_t taiwanese_threads(std::optional<uint64_t> threads, uint32_t processors) noexcept {
  // std::clamp is undefined when its upper bound is below its lower one, so the count is raised to
  // 1 first.
  uint32_t cpus = std::max<uint32_t>(processors, 1);
  if (!threads) return cpus;
  return static_cast<uint32_t>(std::clamp<uint64_t>(*threads, 1, cpus));
}

uint32_t logical_processors() noexcept {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask counts only the processors this thread may use, which can be fewer than the
  // machine has. If the call fails, the standard library's count serves, and that may be 0 when
  // unknown.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<uint32_t>(n);
  }
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

GradeSettings grade_settings(const GradeBody& body, bool mid_high) {
  GradeSettings s;
  s.players = two_or_three(body.players);
  s.calibration_hands = body.calib ? std::clamp<uint32_t>(*body.calib, 50, 4000) : 4000;
  // `players` is already 2 or 3, so the unsigned subtraction cannot wrap; three players and fl 8
  // give 16.
  s.stay_value = static_cast<double>(s.players - 1) * body.fl;
  if (!mid_high) s.bottoms = s.mids = 0;
  // A sent list is taken at any length, unlike in fl_value_settings.
  s.stacks = body.stacks ? *body.stacks : std::vector<double>(s.players, 100.0);
  s.exact = body.exact.value_or(false);
  return s;
}

CardList cards_outside(const CardList& cards, const ofc_engine::Board& rows) {
  auto in = [](const std::vector<uint8_t>& row, uint8_t c) {
    return std::find(row.begin(), row.end(), c) != row.end();
  };
  CardList out;
  for (uint8_t c : cards) {
    // Cards are matched by code, so one copy in a row removes every copy of that code from the
    // result.
    if (!in(rows.top, c) && !in(rows.mid, c) && !in(rows.bot, c)) out.push_back(c);
  }
  return out;
}

FlValueSettings fl_value_settings(const FlValueBody& body) {
  FlValueSettings s;
  s.players = two_or_three(body.players);
  // A list too short is dropped whole, not padded: {80, 120} for three players becomes {100, 100,
  // 100}.
  if (body.stacks && body.stacks->size() >= s.players) {
    s.stacks = *body.stacks;
  } else {
    s.stacks.assign(s.players, 100.0);
  }
  s.max_refantasy = body.max_refantasy.value_or(0);
  s.calibration_hands = count_setting(body.calib, 4000, 25000);
  s.hands = count_setting(body.hands, 300, 3500);
  s.iterations = count_setting(body.iters, 2, 4);
  s.bottoms = count_setting(body.bottoms, 16, 60);
  s.mids = count_setting(body.mids, 8, 40);
  s.fl = body.fl.value_or(0.0);
  s.opponent_counts = body.opponent_counts.value_or(std::vector<int32_t>{});
  s.exact = body.exact.value_or(false);
  return s;
}

ActKind act_kind(const std::string& kind) noexcept {
  if (kind == "fantasyland") return ActKind::Fantasyland;
  if (kind == "analyze") return ActKind::Analyze;
  if (kind == "initial") return ActKind::Initial;
  if (kind == "street") return ActKind::Street;
  return ActKind::Showdown;
}

ActFantasylandSettings act_fantasyland_settings(const ActBody& body) {
  ActFantasylandSettings s;
  s.stacks = body.stacks ? *body.stacks : std::vector<double>{100.0, 100.0};
  s.players = body.players.value_or(2);
  s.seat = body.seat.value_or(1);
  return s;
}

std::vector<double> act_showdown_stacks(const ActBody& body, size_t opponents) {
  if (body.stacks && !body.stacks->empty()) return *body.stacks;
  // The extra seat is the hero's: two opponents and stack 50 give {50, 50, 50}.
  return std::vector<double>(opponents + 1, body.stack.value_or(100.0));
}

nlohmann::json analysis_reply(const ofc_engine::Analysis& a) {
  nlohmann::json j = nlohmann::json::object();
  j["foul"] = a.foul;
  j["roy"] = a.royalties;
  j["flQ"] = a.fl_qualifies;
  j["flDouble"] = a.fl_double;
  j["flCount"] = a.fl_count;
  // The inner braces form a key and value pair, so this builds an object, not an array.
  j["top"] = {{"cat", a.top.cat}};
  j["mid"] = {{"cat", a.mid.cat}};
  j["bot"] = {{"cat", a.bot.cat}};
  return j;
}

}  // namespace corvane_lib
