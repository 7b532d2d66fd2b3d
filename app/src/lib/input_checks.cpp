/*
 * Decides whether a request can be answered and, if not, which message to send back. request_rules
 * turns the format key into a rule set, which the check functions then need for the deck size or
 * the Fantasyland sizes. Each check lists pairs of condition and message, and first_failed answers
 * with the first pair that does not hold, or with nothing. The whole list is computed before
 * first_failed looks at it, so the helpers must cope with input that an earlier condition already
 * refuses. The order of the pairs decides only which message wins.
 */
#include "input_checks.hpp"

#include <algorithm>
#include <initializer_list>

#include "measured_multipliers.hpp"

namespace corvane_lib {
namespace {

bool in_deck(const CardList& cards, const ofc_engine::Rules& rules) {
  return !first_card_outside(cards, rules.deck_size).has_value();
}

bool in_deck(const RowsIn& rows, const ofc_engine::Rules& rules) {
  return in_deck(rows.top, rules) && in_deck(rows.mid, rules) && in_deck(rows.bot, rules);
}

bool in_deck(const std::vector<RowsIn>& boards, const ofc_engine::Rules& rules) {
  return std::all_of(boards.begin(), boards.end(),
                     [&](const RowsIn& rows) { return in_deck(rows, rules); });
}

bool in_deck(const std::vector<CardList>& lists, const ofc_engine::Rules& rules) {
  return std::all_of(lists.begin(), lists.end(),
                     [&](const CardList& cards) { return in_deck(cards, rules); });
}

// Only upper limits, so a board still being filled passes: 2/5/0 does, 4/5/5 does not.
bool rows_fit(const RowsIn& rows) {
  return rows.top.size() <= 3 && rows.mid.size() <= 5 && rows.bot.size() <= 5;
}

bool rows_fit(const std::vector<RowsIn>& boards) {
  return std::all_of(boards.begin(), boards.end(),
                     [](const RowsIn& rows) { return rows_fit(rows); });
}

bool fantasyland_hand(const CardList& cards) {
  return cards.size() >= kFlHandMin && cards.size() <= kFlHandMax;
}

// The cards of one request, each marked once: `add` answers false as soon as a card comes again.
// Codes from 64 up are never in a deck and are left to the deck checks.
class SeenCards {
 public:
  // Bit c of seen_ stands for card code c. For the cards 5, 9, 5 the first two set bits 5 and 9,
  // and the second 5 finds its bit set and ends with false.
  bool add(const CardList& cards) {
    for (uint8_t c : cards) {
      // Shifting a 64-bit value by 64 or more is undefined in C++, so these codes must be skipped
      // before the shift.
      if (c >= 64) continue;
      // The one is widened first because a plain int 1 could not be shifted as far as bit 63.
      uint64_t bit = uint64_t{1} << c;
      if (seen_ & bit) return false;
      seen_ |= bit;
    }
    return true;
  }
  bool add(const RowsIn& rows) { return add(rows.top) && add(rows.mid) && add(rows.bot); }
  bool add(const std::vector<RowsIn>& boards) {
    return std::all_of(boards.begin(), boards.end(), [&](const RowsIn& r) { return add(r); });
  }
  bool add(const std::vector<CardList>& lists) {
    return std::all_of(lists.begin(), lists.end(), [&](const CardList& l) { return add(l); });
  }

 private:
  uint64_t seen_ = 0;
};

// Whether every list, taken together, holds each card at most once.
template <class... Lists>
bool distinct(const Lists&... lists) {
  // A new SeenCards for each call: cards are compared only with others named in the same call. Two
  // calls joined by && therefore let the same card stand once in each.
  SeenCards seen;
  return (seen.add(lists) && ...);
}

// Rows of 1, 2 and 5 cards leave 2 + 3 + 0 = 5 slots. A row over its limit counts as 0, because
// the unsigned subtraction would wrap to a huge number.
size_t free_slots(const RowsIn& rows) {
  const auto room = [](size_t held, size_t limit) { return held < limit ? limit - held : 0; };
  return room(rows.top.size(), 3) + room(rows.mid.size(), 5) + room(rows.bot.size(), 5);
}

// Five tray cards are all placed; of fewer, one is the discard and the others are placed.
bool tray_fits(const CardList& tray, const RowsIn& hero) {
  // A tray of three places two cards and needs two free slots. For an empty tray the subtraction
  // wraps, but the next line tests for empty first and never compares that value; check_lines
  // gives the empty tray its own message.
  size_t placed = tray.size() == 5 ? 5 : tray.size() - 1;
  return tray.empty() || placed <= free_slots(hero);
}

size_t card_count(const std::vector<CardList>& lists) {
  size_t n = 0;
  for (const CardList& l : lists) n += l.size();
  return n;
}

// Every positive Fantasyland count is one of the format's sizes; 0 and below mean none.
bool counts_known(const std::vector<int32_t>& counts, const ofc_engine::Rules& rules) {
  return std::all_of(counts.begin(), counts.end(), [&](int32_t c) {
    return c <= 0 || std::find(rules.fl_counts.begin(), rules.fl_counts.end(), c) !=
                         rules.fl_counts.end();
  });
}

// The first failed condition's message, in the order given.
Check first_failed(std::initializer_list<std::pair<bool, std::string_view>> conditions) {
  for (const auto& [ok, message] : conditions) {
    if (!ok) return invalid_input(message);
  }
  return std::nullopt;
}

// Lives at namespace scope so that a reference bound to it when a request has no opponents stays
// valid for the whole check.
const std::vector<RowsIn> kNoBoards;

}  // namespace

std::optional<ofc_engine::Rules> request_rules(const std::string& mode,
                                               const std::optional<MultiplierMap>& multipliers) {
  std::optional<ofc_engine::Mode> parsed = ofc_engine::Mode::parse(mode);
  if (!parsed) return std::nullopt;
  return with_measured_multipliers(*parsed, multipliers);
}

Check check_lines(const ofc_engine::Rules& rules, const LinesBody& body) {
  const std::vector<RowsIn>& opponents = body.opponents ? *body.opponents : kNoBoards;
  const std::vector<int32_t> no_counts;
  const std::vector<int32_t>& counts = body.opponent_fl_counts ? *body.opponent_fl_counts
                                                               : no_counts;
  const CardList no_cards;
  const CardList& discards = body.discards ? *body.discards : no_cards;
  const size_t deck = rules.deck_size;
  bool cards = in_deck(body.tray, rules) && in_deck(body.hero, rules) &&
               in_deck(opponents, rules) && in_deck(discards, rules) &&
               in_deck(body.opponent_discards, rules);
  // Row length is tested before the tray's room, so an overlong row is reported as such and not as
  // a lack of room. The tray, the boards and the discards go into one distinct call, since no card
  // may stand in two of them.
  return first_failed(
      {{cards, kCardOutsideDeckMessage},
       {rows_fit(body.hero) && rows_fit(opponents), kRowTooLongMessage},
       {opponents.size() <= kMaxOpponents, kTableSeatsMessage},
       {counts_known(counts, rules), kFantasylandCountMessage},
       {counts.size() <= kMaxOpponents, kFlCountsSeatsMessage},
       {!body.tray.empty(), kTrayEmptyMessage},
       {body.tray.size() <= 5, kTrayTooLongMessage},
       {tray_fits(body.tray, body.hero), kTrayRoomMessage},
       {discards.size() <= deck, kDiscardsTooLongMessage},
       {body.opponent_discards.size() <= kMaxOpponents, kOpponentDiscardsSeatsMessage},
       {card_count(body.opponent_discards) <= deck, kOpponentDiscardsTooLongMessage},
       {body.unknown_discards <= deck, kUnknownDiscardsMessage},
       {distinct(body.tray, body.hero, opponents, discards, body.opponent_discards),
        kDuplicateCardsMessage}});
}

Check check_opening(const ofc_engine::Rules& rules, const OpeningBody& body) {
  return first_failed({{in_deck(body.cards, rules), kCardOutsideDeckMessage},
                       {body.cards.size() <= 5, kOpeningTooLongMessage},
                       {distinct(body.cards), kDuplicateCardsMessage}});
}

Check check_trainer_opening(const ofc_engine::Rules& rules, const TrainerBody& body) {
  return first_failed({{body.cards.size() == 5, kTrainerFiveCardsMessage},
                       {in_deck(body.cards, rules), kCardOutsideDeckMessage},
                       {distinct(body.cards), kDuplicateCardsMessage}});
}

Check check_fantasyland(const ofc_engine::Rules& rules, const FantasylandBody& body) {
  return first_failed({{in_deck(body.cards, rules), kCardOutsideDeckMessage},
                       {fantasyland_hand(body.cards), kFantasylandHandMessage},
                       {distinct(body.cards), kDuplicateCardsMessage}});
}

// The rows arrange cards of the hand, so each is checked for repeats on its own.
Check check_grade(const ofc_engine::Rules& rules, const GradeBody& body) {
  // One distinct call over hand and rows together would refuse every ordinary grade, since a
  // placed card stands in both.
  return first_failed({{in_deck(body.cards, rules) && in_deck(body.rows, rules),
                        kCardOutsideDeckMessage},
                       {rows_fit(body.rows), kRowTooLongMessage},
                       {fantasyland_hand(body.cards), kFantasylandHandMessage},
                       {distinct(body.cards) && distinct(body.rows), kDuplicateCardsMessage}});
}

Check check_fl_value(const ofc_engine::Rules& rules, const FlValueBody& body) {
  const std::vector<int32_t> none;
  const std::vector<int32_t>& counts = body.opponent_counts ? *body.opponent_counts : none;
  return first_failed({{counts.size() <= kMaxOpponents, kTableSeatsMessage},
                       {counts_known(counts, rules), kFantasylandCountMessage}});
}

Check check_act(const ofc_engine::Rules& rules, ActKind kind, const ActBody& body) {
  // Absent rows are replaced by empty ones so that the conditions below can be computed; where an
  // action needs rows, the has_value condition placed first reports the absence.
  const RowsIn no_rows;
  const RowsIn& rows = body.rows ? *body.rows : no_rows;
  const std::vector<RowsIn>& opponents = body.opponents ? *body.opponents : kNoBoards;
  switch (kind) {
    case ActKind::Fantasyland:
      return first_failed({{in_deck(body.cards, rules), kCardOutsideDeckMessage},
                           {fantasyland_hand(body.cards), kFantasylandHandMessage},
                           {distinct(body.cards), kDuplicateCardsMessage}});
    case ActKind::Analyze:
      return first_failed({{body.rows.has_value(), kAnalyzeRowsMessage},
                           {in_deck(rows, rules), kCardOutsideDeckMessage},
                           {rows_fit(rows), kRowTooLongMessage},
                           {distinct(rows), kDuplicateCardsMessage}});
    case ActKind::Initial:
    case ActKind::Street: {
      bool street = kind == ActKind::Street;
      // The unseen cards are the hand's whole deck in deal order: the cards dealt so far stand
      // before the deal position, so only the cards still to come must differ from the play's.
      bool dealt = body.unseen_start <= body.unseen.size();
      // Stays empty when the deal position lies past the unseen cards, as an iterator beyond the
      // end would be undefined; the dealt condition below then refuses the request.
      CardList to_come;
      if (dealt && body.unseen.size() <= rules.deck_size) {
        // With ten unseen cards and unseen_start 4 this takes the last six. A start equal to the
        // size takes none, and that is allowed.
        to_come.assign(body.unseen.begin() + static_cast<std::ptrdiff_t>(body.unseen_start),
                       body.unseen.end());
      }
      // Rows are required only for a street, but an opening that brings them has them checked too.
      // Two distinct calls are needed: a card already dealt may stand both in unseen and in the
      // play, which one call over everything would refuse.
      return first_failed(
          {{!street || body.rows.has_value(), kStreetRowsMessage},
           {in_deck(body.cards, rules) && in_deck(body.unseen, rules) && in_deck(rows, rules),
            kCardOutsideDeckMessage},
           {rows_fit(rows), kRowTooLongMessage},
           {body.cards.size() == (street ? 3u : 5u), kPlayCardsMessage},
           {dealt, kDealPositionMessage},
           {body.unseen.size() <= rules.deck_size, kUnseenTooLongMessage},
           {distinct(body.unseen) && distinct(body.cards, rows, to_come),
            kDuplicateCardsMessage}});
    }
    case ActKind::Showdown:
      return first_failed({{body.rows.has_value(), kShowdownRowsMessage},
                           {in_deck(rows, rules) && in_deck(opponents, rules),
                            kCardOutsideDeckMessage},
                           {rows_fit(rows) && rows_fit(opponents), kRowTooLongMessage},
                           {opponents.size() <= kMaxOpponents, kTableSeatsMessage},
                           {distinct(rows, opponents), kDuplicateCardsMessage}});
  }
  // Reached only by a kind outside the cases above, as each of them returns.
  return std::nullopt;
}

}  // namespace corvane_lib
