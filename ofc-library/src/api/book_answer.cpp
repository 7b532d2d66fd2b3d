// GET /api/book/answer: the active library's stored solution of an opening, in the asker's suits.
#include <algorithm>
#include <array>
#include <numeric>

#include "connect_detail.hpp"
#include "numbers_detail.hpp"
#include "ofc_library/book.hpp"
#include "ofc_library/keys.hpp"
#include "ofc_library/library_file.hpp"
#include "ofc_library/router.hpp"
#include "routes_detail.hpp"

namespace ofc_library::api {
namespace {

using nlohmann::json;

inline constexpr std::string_view kBadOpeningMessage =
    "A book answer needs a format and five different card codes.";

// "0,13,26,39,52": five different codes of the format's deck.
std::optional<std::vector<Card>> opening_of(std::string_view text, bool jokers) {
  // An empty text skips the loop and fails the size check below; a trailing comma leaves nothing
  // to read and simply ends the loop.
  std::vector<Card> cards;
  while (!text.empty()) {
    size_t comma = text.find(',');
    auto code = parse_int64(text.substr(0, comma));
    // Codes 52 and 53 are the jokers, taken only in the joker format. The range is checked first
    // because the cast to Card checks nothing.
    if (!code || *code < 0 || *code >= (jokers ? 54 : 52)) return std::nullopt;
    cards.push_back(static_cast<Card>(*code));
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  // adjacent_find sees only neighbours, so duplicates are looked for in a sorted copy and the
  // result keeps the asker's order.
  std::vector<Card> sorted = cards;
  std::sort(sorted.begin(), sorted.end());
  if (cards.size() != 5 || std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
    return std::nullopt;
  }
  return cards;
}

// The suit of each stored (canonical) suit in the asker's hand: a relabelling that takes the
// asker's cards onto the stored ones, turned round. When the hand leaves suits free, any of the
// fitting relabellings serves: the stored lines only hold the hand's own cards.
std::array<uint8_t, 4> suits_back(std::span<const Card> asked, std::span<const Card> stored) {
  // Maps an asker's suit to a stored suit. It starts in ascending order because next_permutation
  // reaches all 24 orders only from there; if none fits, it wraps back to this identity and the
  // suits stay as they are.
  std::array<uint8_t, 4> to{0, 1, 2, 3};
  std::vector<Card> sorted_stored(stored.begin(), stored.end());
  std::sort(sorted_stored.begin(), sorted_stored.end());
  do {
    std::vector<Card> moved;
    // Code 14 is rank 1 of suit 1; with to[1] = 0 it moves to code 1. Jokers have no suit and keep
    // their code.
    for (Card c : asked) moved.push_back(c >= 52 ? c : static_cast<Card>(c % 13 + 13 * to[c / 13]));
    std::sort(moved.begin(), moved.end());
    if (moved == sorted_stored) break;
  } while (std::next_permutation(to.begin(), to.end()));
  // Inverts the mapping: to[1] = 0 gives back[0] = 1, so stored code 1 returns as 14.
  std::array<uint8_t, 4> back{};
  for (uint8_t s = 0; s < 4; ++s) back[to[s]] = s;
  return back;
}

// Keeps the list's length and order. Jokers pass through unchanged, and an entry that is not an
// integer becomes -1.
json cards_back(const json& cards, const std::array<uint8_t, 4>& back) {
  json out = json::array();
  for (const json& c : cards) {
    int code = c.is_number_integer() ? c.get<int>() : -1;
    out.push_back(code >= 0 && code < 52 ? code % 13 + 13 * back[code / 13] : code);
  }
  return out;
}

std::vector<Card> codes_of(const json& cards) {
  std::vector<Card> out;
  for (const json& c : cards) {
    if (c.is_number_integer()) out.push_back(static_cast<Card>(c.get<int>()));
  }
  return out;
}

}  // namespace

Result<json> book_answer(const Site& site, std::string_view query) {
  auto mode_text = query_param(query, "mode");
  std::optional<Format> format = mode_text ? Format::parse(*mode_text) : std::nullopt;
  auto cards_text = query_param(query, "cards");
  if (!format || !cards_text) return fail(std::string(kBadOpeningMessage));
  auto asked = opening_of(*cards_text, *format == Format::Upj27);
  if (!asked) return fail(std::string(kBadOpeningMessage));

  std::optional<int64_t> id;
  json book = nullptr;
  {
    auto library = connect(site.folder, site.active);
    if (!library) return std::move(library).failure();
    auto found = db::attempt([&]() -> std::optional<int64_t> {
      auto stored_mode = metadata_mode(library->db);
      // A library of another format, or one whose mode cannot be read, answers found = false and
      // not an error.
      if (!stored_mode || !*stored_mode || **stored_mode != format->key()) return std::nullopt;
      db::Statement st(library->db,
                       "SELECT id FROM solutions WHERE scenario_type = ?1 AND hero_key = ?2 AND "
                       "opponent_key = ''");
      st.bind(1, "blind");
      st.bind(2, canonical_hand_key(*asked));
      if (!st.step()) return std::nullopt;
      return st.integer(0);
    });
    if (!found) return std::move(found).failure();
    id = *found;
    if (id) {
      // A missing or unreadable book record leaves "book" null; the solution is still answered.
      if (auto record = generate::read_book_record(library->db); record && *record) {
        book = (*record)->to_json();
      }
    }
  }
  if (!id) return json{{"found", false}};

  auto detail = solution_detail(site, *id);
  if (!detail) return std::move(detail).failure();
  json& solution = *detail;
  // Must be worked out before heroCards is overwritten, since it compares the asker's cards with
  // the stored ones. The same mapping then serves the rows, so hand and lines agree in suits.
  const auto back = suits_back(*asked, codes_of(solution["heroCards"]));
  solution["storedCards"] = solution["heroCards"];
  solution["heroCards"] = cards_back(solution["heroCards"], back);
  for (json& line : solution["candidates"]) {
    json& rows = line["rows"];
    for (const char* row : {"top", "mid", "bot"}) rows[row] = cards_back(rows[row], back);
    // The stored key was made from the stored suits, so it is rebuilt from the relabelled rows.
    line["setKey"] = set_key(codes_of(rows["top"]), codes_of(rows["mid"]), codes_of(rows["bot"]), -1);
  }
  return json{{"found", true}, {"book", std::move(book)}, {"solution", std::move(solution)}};
}

}  // namespace ofc_library::api
