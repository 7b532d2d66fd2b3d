// What `corvane serve` checks on every request before anything runs, and the texts it adds to
// the pages. No sockets here: each check is a function of the request's headers, so the rules
// are tested on their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane_serve {

// The content security policy of a page served over HTTP: the window's, with the requests a
// page makes kept to its own origin and no framing by another site.
std::string served_content_security_policy();

// A fresh random token: 32 bytes from the system's generator, as 64 lower-case hex digits.
// Throws when the system gives no random bytes.
std::string make_token();

// Equal texts, compared in a time that does not depend on where they first differ.
bool same_secret(std::string_view a, std::string_view b) noexcept;

// The value of the cookie `name` in a Cookie header ("a=1; b=2"); none when absent.
std::optional<std::string> cookie_value(std::string_view header, std::string_view name);

// The name of the token's cookie. Browsers keep cookies by host, not by port, so two servers on
// one computer each name theirs after their port.
std::string token_cookie_name(int port);

// Which names a request's Host header may carry.
struct HostRule {
  int port = 0;
  // Accepted as they stand (lower case), each with ":port" (and without it on port 80).
  std::vector<std::string> names;
  // Listening on every address: any IP address literal is accepted too (it cannot be a name
  // that a foreign DNS answer points at us).
  bool any_address = false;
};

// The rule for a server bound to `listen` (an address or a name) on `port`: the loopback names
// always; the listen address itself; with a wildcard address, this computer's host name and
// any address literal.
HostRule host_rule(std::string_view listen, int port, std::string_view host_name);

// Whether a Host header names this server (no DNS rebinding).
bool host_allowed(std::string_view host, const HostRule& rule);

// Whether a state-changing request comes from the server's own pages: its Origin header must be
// "http://" + its Host header, and a Sec-Fetch-Site header, when sent, "same-origin".
bool same_origin(std::string_view origin, std::string_view host, std::string_view fetch_site);

// Whether an address is one of this computer's loopback addresses (127.0.0.0/8, ::1, "localhost").
bool is_loopback(std::string_view address);

// A page with the scripts put first into its head, each in a script element of its own (ahead
// of every script of the page). None when a script holds text that would end its element.
std::optional<std::string> with_scripts(std::string_view html, const std::vector<std::string>& scripts);

// A command name as the pages write them: 1 to 64 lower-case letters, digits and "_".
bool plain_command_name(std::string_view name) noexcept;

}  // namespace corvane_serve
