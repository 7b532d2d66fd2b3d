/*
 * Turns solver results into JSON objects for the reply. ordered_json keeps keys in the order they
 * are first assigned, so the order of the statements in each to_ordered_json is the order in the
 * output, and moving a line changes the text. Larger results call the overloads of their parts,
 * and the helpers at the top write rows, lists and numbers that may not be finite.
 */
#include "results.hpp"

#include <cmath>

namespace corvane_lib {

using nlohmann::ordered_json;

namespace {

// Built as an explicit array, so an empty row is written [] and never null.
ordered_json cards(const CardList& list) {
  // Each uint8_t card is stored as a JSON number, not as a character.
  ordered_json a = ordered_json::array();
  for (uint8_t c : list) a.push_back(c);
  return a;
}

// The three rows of a record, first in its declaration order.
template <class R>
void put_rows(ordered_json& j, const R& r) {
  j["top"] = cards(r.top);
  j["mid"] = cards(r.mid);
  j["bot"] = cards(r.bot);
}

// JSON has no NaN or infinity, so these become null in the value itself, before it is written as
// text.
ordered_json finite_or_null(double x) {
  if (!std::isfinite(x)) return nullptr;
  return x;
}

// Starts from an explicit array for the same reason as cards: an empty vector gives [].
template <class T>
ordered_json list(const std::vector<T>& items) {
  ordered_json a = ordered_json::array();
  for (const auto& item : items) a.push_back(item);
  return a;
}

}  // namespace

ordered_json to_ordered_json(const RowsBody& r) {
  ordered_json j = ordered_json::object();
  put_rows(j, r);
  return j;
}

ordered_json to_ordered_json(const FantasylandResult& r) {
  ordered_json j = ordered_json::object();
  put_rows(j, r);
  j["stay"] = r.stay;
  j["score"] = r.score;
  return j;
}

ordered_json to_ordered_json(const TrainerRow& r) {
  ordered_json j = ordered_json::object();
  put_rows(j, r);
  j["ev"] = r.ev;
  return j;
}

// Several keys differ from the field names, for example oppFoul from opp_foul, so a new field
// needs its key written out here.
ordered_json to_ordered_json(const LineRow& r) {
  ordered_json j = ordered_json::object();
  put_rows(j, r);
  j["discard"] = r.discard;
  j["ev"] = r.ev;
  j["n"] = r.n;
  j["sum"] = r.sum;
  j["sum2"] = r.sum2;
  j["foul"] = r.foul;
  j["oppFoul"] = r.opp_foul;
  j["flq"] = r.flq;
  j["roy"] = r.roy;
  j["rowPts"] = r.row_pts;
  j["royNet"] = r.roy_net;
  j["flNet"] = r.fl_net;
  j["winT"] = r.win_t;
  j["winM"] = r.win_m;
  j["winB"] = r.win_b;
  j["dead"] = r.dead;
  return j;
}

// The two optional parts are treated differently: best is always present and null when there is
// none, while the pair keys appear only if pair_n has a value. Even a pair_n of 0 writes all
// three.
ordered_json to_ordered_json(const TrainerLines& r) {
  ordered_json j = ordered_json::object();
  j["samples"] = r.samples;
  ordered_json lines = ordered_json::array();
  for (const auto& line : r.lines) lines.push_back(to_ordered_json(line));
  j["lines"] = std::move(lines);
  j["pruned"] = list(r.pruned);
  // Both branches are wrapped in ordered_json because the conditional operator needs one common
  // type.
  j["best"] = r.best ? ordered_json(*r.best) : ordered_json(nullptr);
  if (r.pair_n) {
    j["pairN"] = *r.pair_n;
    j["pairSum"] = r.pair_sum;
    j["pairSum2"] = r.pair_sum2;
  }
  return j;
}

ordered_json to_ordered_json(const GradeMine& r) {
  ordered_json j = ordered_json::object();
  j["score"] = r.score;
  j["roy"] = r.roy;
  j["stay"] = r.stay;
  j["foul"] = r.foul;
  return j;
}

// discard is written as an array of cards, in the same form as the rows.
ordered_json to_ordered_json(const GradeBest& r) {
  ordered_json j = ordered_json::object();
  put_rows(j, r);
  j["discard"] = cards(r.discard);
  j["score"] = r.score;
  j["roy"] = r.roy;
  j["stay"] = r.stay;
  return j;
}

// best can be null, but mine is always an object.
ordered_json to_ordered_json(const GradeResult& r) {
  ordered_json j = ordered_json::object();
  j["best"] = r.best ? to_ordered_json(*r.best) : ordered_json(nullptr);
  j["mine"] = to_ordered_json(r.mine);
  j["loss"] = r.loss;
  j["forcedFoul"] = r.forced_foul;
  return j;
}

// Each measured number passes through finite_or_null on its own, so one that is not finite leaves
// the others in the row intact.
ordered_json to_ordered_json(const ofc_engine::FlValueRow& r) {
  ordered_json j = ordered_json::object();
  j["count"] = r.count;
  j["delta"] = finite_or_null(r.delta);
  j["stay"] = finite_or_null(r.stay);
  j["foul"] = finite_or_null(r.foul);
  j["roy"] = finite_or_null(r.roy);
  j["value"] = finite_or_null(r.value);
  return j;
}

// The rows keep the order of the result, and no rows gives an empty array.
ordered_json to_ordered_json(const FlValueResult& r) {
  ordered_json j = ordered_json::object();
  j["base"] = r.base;
  j["players"] = r.players;
  j["stacks"] = list(r.stacks);
  j["maxRefantasy"] = r.max_refantasy;
  ordered_json rows = ordered_json::array();
  for (const auto& row : r.rows) rows.push_back(to_ordered_json(row));
  j["rows"] = std::move(rows);
  return j;
}

}  // namespace corvane_lib
