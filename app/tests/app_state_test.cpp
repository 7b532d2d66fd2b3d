/*
 * Checks where the library folder is placed, what a new application state holds, how cancel gates
 * let a newer job replace an older one, and how panel names map to their positions. The folder
 * cases run as one parameterised test over a made-up environment, so the real variables play no
 * part. The gate tests rest on one rule: job 0 stands outside cancellation, neither taking the
 * token nor being stopped by it.
 */
#include "corvane_lib/app_state.hpp"
#include "command_settings.hpp"

#include <map>

#include <gtest/gtest.h>

namespace corvane_lib {
namespace {

// A name missing from `env` is an unset variable, while one mapped to "" is set but empty; the
// cases rely on the difference.
struct DirCase {
  const char* name;
  std::map<std::string, std::string> env;
  std::string expected;
};

class LibraryDir : public ::testing::TestWithParam<DirCase> {};

TEST_P(LibraryDir, PicksTheFirstUsableBase) {
  const DirCase& c = GetParam();
  auto lookup = [&](const char* name) -> std::optional<std::string> {
    auto it = c.env.find(name);
    if (it == c.env.end()) return std::nullopt;
    return it->second;
  };
  EXPECT_EQ(library_dir(lookup), std::filesystem::path(c.expected));
}

// The bytes FF and FE cannot occur in UTF-8, so this value is a path that must be passed over.
const std::string kBadUtf8 = "/x/\xFF\xFE";

// Each case name becomes part of the test's name, so it must be unique and use only letters,
// digits and underscores. Paths compare by their parts, so "./Corvane" and "Corvane" are different
// results here.
INSTANTIATE_TEST_SUITE_P(
    Cases, LibraryDir,
    ::testing::Values(
        DirCase{"appdata_first", {{"APPDATA", "/x/a"}, {"XDG_DATA_HOME", "/d"}, {"HOME", "/h"}},
                "/x/a/Corvane"},
        DirCase{"xdg_next", {{"XDG_DATA_HOME", "/d"}, {"HOME", "/h"}}, "/d/Corvane"},
        DirCase{"home_share", {{"HOME", "/h"}}, "/h/.local/share/Corvane"},
        DirCase{"nothing", {}, "./Corvane"},
        DirCase{"appdata_not_utf8", {{"APPDATA", kBadUtf8}, {"HOME", "/h"}},
                "/h/.local/share/Corvane"},
        DirCase{"xdg_relative_ignored", {{"XDG_DATA_HOME", "rel/dir"}, {"HOME", "/h"}},
                "/h/.local/share/Corvane"},
        DirCase{"xdg_empty_ignored", {{"XDG_DATA_HOME", ""}, {"HOME", "/h"}},
                "/h/.local/share/Corvane"},
        DirCase{"xdg_not_utf8", {{"XDG_DATA_HOME", kBadUtf8}, {"HOME", "/h"}},
                "/h/.local/share/Corvane"},
        DirCase{"home_not_utf8", {{"HOME", kBadUtf8}}, "./Corvane"},
        DirCase{"home_empty", {{"HOME", ""}}, "./Corvane"},
        // Set but empty still counts as set for APPDATA: the folder is relative, under the
        // current folder, as with no base at all.
        DirCase{"appdata_empty", {{"APPDATA", ""}, {"HOME", "/h"}}, "Corvane"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AppState, FreshStartHasSixIdlePanelsAndTheDefaultLibrary) {
  auto state = make_app_state();
  for (const auto& gate : state->panels) EXPECT_EQ(gate.value(), 0u);
  // The database name is shared state, read under its lock.
  std::lock_guard lock(state->active_database_lock);
  EXPECT_EQ(state->active_database, "Library");
  EXPECT_EQ(state->library_folder.filename(), "Corvane");
  EXPECT_EQ(state->processor_count, logical_processors());
}

TEST(CancelGate, ClaimAliveCancel) {
  CancelGate gate;
  gate.claim(0);
  EXPECT_EQ(gate.value(), 0u) << "job 0 must not touch the token";
  EXPECT_TRUE(gate.alive(0));
  EXPECT_FALSE(gate.alive(7));
  // The gate holds one number, the current job. After claim(7) only 7 and the exempt 0 are alive;
  // claim(8) overwrites it, which is how 7 learns that it was replaced, and cancel sets it back to
  // 0.
  gate.claim(7);
  EXPECT_TRUE(gate.alive(7));
  EXPECT_FALSE(gate.alive(8));
  EXPECT_TRUE(gate.alive(0));
  gate.claim(0);
  EXPECT_TRUE(gate.alive(7)) << "a job-0 solve leaves the running job in place";
  gate.claim(8);
  EXPECT_FALSE(gate.alive(7)) << "a newer job supersedes the older";
  gate.cancel();
  EXPECT_FALSE(gate.alive(8));
  EXPECT_TRUE(gate.alive(0));
}

TEST(CancelGate, CopiesShareOneToken) {
  CancelGate a;
  // The copy refers to the same token, so a claim through one is seen by the other, and a cancel
  // through the copy stops the original's job.
  CancelGate b = a;
  a.claim(5);
  EXPECT_TRUE(b.alive(5));
  b.cancel();
  EXPECT_EQ(a.value(), 0u);
}

TEST(Panels, NamesMatchExactlyInPanelOrder) {
  const std::vector<std::string> names = {"trainer", "taiwanese", "stats",
                                          "variance", "flvalue", "grade"};
  for (size_t i = 0; i < names.size(); ++i) {
    auto p = panel_from_name(names[i]);
    ASSERT_TRUE(p) << names[i];
    // A panel's enum value is its position in this list, so reordering either one breaks the
    // match.
    EXPECT_EQ(static_cast<size_t>(*p), i);
    EXPECT_EQ(panel_name(*p), names[i]);
  }
  // Near misses: wrong case, a trailing space, an empty name, an unknown word and a cut-off
  // "stat".
  for (const char* bad : {"Trainer", "trainer ", "", "generation", "TRAINER", "stat"}) {
    EXPECT_FALSE(panel_from_name(bad)) << bad;
  }
}

TEST(AppState, CancelSolversZeroesEveryPanel) {
  AppState state;
  // Jobs start at 1 because claim(0) changes nothing and would leave the first gate at zero even
  // without a cancel.
  for (size_t i = 0; i < state.panels.size(); ++i) state.panels[i].claim(i + 1);
  state.cancel_solvers();
  for (const auto& gate : state.panels) EXPECT_EQ(gate.value(), 0u);
}

}  // namespace
}  // namespace corvane_lib
