// The row memo: one row's cached result (RowEntry) and the direct-mapped table that shares
// them across the play-outs of a decision (RowMemo), with the layout of its keys.
// Its forced inlining is measured: without it every decision of decision_instructions
// together costs 3.4 % more instructions, policy_instructions' run_v5 3.2 % more.
// A part of the policies' one translation unit: policy.cpp includes the parts in order
// (see the map there); not a header to include anywhere else.

namespace ofc_engine {
namespace {

// The layout of the memo's keys. A set key holds a row's cards as bits 0-55, one a code
// (the codes 52 to 55, among them the jokers 52 and 53, from kJokerBit), the row plus one at
// kRowTagBit (two bits) and, for a top still open, kOpenTopBit. A sequence key (the 2-7
// middle) holds its cards six bits each in row order, its length from kSequenceLengthBit and
// kSequenceTagBit. Codes from kFirstUnkeyedCode on cannot be keyed.
constexpr int kJokerBit = 52;
constexpr int kRowTagBit = 56;
constexpr int kOpenTopBit = 58;
constexpr int kSequenceTagBit = 59;
constexpr int kSequenceLengthBit = 30;
constexpr int kFirstUnkeyedCode = 56;

// One row's cached result inside a decision: its cards and its row score (the
// 2-7 middle keeps its own score in `low`).
struct RowEntry {
  RowBuf cards;
  RowInfo info;
  std::optional<double> low;
  int64_t key5 = 0;      // a complete bottom's or high middle's evaluation key, when `five`
  int64_t key3 = 0;      // a complete top's, when `three`
  bool five = false;     // a complete bottom or high middle: info.high5 holds (or will hold) its record
  bool three = false;    // a complete top: info.top3 holds (or will hold) its record
  bool compact = false;  // such a row without a joker: its record is built when it is read (full_info)
  bool wild = false;     // holds a joker (read only where jokers are on)
};

// Row results shared by the play-outs of one look-ahead decision. Its completions score
// the same rows again and again: the rows an option or a step leaves untouched, and the rows
// that options holding the same cards in a row build on a common deal. A row's result
// depends only on the row (its cards as a set; the 2-7 middle adds per-card terms in row
// order, so there the key is the card sequence), the decision's rules, weights and
// Fantasyland value, and, for the top, whether it is still open. Direct-mapped, one per
// thread, emptied by a new epoch at each decision; a slot that the current street step
// reads is never overwritten within that step.
class RowMemo {
 public:
  // The calling thread's memo for a decision under `rules` and `fl_value`: emptied, unless
  // a shared scope holds it for the same rules and value.
  static RowMemo& begin_decision(const Rules& rules, double fl_value) {
    RowMemo& m = mine();
    uint64_t fl_bits;
    std::memcpy(&fl_bits, &fl_value, sizeof fl_bits);
    if (shared_depth() > 0 && m.rules_ == &rules && m.fl_bits_ == fl_bits) return m;
    m.empty();
    m.rules_ = &rules;
    m.fl_bits_ = fl_bits;
    return m;
  }

  static int& shared_depth() {
    thread_local int depth = 0;
    return depth;
  }

  static std::unique_ptr<RowMemo>& held() {
    thread_local std::unique_ptr<RowMemo> memo;
    return memo;
  }

  static RowMemo& mine() {
    std::unique_ptr<RowMemo>& memo = held();
    if (!memo) memo = std::make_unique<RowMemo>();
    return *memo;
  }

  void empty() {
    if (++epoch_ == 0) {
      for (Slot& slot : slots_) slot.epoch = 0;
      epoch_ = 1;
    }
    rules_ = nullptr;
  }

  // A new street step: the slots it reads stay put until the next one.
  void begin_step() { ++step_; }

  // Keys as laid out above (the tags are added by their readers). A code outside the keyed
  // codes or a card twice cannot be keyed.
  static uint64_t add_to_set(uint64_t k, uint8_t c) {
    const uint64_t bit = uint64_t{1} << (c & 63);
    return c >= kFirstUnkeyedCode || (k & bit) ? kUnkeyed : k | bit;
  }
  static uint64_t add_to_sequence(uint64_t k, uint8_t c) { return c >= kFirstUnkeyedCode ? kUnkeyed : k << 6 | c; }
  static constexpr uint64_t kUnkeyed = ~uint64_t{0};

  // The entry for `key`: found (true) or to be filled (false); null when its slot is
  // held by another row this step reads.
  [[gnu::always_inline]] std::pair<RowEntry*, bool> find(uint64_t key) {
    Slot& slot = slots_[static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - kBits))];
    if (slot.epoch == epoch_ && slot.key == key) {
      slot.step = step_;
      return {&slot.e, true};
    }
    if (slot.epoch == epoch_ && slot.step == step_) return {nullptr, false};
    slot.epoch = epoch_;
    slot.key = key;
    slot.step = step_;
    return {&slot.e, false};
  }

 private:
  static constexpr int kBits = 12;
  struct Slot {
    uint64_t key = 0;
    uint32_t epoch = 0;
    uint32_t step = 0;
    RowEntry e;
  };
  std::array<Slot, size_t{1} << kBits> slots_{};
  uint32_t epoch_ = 0;
  uint32_t step_ = 0;
  const Rules* rules_ = nullptr;  // what the current epoch was filled under
  uint64_t fl_bits_ = 0;
};

}  // namespace
}  // namespace ofc_engine
