// The texts that travel between the shell and the bridge script in the pages.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane_lib/host.hpp"

namespace corvane_shell {

// The reply handed back to the bridge script, which parses it and settles the page's promise:
//   {"ok":true,"value":V}     resolves with V
//   {"ok":false,"error":E}    rejects with E: the error record, or the bridge's plain text
std::string reply_envelope(const corvane_lib::Reply& reply);

// A script that hands a batch of events, in order, to the bridge script of the current page.
// Each payload travels as a string and is parsed by the bridge script, so no payload text can
// end up as code.
std::string delivery_script(const std::vector<std::pair<std::string, std::string>>& events);

// `s` as a JSON string; bytes that are not UTF-8 become U+FFFD.
std::string json_string(std::string_view s);

}  // namespace corvane_shell
