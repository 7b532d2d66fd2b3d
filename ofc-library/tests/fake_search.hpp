// A scripted staged search for the pipeline's tests: it records every call, asks the gate once
// per call (so a stop lands between two calls), and answers from hooks the test sets. By default
// a blind search answers the first three placements of the cards, best first; a conditioned one
// answers the same with the pinned placement kept.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ofc_engine/candidates.hpp"
#include "ofc_library/pipeline.hpp"

namespace ofc_library_test {

using ofc_library::Card;
using ofc_library::generate::Board;
using ofc_library::generate::Rules;
using ofc_library::generate::SearchSettings;
using ofc_library::generate::StoredLine;
using Lines = std::optional<std::vector<StoredLine>>;

struct SearchCall {
  bool conditioned = false;
  std::vector<Card> cards;
  Board opponent;                // conditioned only
  std::optional<size_t> pinned;  // conditioned only
  uint32_t seed = 0;
  ofc_library::generate::StagePlan plan;
  uint32_t threads = 0;
  std::string policy;
  double fl_value = 0, stack = 0;
};

inline StoredLine line_on(const Board& b, double ev, double loss = 0, double loss_hw = 0) {
  StoredLine l;
  l.top = b.top;
  l.mid = b.mid;
  l.bot = b.bot;
  l.ev = ev;
  l.ci95 = 0.125;
  l.evLoss = loss;
  l.lossCi95 = loss_hw;
  l.foulPct = 1.5;
  l.opponentFoulPct = 2.5;
  l.fantasylandPct = 3.5;
  l.avgRoyalties = 0.75;
  l.rowPoints = 0.5;
  l.royaltyNet = 0.25;
  l.fantasylandNet = -0.25;
  return l;
}

inline std::vector<Board> placements(std::span<const Card> cards) {
  std::vector<Board> out;
  for (auto& c : ofc_engine::opening_candidates(Board{}, cards)) out.push_back(c.board);
  return out;
}

class FakeSearch final : public ofc_library::generate::SearchEngine {
 public:
  // Answer hooks; when empty the defaults above answer.
  std::function<Lines(const SearchCall&)> blind, conditioned;
  // Called before the gate with the call's number (from 1), e.g. to stop the job there.
  std::function<void(size_t)> before;

  Lines stage_opening(const Rules&, std::span<const Card> cards,
                      const SearchSettings& s) override {
    SearchCall call = record(false, cards, {}, std::nullopt, s);
    if (!s.gate()) return std::nullopt;
    if (blind) return blind(call);
    return default_lines(cards, std::nullopt);
  }
  Lines stage_conditioned(const Rules&, std::span<const Card> cards, const Board& opponent,
                          std::optional<size_t> pinned, const SearchSettings& s) override {
    SearchCall call = record(true, cards, opponent, pinned, s);
    if (!s.gate()) return std::nullopt;
    if (conditioned) return conditioned(call);
    return default_lines(cards, pinned);
  }
  std::vector<Board> opening_candidates(std::span<const Card> cards) override {
    return placements(cards);
  }

  std::vector<SearchCall> calls() {
    std::lock_guard hold(mutex_);
    return calls_;
  }

  static std::vector<StoredLine> default_lines(std::span<const Card> cards,
                                               std::optional<size_t> pinned) {
    std::vector<Board> all = placements(cards);
    std::vector<StoredLine> lines;
    for (size_t i = 0; i < 3 && i < all.size(); ++i) {
      lines.push_back(line_on(all[i], 1.0 - 0.25 * static_cast<double>(i), 0.25 * i, 0.125));
    }
    if (pinned && *pinned >= 3) lines.push_back(line_on(all[*pinned], -1, 2, 0.5));
    return lines;
  }

 private:
  SearchCall record(bool conditioned, std::span<const Card> cards, const Board& opponent,
                    std::optional<size_t> pinned, const SearchSettings& s) {
    SearchCall call{conditioned, {cards.begin(), cards.end()}, opponent, pinned, s.seed, s.plan,
                    s.threads, s.policy, s.fl_value, s.stack};
    size_t number;
    {
      std::lock_guard hold(mutex_);
      calls_.push_back(call);
      number = calls_.size();
    }
    if (before) before(number);
    return call;
  }

  std::mutex mutex_;
  std::vector<SearchCall> calls_;
};

}  // namespace ofc_library_test
