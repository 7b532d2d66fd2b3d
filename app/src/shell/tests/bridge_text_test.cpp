/*
 * Checks the two texts built for a page: the JSON envelope that carries a command's reply, and the
 * script that delivers a batch of events. The JSON in both is parsed back and compared as values,
 * so key order and the choice of escapes may change freely, while the call around an event batch
 * is matched character for character.
 */
#include "bridge_text.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace corvane_shell {
namespace {

using nlohmann::json;
using Kind = corvane_lib::Reply::Kind;

// An Ok text is JSON already and lands under "value" as it is, with an empty text counting as
// null. An ApiError text becomes an object under "error", while a PlainText becomes a string
// there, even when empty.
TEST(ReplyEnvelope, CarriesEachReplyKind) {
  struct Case {
    Kind kind;
    std::string text;
    json expected;
  } cases[] = {
      {Kind::Ok, "null", json{{"ok", true}, {"value", nullptr}}},
      {Kind::Ok, "", json{{"ok", true}, {"value", nullptr}}},
      {Kind::Ok, R"({"rows":[1,2],"ev":-0.5})", json{{"ok", true}, {"value", {{"rows", {1, 2}}, {"ev", -0.5}}}}},
      {Kind::Ok, R"("text")", json{{"ok", true}, {"value", "text"}}},
      {Kind::ApiError, R"({"code":"invalid_input","message":"Unknown solver panel."})",
       json{{"ok", false}, {"error", {{"code", "invalid_input"}, {"message", "Unknown solver panel."}}}}},
      {Kind::PlainText, "Command nope is not available.",
       json{{"ok", false}, {"error", "Command nope is not available."}}},
      {Kind::PlainText, "quote \" backslash \\ newline \n tab \t </script>",
       json{{"ok", false}, {"error", "quote \" backslash \\ newline \n tab \t </script>"}}},
      {Kind::PlainText, "", json{{"ok", false}, {"error", ""}}},
  };
  for (const Case& c : cases) {
    std::string envelope = reply_envelope({c.kind, c.text});
    EXPECT_EQ(json::parse(envelope), c.expected) << envelope;
  }
}

// The byte 0xff never occurs in UTF-8, and json::parse throws on it, so the envelope has to carry
// U+FFFD (EF BF BD) in its place.
TEST(ReplyEnvelope, PlainTextThatIsNotUtf8StillParses) {
  std::string envelope = reply_envelope({Kind::PlainText, std::string("bad \xff byte")});
  json parsed = json::parse(envelope);
  EXPECT_EQ(parsed["error"], "bad \xEF\xBF\xBD byte");
}

// The array handed to __corvaneDeliver, read back from the script text.
json delivered(const std::string& script) {
  // The && makes the script do nothing in a page that has not defined the function.
  const std::string head = "window.__corvaneDeliver&&window.__corvaneDeliver(";
  const std::string tail = ");";
  EXPECT_EQ(script.compare(0, head.size(), head), 0) << script;
  EXPECT_EQ(script.compare(script.size() - tail.size(), tail.size(), tail), 0) << script;
  return json::parse(script.substr(head.size(), script.size() - head.size() - tail.size()));
}

TEST(DeliveryScript, KeepsOrderAndPassesPayloadsAsText) {
  std::vector<std::pair<std::string, std::string>> events = {
      {"solver-progress", R"({"done":1,"job":7,"panel":"trainer","total":24,"worker":0})"},
      {"generation-status", R"({"state":"running"})"},
      {"solver-progress", R"({"done":24})"},
      // A payload that would break out of a script if it were pasted in as code.
      {"x\"]);alert(1);//", "\"]);alert(2);//\u2028"},
  };
  json batch = delivered(delivery_script(events));
  ASSERT_EQ(batch.size(), events.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(batch[i][0], events[i].first) << i;
    EXPECT_EQ(batch[i][1], events[i].second) << i;
  }
}

TEST(DeliveryScript, EmptyBatch) { EXPECT_EQ(delivered(delivery_script({})), json::array()); }

}  // namespace
}  // namespace corvane_shell
