// The greedy step ("v1" and every play-out's street): the options by room pattern
// (kStepPlans), the step on stack boards with or without a memo, and on any board.
// A part of the policies' one translation unit: policy.cpp includes the parts in order
// (see the map there); not a header to include anywhere else.

namespace ofc_engine {
namespace {

template <class Row>
Row& row_of(Board& b, int r) {
  return r == 0 ? b.top : r == 1 ? b.mid : b.bot;
}

Board with_cards(const Board& b, uint8_t x, int a, uint8_t y, int bb) {
  Board out = b;
  row_of<std::vector<Card>>(out, a).push_back(x);
  row_of<std::vector<Card>>(out, bb).push_back(y);
  return out;
}

std::array<size_t, 3> lengths(const Board& b) { return {b.top.size(), b.mid.size(), b.bot.size()}; }

// Discard the first card; the second and third go to the first rows with room.
Board v1_fallback(const Board& board, const std::array<uint8_t, 3>& s) {
  std::array<size_t, 3> len = lengths(board);
  int a = -1, b = -1;
  for (int r = 0; r < 3 && a < 0; ++r)
    if (len[static_cast<size_t>(r)] < kCap[static_cast<size_t>(r)]) a = r;
  if (a < 0) return board;
  ++len[static_cast<size_t>(a)];
  for (int r = 0; r < 3 && b < 0; ++r)
    if (len[static_cast<size_t>(r)] < kCap[static_cast<size_t>(r)]) b = r;
  if (b < 0) return board;
  return with_cards(board, s[1], a, s[2], b);
}

// The first three street cards, or none for a short street.
std::optional<std::array<uint8_t, 3>> street3(CardSpan street) {
  if (street.size() < 3) return std::nullopt;
  return std::array<uint8_t, 3>{street[0], street[1], street[2]};
}

// The options of a greedy step, in its order (discard, then the rows of the
// two kept cards), for each pattern of room in the rows: 0, 1, or 2 and more
// free slots, top first (pattern top x 9 + middle x 3 + bottom).
struct StepOption {
  uint8_t d, a, b;
  uint8_t code[3];  // the StreetRows sequence code of each row
};
struct StepPlan {
  std::array<StepOption, 27> o;
  uint8_t n = 0;
  uint64_t rows = 0;  // the row results the options read: bit row x 13 + code
};

constexpr std::array<StepPlan, 27> make_step_plans() {
  std::array<StepPlan, 27> plans{};
  for (int p = 0; p < 27; ++p) {
    const int room[3] = {p / 9, p / 3 % 3, p % 3};
    StepPlan& plan = plans[static_cast<size_t>(p)];
    for (int d = 0; d < 3; ++d) {
      const int x = (d + 1) % 3, y = (d + 2) % 3;
      for (int a = 0; a < 3; ++a) {
        if (room[a] < 1) continue;
        for (int b = 0; b < 3; ++b) {
          if (room[b] < (a == b ? 2 : 1)) continue;
          StepOption o{static_cast<uint8_t>(d), static_cast<uint8_t>(a), static_cast<uint8_t>(b), {0, 0, 0}};
          if (a == b) {
            o.code[a] = static_cast<uint8_t>(4 + 3 * x + y);
          } else {
            o.code[a] = static_cast<uint8_t>(1 + x);
            o.code[b] = static_cast<uint8_t>(1 + y);
          }
          plan.o[plan.n++] = o;
          for (int r = 0; r < 3; ++r) plan.rows |= uint64_t{1} << (r * 13 + o.code[r]);
        }
      }
    }
  }
  return plans;
}
constexpr std::array<StepPlan, 27> kStepPlans = make_step_plans();

// Whether every option of `plans` reads only the codes whose entries StreetRows makes.
template <class Plans>
constexpr bool reads_made_codes(const Plans& plans) {
  for (const auto& plan : plans)
    for (size_t i = 0; i < plan.n; ++i)
      for (int r = 0; r < 3; ++r)
        if (!StreetRows::pair_read(plan.o[i].code[r])) return false;
  return true;
}
static_assert(reads_made_codes(kStepPlans));

// The board's pattern of room: 0, 1, or 2 and more free slots per row, top first.
size_t room_pattern(const FBoard& board) {
  size_t p = 0;
  for (size_t r = 0; r < 3; ++r) {
    const size_t room = kCap[r] > board.n[r] ? kCap[r] - board.n[r] : 0;
    p = p * 3 + (room < 2 ? room : 2);
  }
  return p;
}

const StepPlan& step_plan(const FBoard& board) { return kStepPlans[room_pattern(board)]; }

bool complete(const FBoard& b) { return b.n[0] == 3 && b.n[1] == 5 && b.n[2] == 5; }

// What a play-out's step hands back besides its board: with `value`, the step is the
// play-out's last and `*value` receives the owner's value of a complete result when its rows'
// results give it; with `keys` (and a memo), they hold row_keys of the step's board and
// receive those of the result. Sixteen bytes, passed in two registers.
struct StepResult {
  std::optional<double>* value = nullptr;
  RowKeys* keys = nullptr;
};

// The greedy step on a board within capacity, with `streets_left` streets to come after it.
FBoard street_v1_fast(Reading r, const FBoard& board, const std::array<uint8_t, 3>& s, int32_t streets_left,
                      RowMemo* memo = nullptr, StepResult result = {}) {
  const detail::RulesView& rv = r.rules.rv;
  std::optional<double>* const value = result.value;
  RowKeys* const keys = result.keys;
  const StepPlan& plan = step_plan(board);
  // The plan's rows with two street cards (codes 4 to 12 of any row); the fall-back's rows are
  // those of its option that discards the first card.
  constexpr uint64_t kPairCodes = uint64_t{0x1FF0} | uint64_t{0x1FF0} << 13 | uint64_t{0x1FF0} << 26;
  StreetRows rows(r, board, s, streets_left, {memo, keys}, {(plan.rows & kPairCodes) != 0, true});
  const auto put = [&](FBoard& out, int r, uint8_t x) {
    out.add(r, x);
    if (keys) (*keys)[static_cast<size_t>(r)] = key_with(rv, (*keys)[static_cast<size_t>(r)], r, x);
  };
  const StepOption* chosen = nullptr;
  if (memo) {
    chosen = rows.best_of(plan);
  } else {
    double best = kNegInf;
    for (size_t i = 0; i < plan.n; ++i) {
      const StepOption& o = plan.o[i];
      const std::optional<double> v = rows.score(o.code[0], o.code[1], o.code[2], false).score;
      if (v && *v > best) {
        best = *v;
        chosen = &o;
      }
    }
  }
  FBoard out = board;
  if (!chosen) {
    int a = -1, b = -1;
    for (int r = 0; r < 3 && a < 0; ++r)
      if (out.has_room(r)) a = r;
    if (a < 0) return board;
    for (int r = 0; r < 3 && b < 0; ++r)
      if (out.has_room(r, r == a ? 1 : 0)) b = r;
    if (b < 0) return board;
    put(out, a, s[1]);
    put(out, b, s[2]);
    if (value && complete(out)) {
      // The rows of the option that discards the first card into the same rows.
      int code[3] = {0, 0, 0};
      code[a] = StreetRows::code_of(1);
      code[b] = a == b ? StreetRows::code_of(1, 2) : StreetRows::code_of(2);
      *value = rows.complete_value(code[0], code[1], code[2]);
    }
    return out;
  }
  put(out, chosen->a, s[static_cast<size_t>((chosen->d + 1) % 3)]);
  put(out, chosen->b, s[static_cast<size_t>((chosen->d + 2) % 3)]);
  if (value && complete(out)) *value = rows.complete_value(chosen->code[0], chosen->code[1], chosen->code[2]);
  return out;
}

Board street_v1_plain(Reading r, const Board& board, const std::array<uint8_t, 3>& s, int32_t streets_left);

// The greedy step on any board; rows beyond capacity take the plain path.
Board street_v1(Reading r, const Board& board, const std::array<uint8_t, 3>& s, int32_t streets_left) {
  if (!detail::over_capacity(board)) return street_v1_fast(r, FBoard::from(board), s, streets_left).to_board();
  return street_v1_plain(r, board, s, streets_left);
}

void street_v1_into(Reading r, Board& board, const std::array<uint8_t, 3>& s, int32_t streets_left) {
  if (!detail::over_capacity(board))
    street_v1_fast(r, FBoard::from(board), s, streets_left).write_to(board);
  else
    board = street_v1_plain(r, board, s, streets_left);
}

Board street_v1_plain(Reading r, const Board& board, const std::array<uint8_t, 3>& s, int32_t streets_left) {
  const auto& [rv, w] = r.rules;
  const double fl_value = r.fl_value;
  const std::array<size_t, 3> len = lengths(board);
  double best = kNegInf;
  std::optional<Board> chosen;
  for (int d = 0; d < 3; ++d) {
    const uint8_t x = s[static_cast<size_t>((d + 1) % 3)], y = s[static_cast<size_t>((d + 2) % 3)];
    for (int a = 0; a < 3; ++a) {
      if (len[static_cast<size_t>(a)] >= kCap[static_cast<size_t>(a)]) continue;
      for (int b = 0; b < 3; ++b) {
        if (len[static_cast<size_t>(b)] + (a == b ? 1u : 0u) >= kCap[static_cast<size_t>(b)]) continue;
        Board option = with_cards(board, x, a, y, b);
        const std::optional<double> v = heuristic_score(*rv.rules, w, option, streets_left, fl_value);
        if (v && *v > best) {
          best = *v;
          chosen = std::move(option);
        }
      }
    }
  }
  return chosen ? *chosen : v1_fallback(board, s);
}

}  // namespace
}  // namespace ofc_engine
