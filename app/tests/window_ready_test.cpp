/*
 * Checks that generator statuses reach the window as compact JSON events once the window is ready,
 * and that one published earlier is dropped.
 */
#include <gtest/gtest.h>

#include "corvane_lib/commands.hpp"
#include "fakes.hpp"
#include "ofc_library/generation.hpp"

namespace corvane_lib {
namespace {

TEST(WindowReady, ForwardsEveryGeneratorStatusAsAnEvent) {
  corvane_test::RecordingHost host;
  ofc_library::generate::publish_status(nlohmann::json{{"before", true}});  // nobody listens yet
  on_window_ready(host);
  nlohmann::json status = ofc_library::generate::generation_status();
  ofc_library::generate::publish_status(status);
  ofc_library::generate::publish_status(nlohmann::json{{"running", true}, {"tail", {"a"}}});
  auto events = host.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "generation-status");
  EXPECT_EQ(nlohmann::json::parse(events[0].payload), status);
  EXPECT_EQ(events[0].payload.find(' '), std::string::npos) << "compact JSON";
  EXPECT_EQ(events[1].payload, R"({"running":true,"tail":["a"]})");
  // The listener is process-wide while the host is local to this test, so it must be cleared
  // before the host goes away.
  ofc_library::generate::set_generation_status_listener(nullptr);
}

}  // namespace
}  // namespace corvane_lib
