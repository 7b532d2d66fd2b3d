// The trainer action: the engines act for the hand trainer's opponents and settle its hands.
#include "command_bodies.hpp"
#include "command_settings.hpp"
#include "input_checks.hpp"
#include "corvane_lib/json_text.hpp"

namespace corvane_lib::bodies {
namespace {

using nlohmann::json;

// Starting from json::array() makes an empty span come out as [] where a default-constructed json
// would give null.
json card_list(CardSpan cards) {
  json a = json::array();
  for (uint8_t c : cards) a.push_back(c);
  return a;
}

// {bot, mid, top}; the object keeps its keys in byte order.
json rows_reply(const CardList& top, const CardList& mid, const CardList& bot) {
  json j = json::object();
  j["top"] = card_list(top);
  j["mid"] = card_list(mid);
  j["bot"] = card_list(bot);
  return j;
}

// The rows go through rows_reply, so they have the same shape as an opening or street reply; the
// engine's fallback flag travels as forcedFoul.
json fantasyland_reply(const ofc_engine::RolloutFantasyland& r) {
  json j = json::object();
  j["rows"] = rows_reply(r.top, r.mid, r.bot);
  j["discard"] = card_list(r.discards);
  j["stay"] = r.stay;
  j["forcedFoul"] = r.fallback;
  return j;
}

// With opponent royalties {6, 2}, oppRoys is [6,2] and oppRoy is 6; with empty lists the singular
// keys become false, 0 and false.
json showdown_reply(const ro::Showdown& s) {
  json j = json::object();
  j["net"] = s.net;
  j["heroFoul"] = s.hero_foul;
  j["heroRoy"] = s.hero_royalties;
  j["heroFL"] = s.hero_fl;
  j["oppFouls"] = s.opp_foul;
  j["oppRoys"] = s.opp_royalties;
  j["oppFLs"] = s.opp_fl;
  // The first opponent's entries, or none.
  j["oppFoul"] = !s.opp_foul.empty() && s.opp_foul.front();
  j["oppRoy"] = s.opp_royalties.empty() ? 0 : s.opp_royalties.front();
  j["oppFL"] = !s.opp_fl.empty() && s.opp_fl.front();
  return j;
}

}  // namespace

BodyResult trainer_act(const EngineCalls& engines, const ActBody& body) {
  std::optional<Rules> rules = request_rules(body.mode, body.fl_multipliers);
  if (!rules) return invalid_input(kUnknownFormatMessage);
  ActKind kind = act_kind(body.kind);
  // This has to come before the switch: the Analyze, Street and Showdown cases dereference
  // body.rows without testing it, so a request lacking rows must be turned away here.
  if (Check failed = check_act(*rules, kind, body)) return *failed;

  // Seeded afresh from the request, so no random state carries over between calls. Initial and
  // Street hand it to the policy, while Fantasyland passes body.seed itself.
  jscompat::Mulberry32 rng(body.seed);
  json reply;
  // There is no default case: a kind without a branch here would leave reply null and be answered
  // as the text "null".
  switch (kind) {
    case ActKind::Fantasyland: {
      ActFantasylandSettings s = act_fantasyland_settings(body);
      // Read as 2 or 3 before narrowing, so that a count of 2^32 + 2 is not two players.
      unsigned players = s.players > 2 ? 3 : 2;
      size_t seat = static_cast<size_t>(s.seat);
      reply = fantasyland_reply(engines.solve_rollout_fantasyland(
          *rules, body.cards, body.fl, players, seat, s.stacks, body.seed));
      break;
    }
    case ActKind::Analyze:
      reply = analysis_reply(engines.analyze_board(*rules, rows_of(*body.rows)));
      break;
    case ActKind::Initial: {
      Board b = engines.policy_initial({*rules, ofc_engine::policy_of(body.policy), body.fl},
                                       body.cards, {body.unseen, rng, body.unseen_start},
                                       /*lookahead=*/true);
      reply = rows_reply(b.top, b.mid, b.bot);
      break;
    }
    case ActKind::Street: {
      Board b = engines.policy_street({*rules, ofc_engine::policy_of(body.policy), body.fl},
                                      rows_of(*body.rows), body.cards, body.streets_left,
                                      {body.unseen, rng, body.unseen_start});
      reply = rows_reply(b.top, b.mid, b.bot);
      break;
    }
    case ActKind::Showdown: {
      // Stays empty when the request names no opponents. The stacks are worked out from this
      // list's size, so the boards have to be converted first.
      std::vector<Board> opponents;
      if (body.opponents) opponents = rows_of(*body.opponents);
      std::vector<double> stacks = act_showdown_stacks(body, opponents.size());
      reply = showdown_reply(
          engines.showdown(*rules, rows_of(*body.rows), opponents, body.fl, stacks));
      break;
    }
  }
  return JsonText{json_text(reply)};
}

}  // namespace corvane_lib::bodies
