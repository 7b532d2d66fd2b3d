/*
 * Answers yes or no about a request from its header texts, and builds the token, the policy and
 * the script block for the pages. host_rule lowers the accepted names once and host_allowed lowers
 * each incoming header the same way, so plain comparisons are enough. No state is kept between
 * calls: the caller has to hold on to the token and the rule.
 */
#include "serve_guard.hpp"

#include <arpa/inet.h>
#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

namespace corvane_serve {
namespace {

// Only ASCII letters change and each byte stays one byte, so an offset found in a lowered text is
// also right in the original; with_scripts relies on this.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string port_text(int port) { return std::to_string(port); }

bool is_ip_literal(std::string_view name) {
  std::string text(name);
  unsigned char buffer[16];
  if (text.size() > 2 && text.front() == '[' && text.back() == ']')
    return inet_pton(AF_INET6, text.substr(1, text.size() - 2).c_str(), buffer) == 1;
  return inet_pton(AF_INET, text.c_str(), buffer) == 1;
}

// "name:port" split at its last colon outside brackets; the port part empty when absent.
std::pair<std::string_view, std::string_view> split_host(std::string_view host) {
  size_t colon = host.rfind(':');
  // In "[fe80::1]:7420" the last colon (at 9) lies after the bracket (at 8) and starts the port;
  // in "[::1]" it lies inside (2 before 4), so the whole text is the name.
  size_t bracket = host.rfind(']');
  if (colon == std::string_view::npos || (bracket != std::string_view::npos && colon < bracket))
    return {host, {}};
  return {host.substr(0, colon), host.substr(colon + 1)};
}

}  // namespace

std::string served_content_security_policy() {
  return "default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self' 'unsafe-inline'; "
         "connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'self'";
}

std::string make_token() {
  unsigned char bytes[32];
  size_t got = 0;
  // getrandom may give fewer bytes than asked or be interrupted by a signal, so the loop goes on
  // until all 32 are there.
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("no random bytes");
    }
    got += static_cast<size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

bool same_secret(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Differences are gathered with OR and the loop has no early exit; one differing bit anywhere
  // keeps diff nonzero.
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::optional<std::string> cookie_value(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    size_t end = header.find(';');
    std::string_view pair = trimmed(header.substr(0, end));
    // The last pair must empty the header here: npos + 1 wraps to 0, and substr(0) would give the
    // same text again without end.
    header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
    size_t eq = pair.find('=');
    if (eq == std::string_view::npos) continue;
    // Of two cookies with the same name the first wins. The split is at the first "=", so a value
    // may hold others.
    if (trimmed(pair.substr(0, eq)) == name) return std::string(trimmed(pair.substr(eq + 1)));
  }
  return std::nullopt;
}

std::string token_cookie_name(int port) { return "corvane_token_" + port_text(port); }

bool is_loopback(std::string_view address) {
  std::string text = lowered(address);
  if (text == "localhost" || text == "::1" || text == "[::1]") return true;
  unsigned char buffer[4];
  return inet_pton(AF_INET, text.c_str(), buffer) == 1 && buffer[0] == 127;
}

HostRule host_rule(std::string_view listen, int port, std::string_view host_name) {
  HostRule rule;
  rule.port = port;
  rule.names = {"127.0.0.1", "localhost", "[::1]"};
  std::string address = lowered(listen);
  rule.any_address = address == "0.0.0.0" || address == "::" || address == "[::]";
  if (rule.any_address) {
    if (!host_name.empty()) {
      rule.names.push_back(lowered(host_name));
      rule.names.push_back(lowered(host_name) + ".local");
    }
  } else if (!address.empty()) {
    unsigned char buffer[16];
    // A Host header writes IPv6 in brackets, so "fe80::1" is stored as "[fe80::1]"; an address
    // given with brackets does not parse here and is kept as it stands.
    bool v6 = inet_pton(AF_INET6, address.c_str(), buffer) == 1;
    rule.names.push_back(v6 ? "[" + address + "]" : address);
  }
  return rule;
}

bool host_allowed(std::string_view host, const HostRule& rule) {
  std::string text = lowered(trimmed(host));
  auto [name, port] = split_host(text);
  std::string wanted = port_text(rule.port);
  // A missing port means 80, the default of http. Ports are compared as text, so "07420" does not
  // match 7420.
  if (port.empty() ? rule.port != 80 : port != wanted) return false;
  std::string n(name);
  for (const std::string& allowed : rule.names)
    if (n == allowed) return true;
  return rule.any_address && is_ip_literal(n);
}

// This only compares headers of one request with each other, so the Host must also pass
// host_allowed: a foreign name that resolves to this computer would match itself.
bool same_origin(std::string_view origin, std::string_view host, std::string_view fetch_site) {
  if (!fetch_site.empty() && fetch_site != "same-origin") return false;
  if (origin.empty() || host.empty()) return false;
  return lowered(origin) == "http://" + lowered(host);
}

std::optional<std::string> with_scripts(std::string_view html, const std::vector<std::string>& scripts) {
  std::string block;
  for (const std::string& script : scripts) {
    // The ">" is left out of the search because "</script" followed by a space ends the element
    // too.
    if (lowered(script).find("</script") != std::string::npos) return std::nullopt;
    block += "<script>";
    block += script;
    block += "</script>";
  }
  // After the head's opening tag (whatever its attributes), else at the very start.
  std::string low = lowered(html);
  size_t at = 0;
  size_t head = low.find("<head");
  while (head != std::string::npos) {
    char next = head + 5 < low.size() ? low[head + 5] : '\0';
    // "<header" also begins with "<head"; the "e" that follows sends the search on to the next
    // match.
    if (next == '>' || next == ' ' || next == '\t' || next == '\n' || next == '\r') {
      size_t close = low.find('>', head);
      if (close != std::string::npos) at = close + 1;
      break;
    }
    head = low.find("<head", head + 1);
  }
  std::string out;
  out.reserve(html.size() + block.size());
  out.append(html.substr(0, at));
  out.append(block);
  out.append(html.substr(at));
  return out;
}

bool plain_command_name(std::string_view name) noexcept {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

}  // namespace corvane_serve
