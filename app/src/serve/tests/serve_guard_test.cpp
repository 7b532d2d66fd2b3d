/*
 * Checks the request rules and page texts against small tables of inputs and expected answers,
 * with near misses such as a wrong port, a longer name that contains the right one, or upper-case
 * markup. Where a loop walks a table, a new case is just a new row. The tests share no state and
 * need no running server.
 */
#include "serve_guard.hpp"

#include <gtest/gtest.h>

#include <set>

namespace corvane_serve {
namespace {

TEST(Token, IsFreshHexOfThirtyTwoBytes) {
  std::set<std::string> seen;
  // Fifty draws of 256 random bits do not repeat in practice, so a smaller set means that the
  // tokens are not fresh.
  for (int i = 0; i < 50; ++i) {
    std::string t = make_token();
    ASSERT_EQ(t.size(), 64u);
    EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos) << t;
    seen.insert(t);
  }
  EXPECT_EQ(seen.size(), 50u);
}

TEST(Token, ComparedWhole) {
  EXPECT_TRUE(same_secret("abc", "abc"));
  EXPECT_FALSE(same_secret("abc", "abd"));
  // A prefix must not match; without the size check the loop would read past the end of "ab".
  EXPECT_FALSE(same_secret("abc", "ab"));
  EXPECT_FALSE(same_secret("", "a"));
  EXPECT_TRUE(same_secret("", ""));
}

// A name without "=" gives none, while "name=" gives an empty value, so a caller can tell the two
// apart. Names match whole: a leading "x" is enough to miss.
TEST(Cookie, FindsTheNamedValueOnly) {
  struct Case {
    const char* header;
    const char* name;
    std::optional<std::string> value;
  } cases[] = {
      {"corvane_token_7420=abc", "corvane_token_7420", "abc"},
      {"a=1; corvane_token_7420=abc; b=2", "corvane_token_7420", "abc"},
      {"a=1;corvane_token_7420 = abc ;b=2", "corvane_token_7420", "abc"},
      {"corvane_token_7421=abc", "corvane_token_7420", std::nullopt},
      {"xcorvane_token_7420=abc", "corvane_token_7420", std::nullopt},
      {"corvane_token_7420", "corvane_token_7420", std::nullopt},
      {"", "corvane_token_7420", std::nullopt},
      {"corvane_token_7420=", "corvane_token_7420", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(cookie_value(c.header, c.name), c.value) << c.header;
  EXPECT_EQ(token_cookie_name(7420), "corvane_token_7420");
}

TEST(HostHeader, OnlyNamesOfThisServer) {
  HostRule loopback = host_rule("127.0.0.1", 7420, "desk");
  HostRule wildcard = host_rule("0.0.0.0", 7420, "desk");
  HostRule chosen = host_rule("192.168.1.5", 7420, "desk");
  HostRule v6 = host_rule("::1", 7420, "desk");
  struct Case {
    const char* host;
    const HostRule* rule;
    bool allowed;
  } cases[] = {
      {"127.0.0.1:7420", &loopback, true},
      {"localhost:7420", &loopback, true},
      {"LOCALHOST:7420", &loopback, true},
      {"[::1]:7420", &loopback, true},
      {"127.0.0.1:7421", &loopback, false},
      {"127.0.0.1", &loopback, false},
      {"evil.example:7420", &loopback, false},
      {"localhost.evil.example:7420", &loopback, false},
      {"192.168.1.5:7420", &loopback, false},
      {"desk:7420", &loopback, false},
      {"", &loopback, false},
      {"192.168.1.5:7420", &chosen, true},
      {"192.168.1.6:7420", &chosen, false},
      {"desk:7420", &chosen, false},
      {"192.168.1.6:7420", &wildcard, true},
      {"[fe80::1]:7420", &wildcard, true},
      {"desk:7420", &wildcard, true},
      {"desk.local:7420", &wildcard, true},
      {"evil.example:7420", &wildcard, false},
      {"999.1.1.1:7420", &wildcard, false},
      {"[::1]:7420", &v6, true},
  };
  // The message shows the host but not the rule, and "desk:7420" stands under three rules, so look
  // at the expected value as well.
  for (const Case& c : cases) EXPECT_EQ(host_allowed(c.host, *c.rule), c.allowed) << c.host;
  // On port 80 a Host header may leave the port out, so both forms pass; the table refuses the
  // bare form for 7420.
  HostRule port80 = host_rule("127.0.0.1", 80, "");
  EXPECT_TRUE(host_allowed("localhost", port80));
  EXPECT_TRUE(host_allowed("localhost:80", port80));
}

TEST(Origin, MustBeTheServersOwn) {
  struct Case {
    const char* origin;
    const char* host;
    const char* site;
    bool allowed;
  } cases[] = {
      {"http://127.0.0.1:7420", "127.0.0.1:7420", "", true},
      {"http://127.0.0.1:7420", "127.0.0.1:7420", "same-origin", true},
      {"http://localhost:7420", "127.0.0.1:7420", "", false},
      {"https://127.0.0.1:7420", "127.0.0.1:7420", "", false},
      {"http://evil.example", "127.0.0.1:7420", "", false},
      {"null", "127.0.0.1:7420", "", false},
      {"", "127.0.0.1:7420", "", false},
      {"http://127.0.0.1:7420", "127.0.0.1:7420", "cross-site", false},
      {"http://127.0.0.1:7420", "127.0.0.1:7420", "same-site", false},
  };
  // Four rows share their origin and host and differ only in the site, which the message does not
  // print.
  for (const Case& c : cases) EXPECT_EQ(same_origin(c.origin, c.host, c.site), c.allowed) << c.origin;
}

TEST(Loopback, Addresses) {
  for (const char* a : {"127.0.0.1", "127.1.2.3", "::1", "localhost"}) EXPECT_TRUE(is_loopback(a)) << a;
  for (const char* a : {"0.0.0.0", "::", "192.168.1.5", "128.0.0.1", "desk"}) EXPECT_FALSE(is_loopback(a)) << a;
}

TEST(Scripts, GoFirstIntoTheHead) {
  auto page = with_scripts("<!doctype html>\n<html><head><title>x</title><script>page()</script></head>",
                           {"one()", "two()"});
  ASSERT_TRUE(page);
  EXPECT_EQ(*page, "<!doctype html>\n<html><head><script>one()</script><script>two()</script><title>x</title>"
                   "<script>page()</script></head>");
  // A header element is not the head; with no head the scripts open the file.
  auto no_head = with_scripts("<header>h</header>", {"a()"});
  ASSERT_TRUE(no_head);
  EXPECT_EQ(*no_head, "<script>a()</script><header>h</header>");
  auto attributes = with_scripts("<HEAD lang=en>x", {"a()"});
  ASSERT_TRUE(attributes);
  EXPECT_EQ(*attributes, "<HEAD lang=en><script>a()</script>x");
  // HTML ends a script element at its closing tag in either case, even inside a string literal, so
  // the whole page is refused.
  EXPECT_FALSE(with_scripts("<head>", {"s = '</SCRIPT>'"}));
}

TEST(CommandName, PlainLowerCase) {
  for (const char* n : {"solve_trainer_lines", "library_api", "a", "x1"}) EXPECT_TRUE(plain_command_name(n)) << n;
  // The "é" fails because its UTF-8 bytes lie outside the accepted ASCII ranges.
  for (const char* n : {"", "Solve", "a-b", "a/b", "a b", "..", "é"}) EXPECT_FALSE(plain_command_name(n)) << n;
  EXPECT_FALSE(plain_command_name(std::string(65, 'a')));
}

TEST(Policy, KeepsTheWindowsAndAddsTheOrigin) {
  // Three directives are looked for by their text, so the others can change without a failure
  // here.
  std::string csp = served_content_security_policy();
  EXPECT_NE(csp.find("default-src 'self'"), std::string::npos);
  EXPECT_NE(csp.find("connect-src 'self'"), std::string::npos);
  EXPECT_NE(csp.find("frame-ancestors 'none'"), std::string::npos);
}

}  // namespace
}  // namespace corvane_serve
