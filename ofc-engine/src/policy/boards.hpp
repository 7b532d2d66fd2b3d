// Rows and boards kept on the stack, the play-outs' working form of a board, and the street
// cards a row takes by sequence code.
// Its forced inlining is measured: without it every decision of decision_instructions
// together costs 0.22 % more instructions, policy_instructions' run_v5 0.23 % more.
// A part of the policies' one translation unit: policy.cpp includes the parts in order
// (see the map there); not a header to include anywhere else.

namespace ofc_engine {
namespace {

constexpr double kNegInf = -std::numeric_limits<double>::infinity();

// What every step of a decision reads of its rules, made once per decision: the rules as the
// hot path views them and the heuristic's weights.
struct DecisionRules {
  detail::RulesView rv;
  HeuristicWeights w;
};

// A decision's reading: its rules and weights, and the Fantasyland value. Sixteen bytes, so
// that it is passed by value in two registers as the loose arguments were; a larger record
// goes through memory at every call that is not inlined (docs/perf-policies.md).
struct Reading {
  const DecisionRules& rules;
  double fl_value;
};
static_assert(sizeof(Reading) == 16);

// How a sampling decision looks ahead: the policy it plays and where its deals come from
// (DealSource, policy.hpp).
struct LookAhead {
  Policy policy;
  DealSource deals;
};

CardSpan span_of(const std::vector<uint8_t>& v) { return CardSpan(v.data(), v.size()); }
template <class Row>
CardSpan row_span(const Row& r) {
  return CardSpan(r.data(), r.size());
}

// "Larger first" as a strict weak order; a NaN (kept out by the callers'
// inputs) sorts after every number rather than breaking the sort.
bool larger_first(double a, double b) {
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a > b;
}

// A row of at most five cards built on the stack.
struct RowBuf {
  std::array<uint8_t, 5> c{};
  size_t n = 0;
  CardSpan span() const { return CardSpan(c.data(), n); }
};

constexpr std::array<size_t, 3> kCap{3, 5, 5};

// A board within capacity kept on the stack: the play-outs copy boards at every
// street, and vectors would allocate each time.
struct FBoard {
  std::array<std::array<uint8_t, 5>, 3> c{};
  std::array<uint8_t, 3> n{};

  CardSpan row(int r) const { return CardSpan(c[static_cast<size_t>(r)].data(), n[static_cast<size_t>(r)]); }
  void add(int r, uint8_t x) {
    const size_t i = static_cast<size_t>(r);
    c[i][n[i]++] = x;
  }
  bool has_room(int r, size_t extra = 0) const {
    return n[static_cast<size_t>(r)] + extra < kCap[static_cast<size_t>(r)];
  }
  static FBoard from(const Board& b) {  // b within capacity
    FBoard f;
    // A fixed number of slots per row (the rows are within capacity): no library copy call.
    const auto put = [&](int r, const std::vector<Card>& row) {
      const size_t i = static_cast<size_t>(r), n = row.size();
      for (size_t k = 0; k < kCap[i]; ++k)
        if (k < n) f.c[i][k] = row[k];
      f.n[i] = static_cast<uint8_t>(n);
    };
    put(0, b.top);
    put(1, b.mid);
    put(2, b.bot);
    return f;
  }
  // Assigning keeps the rows' buffers when they are large enough.
  void write_to(Board& b) const {
    b.top.assign(row(0).begin(), row(0).end());
    b.mid.assign(row(1).begin(), row(1).end());
    b.bot.assign(row(2).begin(), row(2).end());
  }
  // Each row's vector built at its size: one allocation and one copy, no growth check.
  Board to_board() const {
    const auto vec = [&](int r) {
      const CardSpan cs = row(r);
      return std::vector<Card>(cs.begin(), cs.end());
    };
    return Board{vec(0), vec(1), vec(2)};
  }
};

// A row of `board` with the street cards of a sequence code (StreetRows: 0 nothing,
// 1 + i card i alone, 4 + 3i + j card i then card j) after its cards.
[[gnu::always_inline]] inline void add_code_cards(RowBuf& out, const std::array<uint8_t, 3>& s, int code) {
  if (code >= 4) {
    out.c[out.n++] = s[static_cast<size_t>((code - 4) / 3)];
    out.c[out.n++] = s[static_cast<size_t>((code - 4) % 3)];
  } else if (code >= 1) {
    out.c[out.n++] = s[static_cast<size_t>(code - 1)];
  }
}
[[gnu::always_inline]] inline void fill_row(RowBuf& out, const FBoard& board, const std::array<uint8_t, 3>& s,
                                            int r, int code) {
  out.c = board.c[static_cast<size_t>(r)];
  out.n = board.n[static_cast<size_t>(r)];
  add_code_cards(out, s, code);
}
// Built at once from the board's row, not cleared first.
[[gnu::always_inline]] inline RowBuf row_with(const FBoard& board, const std::array<uint8_t, 3>& s, int r,
                                              int code) {
  RowBuf out{board.c[static_cast<size_t>(r)], board.n[static_cast<size_t>(r)]};
  add_code_cards(out, s, code);
  return out;
}

}  // namespace
}  // namespace ofc_engine
