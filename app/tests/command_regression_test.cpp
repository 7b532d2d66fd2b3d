// Requests the command fuzz target found, or that were found by hand before it: each row is
// replayed through the real table on the fuzz target's bounded engines and must get one answer of
// a kind a page may receive (a reply, "invalid_input" or "cancelled", or a plain-text rejection).
#include <string>

#include <gtest/gtest.h>

#include "bounded_engines.hpp"
#include "command_areas.hpp"
#include "invocation.hpp"

namespace {

using corvane_lib::Reply;

struct Finding {
  const char* name;
  const char* input;  // command name, a line break, the argument text
  Reply::Kind kind;   // the answer's kind since the fix
};

class NullHost final : public corvane_lib::Host {
 public:
  void emit(std::string_view, std::string) noexcept override {}
};

class CommandRegression : public ::testing::TestWithParam<Finding> {};

TEST_P(CommandRegression, AnsweredOnceAsAPageExpects) {
  static corvane_fuzz::BoundedEngines engines;
  corvane_lib::CommandTable table = corvane_fuzz::bounded_commands(engines);
  corvane_fuzz::ScratchState state;
  NullHost host;
  const Finding& f = GetParam();
  corvane_fuzz::Answered a = corvane_fuzz::invoke_and_wait(table, state.fresh(), host,
                                                           corvane_fuzz::split_input(f.input));
  EXPECT_EQ(corvane_fuzz::answer_fault(a), "");
  EXPECT_EQ(a.reply.kind, f.kind) << a.reply.text;
}

INSTANTIATE_TEST_SUITE_P(
    Findings, CommandRegression,
    ::testing::Values(
        // A number JSON can write but no double can hold failed inside the reader as "internal".
        Finding{"number_too_large_for_a_double",
                "solve_opening\n{\"body\":{\"mode\":\"pineapple\",\"cards\":[0,1,2,3,4],"
                "\"fl\":1e999,\"policy\":\"\",\"seed\":7}}",
                Reply::Kind::PlainText},
        Finding{"negative_number_too_large_in_an_ignored_key",
                "cancel_solve\n{\"panel\":\"trainer\",\"x\":-1e400}", Reply::Kind::PlainText},
        // A pruned opening race with a joker ran over the fuzz time limit on a busy machine: a
        // race too short to choose its reference line now costs what any other rollout does.
        Finding{"pruned_opening_with_a_joker",
                "solve_trainer_lines\n{\"body\":{\"mode\":\"upj27\",\"tray\":[52,12,25,3,40],"
                "\"hero\":{\"top\":[],\"mid\":[],\"bot\":[]},\"opponents\":[{\"top\":[],"
                "\"mid\":[],\"bot\":[]}],\"street\":0,\"fl\":8.5,\"policy\":\"v4\","
                "\"seed\":3735928559,\"samples\":2,\"stacks\":[100,80],\"unknownDiscards\":5,"
                "\"opponentFlCounts\":[0],\"job\":17,\"crn\":true,\"pruning\":true,"
                "\"threads\":2}}",
                Reply::Kind::Ok},
        // The Taiwanese solve ran every sample asked for: the harness caps it like the others.
        Finding{"taiwanese_solve_of_every_sample",
                "solve_taiwanese\n{\"body\":{\"heroCards\":[25,50,10,35,18,44,26],"
                "\"playerCount\":6,\"jokerCount\":2,\"samples\":4294967295,"
                "\"policy\":\"balanced\",\"seed\":1,\"threads\":8,\"job\":1}}",
                Reply::Kind::Ok}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
