/*
 * Drives library generation from a JSON request to stored rows, mostly with a scripted FakeSearch
 * in place of the rollout engine. A request is validated, the run draws and solves hands, and the
 * tests compare three records of it: the calls the fake received, the log lines and the tables.
 * The Pipeline fixture holds one fake, one control and one log; After extends it by building the
 * blind library that the second phase needs. A stop stays set in its Control, so a test that goes
 * on after one makes a new Control. The job status is shared by the whole process, so tests that
 * set it hold job_lock and reset it.
 */
#include "ofc_library/pipeline.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include "fake_search.hpp"
#include "job_record.hpp"
#include "ofc_library/card_text.hpp"
#include "ofc_library/keys.hpp"
#include "temp_folder.hpp"

namespace ofc_library::generate {
namespace {

using nlohmann::json;
using ofc_library_test::FakeSearch;
using ofc_library_test::line_on;
using ofc_library_test::Lines;
using ofc_library_test::placements;
using ofc_library_test::SearchCall;
using ofc_library_test::TempFolder;
using Cards = std::vector<Card>;
using namespace std::chrono_literals;

// The parsed order is kept. A card's number is 13 times its suit plus its rank, with suits in the
// order s, h, c, d and the deuce as 0, so Kd is 39 + 11 = 50. Numbers from 52 up are jokers. The
// text must be valid, as the result is dereferenced unchecked.
Cards cards(std::string_view text) { return *api::parse_cards(text); }

// The keys of the first targets of a pineapple run with that many blind hands.
std::vector<std::string> target_keys(int blind) {
  std::vector<std::string> keys;
  // Repeats the draw and the selection a run makes, with the same seed and no filters, so tests
  // can name the expected hands without fixed texts.
  for (const Target& t :
       select_hands(draw_pool(format_deck(Format::Pineapple), blind, {}, {}), blind, kBaseSeed)) {
    keys.push_back(canonical_hand_key(t.cards));
  }
  return keys;
}

// The mode must be a known key; the parsed value is used without a check.
Rules rules_of(std::string_view mode) { return Rules::for_mode(*ofc_engine::Mode::parse(mode)); }

// One query's rows as text, NULL as "NULL", for comparing whole tables.
using Table = std::vector<std::vector<std::string>>;
Table rows(db::Connection& c, const std::string& sql) {
  // Every value is read as text, whatever its type, so a real zero appears as "0.0" and an integer
  // as "0". Expected values in the tests are written accordingly.
  SQLite::Statement st(c.native(), sql);
  Table out;
  while (st.executeStep()) {
    std::vector<std::string> row;
    for (int i = 0; i < st.getColumnCount(); ++i) {
      SQLite::Column col = st.getColumn(i);
      // The explicit mark keeps a NULL apart from an empty text. Blind rows have both: an empty
      // opponent_key and NULL in the other opponent columns.
      row.push_back(col.isNull() ? "NULL" : col.getString());
    }
    out.push_back(std::move(row));
  }
  return out;
}

class Pipeline : public ::testing::Test {
 protected:
  TempFolder tmp;
  FakeSearch fake;
  std::shared_ptr<Control> control = std::make_shared<Control>();
  std::vector<std::string> log;
  // Lines arrive in the order the run sends them, so tests can use positions in log to check the
  // order of steps.
  LogSink sink = [this](std::string line) { log.push_back(std::move(line)); };

  ValidatedGenerate request(json body) {
    // Requests without a name share one file, which is how a second request in a test continues
    // the library of the first.
    if (!body.contains("name")) body["name"] = "lib";
    auto r = prepare_generation(tmp.path(), GenerateRequest::from_json(body, 8));
    EXPECT_TRUE(r) << r.error();
    return *r;
  }
  Result<RunEnd> run(const ValidatedGenerate& req) {
    return generate_into(fake, req, control, sink);
  }
  // Opening creates the file and its schema when they are absent, so a test can commit straight
  // into a library that no run has touched.
  db::Connection open(const ValidatedGenerate& req) { return std::move(open_database(req.path)).value(); }
  int64_t count(const ValidatedGenerate& req, const std::string& where) {
    auto c = open(req);
    // The text goes right after FROM, so it may be a bare table or a table with a WHERE clause.
    // The count uses a fresh connection and therefore sees committed rows only.
    db::Statement st(c, "SELECT COUNT(*) FROM " + where);
    st.step();
    return st.integer(0);
  }
  size_t logged(std::string_view prefix) {
    return static_cast<size_t>(std::count_if(log.begin(), log.end(), [&](const std::string& l) {
      // Searching backwards from position 0 can match only at the start of the line, so a hand's
      // name later in a line does not count.
      return l.rfind(prefix, 0) == 0;
    }));
  }
};


// ---- the blind pool

TEST(DrawPool, DefaultFilterDrawsTheFixedPool) {
  uint32_t draws = 0;
  auto pool = draw_pool(format_deck(Format::Pineapple), 12, {}, {}, &draws);
  // Twelve hands ask for a pool of 360. With no filter no draw is dropped, so the number of draws
  // equals the number of entries.
  EXPECT_EQ(draws, 360u);
  ASSERT_EQ(pool.size(), 360u);
  // The first draw is Jc 5s 5d Ah Kd; the pool keeps its canonical form.
  EXPECT_EQ(pool.front().key, "5s 5h Kh Ac Jd");
  // Canonical form renames the suits consistently. Here s stays, d becomes h, h becomes c and c
  // becomes d, so 5d and Kd turn into 5h and Kh, Ah into Ac and Jc into Jd.
  EXPECT_EQ(pool.front().key, canonical_hand_key(cards("Jc 5s 5d Ah Kd")));
  EXPECT_EQ(pool.front().cards, canonical_hand(cards("Jc 5s 5d Ah Kd")).cards);
  for (const PoolEntry& e : pool) {
    // The sort puts the highest number last, so looking at back() alone is enough to rule out a
    // joker.
    EXPECT_TRUE(std::is_sorted(e.cards.begin(), e.cards.end()));
    EXPECT_LE(e.cards.back(), 51);
  }
  auto targets = select_hands(pool, 12, kBaseSeed);
  ASSERT_EQ(targets.size(), 12u);
  // The chosen cards and the seed are fixed values: any change in the draw, the canonical form or
  // the selection order shows here, and would also make reruns miss hands stored earlier.
  EXPECT_EQ(targets[0].cards, (Cards{2, 11, 24, 37, 50}));
  EXPECT_EQ(targets[0].seed, 20365532u);
}

TEST(DrawPool, JokerDeckAndRejectAll) {
  auto pool = draw_pool(format_deck(Format::Upj27), 12, {}, {});
  EXPECT_EQ(pool.front().key, "2s 5h 7c 7d J1");
  EXPECT_TRUE(std::any_of(pool.begin(), pool.end(),
                          [](const PoolEntry& e) { return e.cards.back() >= 52; }));
  const std::vector<std::string> all = {"unpaired", "pair", "trips"};
  uint32_t draws = 0;
  EXPECT_TRUE(draw_pool(format_deck(Format::Pineapple), 12, {}, all, &draws).empty());
  // A filter that nothing can pass must not loop for ever. The drawing gives up after 180000
  // tries, which is 500 for each of the 360 entries wanted.
  EXPECT_EQ(draws, 180000u);
  // A filter that matches keeps drawing until the target.
  const std::vector<std::string> joker = {"joker"};
  auto jokers = draw_pool(format_deck(Format::Upj27), 1, joker, {}, &draws);
  // One blind hand still fills a pool of 300, while twelve ask for 360, so the pool does not
  // shrink in step with the number of hands.
  EXPECT_EQ(jokers.size(), 300u);
  for (const PoolEntry& e : jokers) EXPECT_GE(e.cards.back(), 52);
}

// ---- metadata

TEST_F(Pipeline, MetadataTexts) {
  auto meta = run_metadata(request({{"mode", "pineapple"}}));
  ASSERT_EQ(meta.size(), 6u);
  using Row = std::pair<std::string, std::string>;
  EXPECT_EQ(meta[0], (Row{"mode", "pineapple"}));
  EXPECT_EQ(meta[1], (Row{"format", "Pineapple OFC · heads-up"}));
  EXPECT_EQ(meta[2], (Row{"policy", "v5"}));
  // The single settings drop a needless ".0", while the same number inside generator_options keeps
  // it, as JSON writes a floating value. Code that compares the two must compare numbers and not
  // texts.
  EXPECT_EQ(meta[3], (Row{"fl_value", "15"}));
  EXPECT_EQ(meta[4], (Row{"stack_depth", "100"}));
  EXPECT_EQ(meta[5].first, "generator_options");
  EXPECT_EQ(meta[5].second,
            R"({"after":6,"blind":12,"flValue":15.0,"maxRefantasy":0,"mode":"pineapple",)"
            R"("policy":"v5","removalAttempts":60,"samples":5000,"screenSamples":80,)"
            R"("stackDepth":100.0,"stageSamples":300,"threads":1})");

  // The large stack guards against exponent notation: it must read 100000 and not 1e+05.
  auto ultimate = run_metadata(
      request({{"name", "u"}, {"mode", "ultimate"}, {"flValue", 22.5}, {"stackDepth", 100000}}));
  EXPECT_EQ(ultimate[1].second, "Ultimate Progressive Pineapple OFC · heads-up");
  EXPECT_EQ(ultimate[3].second, "22.5");
  EXPECT_EQ(ultimate[4].second, "100000");
  EXPECT_NE(ultimate[5].second.find(R"("flValue":22.5,)"), std::string::npos);
  EXPECT_NE(ultimate[5].second.find(R"("stackDepth":100000.0,)"), std::string::npos);
}

// ---- the blind phase

TEST_F(Pipeline, BlindRunCommitsEveryTargetAndARerunSkipsThem) {
  auto req = request({{"mode", "pineapple"}, {"scope", "blind"}, {"samples", 500},
                      {"screenSamples", 40}, {"stageSamples", 90}});
  auto end = run(req);
  ASSERT_TRUE(end) << end.error();
  EXPECT_EQ(*end, RunEnd::Finished);
  auto targets = select_hands(draw_pool(format_deck(Format::Pineapple), 12, {}, {}), 12, kBaseSeed);
  auto calls = fake.calls();
  // A blind hand costs exactly one search, since there is no opponent to solve first.
  ASSERT_EQ(calls.size(), 12u);
  for (size_t i = 0; i < 12; ++i) {
    EXPECT_FALSE(calls[i].conditioned);
    // The search gets the cards and the seed of the target at the same position, so results do not
    // depend on anything but the selection.
    EXPECT_EQ(calls[i].cards, targets[i].cards);
    EXPECT_EQ(calls[i].seed, targets[i].seed);
    EXPECT_EQ(calls[i].plan.keep1, 28u);
    EXPECT_EQ(calls[i].plan.keep2, 7u);
    // The three stages take their sample counts from screenSamples, stageSamples and samples in
    // that order, so the last and most exact stage uses the number the user asked for.
    EXPECT_EQ(calls[i].plan.samples1, 40);
    EXPECT_EQ(calls[i].plan.samples2, 90);
    EXPECT_EQ(calls[i].plan.samples3, 500);
    EXPECT_EQ(calls[i].threads, 1u);
    EXPECT_EQ(calls[i].policy, "v5");
    EXPECT_EQ(calls[i].fl_value, 15);
  }
  // Two lines for each of the twelve hands, one before the search and one after the commit, and
  // the closing line: 2 × 12 + 1 = 25.
  ASSERT_EQ(log.size(), 25u);
  EXPECT_EQ(log[0], "Solving blind hand 4s Ks Kh Kc Kd.");
  EXPECT_EQ(log[1], "Committed blind hand 4s Ks Kh Kc Kd at EV 1.000.");
  EXPECT_EQ(log.back(), "Generation finished.");

  auto c = open(req);
  Table sol = rows(c, "SELECT id, scenario_type, hero_key, hero_cards_json, opponent_key, "
                      "opponent_cards_json, opponent_top_json, opponent_mid_json, "
                      "opponent_bot_json, opponent_policy, opponent_samples, opponent_seed, "
                      "opponent_best_set_key, opponent_best_ev, opponent_best_ci95, seed, "
                      "best_set_key, best_ev, best_ci95, samples, screen_samples, foul_pct, "
                      "archetype, features_json FROM solutions ORDER BY id");
  ASSERT_EQ(sol.size(), 12u);
  EXPECT_EQ(sol[0][1], "blind");
  EXPECT_EQ(sol[0][2], "4s Ks Kh Kc Kd");
  EXPECT_EQ(sol[0][3], "[2,11,24,37,50]");
  EXPECT_EQ(sol[0][4], "");
  // Columns 5 to 14 of this query are the opponent's. A blind row leaves them NULL, while
  // opponent_key in column 4 is an empty text.
  for (int i = 5; i <= 14; ++i) EXPECT_EQ(sol[0][i], "NULL") << i;
  EXPECT_EQ(sol[0][15], "20365532");
  EXPECT_EQ(sol[0][19], "500");
  EXPECT_EQ(sol[0][20], "40");
  EXPECT_EQ(sol[0][21], "0.0");
  EXPECT_EQ(sol[0][22], "trips · high-card heavy");
  EXPECT_EQ(sol[0][23], R"({"tags":["trips","high-card heavy"]})");
  // The solution row repeats the values of its rank 1 candidate. SQLite gives 1 for a true
  // comparison, so three times "1" means the copies agree.
  Table rank1 = rows(c, "SELECT s.best_set_key = c.set_key, s.best_ev = c.ev, "
                        "s.best_ci95 = c.ci95 FROM solutions s JOIN candidates c ON "
                        "c.solution_id = s.id AND c.rank = 1");
  ASSERT_EQ(rank1.size(), 12u);
  for (auto& r : rank1) EXPECT_EQ(r, (std::vector<std::string>{"1", "1", "1"}));
  Table cand = rows(c, "SELECT rank, set_key, top_json, ev, ev_loss, samples, foul_pct, "
                       "fantasyland_net FROM candidates WHERE solution_id = 1 ORDER BY rank");
  ASSERT_EQ(cand.size(), 3u);
  // The fake's first line is the first placement of the cards, so it must end up as rank 1.
  Board first = placements(targets[0].cards)[0];
  EXPECT_EQ(cand[0][1], set_key(first.top, first.mid, first.bot, -1));
  EXPECT_EQ(cand[1][0], "2");
  EXPECT_EQ(cand[1][3], "0.75");
  // The loss is measured against the best line: the log shows that one at EV 1.000, and 1 - 0.75 =
  // 0.25.
  EXPECT_EQ(cand[1][4], "0.25");
  EXPECT_EQ(cand[1][5], "500");
  EXPECT_EQ(cand[1][6], "1.5");
  EXPECT_EQ(cand[1][7], "-0.25");
  EXPECT_EQ(rows(c, "SELECT key, value FROM metadata WHERE key = 'format'")[0][1],
            "Pineapple OFC · heads-up");

  // The second run selects the same targets and solves none of them again.
  log.clear();
  // The same validated request can be run again. Finding stored hands is up to the run itself,
  // which looks them up before it searches.
  auto again = run(req);
  ASSERT_TRUE(again) << again.error();
  // The fake counts calls over its whole life, so twelve still means that the rerun searched
  // nothing.
  EXPECT_EQ(fake.calls().size(), 12u);
  EXPECT_EQ(logged("Skipping stored blind hand "), 12u);
  EXPECT_EQ(log[0], "Skipping stored blind hand 4s Ks Kh Kc Kd.");
  EXPECT_EQ(count(req, "solutions"), 12);
  // The six settings and the run's state.
  EXPECT_EQ(count(req, "metadata"), 7);
}

TEST_F(Pipeline, AStopLeavesNoRowOfTheHandItInterrupted) {
  auto req = request({{"mode", "pineapple"}, {"scope", "blind"}, {"blind", 5}});
  fake.before = [&](size_t call) {
    // The fake numbers its calls from 1. The stop comes during the third search, after two
    // commits, so the third result must be thrown away.
    if (call == 3) control->request_stop();
  };
  auto end = run(req);
  ASSERT_TRUE(end) << end.error();
  // A stop is a normal end with its own value, not an error, so a caller has to look at the value
  // as well.
  EXPECT_EQ(*end, RunEnd::Stopped);
  EXPECT_EQ(log.back(), "Generation stopped before the next hand was committed.");
  EXPECT_EQ(count(req, "solutions"), 2);
  EXPECT_EQ(logged("Committed blind hand "), 2u);

  // The rerun continues with the third hand.
  control = std::make_shared<Control>();
  fake.before = nullptr;
  log.clear();
  ASSERT_TRUE(run(req));
  EXPECT_EQ(logged("Skipping stored blind hand "), 2u);
  // Two of the five hands are stored, so exactly the three remaining ones are solved.
  EXPECT_EQ(logged("Solving blind hand "), 3u);
  EXPECT_EQ(count(req, "solutions"), 5);
}

// The run's state row: unfinished from the start until the run has done all it was asked, so a
// stopped or failed run leaves a library that says it can be continued.
TEST_F(Pipeline, TheRunStateSaysWhetherTheRunEnded) {
  auto req = request({{"mode", "pineapple"}, {"scope", "blind"}, {"blind", 3},
                      {"includeTypes", {"pair", "unpaired"}}, {"excludeTypes", {"trips"}}});
  const auto state = [&] {
    auto c = open(req);
    return rows(c, "SELECT value FROM metadata WHERE key = 'generation_run'");
  };
  // The stop falls in the very first search, before any commit, so a state row found afterwards
  // must have been written at the start of the run.
  fake.before = [&](size_t call) {
    if (call == 1) control->request_stop();
  };
  auto end = run(req);
  ASSERT_TRUE(end) << end.error();
  EXPECT_EQ(*end, RunEnd::Stopped);
  // The members stand in alphabetical order because nlohmann::json sorts its object keys; the text
  // can therefore be compared as a whole.
  const std::string unfinished =
      R"({"excludeTypes":["trips"],"finished":false,"includeTypes":["pair","unpaired"],"scope":"blind"})";
  EXPECT_EQ(state(), (Table{{unfinished}}));

  control = std::make_shared<Control>();
  fake.before = nullptr;
  // The same request run to its end rewrites the row in place. The finished flag is the one thing
  // that changes.
  ASSERT_TRUE(run(req));
  EXPECT_EQ(state(), (Table{{R"({"excludeTypes":["trips"],"finished":true,"includeTypes":["pair","unpaired"],"scope":"blind"})"}}));

  // A run that fails leaves it unfinished.
  fake.blind = [](const SearchCall&) -> Lines { return std::vector<StoredLine>{}; };
  auto both = request({{"name", "both"}, {"mode", "pineapple"}, {"blind", 1}, {"after", 0}});
  EXPECT_FALSE(run(both));
  auto c = open(both);
  // The scope was not given in this request, so the row also shows the default, "both".
  EXPECT_EQ(rows(c, "SELECT value FROM metadata WHERE key = 'generation_run'"),
            (Table{{R"({"excludeTypes":[],"finished":false,"includeTypes":[],"scope":"both"})"}}));
}

// A library written before runs kept their state: its settings and its hands tell a run cut off
// in its blind phase from anything else, and the run the state implies continues it in order.
TEST_F(Pipeline, AnOldLibraryCutOffInItsBlindPhaseImpliesAnUnfinishedRun) {
  // Makes a library with the first two of six hands in it and no state row. Extra members of body,
  // such as hand-type rules, pass through to the request.
  const auto cut_off = [&](json body) {
    body["mode"] = "pineapple";
    body["blind"] = 6;
    auto req = request(body);
    // An earlier call of this lambda left its stop request in the previous control.
    control = std::make_shared<Control>();
    // Stopped in its third search, after two commits (the fake numbers its calls from 1 over
    // its whole life).
    fake.before = [&, third = fake.calls().size() + 3](size_t call) {
      if (call == third) control->request_stop();
    };
    auto end = run(req);
    EXPECT_TRUE(end && *end == RunEnd::Stopped) << (end ? "finished" : end.error());
    // The hook is removed so that later runs in this test are not stopped by a number left over
    // from here.
    fake.before = nullptr;
    auto c = open(req);
    // As an older program left it: no state row.
    db::Statement(c, "DELETE FROM metadata WHERE key = 'generation_run'").step();
    return req;
  };
  const auto options_of = [&](db::Connection& c) {
    return json::parse(*read_metadata(c, "generator_options"));
  };
  const auto implied_of = [&](const ValidatedGenerate& req) {
    auto c = open(req);
    return implied_run_state(c, options_of(c));
  };
  // The implied flag separates a state worked out from the hands from one that a run has written
  // itself.
  const json unfinished = json::parse(
      R"({"excludeTypes":[],"finished":false,"implied":true,"includeTypes":[],"scope":"both"})");

  auto req = cut_off({{"name", "old"}});
  {
    auto c = open(req);
    // Ids follow the order of commits, so they must show the first two hands of the fixed
    // selection.
    EXPECT_EQ(rows(c, "SELECT hero_key FROM solutions ORDER BY id"),
              (Table{{target_keys(6)[0]}, {target_keys(6)[1]}}));
    EXPECT_EQ(implied_run_state(c, options_of(c)), unfinished);

    // The settings say what was asked; anything they do not say well implies nothing.
    const json options = options_of(c);
    json fewer = options;
    // Asking for three still leaves one hand to make, so the run counts as cut off. Asking for
    // two, in the changes below, would mean that it was complete.
    fewer["blind"] = 3;  // the same first hands, fewer asked
    EXPECT_EQ(implied_run_state(c, fewer), unfinished);
    struct Change {
      const char* key;
      json value;  // null: the member removed
    };
    std::vector<Change> changes;
    // One change per stored option removes that option. The key pointer refers to the text inside
    // options, so options must stay alive and unmodified while changes is used.
    for (const auto& [key, value] : options.items()) changes.push_back({key.c_str(), nullptr});
    changes.insert(changes.end(), {{"blind", 2}, {"blind", 0}, {"blind", 251}, {"blind", "6"},
                                   {"blind", 6.5}, {"after", 101}, {"after", -1},
                                   {"mode", "omaha"}, {"mode", 1}, {"policy", nullptr},
                                   {"samples", -1}, {"flValue", "15"}, {"threads", true}});
    // Twelve removals and thirteen wrong values make 25. A new option in the settings changes this
    // number and so draws attention to this list.
    ASSERT_EQ(changes.size(), 25u);
    for (const Change& change : changes) {
      json changed = options;
      // A null value stands for removal, which is why the policy entry among the wrong values
      // erases the policy as well.
      if (change.value.is_null()) {
        changed.erase(change.key);
      } else {
        changed[change.key] = change.value;
      }
      EXPECT_EQ(implied_run_state(c, changed), std::nullopt) << changed.dump();
    }
    // Settings that are not an object at all must give no answer instead of an exception.
    EXPECT_EQ(implied_run_state(c, json::array()), std::nullopt);
  }

  // The state it implies, as the page sends it back, continues the run in its order: the two
  // stored hands skipped, the other four made next, then the after-opponent phase.
  auto again = request({{"name", "old"}, {"mode", "pineapple"}, {"blind", 6}, {"after", 1},
                        {"removalAttempts", 2}, {"restart", true}});
  log.clear();
  control = std::make_shared<Control>();
  ASSERT_TRUE(run(again));
  EXPECT_EQ(logged("Skipping stored blind hand "), 2u);
  std::vector<std::string> solved;
  for (const auto& line : log) {
    // The prefix has 19 characters, and the length of size - 20 also drops the full stop at the
    // end, which leaves the bare hand key.
    if (line.starts_with("Solving blind hand ")) solved.push_back(line.substr(19, line.size() - 20));
  }
  const auto six = target_keys(6);
  // The hands solved now are the third to the sixth of the selection, in order, so an interrupted
  // library ends up like one made in a single run.
  EXPECT_EQ(solved, std::vector<std::string>(six.begin() + 2, six.end()));
  EXPECT_GE(logged("Removal scan "), 1u);
  {
    auto c = open(again);
    EXPECT_EQ(json::parse(*read_metadata(c, "generation_run"))["finished"], true);
    // With every selected hand stored, even without the row nothing is implied.
    db::Statement(c, "DELETE FROM metadata WHERE key = 'generation_run'").step();
    // An after hand is by itself a reason to imply nothing. Removing those rows leaves the full
    // set of blind hands as the one reason tested here.
    db::Statement(c, "DELETE FROM solutions WHERE scenario_type = 'after'").step();
    EXPECT_EQ(implied_run_state(c, options_of(c)), std::nullopt);
  }

  // Hands the fixed order does not give: a run with hand-type rules, hands stored out of order
  // or with an "after" hand, no hand at all.
  EXPECT_EQ(implied_of(cut_off({{"name", "rules"}, {"excludeTypes", {"trips"}}})), std::nullopt);
  EXPECT_EQ(implied_of(cut_off({{"name", "rules2"}, {"includeTypes", {"unpaired"}}})),
            std::nullopt);
  // The damages in turn: the first hand is missing so the rest start too late, a key is not in the
  // selection, an after hand appears, and nothing is stored at all.
  const std::vector<std::string> damage = {
      "DELETE FROM solutions WHERE id = (SELECT MIN(id) FROM solutions)",
      "UPDATE solutions SET hero_key = '2c 3d 4h 5s 7c' WHERE id = (SELECT MIN(id) FROM solutions)",
      "UPDATE solutions SET scenario_type = 'after' WHERE id = (SELECT MAX(id) FROM solutions)",
      "DELETE FROM solutions",
  };
  for (size_t i = 0; i < damage.size(); ++i) {
    // Every damage gets a library of its own, so one change cannot hide the effect of the next.
    auto damaged = cut_off({{"name", "damaged" + std::to_string(i)}});
    {
      auto c = open(damaged);
      db::Statement(c, damage[i]).step();
    }
    EXPECT_EQ(implied_of(damaged), std::nullopt) << damage[i];
  }
}

TEST_F(Pipeline, ScopesAndEarlyEnds) {
  // Blind never scans, whatever after is; both with after 0 ends after the blind phase.
  for (const char* scope : {"blind", "both"}) {
    log.clear();
    // The blind scope is given an after total of 6 to show that it is ignored; the scope "both"
    // gets 0, which leaves its second phase nothing to do.
    auto req = request({{"name", scope}, {"mode", "pineapple"}, {"scope", scope}, {"blind", 1},
                        {"after", std::string(scope) == "blind" ? 6 : 0}});
    ASSERT_TRUE(run(req));
    // Solving, committed and finished: three lines leave no room for a removal scan.
    EXPECT_EQ(log.size(), 3u) << scope;
    EXPECT_EQ(log.back(), "Generation finished.");
  }
  for (const SearchCall& call : fake.calls()) EXPECT_FALSE(call.conditioned);

  // Reject-all: the metadata is written, then the filter's error.
  auto none = request({{"name", "none"}, {"mode", "pineapple"},
                       {"excludeTypes", {"unpaired", "pair", "trips"}}});
  auto end = run(none);
  ASSERT_FALSE(end);
  EXPECT_EQ(end.error(), kNoFilterMatchMessage);
  // The settings and the state row are written before the pool is drawn, so they are present
  // although the run ended in an error and has no hand.
  EXPECT_EQ(count(none, "metadata"), 7);
}

TEST_F(Pipeline, NegativeValuesAndErrorsOfTheSearch) {
  auto req = request({{"mode", "pineapple"}, {"scope", "blind"}, {"blind", 1}});
  fake.blind = [](const SearchCall& call) -> Lines {
    auto lines = FakeSearch::default_lines(call.cards, std::nullopt);
    // The value rounds to zero at three decimals, and the log keeps the minus sign as fixed3
    // writes it.
    lines[0].ev = -0.0001;
    return lines;
  };
  ASSERT_TRUE(run(req));
  EXPECT_EQ(log[1], "Committed blind hand " + target_keys(1)[0] + " at EV -0.000.");

  auto other = request({{"name", "empty"}, {"mode", "pineapple"}, {"blind", 1}});
  fake.blind = [](const SearchCall&) -> Lines { return std::vector<StoredLine>{}; };
  auto end = run(other);
  ASSERT_FALSE(end);
  EXPECT_EQ(end.error(), kNoOpeningMessage);
  // The error comes before any commit, so the library stays without a solution.
  EXPECT_EQ(count(other, "solutions"), 0);
}

// ---- scoring and commit

TEST_F(Pipeline, ScoreAgainstAnOpponent) {
  auto req = request({{"mode", "pineapple"}, {"threads", 3}});
  const Rules rules = rules_of("pineapple");
  const Cards hero = cards("As Ad Kh 7c 2s"), opp = cards("Qs Qd 9h 8h 3c");
  std::vector<Board> hero_placements = placements(hero);
  // An arbitrary placement well away from the first, so that finding index 17 again cannot happen
  // by accident.
  const Board pinned = hero_placements[17];
  // The numbers of plans kept after each stage come first, 20 and 5, and then the samples of the
  // three stages: 35, 90 and 300.
  StagePlan plan{20, 5, 35, 90, 300};
  auto solved = score_hand(fake, rules, hero, opp, pinned, req, plan, 3126005713u, control);
  ASSERT_TRUE(solved) << solved.error();
  ASSERT_TRUE(*solved);
  auto calls = fake.calls();
  // Scoring against an opponent takes two searches: the opponent's hand alone, and then the hero's
  // with the opponent's best board known. The order matters, since the second needs the result of
  // the first.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].cards, opp);
  // The opponent's seed is derived from the hand's own seed, so the two searches differ but both
  // can be repeated from one stored number.
  EXPECT_EQ(calls[0].seed, 2252209315u);
  EXPECT_EQ(calls[0].threads, 3u);
  EXPECT_TRUE(calls[1].conditioned);
  EXPECT_EQ(calls[1].seed, 3126005713u);
  // The pinned board is handed on as an index into the hero's placements, found by comparing the
  // rows.
  EXPECT_EQ(calls[1].pinned, std::optional<size_t>(17));
  Board opp_best = placements(opp)[0];
  EXPECT_EQ(calls[1].opponent, opp_best);
  const OpponentSolve& o = *(*solved)->opponent;
  EXPECT_EQ(o.seed, 2252209315u);
  // The samples recorded for the opponent are those of the plan's last stage.
  EXPECT_EQ(o.samples, 300u);
  EXPECT_EQ(o.best_set_key, set_key(opp_best.top, opp_best.mid, opp_best.bot, -1));
  // The fake normally answers with three lines. The pinned placement is not among them, so it
  // comes back as a fourth.
  EXPECT_EQ((*solved)->lines.size(), 4u) << "the pinned line is put back";

  // The rows in another order still match; rows of other cards match nothing.
  Board shuffled = pinned;
  // Only the order inside the middle and bottom rows changes. The matching must treat a row as a
  // set of cards.
  std::reverse(shuffled.mid.begin(), shuffled.mid.end());
  std::reverse(shuffled.bot.begin(), shuffled.bot.end());
  ASSERT_TRUE(score_hand(fake, rules, hero, opp, shuffled, req, plan, 1, control));
  // Each scoring adds two calls, the opponent's and the hero's, so the hero's calls stand at the
  // odd positions 1, 3 and 5.
  EXPECT_EQ(fake.calls()[3].pinned, std::optional<size_t>(17));
  ASSERT_TRUE(score_hand(fake, rules, hero, opp, placements(opp)[0], req, plan, 1, control));
  EXPECT_EQ(fake.calls()[5].pinned, std::nullopt);

  // The commit fills every opponent column; the seeds are stored unsigned.
  auto c = open(req);
  auto id = commit_solution(c, req, "after", hero, opp, 3126005713u, **solved);
  ASSERT_TRUE(id) << id.error();
  Table row = rows(c, "SELECT opponent_key, opponent_cards_json, opponent_top_json, "
                      "opponent_policy, opponent_samples, opponent_seed, opponent_best_set_key, "
                      "seed, archetype, features_json FROM solutions WHERE id = " +
                          std::to_string(*id));
  ASSERT_EQ(row.size(), 1u);
  EXPECT_EQ(row[0][0], card_key(opp));
  // The stored JSON keeps the cards in the order given, while the key in the column before it is
  // made by card_key.
  EXPECT_EQ(row[0][1], "[10,49,20,19,27]");
  EXPECT_EQ(row[0][3], "v5");
  EXPECT_EQ(row[0][4], "300");
  // Both seeds are above 2147483647, so a detour through a signed 32-bit value would store them as
  // negative numbers.
  EXPECT_EQ(row[0][5], "2252209315");
  EXPECT_EQ(row[0][6], o.best_set_key);
  EXPECT_EQ(row[0][7], "3126005713");
  EXPECT_EQ(row[0][8], "pair · high-card heavy");
  EXPECT_EQ(row[0][9], R"({"tags":["pair","high-card heavy"]})");
  // All four lines are stored as candidates, the pinned one included, so the loss of the blind
  // choice can be read back later.
  EXPECT_EQ(count(req, "candidates"), 4);

  // The same hero and opponent again breaks the unique rule: nothing of it is written.
  auto twice = commit_solution(c, req, "after", hero, opp, 1, **solved);
  ASSERT_FALSE(twice);
  EXPECT_NE(twice.error().find("UNIQUE"), std::string::npos) << twice.error();
  // The second attempt fails inside its transaction and leaves the first solution and its
  // candidates untouched.
  EXPECT_EQ(count(req, "solutions"), 1);
}

TEST_F(Pipeline, ScoringErrorsAndStops) {
  auto req = request({{"mode", "pineapple"}});
  const Rules rules = rules_of("pineapple");
  const Cards hero = cards("As Ad Kh 7c 2s"), opp = cards("Qs Qd 9h 8h 3c");
  StagePlan plan{20, 5, 35, 90, 300};
  fake.blind = [](const SearchCall&) -> Lines { return std::vector<StoredLine>{}; };
  auto r = score_hand(fake, rules, hero, opp, std::nullopt, req, plan, 1, control);
  EXPECT_EQ(r.error(), kNoOpponentOpeningMessage);
  // Without a script the fake goes back to its default lines, so the opponent's search succeeds
  // and the error now comes from the hero's.
  fake.blind = nullptr;
  fake.conditioned = [](const SearchCall&) -> Lines { return std::vector<StoredLine>{}; };
  r = score_hand(fake, rules, hero, opp, std::nullopt, req, plan, 1, control);
  EXPECT_EQ(r.error(), kNoOpeningMessage);
  // A stop is none, never the error of an empty list.
  control->request_stop();
  r = score_hand(fake, rules, hero, opp, std::nullopt, req, plan, 1, control);
  ASSERT_TRUE(r);
  // The outer result is a success and the inner optional is empty: that pair means stopped, and
  // callers must test both levels.
  EXPECT_FALSE(*r);
  // An empty opponent selects the blind form of scoring, which follows the same rule for stops.
  r = score_hand(fake, rules, hero, {}, std::nullopt, req, plan, 1, control);
  ASSERT_TRUE(r);
  EXPECT_FALSE(*r);

  auto c = open(req);
  // A hand without lines has no best set to store, so the commit refuses it by itself and does not
  // rely on its caller.
  EXPECT_EQ(commit_solution(c, req, "blind", hero, {}, 1, SolvedHand{}).error(), kNoOpeningMessage);
}

TEST_F(Pipeline, AFailedCandidateWriteLeavesNothingOfTheHand) {
  auto req = request({{"mode", "pineapple"}});
  const Cards hero = cards("As Ad Kh 7c 2s");
  SolvedHand solved;
  solved.lines = FakeSearch::default_lines(hero, std::nullopt);
  solved.lines.push_back(solved.lines[0]);  // the same set twice breaks the candidates' rule
  auto c = open(req);
  auto id = commit_solution(c, req, "blind", hero, {}, 1, solved);
  ASSERT_FALSE(id);
  // The fault lies in the candidates, yet the solution row is gone too: both are written in one
  // transaction.
  EXPECT_EQ(count(req, "solutions"), 0);
  EXPECT_EQ(count(req, "candidates"), 0);
}

TEST_F(Pipeline, CommitsCountForTheRunningJobOnly) {
  auto req = request({{"mode", "pineapple"}});
  const Cards hero = cards("As Ad Kh 7c 2s");
  SolvedHand solved;
  solved.lines = FakeSearch::default_lines(hero, std::nullopt);
  auto c = open(req);
  {
    // The status is shared with a job thread, so it is changed under the lock. The block lets go
    // of the lock before the commit, which updates the same status.
    std::lock_guard hold(job_lock());
    job_status() = Status{};
    job_status().running = true;
    // A job is running, but on another file, so a commit into this library must leave its counters
    // alone.
    job_status().path = tmp / "other.sqlite";
  }
  ASSERT_TRUE(commit_solution(c, req, "blind", hero, {}, 1, solved));
  {
    std::lock_guard hold(job_lock());
    EXPECT_EQ(job_status().completed, 0u);
    job_status().path = req.path;
    // The counter starts at the highest 32-bit value to show that it stops there. Wrapping round
    // would make it 0.
    job_status().completed_after = 4294967295u;
  }
  ASSERT_TRUE(commit_solution(c, req, "after", hero, cards("Qs Qd 9h 8h 3c"), 1, solved));
  // This lock is held to the end of the test, so the checks and the reset see one consistent
  // state, and the next test starts with a blank status.
  std::lock_guard hold(job_lock());
  EXPECT_EQ(job_status().completed, 1u);
  EXPECT_EQ(job_status().completed_after, 4294967295u);
  job_status() = Status{};
}

// ---- the after-opponent phase

TEST(OpponentPool, DerivedDealsAndScores) {
  // Turns deals into short texts so that a whole pool can be compared in one readable list.
  auto text = [](const std::vector<Cards>& deals) {
    std::vector<std::string> out;
    for (auto& d : deals) out.push_back(card_key(d));
    return out;
  };
  // The hero's cards are taken out of the deck first, so none of 2, 11, 24, 37 and 50 appears in a
  // deal. The same arguments must give the same deals, or a rerun would scan other opponents.
  EXPECT_EQ(text(opponent_pool(52, Cards{2, 11, 24, 37, 50}, 5, 20260802)),
            (std::vector<std::string>{"3,15,26,28,40", "10,12,17,18,41", "14,15,28,40,42",
                                      "14,27,28,33,41", "19,22,28,33,41"}));
  // The hero holds both jokers, so the deals come from the 49 cards that are left and contain no
  // number above 51.
  auto joker = opponent_pool(54, Cards{13, 27, 44, 52, 53}, 5, 20260802);
  EXPECT_EQ(text(joker), (std::vector<std::string>{"0,3,22,31,40", "0,5,12,38,49",
                                                   "0,34,36,39,49", "14,23,24,31,46",
                                                   "1,10,26,30,32"}));
  // A hero with one joker: the other may be dealt, the hero's never.
  auto pool = opponent_pool(54, Cards{0, 1, 13, 27, 52}, 120, 7);
  ASSERT_EQ(pool.size(), 120u);
  bool other = false;
  for (auto& d : pool) {
    EXPECT_EQ(std::count(d.begin(), d.end(), 52), 0);
    other = other || std::count(d.begin(), d.end(), 53) == 1;
    EXPECT_TRUE(std::is_sorted(d.begin(), d.end()));
  }
  EXPECT_TRUE(other) << "a deal with the other joker scores 4 and ranks high";
}

// Adds the step that the second phase depends on, a library with blind solutions, and keeps the
// calls of that step apart from those under test.
class After : public Pipeline {
 protected:
  // A library with `blind` blind solutions from the fake, then the request for its after phase.
  ValidatedGenerate with_blind(int blind, json body) {
    if (!body.contains("name")) body["name"] = "lib";
    // The blind run uses the same name as the request that follows, so both work on one file.
    auto req = request({{"name", body["name"]}, {"mode", "pineapple"}, {"scope", "blind"},
                        {"blind", blind}});
    EXPECT_TRUE(run(req));
    body["scope"] = "after";
    body["mode"] = "pineapple";
    log.clear();
    // The fake keeps every call it gets, so the position is remembered here and new_calls returns
    // what came after it.
    calls_before = fake.calls().size();
    return request(body);
  }
  std::vector<SearchCall> new_calls() {
    auto all = fake.calls();
    return {all.begin() + static_cast<std::ptrdiff_t>(calls_before), all.end()};
  }
  size_t calls_before = 0;
};

// The conditioned answer of a script: a best line of other rows, then the pinned line with the
// loss and half-width the script gives (or no pinned line, or the pinned line first).
struct Scripted {
  // The loss belongs to the pinned line, measured against the best one, and half_width is the
  // uncertainty of that loss. With changed false the pinned line is the best, and has_line then
  // plays no part.
  double loss = 0, half_width = 0;
  bool changed = true, has_line = true;
};
Lines scripted(const SearchCall& call, const Scripted& s) {
  std::vector<Board> all = placements(call.cards);
  // A script of this kind suits searches with a pinned line; without one the index would be empty.
  const Board& pinned = all[*call.pinned];
  // Any placement other than the pinned one will do as the new best, so the choice avoids the
  // pinned index.
  const Board& other = all[*call.pinned == 0 ? 1 : 0];
  std::vector<StoredLine> lines;
  // The first line counts as the best, so putting the pinned board there says that knowing the
  // opponent changes nothing.
  if (!s.changed) lines.push_back(line_on(pinned, 1, 0, 0));
  lines.push_back(line_on(other, 2, 0, 0));
  if (s.has_line && s.changed) lines.push_back(line_on(pinned, 1.5, s.loss, s.half_width));
  return lines;
}

TEST_F(After, AttemptsSpreadOverTheHeroesInIdOrder) {
  auto req = with_blind(12, {{"after", 6}, {"removalAttempts", 60}});
  ASSERT_TRUE(run(req));
  EXPECT_EQ(logged("Removal scan "), 60u);
  EXPECT_EQ(log[0].rfind("Removal scan 1/60 for 4s Ks Kh Kc Kd.", 0), 0u);
  // 60 attempts over 12 heroes give five deals each, so the fifth scan still belongs to the first
  // hero.
  EXPECT_EQ(log[4], "Removal scan 5/60 for 4s Ks Kh Kc Kd.");
  auto calls = new_calls();
  // The opponent's search comes first in each pair, so even positions are opponents and odd
  // positions are heroes.
  ASSERT_EQ(calls.size(), 120u) << "two searches per attempt";
  EXPECT_EQ(calls[1].seed, 20226388u);
  // The opponent's seed is the hero's seed with a fixed mask applied by XOR, so the two can be
  // worked out from each other.
  EXPECT_EQ(calls[0].seed, 20226388u ^ kOpponentSeedMask);
  // A scan uses a smaller plan than the blind phase: 20 and 5 plans kept and at most 300 samples,
  // as it only looks for deals worth refining.
  EXPECT_EQ(calls[1].plan.keep1, 20u);
  EXPECT_EQ(calls[1].plan.keep2, 5u);
  EXPECT_EQ(calls[1].plan.samples1, 35);
  EXPECT_EQ(calls[1].plan.samples2, 90);
  EXPECT_EQ(calls[1].plan.samples3, 300);
  // The blind best set is pinned: it is the first placement of the fake's blind search.
  EXPECT_EQ(calls[1].pinned, std::optional<size_t>(0));
  auto c = open(req);
  // The deals of a hero are seeded with its blind solution's id XOR the base seed, so they depend
  // on the stored id and not on the order of the run.
  EXPECT_EQ(opponent_pool(52, Cards{2, 11, 24, 37, 50}, 5, 1 ^ kBaseSeed)[0], calls[0].cards);
  // The fake never changes the best set: no candidates, nothing refined.
  EXPECT_EQ(logged("Refining removal "), 0u);
  EXPECT_EQ(log.back(), "Generation finished.");
}

TEST_F(After, OneDealPerHeroWhenHeroesOutnumberAttempts) {
  auto blind = request({{"mode", "pineapple"}});
  auto pool = draw_pool(format_deck(Format::Pineapple), 12, {}, {});
  // Solutions are committed directly because a run of 100 searches is not the point here. The
  // first 100 pool entries must be different hands, or the unique rule would refuse one.
  auto c = open(blind);
  for (size_t i = 0; i < 100; ++i) {
    SolvedHand s;
    s.lines = FakeSearch::default_lines(pool[i].cards, std::nullopt);
    ASSERT_TRUE(commit_solution(c, blind, "blind", pool[i].cards, {}, 1, s));
  }
  auto req = request({{"name", "lib"}, {"mode", "pineapple"}, {"scope", "after"},
                      {"removalAttempts", 60}});
  ASSERT_TRUE(run(req));
  // 60 attempts cannot reach 100 heroes. The first 60 in id order get one deal each and the last
  // 40 get none.
  ASSERT_EQ(logged("Removal scan "), 60u);
  for (size_t i = 0; i < 60; ++i) {
    EXPECT_EQ(log[i], "Removal scan " + std::to_string(i + 1) + "/60 for " + pool[i].key + ".");
  }
}

TEST_F(After, ThresholdsOfScanAndRefine) {
  struct Case {
    Scripted scan, refine;
    bool refined, committed;
  };
  const Case cases[] = {
      {{0.3499, 0}, {1, 0.1}, false, false},
      {{0.35, 0}, {0.25, 0.2499}, true, true},
      {{0.35, 0}, {0.25, 0.25}, true, false},
      {{0.35, 0}, {0.30, 0, false}, true, false},
      {{0.35, 0}, {0.30, 0, true, false}, true, false},
      {{0.35, 0}, {0.2499, 0}, true, false},
      {{0.35, 0, false}, {1, 0}, false, false},
      {{0.35, 0, true, false}, {1, 0}, false, false},
  };
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(n);
    // A new two-letter name per case, starting with "ta", gives every case an empty library.
    const std::string name = {'t', static_cast<char>('a' + n++)};
    auto blind = request({{"name", name}, {"mode", "pineapple"}, {"scope", "blind"}, {"blind", 1}});
    ASSERT_TRUE(run(blind));
    auto req = request(
        {{"name", name}, {"mode", "pineapple"}, {"scope", "after"}, {"removalAttempts", 1}});
    log.clear();
    fake.conditioned = [&](const SearchCall& call) {
      // The plan tells the script which step is asking: scans keep 20 plans in the first stage and
      // refines keep 28.
      return scripted(call, call.plan.keep1 == 20 ? k.scan : k.refine);
    };
    ASSERT_TRUE(run(req));
    EXPECT_EQ(logged("Refining removal for "), k.refined ? 1u : 0u);
    // A rejection is logged only for a deal that was refined. One that fails its scan ends without
    // a line.
    EXPECT_EQ(logged("Rejected removal for "), k.refined && !k.committed ? 1u : 0u);
    EXPECT_EQ(count(req, "solutions WHERE scenario_type = 'after'"), k.committed ? 1 : 0);
    EXPECT_EQ(count(req, "removal_effects"), k.committed ? 1 : 0);
  }
}

TEST_F(After, RemovalRowSeedsAndSignificance) {
  auto req = with_blind(1, {{"removalAttempts", 1}, {"after", 6}});
  fake.conditioned = [](const SearchCall& call) {
    // Scan and refine report different gains on purpose, so the stored 0.5 can only come from the
    // refine.
    return scripted(call, call.plan.keep1 == 20 ? Scripted{0.4, 0} : Scripted{0.5, 0.004});
  };
  ASSERT_TRUE(run(req));
  EXPECT_EQ(log[1], "Refining removal for " + target_keys(1)[0] + ".");
  EXPECT_EQ(log[2], "Committed a significant removal at gain 0.500.");
  auto calls = new_calls();
  // Two searches for the scan and two for the refine; the last one is the hero's refined search.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[3].seed, 3126005713u);
  EXPECT_EQ(calls[3].plan.keep1, 28u);
  // The refine ends with the request's full number of samples, 5000 by default, like a blind hand.
  EXPECT_EQ(calls[3].plan.samples3, 5000);
  auto c = open(req);
  // The blind set is compared inside SQL with the best set of the blind solution, so the row must
  // name the same set as the solution it points to.
  Table rm = rows(c, "SELECT r.solution_id, r.blind_solution_id, r.blind_set_key = b.best_set_key, "
                     "r.blind_action_conditioned_ev, r.knowledge_gain, r.gain_ci95, "
                     "r.action_changed, r.significance_score, r.significance_reason, s.seed, "
                     "s.opponent_seed FROM removal_effects r JOIN solutions s ON s.id = "
                     "r.solution_id JOIN solutions b ON b.id = r.blind_solution_id");
  ASSERT_EQ(rm.size(), 1u);
  // The after solution has id 2 and the blind one id 1. The EV of 1.5 is the scripted value of the
  // pinned line, that is, of playing the blind choice against this opponent.
  EXPECT_EQ(rm[0], (std::vector<std::string>{
                       "2", "1", "1", "1.5", "0.5", "0.004", "1", "50.0",
                       "Best set changed; conditioning gains 0.500 pts/hand (95% ±0.004).",
                       "3126005713", "2252209315"}));
  // A rerun finds the hero done: it scans again and refines nothing.
  log.clear();
  ASSERT_TRUE(run(req));
  // A hero that already has a stored effect is not refined again, so a library holds at most one
  // effect per hero from such runs.
  EXPECT_EQ(logged("Refining removal for "), 0u);
  EXPECT_EQ(count(req, "removal_effects"), 1);
}

TEST_F(After, TwoDealsOfOneHero) {
  // Two deals of one hero pass the scan. If the first holds in the refine, the second is skipped;
  // if it fails, the second gets its turn. Both orders end with one effect.
  for (bool first_holds : {true, false}) {
    SCOPED_TRACE(first_holds);
    auto blind = request({{"name", first_holds ? "a" : "b"}, {"mode", "pineapple"},
                          {"scope", "blind"}, {"blind", 1}});
    ASSERT_TRUE(run(blind));
    auto req = request({{"name", first_holds ? "a" : "b"}, {"mode", "pineapple"},
                        {"scope", "after"}, {"removalAttempts", 2}});
    log.clear();
    int refines = 0;
    fake.conditioned = [&](const SearchCall& call) {
      if (call.plan.keep1 == 20) return scripted(call, Scripted{0.5, 0});
      ++refines;
      bool holds = refines == 1 ? first_holds : true;
      // A gain of 0.1 is below the limit of the refine, so this answer counts as a rejection
      // although the best set changed.
      return scripted(call, holds ? Scripted{0.5, 0.1} : Scripted{0.1, 0.1});
    };
    ASSERT_TRUE(run(req));
    EXPECT_EQ(logged("Refining removal for "), first_holds ? 1u : 2u);
    EXPECT_EQ(logged("Rejected removal for "), first_holds ? 0u : 1u);
    EXPECT_EQ(count(req, "removal_effects"), 1);
  }
}

TEST_F(After, EarlyEndsAndStops) {
  auto empty = request({{"name", "empty"}, {"mode", "pineapple"}});
  // prepare_generation refuses "after" on a file without blind solutions; the phase says so too.
  auto c = open(empty);
  // The phase is called directly, past the check of the request, to show that it has its own
  // answer for a library without blind solutions.
  auto r = scan_removals(fake, c, rules_of("pineapple"), 52, empty, control, sink);
  EXPECT_EQ(r.error(), kAfterNeedsBlindMessage);

  auto req = with_blind(1, {{"removalAttempts", 1}, {"after", 1}});
  fake.conditioned = [](const SearchCall& call) { return scripted(call, Scripted{0.5, 0.1}); };
  ASSERT_TRUE(run(req));
  EXPECT_EQ(count(req, "removal_effects"), 1);
  // The after total is reached: no solve at all.
  log.clear();
  size_t before = fake.calls().size();
  ASSERT_TRUE(run(req));
  EXPECT_EQ(fake.calls().size(), before);
  EXPECT_EQ(log, (std::vector<std::string>{"Generation finished."}));

  // A stop inside a refine: stopped, no line of its own, nothing of it written.
  auto more = with_blind(2, {{"name", "more"}, {"removalAttempts", 2}, {"after", 2}});
  fake.before = [&](size_t call) {
    // The call is already recorded when the hook runs, so back() is the current one. Blind
    // searches also keep 28 plans, but they were made before the hook was set, so the first match
    // is the opponent's search of a refine.
    if (call == fake.calls().size() && fake.calls().back().plan.keep1 == 28) {
      control->request_stop();
    }
  };
  auto end = run(more);
  ASSERT_TRUE(end) << end.error();
  EXPECT_EQ(*end, RunEnd::Stopped);
  // In this phase a stop adds no line. Both heroes scan with the same gain, and the first one is
  // refined first.
  EXPECT_EQ(log.back(), "Refining removal for " + target_keys(2)[0] + ".");
  EXPECT_EQ(count(more, "solutions WHERE scenario_type = 'after'"), 0);
}

TEST_F(After, DamagedBlindRowsEndThePhase) {
  // Two heroes are needed: damage in the second shows whether rows are checked before the first
  // one is scanned.
  auto req = with_blind(2, {{"removalAttempts", 2}});
  struct Case {
    std::string sql, message;
  };
  // The cases in turn: too few cards, a joker in a deck of 52, the same card twice, four cards in
  // a top row that holds three, and a top card the hero does not have.
  const Case cases[] = {
      {"UPDATE solutions SET hero_cards_json = '[2,11,24,37]' WHERE id = 2",
       "Stored blind solution 2 is not a valid hand."},
      {"UPDATE solutions SET hero_cards_json = '[2,11,24,37,52]' WHERE id = 2",
       "Stored blind solution 2 is not a valid hand."},
      {"UPDATE solutions SET hero_cards_json = '[2,2,24,37,50]' WHERE id = 1",
       "Stored blind solution 1 is not a valid hand."},
      {"UPDATE candidates SET top_json = '[2,11,24,37]' WHERE solution_id = 1 AND rank = 1",
       "Stored blind solution 1 is not a valid hand."},
      {"UPDATE candidates SET top_json = '[0]' WHERE solution_id = 1 AND rank = 1",
       "Stored blind solution 1 is not a valid hand."},
  };
  auto c = open(req);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql);
    // The phase reads through the same connection and so sees this uncommitted change. The
    // transaction ends with the turn of the loop, and the next case starts from whole rows.
    db::Transaction tx(c);
    c.execute(k.sql);
    log.clear();
    auto r = scan_removals(fake, c, rules_of("pineapple"), 52, req, control, sink);
    EXPECT_EQ(r.error(), k.message);
    // No scan line at all, even when solution 2 is the damaged one, means that all blind rows are
    // checked before the first search.
    EXPECT_TRUE(log.empty());
  }  // each case rolls back
  db::Transaction tx(c);
  // Text that is not JSON fails earlier than a wrong hand does, and its error is the parser's own
  // text.
  c.execute("UPDATE solutions SET hero_cards_json = '[2,11' WHERE id = 1");
  auto r = scan_removals(fake, c, rules_of("pineapple"), 52, req, control, sink);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("parse error"), std::string::npos) << r.error();
}


// ---- the rollout engine on the smallest plan

// Every stored row but the insertion time, table by table.
Table library_rows(db::Connection& c) {
  Table all;
  for (const char* sql :
       {"SELECT id, scenario_type, hero_key, hero_cards_json, opponent_key, opponent_cards_json, "
        "opponent_top_json, opponent_mid_json, opponent_bot_json, opponent_policy, "
        "opponent_samples, opponent_seed, opponent_best_set_key, opponent_best_ev, "
        "opponent_best_ci95, archetype, features_json, samples, screen_samples, seed, policy, "
        "fl_value, effective_stack, max_refantasy, best_set_key, best_ev, best_ci95 FROM "
        "solutions ORDER BY id",
        "SELECT * FROM candidates ORDER BY id", "SELECT * FROM removal_effects ORDER BY 1",
        "SELECT key, value FROM metadata WHERE key <> 'generator_options' ORDER BY key"}) {
    // The generator_options row is left out of the last query because it records the number of
    // threads, which differs between the runs compared here.
    for (auto& row : rows(c, sql)) all.push_back(std::move(row));
  }
  return all;
}

TEST_F(Pipeline, TheRolloutEngineOnTheSmallestPlan) {
  auto engine = engine_search();
  Table first;
  // The first run gives the reference, the second shows that a repeat is the same, and the third
  // that two threads change nothing.
  for (int threads : {1, 1, 2}) {
    SCOPED_TRACE(threads);
    // The name joins the number of reference rows and the thread count. The number is 0 only in
    // the first turn, so the three names differ.
    auto req = request({{"name", "real" + std::to_string(first.size()) + std::to_string(threads)},
                        {"mode", "pineapple"}, {"blind", 1}, {"after", 1},
                        {"removalAttempts", 1}, {"samples", 50}, {"screenSamples", 10},
                        {"stageSamples", 20}, {"threads", threads}});
    log.clear();
    auto end = generate_into(*engine, req, control, sink);
    ASSERT_TRUE(end) << end.error();
    EXPECT_EQ(*end, RunEnd::Finished);
    auto c = open(req);
    Table blind = rows(c, "SELECT hero_key, best_set_key, (SELECT COUNT(*) FROM candidates) FROM "
                          "solutions WHERE scenario_type = 'blind'");
    ASSERT_EQ(blind.size(), 1u);
    const std::string key = target_keys(1)[0];
    EXPECT_EQ(blind[0][0], key);
    EXPECT_EQ(log[0], "Solving blind hand " + key + ".");
    EXPECT_EQ(log[2], "Removal scan 1/1 for " + key + ".");
    // The real engine decides whether the one deal is worth keeping, so the test fixes no number
    // and asks only that each after solution has its effect.
    const int64_t after = count(req, "solutions WHERE scenario_type = 'after'");
    EXPECT_EQ(count(req, "removal_effects"), after);
    Table all = library_rows(c);
    if (first.empty()) {
      first = std::move(all);
    } else {
      EXPECT_EQ(all, first) << "the same rows whatever the run or the thread count";
    }
  }
}

// ---- the job

TEST_F(Pipeline, TheJobRunsThePipelineAndCountsItsCommits) {
  std::mutex seen_lock;
  std::vector<json> seen;
  // The listener is called from the job's thread while the test goes on, so the list it fills has
  // a lock of its own.
  set_generation_status_listener([&](const json& st) {
    std::lock_guard hold(seen_lock);
    seen.push_back(st);
  });
  // The fake belongs to the fixture, so the shared pointer gets a deleter that does nothing; the
  // default one would destroy a member.
  set_generation_pipeline(engine_pipeline(std::shared_ptr<SearchEngine>(&fake, [](auto*) {})));
  auto started = start_generation(tmp.path(),
                                  {{"name", "job"}, {"mode", "pineapple"}, {"blind", 3},
                                   {"removalAttempts", 3}, {"after", 1}},
                                  false, 2);
  ASSERT_TRUE(started) << started.error();
  auto end = std::chrono::steady_clock::now() + 10s;
  // The job runs on its own thread and is polled. The limit of ten seconds turns a job that hangs
  // into a failed check instead of a test without end.
  while (generation_status()["running"].get<bool>() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(1ms);
  }
  // Let the job thread leave the pipeline before the fake goes away.
  std::this_thread::sleep_for(50ms);
  set_generation_pipeline(nullptr);
  json status = generation_status();
  EXPECT_EQ(status["exitCode"], 0) << status.dump();
  EXPECT_EQ(status["completed"], 3);
  // All three commits are blind ones: the fake keeps the blind set as the best, so no removal is
  // committed although one was asked for.
  EXPECT_EQ(status["completedBlind"], 3);
  EXPECT_EQ(status["tail"].back(), "Generation finished.");
  // The plan is part of the status while the job runs and is gone once it has ended.
  EXPECT_FALSE(status.contains("plan"));
  // The listener holds references to two locals of this test, so it has to be removed before they
  // are destroyed.
  set_generation_status_listener(nullptr);
  // The run said its plan before its first commit: three blind hands and one after case, none
  // of them in the new library yet.
  auto planned = std::find_if(seen.begin(), seen.end(), [](const json& st) { return st.contains("plan"); });
  ASSERT_NE(planned, seen.end());
  EXPECT_EQ((*planned)["completed"], 0);
  // 3 blind hands and 1 after case make 4. The total is what was asked for, so a run that finds no
  // removal ends below it.
  EXPECT_EQ((*planned)["plan"]["total"], 4);
  EXPECT_EQ((*planned)["plan"]["before"], 0);
  std::lock_guard hold(job_lock());
  job_status() = Status{};
}

// A run into a library that holds part of what it asks counts those hands as made before.
TEST_F(Pipeline, TheRunsPlanCountsWhatTheLibraryHolds) {
  auto req = request({{"name", "plan"}, {"mode", "pineapple"}, {"scope", "blind"}, {"blind", 5}});
  fake.before = [&](size_t call) {
    if (call == 3) control->request_stop();
  };
  ASSERT_TRUE(run(req));
  fake.before = nullptr;
  ASSERT_EQ(count(req, "solutions"), 2);
  // The number before counts stored hands that belong to the request, not all stored hands: with
  // two in the library, a request for one hand gives 1. The scope "after" leaves the blind hands
  // out of both numbers.
  struct Case {
    json body;
    uint32_t total, before;
  } cases[] = {
      {{{"scope", "blind"}, {"blind", 5}}, 5, 2},
      {{{"scope", "blind"}, {"blind", 1}}, 1, 1},
      {{{"scope", "both"}, {"blind", 5}, {"after", 3}}, 8, 2},
      {{{"scope", "both"}, {"blind", 5}, {"after", 0}}, 5, 2},
      {{{"scope", "after"}, {"blind", 5}, {"after", 3}}, 3, 0},
  };
  for (const Case& c : cases) {
    json body = c.body;
    body["name"] = "plan";
    body["mode"] = "pineapple";
    body["restart"] = true;
    body["removalAttempts"] = 1;
    auto again = request(body);
    // A job on the file, so that the run's plan is taken; the run itself is stopped at once.
    {
      std::lock_guard hold(job_lock());
      Status& s = job_status();
      s = Status{};
      // The plan goes into the status of a running job on the same path; without this setup the
      // run would have nowhere to put it.
      s.running = true;
      s.path = again.path;
    }
    control = std::make_shared<Control>();
    // With the stop set before the run begins, the plan is still worked out but no hand is added,
    // so every case finds the same two stored hands.
    control->request_stop();
    (void)run(again);
    // The status is read before it is reset below, as the reset would remove the plan under test.
    json st = generation_status();
    {
      std::lock_guard hold(job_lock());
      job_status() = Status{};
    }
    ASSERT_TRUE(st.contains("plan")) << body.dump();
    EXPECT_EQ(st["plan"]["total"], c.total) << body.dump();
    EXPECT_EQ(st["plan"]["before"], c.before) << body.dump();
  }
}

}  // namespace
}  // namespace ofc_library::generate
