// Test doubles for the platform side of the command core, and fake engines that record what
// the command bodies ask of them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine_calls.hpp"
#include "corvane_lib/host.hpp"

namespace corvane_test {

// Stands in for the host, executor, responder and engines that command bodies talk to, so a test
// can steer a command and then inspect it. Work handed to a manual executor waits in a queue until
// the test runs it, and host events and final replies land in mutex-guarded lists that hand out
// copies. The fake engines turn their arguments into JSON through the helper functions, append
// them to a shared call list, run the test's hook, consult the stop check where there is one, and
// return a canned reply. Replies are plain fields read without a lock, so a test sets them before
// starting the work that uses them.
struct Event {
  std::string name;
  std::string payload;
};

// Keeps emitted events in arrival order behind a mutex, so commands may emit from worker threads
// while the test reads.
class RecordingHost final : public corvane_lib::Host {
 public:
  // The override is noexcept, so an exception while storing the event would end the process
  // instead of reaching the caller.
  void emit(std::string_view event, std::string payload_json) noexcept override {
    std::lock_guard lock(mutex_);
    events_.push_back(Event{std::string(event), std::move(payload_json)});
  }
  // Returns a copy taken under the lock; the caller can iterate over it while further events are
  // still being recorded.
  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // The `done` values of the recorded payloads, in recording order.
  std::vector<uint64_t> done_values() const {
    std::vector<uint64_t> out;
    // events() takes the lock itself, so this method must not hold it. A payload that is not JSON,
    // or that has no "done" key, throws here, which makes the method fit only for runs whose
    // events all carry that key.
    for (const auto& e : events()) out.push_back(nlohmann::json::parse(e.payload).at("done"));
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Event> events_;
};

// Where a test responder's answers land; wait() blocks until the first answer.
class Answers {
 public:
  void add(corvane_lib::Reply reply) {
    {
      // The inner scope releases the mutex before the notification, so a woken waiter does not
      // immediately block on it again.
      std::lock_guard lock(mutex_);
      replies_.push_back(std::move(reply));
    }
    cv_.notify_all();
  }
  // Returns nullopt when the limit passes without an answer, so a command that never replies fails
  // a test instead of hanging it.
  std::optional<corvane_lib::Reply> wait(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    // The predicate is checked before sleeping and after each wake-up, so an answer that arrived
    // before wait() was called is found at once and a spurious wake-up is ignored.
    if (!cv_.wait_for(lock, limit, [&] { return !replies_.empty(); })) return std::nullopt;
    // The answer is copied and left in place: calling wait() again gives the same first reply, and
    // count() is unaffected.
    return replies_.front();
  }
  // Lets a test check that a command answered exactly once, since wait() looks only at the first
  // reply and would not reveal a second.
  size_t count() const {
    std::lock_guard lock(mutex_);
    return replies_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<corvane_lib::Reply> replies_;
};

// Passes each reply on to an Answers object. Ownership is shared, so the test can still read the
// replies after the command has destroyed its responder, and a late reply still has somewhere to
// go if the test has let go first.
class TestResponder final : public corvane_lib::Responder {
 public:
  explicit TestResponder(std::shared_ptr<Answers> answers) : answers_(std::move(answers)) {}
  void answer(corvane_lib::Reply reply) override { answers_->add(std::move(reply)); }

 private:
  std::shared_ptr<Answers> answers_;
};

// Holds posted work until the test runs it, so a test decides what happens in between.
class ManualExecutor final : public corvane_lib::Executor {
 public:
  // There is no lock around the queue, so post(), pending() and run_all() belong on one thread.
  void post(std::function<void()> work) override { queue_.push_back(std::move(work)); }
  // Counts work that has not started; an item being run by run_all() has already left the queue
  // and is not included.
  size_t pending() const { return queue_.size(); }
  // Runs work in posting order until the queue is empty, including work posted by the items
  // themselves. If A posts C while B is waiting, the order is A, B, C, all in one call. Work that
  // keeps reposting itself would never let this return.
  void run_all() {
    while (!queue_.empty()) {
      // The item is moved out and popped before it runs, so it may post more work freely, and if
      // it throws it is gone from the queue while the later items stay pending.
      auto work = std::move(queue_.front());
      queue_.pop_front();
      work();
    }
  }

 private:
  std::deque<std::function<void()>> queue_;
};

// Simulates a platform that cannot start work: post() throws and the work is dropped without being
// run, which exercises a command's failure path.
class RefusingExecutor final : public corvane_lib::Executor {
 public:
  void post(std::function<void()>) override { throw std::runtime_error("no thread"); }
};

// ---- fake engines ----------------------------------------------------------------------------

namespace ro = corvane_lib::ro;
using corvane_lib::Board;
using corvane_lib::CardSpan;

inline nlohmann::json cards_json(CardSpan cards) {
  // Starting from an explicit array makes an empty span come out as [] and not as null, which is
  // what a default-constructed JSON value would be.
  nlohmann::json a = nlohmann::json::array();
  // Cards are written as plain numbers in the order given, and JSON arrays compare in order, so an
  // expected value must list the cards in the same order as the call.
  for (uint8_t c : cards) a.push_back(c);
  return a;
}
// Rows stay separate under their own keys, so the same cards placed in different rows compare as
// different boards.
inline nlohmann::json board_json(const Board& b) {
  return {{"top", cards_json(b.top)}, {"mid", cards_json(b.mid)}, {"bot", cards_json(b.bot)}};
}
// T is deduced only from an argument that already is a span of const elements. A container has to
// be wrapped first, as position_json does with known_discards.
template <class T>
nlohmann::json list_json(std::span<const T> items) {
  nlohmann::json a = nlohmann::json::array();
  for (const auto& x : items) a.push_back(x);
  return a;
}
inline nlohmann::json boards_json(std::span<const Board> boards) {
  nlohmann::json a = nlohmann::json::array();
  for (const auto& b : boards) a.push_back(board_json(b));
  return a;
}
inline std::string policy_text(ofc_engine::Policy p) {
  // Indexed by the enumerator's numeric value, so the names must stay in enumerator order and
  // cover every value: value 2 gives "v3" and value 5 gives "other". A new enumerator needs a name
  // here too.
  static const char* names[] = {"v1", "v2", "v3", "v4", "v5", "other"};
  return names[static_cast<size_t>(p)];
}
// The policy is stored by name so that a failed comparison can be read without looking up enum
// values.
inline nlohmann::json table_json(const ro::TableSettings& t) {
  return {{"fl", t.fl},
          {"policy", policy_text(t.policy)},
          {"stack", t.stack},
          {"seat_stacks", list_json(t.seat_stacks)},
          {"fl_counts", list_json(t.fl_counts)}};
}
// A gate is a callable and cannot be compared, so only whether one was set is recorded.
inline nlohmann::json plan_json(const ro::SamplePlan& p) {
  nlohmann::json j = {{"samples", p.samples}, {"seed", p.seed},       {"shard", p.shard},
                      {"shards", p.shards},   {"crn", p.crn},         {"threads", p.threads},
                      {"gated", static_cast<bool>(p.gate)}};
  // The "pair" key exists only when the plan has a pair, so an expected plan without one must omit
  // the key, not set it to null. The output pointer is reduced to whether it is non-null, because
  // its address differs from run to run.
  if (p.pair)
    j["pair"] = {{"first", p.pair->first},
                 {"second", p.pair->second},
                 {"only", p.pair->only},
                 {"out", p.pair->out != nullptr}};
  return j;
}
// Opponents become an array of boards in seat order as passed, so swapping two opponents changes
// the recorded value.
inline nlohmann::json position_json(const ro::Position& p) {
  return {{"hero", board_json(p.hero)},
          {"tray", cards_json(p.tray)},
          {"opponents", boards_json(p.opponents)},
          {"dead", cards_json(p.dead)},
          {"unknown_discards", p.unknown_discards},
          {"known_discards", list_json(std::span<const uint32_t>(p.known_discards))},
          {"hero_streets", p.hero_streets}};
}
inline nlohmann::json rules_json(const ofc_engine::Rules& r) {
  nlohmann::json m = nlohmann::json::array();
  // Records the multipliers the rules object reports as in force, each row as a two-element array.
  // A row with cards 7 and multiplier 3 becomes [7, 3]. Two rule sets that share an id but differ
  // in multipliers are therefore told apart.
  for (const auto& row : r.multipliers_in_force()) m.push_back({row.cards, row.multiplier});
  return {{"id", r.id}, {"multipliers", m}};
}

// Every engine call the bodies make, recorded by name with its arguments as JSON, answered with
// the replies a test sets. The drivers ask their gate `gate_calls` times first and answer
// nothing when it says stop, as the real ones do.
class FakeEngines final : public corvane_lib::EngineCalls {
 public:
  // One recorded call; args is an object keyed by argument name, so a test can check a single
  // argument without spelling out the others.
  struct Call {
    std::string name;
    nlohmann::json args;
  };

  // ---- replies ----
  uint32_t gate_calls = 1;
  // Returned as they stand whatever the arguments were; tests check the arguments through the
  // recorded calls instead.
  ro::Scores scores;                       // the full-sample drivers and score_opening
  ro::PrunedScores pruned;                 // the pruned drivers
  std::vector<ro::LineSnap> snapshot;      // published once by the pruned drivers when not empty
  // Must hold a callable, because candidate_is_dead_foul invokes it without checking; by default
  // no board counts as dead.
  std::function<bool(const Board&)> dead = [](const Board&) { return false; };
  // Holds a default-constructed distribution, so the call succeeds unless a test resets it.
  // Resetting it gives the caller the same nullopt as a stopped run.
  std::optional<ro::BaselineDistribution> baseline = ro::BaselineDistribution{};
  ro::Showdown showdown_reply;
  Board initial_board;
  Board street_board;
  // Empty by default, so the two solvers without a stacks argument report no solution until a test
  // sets one.
  std::optional<ofc_engine::FlSolution> fl_solution;
  // The reply of the two solvers that take stacks. Left empty, it cannot be told apart from a
  // stop, since both reach the caller as nullopt.
  std::optional<ofc_engine::FlSolution> table_solution;
  double utility = 0.0;
  // score_arrangement answers by board: mine first, then the best rows.
  std::function<ofc_engine::ArrangementScore(const Board&)> arrangement =
      [](const Board&) { return ofc_engine::ArrangementScore{}; };
  std::vector<ofc_engine::FlValueRow> fl_rows;
  // Number of progress reports made before the rows are returned; at 0 the estimate still asks
  // go_on once.
  uint32_t fl_progress_calls = 0;
  ofc_engine::RolloutFantasyland rollout_fantasyland;
  ofc_engine::Analysis analysis;
  // Runs inside every call (a test makes an engine throw, or cancels mid-run).
  std::function<void(const std::string& name)> during;

  // ---- what was asked ----
  void forget() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }
  // Returns a copy, so the result stays valid while other threads go on recording or forget() is
  // called.
  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Lists names in recording order with repeats kept, which lets a test check the sequence of
  // engine calls with one comparison.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& c : calls()) out.push_back(c.name);
    return out;
  }
  // The arguments of the one call of that name (a failure when there is not exactly one).
  nlohmann::json only(const std::string& name) const {
    nlohmann::json found;
    int n = 0;
    for (const auto& c : calls()) {
      if (c.name == name) {
        found = c.args;
        ++n;
      }
    }
    if (n != 1) {
      // ADD_FAILURE marks the test as failed without leaving it, so a value must still be
      // returned; the empty object serves for both no match and several matches.
      ADD_FAILURE() << name << " was called " << n << " times";
      return nlohmann::json::object();
    }
    return found;
  }
  size_t count(const std::string& name) const {
    size_t n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const auto& c : calls()) n += c.name == name;
    return n;
  }

  // ---- the engines ----
  std::optional<ro::PrunedScores> score_opening_pruned_until(
      const corvane_lib::Rules& rules, CardSpan tray, const ro::TableSettings& table,
      const ro::SamplePlan& plan) const override {
    // Recording comes before the gate, so a run that is stopped still shows up in the call list,
    // and the hook can cancel in time for the gate to see it.
    note("score_opening_pruned_until", {{"rules", rules_json(rules)},
                                        {"tray", cards_json(tray)},
                                        {"table", table_json(table)},
                                        {"plan", plan_json(plan)}});
    // A stop returns before publish(), so no line snapshot is delivered for a run cancelled at the
    // gate.
    if (!pass_gate(plan)) return std::nullopt;
    publish();
    return pruned;
  }
  std::optional<ro::PrunedScores> score_position_pruned_until(
      const corvane_lib::Rules& rules, const ro::Position& position,
      const ro::TableSettings& table, const ro::SamplePlan& plan) const override {
    note("score_position_pruned_until", {{"rules", rules_json(rules)},
                                         {"position", position_json(position)},
                                         {"table", table_json(table)},
                                         {"plan", plan_json(plan)}});
    if (!pass_gate(plan)) return std::nullopt;
    // The snapshot goes out before the result, so the caller sees the interim lines first, as an
    // update during the run.
    publish();
    return pruned;
  }
  std::optional<ro::Scores> score_opening_shard_until(const corvane_lib::Rules& rules,
                                                      CardSpan tray,
                                                      const ro::TableSettings& table,
                                                      const ro::SamplePlan& plan) const override {
    note("score_opening_shard_until", {{"rules", rules_json(rules)},
                                       {"tray", cards_json(tray)},
                                       {"table", table_json(table)},
                                       {"plan", plan_json(plan)}});
    if (!pass_gate(plan)) return std::nullopt;
    return scores;
  }
  std::optional<ro::Scores> score_position_configured(
      const corvane_lib::Rules& rules, const ro::Position& position,
      const ro::TableSettings& table, const std::optional<ofc_engine::Calibration>& calibration,
      const ro::SamplePlan& plan) const override {
    // Only the presence of a calibration is recorded here, whereas the fantasyland solvers record
    // its foul_rate.
    note("score_position_configured", {{"rules", rules_json(rules)},
                                       {"position", position_json(position)},
                                       {"table", table_json(table)},
                                       {"calibration", calibration.has_value()},
                                       {"plan", plan_json(plan)}});
    if (!pass_gate(plan)) return std::nullopt;
    return scores;
  }
  std::optional<ro::Scores> score_position_fantasyland_until(
      const corvane_lib::Rules& rules, const ro::Position& position,
      const ro::TableSettings& table, const ro::SamplePlan& plan) const override {
    note("score_position_fantasyland_until", {{"rules", rules_json(rules)},
                                              {"position", position_json(position)},
                                              {"table", table_json(table)},
                                              {"plan", plan_json(plan)}});
    if (!pass_gate(plan)) return std::nullopt;
    return scores;
  }
  ro::Scores score_opening(const corvane_lib::Rules& rules, CardSpan tray,
                           const ro::TableSettings& table,
                           const ro::SamplePlan& plan) const override {
    // The plan's gate is noted as set or unset but never asked: this call returns plain scores and
    // has no way to report a stop.
    note("score_opening", {{"rules", rules_json(rules)},
                           {"tray", cards_json(tray)},
                           {"table", table_json(table)},
                           {"plan", plan_json(plan)}});
    return scores;
  }
  std::optional<ro::BaselineDistribution> baseline_span_until(
      const corvane_lib::Rules& rules, const ro::BaselinePlan& plan,
      std::span<const double> stacks, const ro::GoOnCheck& go_on) const override {
    // The plan's fields are written side by side with the other arguments, not nested under a
    // "plan" key as in the scoring calls.
    note("baseline_span_until",
         {{"rules", rules_json(rules)}, {"hands", plan.hands},   {"players", plan.players},
          {"fl", plan.fl},              {"seed", plan.seed},     {"worker", plan.worker},
          {"workers", plan.workers},    {"from", plan.from},     {"stacks", list_json(stacks)}});
    // go_on is asked exactly once, whatever gate_calls says, and is invoked without a check for an
    // empty callable.
    if (!go_on()) return std::nullopt;
    return baseline;
  }
  ro::Showdown showdown(const corvane_lib::Rules& rules, const Board& hero,
                        std::span<const Board> opponents, double fl,
                        std::span<const double> stacks) const override {
    note("showdown", {{"rules", rules_json(rules)},
                      {"hero", board_json(hero)},
                      {"opponents", boards_json(opponents)},
                      {"fl", fl},
                      {"stacks", list_json(stacks)}});
    return showdown_reply;
  }
  Board policy_initial(const ofc_engine::Player& player, CardSpan cards,
                       const ofc_engine::DealSource& deals, bool lookahead) const override {
    // The random state and start position are recorded along with the unseen cards, so a test can
    // pin down the deal source that the command passed.
    note("policy_initial", {{"rules", rules_json(player.rules)},
                            {"policy", policy_text(player.policy)},
                            {"cards", cards_json(cards)},
                            {"fl", player.fl_value},
                            {"unseen", cards_json(deals.unseen)},
                            {"rng", deals.rng.state},
                            {"unseen_start", deals.start},
                            {"lookahead", lookahead}});
    return initial_board;
  }
  Board policy_street(const ofc_engine::Player& player, const Board& board, CardSpan street,
                      int32_t streets_left, const ofc_engine::DealSource& deals) const override {
    note("policy_street", {{"rules", rules_json(player.rules)},
                           {"policy", policy_text(player.policy)},
                           {"board", board_json(board)},
                           {"street", cards_json(street)},
                           {"streets_left", streets_left},
                           {"fl", player.fl_value},
                           {"unseen", cards_json(deals.unseen)},
                           {"rng", deals.rng.state},
                           {"unseen_start", deals.start}});
    return street_board;
  }
  // Leaves no record and does not run the hook, so count() and names() never show this query. Its
  // result comes from the test's predicate.
  bool candidate_is_dead_foul(const corvane_lib::Rules&, const Board& board) const override {
    return dead(board);
  }
  ofc_engine::Calibration build_calibration(const corvane_lib::Rules& rules, uint32_t hands,
                                            uint32_t seed, unsigned players) const override {
    note("build_calibration",
         {{"rules", rules_json(rules)}, {"hands", hands}, {"seed", seed}, {"players", players}});
    ofc_engine::Calibration c;
    // With hands at 200, a later solver call given this calibration records "calibration" as 200,
    // which proves that the command passed on the one it built.
    c.foul_rate = hands;  // tells the later calls which calibration they got
    return c;
  }
  std::optional<ofc_engine::FlSolution> solve_fantasyland(const corvane_lib::Rules& rules,
                                                          CardSpan hand, double stay_value,
                                                          const ofc_engine::Calibration& cal,
                                                          size_t bottoms,
                                                          size_t mids) const override {
    // The two search widths are recorded but do not affect the reply; the exact variant shares the
    // same fl_solution and has no such arguments.
    note("solve_fantasyland", {{"rules", rules_json(rules)},
                               {"hand", cards_json(hand)},
                               {"stay_value", stay_value},
                               {"calibration", cal.foul_rate},
                               {"bottoms", bottoms},
                               {"mids", mids}});
    return fl_solution;
  }
  std::optional<ofc_engine::FlSolution> solve_fantasyland_exact(
      const corvane_lib::Rules& rules, CardSpan hand, double stay_value,
      const ofc_engine::Calibration& cal) const override {
    note("solve_fantasyland_exact", {{"rules", rules_json(rules)},
                                     {"hand", cards_json(hand)},
                                     {"stay_value", stay_value},
                                     {"calibration", cal.foul_rate}});
    return fl_solution;
  }
  std::optional<ofc_engine::FlSolution> solve_fantasyland_exact_table_until(
      const corvane_lib::Rules& rules, CardSpan hand, double stay_value,
      const ofc_engine::Calibration& cal, std::span<const double> stacks,
      const ofc_engine::GoOn& go_on) const override {
    note("solve_fantasyland_exact_table_until", {{"rules", rules_json(rules)},
                                                 {"hand", cards_json(hand)},
                                                 {"stay_value", stay_value},
                                                 {"calibration", cal.foul_rate},
                                                 {"stacks", list_json(stacks)}});
    // The call is already recorded when go_on is asked, so a cancelled solve is visible to the
    // test even though it returns nothing.
    if (!go_on()) return std::nullopt;
    return table_solution;
  }
  std::optional<ofc_engine::FlSolution> solve_fantasyland_table_until(
      const corvane_lib::Rules& rules, CardSpan hand, double stay_value,
      const ofc_engine::Calibration& cal, size_t bottoms, size_t mids,
      std::span<const double> stacks, const ofc_engine::GoOn& go_on) const override {
    note("solve_fantasyland_table_until", {{"rules", rules_json(rules)},
                                           {"hand", cards_json(hand)},
                                           {"stay_value", stay_value},
                                           {"calibration", cal.foul_rate},
                                           {"bottoms", bottoms},
                                           {"mids", mids},
                                           {"stacks", list_json(stacks)}});
    if (!go_on()) return std::nullopt;
    return table_solution;
  }
  double table_utility(const corvane_lib::Rules& rules, const ofc_engine::FlSolution& s,
                       std::span<const std::vector<ofc_engine::Analysis>> tables,
                       double stay_value, std::span<const double> stacks) const override {
    // Only the number of tables is recorded, not their contents, so a test of this call can check
    // how many were built but not what is in them.
    note("table_utility",
         {{"rules", rules_json(rules)},
          {"arrangement", {{"top", cards_json(s.top)}, {"mid", cards_json(s.mid)},
                           {"bot", cards_json(s.bot)}, {"score", s.score}, {"stay", s.stay}}},
          {"tables", tables.size()},
          {"stay_value", stay_value},
          {"stacks", list_json(stacks)}});
    return utility;
  }
  ofc_engine::ArrangementScore score_arrangement(const corvane_lib::Rules& rules,
                                                 const Board& board, double stay_value,
                                                 const ofc_engine::Calibration& cal) const override {
    note("score_arrangement", {{"rules", rules_json(rules)},
                               {"board", board_json(board)},
                               {"stay_value", stay_value},
                               {"calibration", cal.foul_rate}});
    return arrangement(board);
  }
  std::optional<std::vector<ofc_engine::FlValueRow>> estimate_fantasyland_opponents_until(
      const corvane_lib::Rules& rules, unsigned players, std::span<const double> stacks,
      uint32_t max_refantasy, uint32_t calibration_deals, uint32_t hands, uint32_t iterations,
      size_t bottoms, size_t mids, std::span<const int32_t> opponent_counts, double fl,
      uint32_t table_count, const ofc_engine::GoOn& go_on,
      const ofc_engine::FlProgress& progress, bool exact) const override {
    note("estimate_fantasyland_opponents_until",
         {{"rules", rules_json(rules)},        {"players", players},
          {"stacks", list_json(stacks)},       {"max_refantasy", max_refantasy},
          {"calibration_deals", calibration_deals}, {"hands", hands},
          {"iterations", iterations},          {"bottoms", bottoms},
          {"mids", mids},                      {"opponent_counts", list_json(opponent_counts)},
          {"fl", fl},                          {"table_count", table_count},
          {"exact", exact}});
    // With fl_progress_calls at 3 and no stop, progress receives (1, 3), (2, 3) and (3, 3), and
    // go_on is asked four times: once before each report and once at the end. If the second ask
    // says stop, only (1, 3) has been reported and the result is nullopt.
    for (uint32_t i = 1; i <= fl_progress_calls; ++i) {
      if (!go_on()) return std::nullopt;
      progress(i, fl_progress_calls);
    }
    // This last check lets a cancellation made from within the final progress report still stop
    // the run.
    if (!go_on()) return std::nullopt;
    return fl_rows;
  }
  ofc_engine::RolloutFantasyland solve_rollout_fantasyland(const corvane_lib::Rules& rules,
                                                           CardSpan hand, double fl,
                                                           unsigned players, size_t seat,
                                                           std::span<const double> stacks,
                                                           uint32_t seed) const override {
    note("solve_rollout_fantasyland", {{"rules", rules_json(rules)},
                                       {"hand", cards_json(hand)},
                                       {"fl", fl},
                                       {"players", players},
                                       {"seat", seat},
                                       {"stacks", list_json(stacks)},
                                       {"seed", seed}});
    return rollout_fantasyland;
  }
  ofc_engine::Analysis analyze_board(const corvane_lib::Rules& rules,
                                     const Board& board) const override {
    note("analyze_board", {{"rules", rules_json(rules)}, {"board", board_json(board)}});
    return analysis;
  }

 private:
  // Shared first step of the recorded engine calls. It is const because the engine interface is,
  // which is why the list and its mutex are mutable.
  void note(std::string name, nlohmann::json args) const {
    {
      // The lock covers the append only. The hook below runs after it is released, so it may call
      // calls(), count() or forget(), which take the same non-recursive mutex.
      std::lock_guard lock(mutex_);
      calls_.push_back(Call{name, std::move(args)});
    }
    // The call is already in the list when the hook runs, so it can find itself there. An
    // exception from the hook passes straight out of the engine call, which is how a test makes an
    // engine throw.
    if (during) during(name);
  }
  // Asks up to gate_calls times and gives up at the first refusal. With gate_calls at 3 and a gate
  // that refuses on its second ask, it is asked twice and the run stops. A plan without a gate
  // passes, and so does any plan when gate_calls is 0.
  bool pass_gate(const ro::SamplePlan& plan) const {
    for (uint32_t i = 0; i < gate_calls; ++i) {
      if (plan.gate && !plan.gate()) return false;
    }
    return true;
  }
  void publish() const {
    // Skipped when no snapshot was set, so tests that are not about interim lines see no delivery.
    if (!snapshot.empty()) ro::deliver_line_snapshot(1, 2, snapshot);
  }

  // Guards calls_ alone; the reply fields above are outside its protection.
  mutable std::mutex mutex_;
  mutable std::vector<Call> calls_;
};

}  // namespace corvane_test
