#include "ofc_library/book.hpp"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <functional>
#include <iterator>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include "fake_search.hpp"
#include "ofc_library/library_file.hpp"
#include "temp_folder.hpp"

namespace ofc_library::generate {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ofc_library_test::FakeSearch;
using ofc_library_test::TempFolder;

// A query's rows as text: reals in their shortest exact form, NULL as "NULL".
using Table = std::vector<std::vector<std::string>>;
Table rows(const fs::path& file, const std::string& sql) {
  SQLite::Database db(file.string(), SQLite::OPEN_READONLY);
  SQLite::Statement st(db, sql);
  Table out;
  while (st.executeStep()) {
    std::vector<std::string> row;
    for (int i = 0; i < st.getColumnCount(); ++i) {
      SQLite::Column col = st.getColumn(i);
      if (col.isNull()) {
        row.push_back("NULL");
      } else if (col.isFloat()) {
        char buf[64];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, col.getDouble());
        (void)ec;
        row.emplace_back(buf, end);
      } else {
        row.push_back(col.getString());
      }
    }
    out.push_back(std::move(row));
  }
  return out;
}

// A book's hands as stored, whatever the order they were written in: every solution column but
// the id and the time, and every candidate column but the ids.
Table book_rows(const fs::path& file) {
  Table all = rows(file,
                   "SELECT scenario_type, hero_key, hero_cards_json, opponent_key, archetype, "
                   "features_json, samples, screen_samples, seed, policy, fl_value, "
                   "effective_stack, max_refantasy, best_set_key, best_ev, best_ci95 FROM "
                   "solutions ORDER BY hero_key");
  for (auto& row : rows(file,
                        "SELECT s.hero_key, c.rank, c.set_key, c.top_json, c.mid_json, "
                        "c.bot_json, c.ev, c.ci95, c.ev_loss, c.loss_ci95, c.samples, "
                        "c.foul_pct, c.opponent_foul_pct, c.fantasyland_pct, c.avg_royalties, "
                        "c.row_points, c.royalty_net, c.fantasyland_net FROM candidates c JOIN "
                        "solutions s ON s.id = c.solution_id ORDER BY s.hero_key, c.rank")) {
    all.push_back(std::move(row));
  }
  return all;
}

TEST(BookHands, EveryCanonicalOpeningOnceInKeyOrder) {
  const auto pineapple = book_hands(Format::Pineapple);
  ASSERT_EQ(pineapple.size(), 134459u) << "five-card hands of 52 cards up to suit relabelling";
  for (size_t i = 0; i < pineapple.size(); ++i) {
    const CanonicalHand& h = pineapple[i];
    ASSERT_EQ(canonical_hand(h.cards).key, h.key);
    ASSERT_TRUE(std::is_sorted(h.cards.begin(), h.cards.end()));
    if (i > 0) {
      ASSERT_LT(pineapple[i - 1].key, h.key) << i;
    }
  }
  // The joker deck adds a joker to every canonical four-card hand (16,432 of them, once per
  // joker) and both jokers to every three-card hand (1,755).
  const size_t fours = 16432, threes = 1755;
  const auto upj = book_hands(Format::Upj27);
  EXPECT_EQ(upj.size(), pineapple.size() + 2 * fours + threes);
  EXPECT_EQ(std::count_if(upj.begin(), upj.end(),
                          [](const CanonicalHand& h) { return h.cards.back() == 53; }),
            static_cast<std::ptrdiff_t>(fours + threes));
  for (Format f : {Format::Pineapple27, Format::Progressive, Format::Ultimate}) {
    EXPECT_EQ(book_hands(f, 3).size(), 3u);
  }
  const auto cut = book_hands(Format::Upj27, 40);
  ASSERT_EQ(cut.size(), 40u);
  EXPECT_TRUE(std::equal(cut.begin(), cut.end(), upj.begin(),
                         [](const auto& a, const auto& b) { return a.key == b.key; }));
  EXPECT_EQ(book_seed(0), 20365532u);
  EXPECT_EQ(book_seed(41010), 20260803u + 104729u * 41011u) << "wraps at 2^32";
}

class Book : public ::testing::Test {
 protected:
  TempFolder tmp;
  std::shared_ptr<Control> control = std::make_shared<Control>();
  std::vector<std::string> log;
  LogSink sink = [this](std::string line) { log.push_back(std::move(line)); };

  BookRequest request(const std::string& file, json body) {
    if (!body.contains("mode")) body["mode"] = "pineapple";
    auto r = prepare_book(tmp / file, body, 4);
    EXPECT_TRUE(r) << r.error();
    return *r;
  }
  static json tiny(int limit) {
    return {{"samples", 50}, {"screenSamples", 10}, {"stageSamples", 20}, {"limit", limit}};
  }
  Result<RunEnd> run(SearchEngine& engine, const BookRequest& r) {
    return book_into(engine, r, control, sink);
  }
  // The n shards of the book of `limit` hands, solved by `engine` into <stem>0.sqlite, ...
  std::vector<fs::path> shards(SearchEngine& engine, int limit, int n, const std::string& stem) {
    std::vector<fs::path> files;
    for (int i = 0; i < n; ++i) {
      json body = tiny(limit);
      body["shard"] = i;
      body["shards"] = n;
      const std::string name = stem + std::to_string(i) + ".sqlite";
      EXPECT_TRUE(run(engine, request(name, body)));
      files.push_back(tmp / name);
    }
    return files;
  }
};

TEST_F(Book, ShardsMergedEqualTheSingleRunHandForHand) {
  auto engine = engine_search();
  const int hands = 4;
  ASSERT_TRUE(run(*engine, request("single.sqlite", tiny(hands))));
  const Table single = book_rows(tmp / "single.sqlite");
  ASSERT_EQ(rows(tmp / "single.sqlite", "SELECT COUNT(*) FROM solutions")[0][0], "4");
  {
    const uint32_t n = 3;
    std::vector<fs::path> shards;
    for (uint32_t i = 0; i < n; ++i) {
      json body = tiny(hands);
      body["shard"] = i;
      body["shards"] = n;
      body["threads"] = 1 + i % 2;  // results do not depend on it
      const std::string name = "s" + std::to_string(n) + "-" + std::to_string(i) + ".sqlite";
      ASSERT_TRUE(run(*engine, request(name, body)));
      shards.push_back(tmp / name);
    }
    // Handed over in another order than their indexes.
    std::reverse(shards.begin(), shards.end());
    const fs::path merged = tmp / ("merged" + std::to_string(n) + ".sqlite");
    auto report = book_merge(merged, shards);
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(report->merged, 4u);
    EXPECT_EQ(report->per_shard, (std::vector<uint32_t>{1, 1, 2}));
    EXPECT_TRUE(report->missing.empty());
    EXPECT_TRUE(report->repeated.empty());
    EXPECT_EQ(book_rows(merged), single);
    const std::string metadata = "SELECT key, value FROM metadata ORDER BY key";
    Table merged_meta = rows(merged, metadata), single_meta = rows(tmp / "single.sqlite", metadata);
    ASSERT_EQ(merged_meta.size(), 7u);
    ASSERT_EQ(single_meta.size(), 7u);
    // The same metadata but the run's thread count, which is none of the book's.
    for (Table* t : {&merged_meta, &single_meta}) {
      for (auto& row : *t) {
        if (row[0] != "generator_options") continue;
        json options = json::parse(row[1]);
        options.erase("threads");
        row[1] = options.dump();
      }
    }
    EXPECT_EQ(merged_meta, single_meta);
  }
}

TEST_F(Book, HandsSeedsAndAResumedRun) {
  FakeSearch fake;
  const auto keys = book_hands(Format::Pineapple, 7);
  // Stopped at the third hand: two are committed.
  fake.before = [&](size_t call) {
    if (call == 3) control->request_stop();
  };
  BookRequest r = request("book.sqlite", tiny(7));
  std::vector<BookStep> steps;
  auto first = book_into(fake, r, control, sink, [&](const BookStep& s) { steps.push_back(s); });
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, RunEnd::Stopped);
  EXPECT_EQ(log.back(), "Generation stopped before the next hand was committed.");
  ASSERT_EQ(steps.size(), 2u);
  control->end_run();
  fake.before = nullptr;
  steps.clear();
  ASSERT_TRUE(book_into(fake, r, control, sink, [&](const BookStep& s) { steps.push_back(s); }));
  ASSERT_EQ(steps.size(), 7u);
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(steps[i].index, i);
    EXPECT_EQ(steps[i].key, keys[i].key);
    EXPECT_EQ(steps[i].skipped, i < 2);
    EXPECT_EQ(steps[i].done, i + 1);
    EXPECT_EQ(steps[i].total, 7u);
  }
  EXPECT_EQ(log.back(), "Book finished.");
  // Solved once each, with the seed of its place and the blind plan.
  const auto calls = fake.calls();
  ASSERT_EQ(calls.size(), 3u + 5u);
  EXPECT_EQ(calls[7].cards, keys[6].cards);
  EXPECT_EQ(calls[7].seed, book_seed(6));
  EXPECT_EQ(calls[7].plan.keep1, 28u);
  EXPECT_EQ(calls[7].plan.keep2, 7u);
  EXPECT_EQ(calls[7].plan.samples3, 50);
  const Table stored = rows(tmp / "book.sqlite",
                            "SELECT hero_key, seed, scenario_type, hero_cards_json FROM solutions "
                            "ORDER BY id");
  ASSERT_EQ(stored.size(), 7u);
  EXPECT_EQ(stored[6][0], keys[6].key);
  EXPECT_EQ(stored[6][1], std::to_string(book_seed(6)));
  EXPECT_EQ(stored[6][2], "blind");

  // Shard 1 of 3 takes the indexes 1 and 4 of a book of six.
  FakeSearch sharded;
  json body = tiny(6);
  body["shard"] = 1;
  body["shards"] = 3;
  steps.clear();
  ASSERT_TRUE(book_into(sharded, request("shard.sqlite", body), control, sink,
                        [&](const BookStep& s) { steps.push_back(s); }));
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].index, 1u);
  EXPECT_EQ(steps[1].index, 4u);
  EXPECT_EQ(steps[1].total, 2u);
  EXPECT_EQ(sharded.calls()[1].seed, book_seed(4));
}

TEST_F(Book, RequestChecks) {
  struct Case {
    json body;
    std::string message;
  } cases[] = {
      {json::object(), "A book needs a format: pineapple, pineapple27, progressive, ultimate or upj27."},
      {{{"mode", "omaha"}}, "A book needs a format: pineapple, pineapple27, progressive, ultimate or upj27."},
      {{{"mode", "upj27"}, {"policy", "v4"}}, std::string(kBadPolicyMessage)},
      {{{"mode", "upj27"}, {"samples", 10}}, "Final samples must be between 50 and 100000."},
      {{{"mode", "upj27"}, {"threads", 9}}, "Threads must be between 1 and 4."},
      {{{"mode", "upj27"}, {"limit", -1}},
       "The book's hand limit must be a whole number between 0 and 1000000."},
      {{{"mode", "upj27"}, {"shards", 0}}, "Shards must be a whole number between 1 and 100000."},
      {{{"mode", "upj27"}, {"shard", 3}, {"shards", 3}},
       "Shard must be a whole number between 0 and 2."},
      {{{"mode", "upj27"}, {"shard", 1.5}, {"shards", 3}},
       "Shard must be a whole number between 0 and 2."},
  };
  for (const Case& c : cases) {
    auto r = prepare_book(tmp / "x.sqlite", c.body, 4);
    ASSERT_FALSE(r) << c.body.dump();
    EXPECT_EQ(r.error(), c.message);
  }
  auto ok = prepare_book(tmp / "x.sqlite", {{"mode", "upj27"}}, 4);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->plan.samples, 5000);
  EXPECT_EQ(ok->plan.screen_samples, 80);
  EXPECT_EQ(ok->plan.stage_samples, 300);
  EXPECT_EQ(ok->plan.fl_value, 22);
  EXPECT_EQ(ok->plan.max_refantasy, 3);
  EXPECT_EQ(ok->plan.policy, "v5");
  EXPECT_EQ(ok->limit, 0u);
  EXPECT_EQ(ok->shards, 1u);
  EXPECT_FALSE(fs::exists(tmp / "x.sqlite")) << "a request touches no file";
}

TEST_F(Book, RefusesLibrariesOfOtherWork) {
  FakeSearch fake;
  ASSERT_TRUE(run(fake, request("book.sqlite", tiny(3))));
  // Another plan, another cut, another format on the same file.
  json samples = tiny(3);
  samples["samples"] = 60;
  json cut = tiny(4);
  json format = tiny(3);
  format["mode"] = "ultimate";
  for (const json& body : {samples, cut, format}) {
    auto end = run(fake, request("book.sqlite", body));
    ASSERT_FALSE(end) << body.dump();
    EXPECT_EQ(end.error(), kOtherBookMessage);
  }
  // Threads and shards are not part of the book.
  json threads = tiny(3);
  threads["threads"] = 2;
  EXPECT_TRUE(run(fake, request("book.sqlite", threads)));
  EXPECT_EQ(fake.calls().size(), 3u) << "nothing left to solve";

  // A library that generation filled is not a book.
  {
    auto c = std::move(open_database(tmp / "generated.sqlite")).value();
    c.execute(
        "INSERT INTO solutions(scenario_type, hero_key, hero_cards_json, archetype, "
        "features_json, samples, screen_samples, seed, best_set_key, best_ev, best_ci95, "
        "foul_pct, fantasyland_pct, avg_royalties) VALUES('blind', 'k', '[]', 'pair', '{}', 1, 1, "
        "1, 's', 0, 0, 0, 0, 0)");
  }
  auto end = run(fake, request("generated.sqlite", tiny(3)));
  ASSERT_FALSE(end);
  EXPECT_EQ(end.error(), kNotABookMessage);
  auto merged = book_merge(tmp / "generated.sqlite", {tmp / "book.sqlite"});
  ASSERT_FALSE(merged);
  EXPECT_EQ(merged.error(), kNotABookMessage);
  EXPECT_EQ(rows(tmp / "generated.sqlite", "SELECT COUNT(*) FROM solutions")[0][0], "1");
}

TEST_F(Book, MergeRefusesOtherBooksAndReportsMissingAndRepeatedHands) {
  FakeSearch fake;
  const std::vector<fs::path> shard = shards(fake, 7, 3, "part");
  json other = tiny(7);
  other["policy"] = "v3";
  other["shard"] = 1;
  other["shards"] = 3;
  ASSERT_TRUE(run(fake, request("other.sqlite", other)));
  {
    auto c = std::move(open_database(tmp / "plain.sqlite")).value();
  }

  struct Refusal {
    std::vector<fs::path> shards;
    std::string message;
  } refusals[] = {
      {{shard[0], tmp / "other.sqlite"},
       "The shard " + (tmp / "other.sqlite").string() +
           " belongs to a book of another format, plan or size."},
      {{shard[0], tmp / "plain.sqlite"},
       "The shard " + (tmp / "plain.sqlite").string() + " is not part of a book."},
      {{shard[0], tmp / "absent.sqlite"}, "No shard file at " + (tmp / "absent.sqlite").string() + "."},
      {{}, "A merge needs at least one shard."},
  };
  for (const Refusal& r : refusals) {
    auto report = book_merge(tmp / "merged.sqlite", r.shards);
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error(), r.message);
    EXPECT_FALSE(fs::exists(tmp / "merged.sqlite")) << "refused before the target is opened";
    EXPECT_FALSE(fs::exists(tmp / "absent.sqlite"));
  }

  {
    // Another writer on the target.
    auto held = GenerationLock::take(tmp / "merged.sqlite");
    ASSERT_TRUE(held) << held.error();
    auto report = book_merge(tmp / "merged.sqlite", {shard[0]});
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error(), kGenerationRunningMessage);
  }

  const auto keys = book_hands(Format::Pineapple, 7);
  // Shard 1 is missing (indexes 1 and 4); shard 0 comes twice.
  auto partial = book_merge(tmp / "merged.sqlite", {shard[0], shard[2], shard[0]});
  ASSERT_TRUE(partial) << partial.error();
  EXPECT_EQ(partial->merged, 5u);
  EXPECT_EQ(partial->per_shard, (std::vector<uint32_t>{3, 2, 0}));
  EXPECT_EQ(partial->missing, (std::vector<std::string>{keys[1].key, keys[4].key}));
  EXPECT_EQ(partial->repeated,
            (std::vector<std::string>{keys[0].key, keys[3].key, keys[6].key}));
  const json printed = partial->to_json();
  EXPECT_FALSE(printed["complete"].get<bool>());
  EXPECT_EQ(printed["missingCount"], 2);
  EXPECT_EQ(printed["repeatedCount"], 3);
  EXPECT_EQ(printed["missing"], json(partial->missing));

  // The missing shard later: only its hands are copied.
  auto rest = book_merge(tmp / "merged.sqlite", {shard[1], shard[0]});
  ASSERT_TRUE(rest) << rest.error();
  EXPECT_EQ(rest->present, 5u);
  EXPECT_EQ(rest->merged, 2u);
  EXPECT_TRUE(rest->missing.empty());
  EXPECT_TRUE(rest->repeated.empty());
  EXPECT_EQ(rows(tmp / "merged.sqlite", "SELECT COUNT(*) FROM candidates")[0][0],
            std::to_string(7 * 3));

  // A merged book goes on as a book: a run of the same book finds nothing to do.
  FakeSearch again;
  ASSERT_TRUE(run(again, request("merged.sqlite", tiny(7))));
  EXPECT_TRUE(again.calls().empty());
}

// Random bytes over every page but the first, as a disk or a copy gone wrong leaves a file: it
// still opens, and SQLite's quick check finds the damage.
void damage(const fs::path& file) {
  const auto size = fs::file_size(file);
  std::string bytes(size - 4096, '\0');
  uint32_t x = 12345;
  for (char& c : bytes) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
  out.seekp(4096);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string file_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Before anything is written, a merge checks every shard and its target: a target that is one of
// the shards, a damaged shard and a target holding tables of its own are refused, named.
TEST_F(Book, MergeChecksEveryShardAndTheTargetBeforeWriting) {
  FakeSearch fake;
  const std::vector<fs::path> shard = shards(fake, 4, 2, "s");
  const std::string first = file_bytes(shard[0]), second = file_bytes(shard[1]);

  // The target is one of the shards, under its own name or another path to it.
  for (const fs::path& target : {shard[0], tmp / "." / "s0.sqlite"}) {
    auto report = book_merge(target, {shard[0], shard[1]});
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error(),
              "The merge's target " + target.string() + " is one of its shards; nothing was written.");
  }
  EXPECT_EQ(file_bytes(shard[0]), first) << "the shard's book record is as it was";
  EXPECT_FALSE(fs::exists(GenerationLock::file_of(shard[0])));

  // A damaged shard: refused, named, and the target is never made.
  fs::copy_file(shard[1], tmp / "damaged.sqlite");
  damage(tmp / "damaged.sqlite");
  const std::string damaged = file_bytes(tmp / "damaged.sqlite");
  auto refused = book_merge(tmp / "merged.sqlite", {shard[0], tmp / "damaged.sqlite"});
  ASSERT_FALSE(refused);
  const std::string lead = "The shard " + (tmp / "damaged.sqlite").string() + " is damaged, so nothing was merged. ";
  EXPECT_TRUE(refused.error().starts_with(lead)) << refused.error();
  EXPECT_FALSE(fs::exists(tmp / "merged.sqlite"));
  EXPECT_EQ(file_bytes(tmp / "damaged.sqlite"), damaged) << "a shard is only read";
  EXPECT_EQ(file_bytes(shard[0]), first);

  // A target with tables of its own is not written into, by a merge or by a run.
  {
    db::Connection c(tmp / "notes.sqlite", db::library_open_flags(), 0);
    c.execute("CREATE TABLE notes(text TEXT); INSERT INTO notes VALUES ('mine')");
  }
  const std::string notes = file_bytes(tmp / "notes.sqlite");
  const std::string foreign = std::string(kForeignTablesLead) + " (notes): " + (tmp / "notes.sqlite").string();
  auto onto = book_merge(tmp / "notes.sqlite", {shard[0], shard[1]});
  ASSERT_FALSE(onto);
  EXPECT_EQ(onto.error(), foreign);
  auto into = run(fake, request("notes.sqlite", tiny(4)));
  ASSERT_FALSE(into);
  EXPECT_EQ(into.error(), foreign);
  EXPECT_EQ(file_bytes(tmp / "notes.sqlite"), notes);
  // A damaged library is not written into by a run either.
  auto broken = run(fake, request("damaged.sqlite", tiny(4)));
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().starts_with(kDamagedLibraryLead)) << broken.error();
  EXPECT_EQ(file_bytes(tmp / "damaged.sqlite"), damaged);

  // The sound shards still merge, and the shards are unchanged by it.
  auto merged = book_merge(tmp / "merged.sqlite", {shard[0], shard[1]});
  ASSERT_TRUE(merged) << merged.error();
  EXPECT_TRUE(merged->missing.empty());
  EXPECT_EQ(merged->merged, 4u);
  EXPECT_EQ(file_bytes(shard[0]), first);
  EXPECT_EQ(file_bytes(shard[1]), second);
}

// Runs `work` in a forked child for whom folder permissions bind: a child of root (whose
// permissions never bind) becomes nobody (65534) first. The child's answer comes back as text.
std::string as_another_user(const std::function<std::string()>& work) {
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child < 0) return "no fork";
  if (child == 0) {
    ::close(fds[0]);
    std::string answer;
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      answer = "could not become nobody";
    } else {
      answer = work();
    }
    for (size_t at = 0; at < answer.size();) {
      const ssize_t n = ::write(fds[1], answer.data() + at, answer.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status)) return "the child died: " + std::to_string(status);
  return answer;
}

// A copy of `shard` that a writer left as a killed process leaves it: its last commit only in
// the -wal; with or without the -shm beside it.
fs::path left_by_a_killed_writer(const fs::path& shard, const fs::path& copy, bool keep_shm) {
  fs::copy_file(shard, copy);
  const pid_t child = ::fork();
  if (child == 0) {
    auto* c = new db::Connection(copy, db::library_open_flags(), 0);
    c->execute("UPDATE solutions SET samples = samples + 1");
    ::_exit(0);  // never closed: nothing is checkpointed
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  fs::path shm = copy;
  shm += "-shm";
  if (!keep_shm) fs::remove(shm);
  return copy;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Shards on a share this user cannot write (finished WAL-mode files whose -shm SQLite cannot
// make there) merge exactly as from a writable folder, whatever characters their names hold;
// a shard whose -wal still holds writes is refused by name; nothing is made on the share.
TEST_F(Book, ShardsOnAShareThisUserCannotWriteMergeAsFromAWritableFolder) {
  FakeSearch fake;
  const std::vector<fs::path> made = shards(fake, 5, 2, "s");
  // Names a URI would read otherwise: a query, a fragment, an escape and spaces.
  const fs::path share = tmp / "read-only share ?#%20";
  fs::create_directory(share);
  const std::vector<fs::path> shard = {share / "part #0 ?x=1.sqlite", share / "part %41 1.sqlite"};
  for (size_t i = 0; i < shard.size(); ++i) {
    ASSERT_FALSE(fs::exists(fs::path(made[i].native() + "-wal"))) << "a finished shard is all in its main file";
    ASSERT_EQ(file_bytes(made[i])[18], 2) << "a WAL-mode file";
    fs::copy_file(made[i], shard[i]);
  }
  // The same shards merged where they were made (a reader leaves its -wal and -shm there).
  const fs::path reference = tmp / "reference.sqlite";
  auto whole = book_merge(reference, made);
  ASSERT_TRUE(whole) << whole.error();
  ASSERT_TRUE(whole->missing.empty());
  const fs::path left = left_by_a_killed_writer(shard[0], share / "left #.sqlite", false);
  const fs::path left_shm = left_by_a_killed_writer(shard[0], share / "left shm.sqlite", true);
  ASSERT_GT(fs::file_size(fs::path(left.native() + "-wal")), 0u);
  ASSERT_FALSE(fs::exists(fs::path(left.native() + "-shm")));
  // An empty -wal beside a shard: every page is still in the main file.
  std::ofstream(fs::path(shard[1].native() + "-wal")).close();
  // A shard a book still holds (here, this process) is not read as immutable.
  const fs::path held = share / "held.sqlite";
  fs::copy_file(shard[1], held);
  auto holding = GenerationLock::take(held, LockHolder::Book);
  ASSERT_TRUE(holding) << holding.error();

  const fs::path out = tmp / "out";
  fs::create_directory(out);
  fs::permissions(tmp.path(), fs::perms(0755));
  fs::permissions(out, fs::perms(0777));
  for (const auto& entry : fs::directory_iterator(share)) fs::permissions(entry.path(), fs::perms(0644));
  fs::permissions(share, fs::perms(0555));
  const std::vector<std::string> before = names_in(share);
  std::vector<std::string> bytes;
  for (const std::string& name : before) bytes.push_back(file_bytes(share / name));

  const char kSeparator = '\x1f';
  const std::string answer = as_another_user([&]() -> std::string {
    if (::faccessat(AT_FDCWD, share.c_str(), R_OK | X_OK, AT_EACCESS) != 0) return "unreachable";
    if (::faccessat(AT_FDCWD, share.c_str(), W_OK, AT_EACCESS) == 0) return "writable";
    std::string plain = "read";
    try {
      SQLite::Database db(db::plain_file_name(shard[0]), SQLite::OPEN_READONLY);
      (void)db.execAndGet("PRAGMA quick_check");
    } catch (const SQLite::Exception&) {
      plain = "unreadable";
    }
    auto merged = book_merge(out / "merged.sqlite", shard);
    auto refused = book_merge(out / "refused.sqlite", {shard[0], left});
    auto through_shm = book_merge(out / "through-shm.sqlite", {left_shm, shard[1]});
    auto busy = book_merge(out / "busy.sqlite", {shard[0], held});
    return plain + kSeparator + (merged ? "merged" : merged.error()) + kSeparator +
           (refused ? "merged" : refused.error()) + kSeparator +
           (through_shm ? "merged" : through_shm.error()) + kSeparator +
           (busy ? "merged" : busy.error());
  });
  fs::permissions(share, fs::perms(0755));
  if (answer == "writable") GTEST_SKIP() << "this user cannot make a folder it cannot write";
  if (answer == "could not become nobody" || answer == "unreachable") {
    GTEST_SKIP() << "no other user to merge as (" << answer << "): root cannot drop to 65534, or "
                 << "65534 cannot reach " << tmp.path();
  }
  std::vector<std::string> parts;
  for (size_t at = 0;;) {
    const size_t end = answer.find(kSeparator, at);
    parts.push_back(answer.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  ASSERT_EQ(parts.size(), 5u) << answer;
  EXPECT_EQ(parts[0], "unreadable") << "SQLite's plain read-only open cannot read such a shard";
  ASSERT_EQ(parts[1], "merged");
  EXPECT_EQ(book_rows(out / "merged.sqlite"), book_rows(reference));
  EXPECT_EQ(parts[2], "The shard " + left.string() +
                          " was not closed cleanly: its -wal file holds writes that are not in the "
                          "shard yet, and its folder cannot be written, so nothing was merged. Copy "
                          "the shard with its -wal file to a writable folder and merge the copy.");
  EXPECT_FALSE(fs::exists(out / "refused.sqlite"));
  // Beside its -shm, SQLite reads the -wal's writes itself (into memory of its own).
  ASSERT_EQ(parts[3], "merged");
  EXPECT_EQ(rows(out / "through-shm.sqlite", "SELECT SUM(samples) FROM solutions"),
            rows(reference, "SELECT SUM(samples) + 3 FROM solutions"))
      << "shard 0's three hands carry the writer's last commit";
  EXPECT_EQ(parts[4], "The shard " + held.string() +
                          " is still being written, so nothing was merged. Merge it when its book "
                          "is done.");
  EXPECT_FALSE(fs::exists(out / "busy.sqlite"));
  EXPECT_EQ(names_in(share), before) << "nothing is made on the share";
  std::vector<std::string> after;
  for (const std::string& name : before) after.push_back(file_bytes(share / name));
  EXPECT_EQ(after, bytes) << "nothing on the share is written";
}

TEST_F(Book, TheReportListsTheFirstHundredMissingHands) {
  FakeSearch fake;
  json body = tiny(250);
  body["shard"] = 0;
  body["shards"] = 250;
  ASSERT_TRUE(run(fake, request("one.sqlite", body)));
  auto report = book_merge(tmp / "book.sqlite", {tmp / "one.sqlite"});
  ASSERT_TRUE(report) << report.error();
  ASSERT_EQ(report->missing.size(), 249u);
  const json printed = report->to_json();
  EXPECT_EQ(printed["missingCount"], 249);
  EXPECT_EQ(printed["missing"],
            json(std::vector<std::string>(report->missing.begin(), report->missing.begin() + 100)));
  EXPECT_EQ(printed["missing"][0], book_hands(Format::Pineapple)[1].key);
}

}  // namespace
}  // namespace ofc_library::generate
