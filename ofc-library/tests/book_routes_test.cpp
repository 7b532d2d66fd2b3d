// The book through the library routes: started on the active library as a generation job, and
// answered in the asker's suits.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "fake_search.hpp"
#include "job_record.hpp"
#include "library_site.hpp"
#include "ofc_library/book.hpp"

namespace ofc_library::generate {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Drives the book's HTTP routes from request to stored answer, with a fake search in place of the
// real one so that jobs finish quickly and solve calls can be counted. A posted plan starts a
// background job. The tests poll its status until it ends, then read the results back through the
// answer and solution routes. The search and the job status are shared by the whole process, so
// each test installs its own fake and puts both back afterwards.
class BookRoutes : public ofc_library_test::LibrarySite {
 protected:
  // Made anew with the fixture, so calls() counts from zero in each test, across a restart within
  // it.
  std::shared_ptr<ofc_library_test::FakeSearch> fake =
      std::make_shared<ofc_library_test::FakeSearch>();
  void SetUp() override { set_book_search(fake); }
  // The wait comes first: a job still running would otherwise lose its search or write into the
  // status just reset. The reset holds the job lock and keeps one test's exit code and tail out of
  // the next.
  void TearDown() override {
    wait_for_job();
    set_book_search(nullptr);
    std::lock_guard hold(job_lock());
    job_status() = Status{};
  }
  // Gives up after 20 seconds and returns the status either way, so a hung job fails the caller's
  // checks instead of blocking the run.
  json wait_for_job() {
    auto end = std::chrono::steady_clock::now() + 20s;
    while (generation_status()["running"].get<bool>() && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(20ms);  // the job thread leaves the pipeline
    return generation_status();
  }
  // 50 is the lowest final sample count a book request accepts; limit cuts the book to its first
  // hands in key order.
  static json plan(int limit) {
    return {{"mode", "pineapple"}, {"samples", 50}, {"screenSamples", 10},
            {"stageSamples", 20},  {"limit", limit}};
  }
  static std::string codes(std::span<const Card> cards) {
    std::string out;
    for (Card c : cards) out += (out.empty() ? "" : ",") + std::to_string(c);
    return out;
  }
};

TEST_F(BookRoutes, TheScreenStartsABookOnTheActiveLibraryAsAJob) {
  auto started = call("POST", "/api/book", plan(4));
  ASSERT_TRUE(started) << started.error();
  EXPECT_TRUE((*started)["running"].get<bool>());
  EXPECT_EQ((*started)["database"], "Library.sqlite");
  json status = wait_for_job();
  EXPECT_EQ(status["exitCode"], 0) << status.dump();
  EXPECT_EQ(status["completedBlind"], 4);
  EXPECT_EQ(status["tail"].back(), "Book finished.");
  EXPECT_EQ(fake->calls().size(), 4u);

  // A restart runs the book again, which finds every hand stored.
  ASSERT_TRUE(call("POST", "/api/generate/restart"));
  status = wait_for_job();
  EXPECT_EQ(status["exitCode"], 0) << status.dump();
  // Skipped hands do not count as completed, and the unchanged four calls below show that none was
  // solved again.
  EXPECT_EQ(status["completed"], 0);
  EXPECT_EQ(status["tail"][0], "Skipping stored blind hand " + book_hands(Format::Pineapple)[0].key + ".");
  EXPECT_EQ(fake->calls().size(), 4u);

  // Another plan on the same library is refused before any job starts; so is another library's
  // generated content.
  json other = plan(4);
  other["samples"] = 60;
  EXPECT_EQ(error("POST", "/api/book", other), kOtherBookMessage);
  EXPECT_EQ(error("POST", "/api/book", json{{"samples", 50}}),
            "A book needs a format: pineapple, pineapple27, progressive, ultimate or upj27.");
  EXPECT_FALSE(generation_status()["running"].get<bool>());
}

TEST_F(BookRoutes, TheAnswerComesBackInTheAskersSuits) {
  ASSERT_TRUE(call("POST", "/api/book", plan(3)));
  ASSERT_EQ(wait_for_job()["exitCode"], 0);
  // Index 2 is the last hand a book of three holds; index 3, used further down, is the first it
  // lacks.
  const CanonicalHand stored = book_hands(Format::Pineapple)[2];
  // The same hand with spades as diamonds, hearts as clubs, clubs as spades, diamonds as hearts,
  // asked in another order.
  const std::array<uint8_t, 4> to{3, 2, 0, 1};
  std::vector<Card> asked;
  // Card codes are 13 per suit, so card 14 (rank 1, suit 1) becomes 1 + 13 * 2 = 27. Inserting at
  // the front reverses the order. A joker (52 up) would index past the table, but this format's
  // deck has none.
  for (Card c : stored.cards) asked.insert(asked.begin(), static_cast<Card>(c % 13 + 13 * to[c / 13]));
  std::vector<Card> asked_sorted = asked;
  std::sort(asked_sorted.begin(), asked_sorted.end());

  json answer = get("/api/book/answer?mode=pineapple&cards=" + codes(asked));
  ASSERT_TRUE(answer["found"].get<bool>()) << answer.dump();
  EXPECT_EQ(answer["book"]["samples"], 50);
  EXPECT_EQ(answer["book"]["stageSamples"], 20);
  EXPECT_EQ(answer["book"]["hands"], 3);
  const json& solution = answer["solution"];
  EXPECT_EQ(solution["heroKey"], stored.key);
  EXPECT_EQ(solution["storedCards"], json(stored.cards));
  std::vector<Card> hero = solution["heroCards"].get<std::vector<Card>>();
  std::sort(hero.begin(), hero.end());
  EXPECT_EQ(hero, asked_sorted);

  // Every line holds the asked cards, row for row the stored line relabelled.
  json detail = get("/api/solution/" + std::to_string(solution["id"].get<int64_t>()));
  ASSERT_EQ(solution["candidates"].size(), detail["candidates"].size());
  ASSERT_FALSE(detail["candidates"].empty());
  for (size_t i = 0; i < detail["candidates"].size(); ++i) {
    const json& mine = solution["candidates"][i];
    const json& kept = detail["candidates"][i];
    std::vector<Card> all;
    for (const char* row : {"top", "mid", "bot"}) {
      ASSERT_EQ(mine["rows"][row].size(), kept["rows"][row].size());
      for (size_t k = 0; k < kept["rows"][row].size(); ++k) {
        const int c = kept["rows"][row][k].get<int>();
        EXPECT_EQ(mine["rows"][row][k].get<int>(), c % 13 + 13 * to[c / 13]);
      }
      for (const json& c : mine["rows"][row]) all.push_back(c.get<Card>());
    }
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, asked_sorted);
    EXPECT_EQ(mine["ev"], kept["ev"]);
    EXPECT_EQ(mine["samples"], kept["samples"]);
    // The key must be rebuilt from the relabelled rows, as the stored one names the cards in their
    // old suits.
    EXPECT_EQ(mine["setKey"], set_key(mine["rows"]["top"].get<std::vector<Card>>(),
                                      mine["rows"]["mid"].get<std::vector<Card>>(),
                                      mine["rows"]["bot"].get<std::vector<Card>>(), -1));
  }

  // Not held, or another format: nothing from the book.
  const json nothing = json::parse(R"({"found":false})");
  const CanonicalHand absent = book_hands(Format::Pineapple)[3];
  EXPECT_EQ(get("/api/book/answer?mode=pineapple&cards=" + codes(absent.cards)), nothing);
  EXPECT_EQ(get("/api/book/answer?mode=ultimate&cards=" + codes(asked)), nothing);
  // In turn: four cards, a repeated card, a code outside this deck, an unknown format, a code that
  // is no number, and no format.
  for (std::string bad : {"mode=pineapple&cards=1,2,3,4", "mode=pineapple&cards=1,2,3,4,4",
                          "mode=pineapple&cards=1,2,3,4,52", "mode=omaha&cards=1,2,3,4,5",
                          "mode=pineapple&cards=1,2,3,4,x", "cards=1,2,3,4,5"}) {
    EXPECT_EQ(error("GET", "/api/book/answer?" + bad),
              "A book answer needs a format and five different card codes.")
        << bad;
  }
  // Code 52 is a joker here, so the request is valid and merely finds nothing.
  EXPECT_EQ(get("/api/book/answer?mode=upj27&cards=1,2,3,4,52"), nothing);
}

}  // namespace
}  // namespace ofc_library::generate
