// The Fantasyland routes behind the router: paths, ids, the absent body, and the answers they
// reach, over fixture libraries.
#include <gtest/gtest.h>

#include "library_site.hpp"
#include "ofc_library/fantasyland.hpp"

namespace ofc_library::api {
namespace {

using nlohmann::json;

// Two saved rows, one solved and one forced foul. Ids follow insertion order, so the pineapple row
// is 1 and the ultimate row 2, and the tests address them by those numbers.
class FlRoutes : public ofc_library_test::LibrarySite {
 protected:
  void SetUp() override {
    library({{"fantasyland",
              {{{"mode", "pineapple"},
                {"cards", "Ah Ad Ac 4c 5d 6h 7h 8d Ks Qs Js Ts 9s 2c"},
                {"top", "Ah Ad Ac"},
                {"mid", "4c 5d 6h 7h 8d"},
                {"bot", "Ks Qs Js Ts 9s"},
                {"discard", "2c"},
                {"precision", "high"},
                {"score", 60.5},
                {"royalties", 41.0},
                {"stay", 1},
                {"updated_at", "2026-01-02 00:00:00"}},
               {{"mode", "ultimate"},
                {"cards", "2s 3s 4s 5s 6s 7s 8s 9s Ts Js Qs Ks As 2h"},
                {"discard", "2s 3s 4s 5s 6s 7s 8s 9s Ts Js Qs Ks As 2h"},
                {"forced_foul", 1},
                {"max_refantasy", 3},
                {"updated_at", "2026-01-01 00:00:00"}}}}});
  }
};

TEST_F(FlRoutes, ListAndDetail) {
  json all = get("/api/fantasyland/solutions");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]["mode"], "pineapple") << "newest first";
  // Only mode selects here; the one ultimate row is the whole answer whatever the other parameters
  // say.
  json ultimate = get("/api/fantasyland/solutions?mode=ultimate&count=14&q=As&limit=1");
  ASSERT_EQ(ultimate.size(), 1u);
  EXPECT_EQ(ultimate[0]["format"], "Ultimate Progressive OFC");
  // The mode is compared with its case, and a value that matches no row gives an empty list, not
  // an error.
  EXPECT_EQ(get("/api/fantasyland/solutions?mode=Ultimate"), json::array());

  json detail = get("/api/fantasyland/solution/1");
  EXPECT_EQ(detail["id"], 1);
  // A card's code is its rank counted from 0 at the deuce plus a suit base of 0 for spades, 13
  // hearts, 26 clubs, 39 diamonds: Ah is 12 + 13 = 25, Ad 51, Ac 38.
  EXPECT_EQ(detail["rows"]["top"], json::array({25, 51, 38}));
  EXPECT_EQ(get("/api/fantasyland/solution/+2")["forcedFoul"], true);
  EXPECT_EQ(get("/api/fantasyland/solution/9/1")["id"], 1) << "the id is the last segment";
}

// The first five do not read as a 64-bit id (9223372036854775808 is one past the maximum); the
// last three read but match no row. Both kinds get the same message.
TEST_F(FlRoutes, IdsThatDoNotReadOrFindNothing) {
  for (const char* url :
       {"/api/fantasyland/solution/", "/api/fantasyland/solution/abc", "/api/fantasyland/solution/+",
        "/api/fantasyland/solution/1.0", "/api/fantasyland/solution/9223372036854775808",
        "/api/fantasyland/solution/0", "/api/fantasyland/solution/-1",
        "/api/fantasyland/solution/3"}) {
    EXPECT_EQ(error("GET", url), kFlNotFoundMessage) << url;
  }
}

TEST_F(FlRoutes, SolveReadsTheBodyOrAnEmptyOne) {
  // An absent body counts as an empty object, so the default format answers and complains of zero
  // cards.
  EXPECT_EQ(error("POST", "/api/fantasyland/solve"),
            "Ultimate + Progressive + Jokers Fantasyland requires 14 or 15 or 16 or 17 cards; "
            "received 0.");
  EXPECT_EQ(error("POST", "/api/fantasyland/solve", json{{"mode", "pineapple"}, {"cards", "As"}}),
            "Pineapple OFC Fantasyland requires 14 cards; received 1.");
  // The saved row answers without a solve, in the active library only.
  json body = {{"mode", "pineapple"},
               {"cards", "2c 9s Ts Js Qs Ks 8d 7h 6h 5d 4c Ac Ad Ah"},
               {"seed", 3}};
  // The body lists the saved hand in another order; the match ignores order, and the answer
  // returns the cards as stored.
  auto cached = call("POST", "/api/fantasyland/solve", body);
  ASSERT_TRUE(cached) << cached.error();
  EXPECT_EQ((*cached)["cached"], true);
  EXPECT_EQ((*cached)["cards"], json::array({25, 51, 38, 28, 42, 17, 18, 45, 11, 10, 9, 8, 7, 26}));
  EXPECT_EQ((*cached)["royalties"], 41.0);

  // The saved row still exists in the first library, but the lookup must go to the active one,
  // whose file is plain text, so both routes report the damage.
  active = "Other";
  build(json::array({{{"name", "Other.sqlite"}, {"text", "not a database"}}}));
  const std::string damaged = ofc_library_test::described(
      db::kDamagedLead, "file is not a database", folder / "Other.sqlite");
  EXPECT_EQ(error("POST", "/api/fantasyland/solve", body), damaged);
  EXPECT_EQ(error("GET", "/api/fantasyland/solutions"), damaged);
}

}  // namespace
}  // namespace ofc_library::api
