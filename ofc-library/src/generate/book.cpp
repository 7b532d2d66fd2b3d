// The opening book: its hands and seeds, one run over a shard, and the merge of shards.
#include "ofc_library/book.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "ofc_library/library_file.hpp"
#include "numbers_detail.hpp"
#include "text_detail.hpp"

namespace ofc_library::generate {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

Result<int64_t> whole(const json& body, const char* key, int64_t fallback, int64_t minimum,
                      int64_t maximum, std::string_view label) {
  auto it = body.find(key);
  if (it == body.end()) return fallback;
  if (!it->is_number_integer() || it->get<int64_t>() < minimum || it->get<int64_t>() > maximum) {
    return fail(std::string(label) + " must be a whole number between " +
                std::to_string(minimum) + " and " + std::to_string(maximum) + ".");
  }
  return it->get<int64_t>();
}

int64_t count_rows(db::Connection& connection, const char* sql) {
  db::Statement st(connection, sql);
  st.step();
  return st.integer(0);
}

std::unordered_set<std::string> blind_keys(db::Connection& connection) {
  std::unordered_set<std::string> keys;
  db::Statement st(connection, "SELECT hero_key FROM solutions WHERE scenario_type = ?1");
  st.bind(1, "blind");
  while (st.step()) keys.insert(st.text(0));
  return keys;
}

// The record a file must carry to take part in `wanted`'s book: the same book, or none when the
// file holds no solution at all.
Result<void> fits_book(db::Connection& connection, const BookRecord& wanted) {
  auto stored = read_book_record(connection);
  if (!stored) return std::move(stored).failure();
  if (*stored) {
    if (!(*stored)->same_book(wanted)) return fail(std::string(kOtherBookMessage));
    return {};
  }
  auto solutions = db::attempt([&] { return count_rows(connection, "SELECT COUNT(*) FROM solutions"); });
  if (!solutions) return std::move(solutions).failure();
  if (*solutions > 0) return fail(std::string(kNotABookMessage));
  return {};
}

// The metadata of a book file: the generator's six rows for the plan, then the book record.
std::vector<std::pair<std::string, std::string>> book_metadata(const ValidatedGenerate& plan,
                                                               const BookRecord& record) {
  auto rows = run_metadata(plan);
  rows.emplace_back(std::string(kBookMetadataKey), record.to_json().dump());
  return rows;
}

ValidatedGenerate plan_of(const BookRecord& r) {
  ValidatedGenerate plan;
  plan.format = r.format;
  plan.policy = r.policy;
  plan.scope = Scope::Blind;
  plan.samples = r.samples;
  plan.screen_samples = r.screen_samples;
  plan.stage_samples = r.stage_samples;
  plan.max_refantasy = r.max_refantasy;
  plan.fl_value = r.fl_value;
  plan.stack_depth = r.stack_depth;
  plan.threads = 1;
  return plan;
}

class BookPipeline final : public Pipeline {
 public:
  BookPipeline(std::shared_ptr<SearchEngine> engine, uint32_t limit)
      : engine_(std::move(engine)), limit_(limit) {}
  Result<RunEnd> run(const ValidatedGenerate& plan, const std::shared_ptr<Control>& control,
                     const LogSink& log) override {
    BookRequest request;
    request.plan = plan;
    request.limit = limit_;
    return book_into(*engine_, request, control, log);
  }

 private:
  std::shared_ptr<SearchEngine> engine_;
  uint32_t limit_;
};

// Every column of a solutions row but its id, in table order.
constexpr const char* kSolutionColumns =
    "scenario_type, hero_key, hero_cards_json, opponent_key, opponent_cards_json, "
    "opponent_top_json, opponent_mid_json, opponent_bot_json, opponent_policy, opponent_samples, "
    "opponent_seed, opponent_best_set_key, opponent_best_ev, opponent_best_ci95, archetype, "
    "features_json, samples, screen_samples, seed, policy, fl_value, effective_stack, "
    "max_refantasy, best_set_key, best_ev, best_ci95, foul_pct, fantasyland_pct, avg_royalties, "
    "accuracy_signature, created_at";
// Every column of a candidates row but its id and solution id.
constexpr const char* kCandidateColumns =
    "rank, set_key, top_json, mid_json, bot_json, ev, ci95, ev_loss, loss_ci95, samples, "
    "foul_pct, opponent_foul_pct, fantasyland_pct, fantasyland_weighted_pct, "
    "avg_fantasyland_count, avg_fantasyland_value, avg_royalties, row_points, royalty_net, "
    "fantasyland_net";

// "?1, ?2, ..., ?n" for the n columns of a list.
std::string placeholders(std::string_view columns, int first = 1) {
  std::string out;
  int n = first;
  for (size_t at = 0; at != std::string_view::npos; at = columns.find(',', at + 1)) {
    if (!out.empty()) out += ", ";
    out.push_back('?');
    out += std::to_string(n++);
  }
  return out;
}

int column_count(std::string_view columns) {
  return static_cast<int>(std::count(columns.begin(), columns.end(), ',')) + 1;
}

}  // namespace

namespace {

// Every canonical opening of a deck in book order.
std::vector<CanonicalHand> all_book_hands(std::span<const Card> deck) {
  const size_t n = deck.size();
  // A hand is its class's representative when the canonical relabelling leaves it as it is;
  // every class has exactly one, so walking every five-card set once finds each class once.
  std::vector<PackedHand> found;
  std::array<Card, 5> hand{};
  for (size_t a = 0; a < n; ++a) {
    for (size_t b = a + 1; b < n; ++b) {
      for (size_t c = b + 1; c < n; ++c) {
        for (size_t d = c + 1; d < n; ++d) {
          for (size_t e = d + 1; e < n; ++e) {
            hand = {deck[a], deck[b], deck[c], deck[d], deck[e]};
            auto packed = canonical_packed(hand);
            if (packed && std::equal(hand.begin(), hand.end(), packed->codes().begin())) {
              found.push_back(*packed);
            }
          }
        }
      }
    }
  }
  // Packed keys of one hand size order as the key texts do.
  std::sort(found.begin(), found.end(),
            [](const PackedHand& x, const PackedHand& y) { return x.key < y.key; });
  std::vector<CanonicalHand> out;
  out.reserve(found.size());
  for (const PackedHand& p : found) out.push_back(canonical_hand(p.codes()));
  return out;
}

}  // namespace

std::vector<CanonicalHand> book_hands(Format format, uint32_t limit) {
  // Two decks only (with and without the jokers); each list is made once per process.
  static const std::vector<CanonicalHand> natural = all_book_hands(format_deck(Format::Pineapple));
  const bool jokers = format == Format::Upj27;
  static std::once_flag joker_once;
  static std::vector<CanonicalHand> with_jokers;
  if (jokers) std::call_once(joker_once, [] { with_jokers = all_book_hands(format_deck(Format::Upj27)); });
  const std::vector<CanonicalHand>& all = jokers ? with_jokers : natural;
  const size_t size = limit > 0 ? std::min<size_t>(limit, all.size()) : all.size();
  return {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(size)};
}

uint32_t book_seed(size_t index) noexcept {
  return kBaseSeed + 104729u * static_cast<uint32_t>(index + 1);
}

bool BookRecord::same_book(const BookRecord& o) const {
  return format == o.format && policy == o.policy && samples == o.samples &&
         screen_samples == o.screen_samples && stage_samples == o.stage_samples &&
         max_refantasy == o.max_refantasy && fl_value == o.fl_value &&
         stack_depth == o.stack_depth && hands == o.hands;
}

json BookRecord::to_json() const {
  json o = json::object();
  o["mode"] = std::string(format.key());
  o["policy"] = policy;
  o["samples"] = samples;
  o["screenSamples"] = screen_samples;
  o["stageSamples"] = stage_samples;
  o["maxRefantasy"] = max_refantasy;
  o["flValue"] = fl_value;
  o["stackDepth"] = stack_depth;
  o["hands"] = hands;
  o["shard"] = shard;
  o["shards"] = shards;
  return o;
}

std::optional<BookRecord> BookRecord::from_json(const json& v) {
  try {
    BookRecord r;
    auto format = Format::parse(v.at("mode").get<std::string>());
    if (!format) return std::nullopt;
    r.format = *format;
    r.policy = v.at("policy").get<std::string>();
    r.samples = v.at("samples").get<int32_t>();
    r.screen_samples = v.at("screenSamples").get<int32_t>();
    r.stage_samples = v.at("stageSamples").get<int32_t>();
    r.max_refantasy = v.at("maxRefantasy").get<int32_t>();
    r.fl_value = v.at("flValue").get<double>();
    r.stack_depth = v.at("stackDepth").get<double>();
    r.hands = v.at("hands").get<uint32_t>();
    r.shard = v.at("shard").get<uint32_t>();
    r.shards = v.at("shards").get<uint32_t>();
    if (r.shards == 0 || r.shard >= r.shards) return std::nullopt;
    return r;
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

BookRecord BookRequest::record(uint32_t hands) const {
  BookRecord r;
  r.format = plan.format;
  r.policy = plan.policy;
  r.samples = plan.samples;
  r.screen_samples = plan.screen_samples;
  r.stage_samples = plan.stage_samples;
  r.max_refantasy = plan.max_refantasy;
  r.fl_value = plan.fl_value;
  r.stack_depth = plan.stack_depth;
  r.hands = hands;
  r.shard = shard;
  r.shards = shards;
  return r;
}

Result<BookRequest> prepare_book(const fs::path& path, const json& body, int32_t parallelism) {
  if (!body.is_object()) return fail("A book request must be a JSON object.");
  GenerateRequest read = GenerateRequest::from_json(body, std::max(parallelism, 1));
  auto format = Format::parse(read.mode);
  if (!format) return fail("A book needs a format: pineapple, pineapple27, progressive, ultimate or upj27.");
  BookRequest out;
  out.plan.path = path;
  out.plan.format = *format;
  out.plan.scope = Scope::Blind;
  if (auto policy = check_policy(read, out.plan); !policy) return std::move(policy).failure();
  if (auto numbers = check_numbers(read, out.plan); !numbers) {
    return std::move(numbers).failure();
  }
  // A book has no blind count and no after-opponent phase.
  out.plan.blind = 0;
  out.plan.after = 0;
  out.plan.removal_attempts = 0;
  auto limit = whole(body, "limit", 0, 0, 1000000, "The book's hand limit");
  if (!limit) return std::move(limit).failure();
  auto shards = whole(body, "shards", 1, 1, 100000, "Shards");
  if (!shards) return std::move(shards).failure();
  auto shard = whole(body, "shard", 0, 0, *shards - 1, "Shard");
  if (!shard) return std::move(shard).failure();
  out.limit = static_cast<uint32_t>(*limit);
  out.shards = static_cast<uint32_t>(*shards);
  out.shard = static_cast<uint32_t>(*shard);
  return out;
}

Result<std::optional<BookRecord>> read_book_record(db::Connection& connection) {
  return db::attempt([&]() -> std::optional<BookRecord> {
    auto text = read_metadata(connection, kBookMetadataKey);
    if (!text) return std::nullopt;
    auto record = BookRecord::from_json(json::parse(*text, nullptr, false));
    // A record that does not read is no book this run could continue.
    if (!record) throw db::Error("The library's book record cannot be read.");
    return record;
  });
}

Result<RunEnd> book_into(SearchEngine& engine, const BookRequest& request,
                         const std::shared_ptr<Control>& control, const LogSink& log,
                         const BookProgress& progress) {
  const std::vector<CanonicalHand> hands = book_hands(request.plan.format, request.limit);
  const BookRecord record = request.record(static_cast<uint32_t>(hands.size()));

  if (auto fits = check_writable_library(request.plan.path); !fits) {
    return std::move(fits).failure();
  }
  auto opened = open_database(request.plan.path);
  if (!opened) return std::move(opened).failure();
  db::Connection& connection = *opened;
  if (auto fits = fits_book(connection, record); !fits) return std::move(fits).failure();
  if (auto meta = db::attempt(
          [&] { write_metadata(connection, book_metadata(request.plan, record)); });
      !meta) {
    return std::move(meta).failure();
  }
  auto stored = db::attempt([&] { return blind_keys(connection); });
  if (!stored) return std::move(stored).failure();

  const Rules rules = Rules::for_mode(*ofc_engine::Mode::parse(request.plan.format.key()));
  const StagePlan plan{28, 7, std::max(request.plan.screen_samples, 1),
                       std::max(request.plan.stage_samples, 1),
                       std::max(request.plan.samples, 1)};
  BookStep step;
  step.total = hands.size() / request.shards +
               (request.shard < hands.size() % request.shards ? 1 : 0);
  for (size_t i = request.shard; i < hands.size(); i += request.shards) {
    const CanonicalHand& hand = hands[i];
    step.index = i;
    step.key = hand.key;
    step.best_value = 0;
    if (stored->count(hand.key) > 0) {
      log("Skipping stored blind hand " + hand.key + ".");
      step.skipped = true;
    } else {
      log("Solving blind hand " + hand.key + ".");
      const uint32_t seed = book_seed(i);
      auto solved = score_hand(engine, rules, hand.cards, {}, std::nullopt, request.plan, plan,
                               seed, control);
      if (!solved) return std::move(solved).failure();
      if (!*solved) {
        log("Generation stopped before the next hand was committed.");
        return RunEnd::Stopped;
      }
      auto id = commit_solution(connection, request.plan, "blind", hand.cards, {}, seed,
                                **solved);
      if (!id) return std::move(id).failure();
      log("Committed blind hand " + hand.key + " at EV " + fixed3((*solved)->best_value) + ".");
      step.skipped = false;
      step.best_value = (*solved)->best_value;
    }
    ++step.done;
    if (progress) progress(step);
  }
  log("Book finished.");
  return RunEnd::Finished;
}

std::shared_ptr<Pipeline> book_pipeline(std::shared_ptr<SearchEngine> engine, uint32_t limit) {
  return std::make_shared<BookPipeline>(std::move(engine), limit);
}

namespace {

struct BookSearch {
  std::mutex lock;
  std::shared_ptr<SearchEngine> engine;
};
BookSearch& book_search() {
  static auto* slot = new BookSearch();
  return *slot;
}

}  // namespace

void set_book_search(std::shared_ptr<SearchEngine> engine) {
  BookSearch& slot = book_search();
  std::lock_guard hold(slot.lock);
  slot.engine = std::move(engine);
}

Result<json> start_book(const fs::path& path, const json& body, uint32_t processors) {
  json whole = body.is_object() ? body : json::object();
  whole.erase("shard");
  whole.erase("shards");
  const int32_t parallelism =
      processors == 0 ? 1 : static_cast<int32_t>(std::min<uint32_t>(processors, 1u << 20));
  auto request = prepare_book(path, whole, parallelism);
  if (!request) return std::move(request).failure();
  // As for a generation: the file is not looked at while another process generates into it.
  auto file_lock = GenerationLock::take(path, LockHolder::Book);
  if (!file_lock) return std::move(file_lock).failure();
  {
    if (auto fits = check_writable_library(path); !fits) return std::move(fits).failure();
    auto opened = open_database(path);
    if (!opened) return std::move(opened).failure();
    const auto hands = book_hands(request->plan.format, request->limit);
    auto fits = fits_book(*opened, request->record(static_cast<uint32_t>(hands.size())));
    if (!fits) return std::move(fits).failure();
  }
  std::shared_ptr<SearchEngine> engine;
  {
    BookSearch& slot = book_search();
    std::lock_guard hold(slot.lock);
    if (!slot.engine) slot.engine = engine_search();
    engine = slot.engine;
  }
  return start_job(request->plan, book_pipeline(std::move(engine), request->limit),
                   std::move(*file_lock));
}

json MergeReport::to_json() const {
  json o = json::object();
  o["hands"] = hands;
  o["merged"] = merged;
  o["present"] = present;
  // A merge of a few shards of a large book misses most of it: the counts are whole, the lists
  // show the first hands in book order.
  auto first = [](const std::vector<std::string>& keys) {
    return std::vector<std::string>(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(
                                                                   std::min<size_t>(keys.size(), 100)));
  };
  o["repeated"] = first(repeated);
  o["repeatedCount"] = repeated.size();
  o["missing"] = first(missing);
  o["missingCount"] = missing.size();
  o["perShard"] = per_shard;
  o["complete"] = missing.empty();
  return o;
}

namespace {

// A shard is read where it lies, which may be a share the merging user cannot write. SQLite reads
// a WAL-mode file only where it finds or can make the file's "-shm" beside it. In a folder this
// user cannot write, a shard with no "-wal" (or an empty one) holds every page in its main file,
// and is read as immutable: no companion is made, no lock taken. A non-empty "-wal" there holds
// writes that the main file lacks, and without its "-shm" they cannot be read: that shard is
// refused, named (as is one beside a non-empty rollback "-journal", which only a writer can
// undo). Any other failure is left to the check that follows the open.
Result<db::Connection> open_shard(const fs::path& path) {
  auto plain = open_read_only(path);
  if (!plain) return plain;
  auto readable = db::attempt([&] {
    db::Statement probe(*plain, "PRAGMA schema_version");
    probe.step();
  });
  if (readable) return plain;
  fs::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0) return plain;
  for (const char* companion : {"-wal", "-journal"}) {
    std::error_code ec;
    fs::path beside = path;
    beside += companion;
    const auto size = fs::file_size(beside, ec);
    if (!ec && size > 0) {
      return fail("The shard " + path_text(path) + " was not closed cleanly: its " + companion +
                  " file holds writes that are not in the shard yet, and its folder cannot be "
                  "written, so nothing was merged. Copy the shard with its " + companion +
                  " file to a writable folder and merge the copy.");
    }
  }
  // Immutable means nothing writes the file while it is read: a shard a book or a generation
  // still holds is not read so.
  if (GenerationLock::held(path)) {
    return fail("The shard " + path_text(path) +
                " is still being written, so nothing was merged. Merge it when its book is done.");
  }
  return open_immutable(path);
}

}  // namespace

Result<MergeReport> book_merge(const fs::path& target, const std::vector<fs::path>& shards) {
  if (shards.empty()) return fail("A merge needs at least one shard.");
  // Every shard is read and checked before the target is touched: it must be a file, the target
  // must not be it, and it is opened for reading only (never created, never written; see
  // open_shard for a shard in a folder this user cannot write), passes
  // SQLite's quick check and carries a record of the same book as the first.
  std::optional<BookRecord> book;
  for (const fs::path& path : shards) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return fail("No shard file at " + path_text(path) + ".");
    if (fs::equivalent(path, target, ec)) {
      return fail("The merge's target " + path_text(target) +
                  " is one of its shards; nothing was written.");
    }
    auto opened = open_shard(path);
    if (!opened) return std::move(opened).failure();
    if (auto sound = check_sound(*opened); !sound) {
      const bool damaged = sound.error().starts_with(kDamagedLibraryLead);
      return fail("The shard " + path_text(path) +
                  (damaged ? " is damaged" : " could not be read") + ", so nothing was merged. " +
                  sound.error());
    }
    auto record = read_book_record(*opened);
    if (!record) return std::move(record).failure();
    if (!*record) return fail("The shard " + path_text(path) + " is not part of a book.");
    if (!book) {
      book = **record;
    } else if (!book->same_book(**record)) {
      return fail("The shard " + path_text(path) + " belongs to a book of another format, plan or size.");
    }
  }
  book->shard = 0;
  book->shards = 1;

  auto lock = GenerationLock::take(target, LockHolder::Book);
  if (!lock) return std::move(lock).failure();
  if (auto fits = check_writable_library(target); !fits) return std::move(fits).failure();
  auto opened = open_database(target);
  if (!opened) return std::move(opened).failure();
  db::Connection& connection = *opened;
  if (auto fits = fits_book(connection, *book); !fits) return std::move(fits).failure();

  const std::vector<CanonicalHand> hands = book_hands(book->format, book->hands);
  MergeReport report;
  report.hands = static_cast<uint32_t>(hands.size());
  std::unordered_set<std::string> in_book;
  for (const CanonicalHand& h : hands) in_book.insert(h.key);

  // Rows are read through each shard's own read-only connection and written through the
  // target's, so a failure names the file it came from.
  const int solution_columns = column_count(kSolutionColumns);
  const int candidate_columns = column_count(kCandidateColumns);
  const std::string list_solutions = std::string("SELECT id, hero_key, ") + kSolutionColumns +
                                     " FROM solutions WHERE scenario_type = ?1 ORDER BY id";
  const std::string list_candidates = std::string("SELECT ") + kCandidateColumns +
                                      " FROM candidates WHERE solution_id = ?1 ORDER BY rank";
  const std::string copy_solution = std::string("INSERT INTO solutions(") + kSolutionColumns +
                                    ") VALUES (" + placeholders(kSolutionColumns) + ")";
  const std::string copy_candidate = std::string("INSERT INTO candidates(solution_id, ") +
                                     kCandidateColumns + ") VALUES (?1, " +
                                     placeholders(kCandidateColumns, 2) + ")";
  auto done = db::attempt([&] {
    write_metadata(connection, book_metadata(plan_of(*book), *book));
    std::unordered_set<std::string> held = blind_keys(connection);
    report.present = static_cast<uint32_t>(held.size());
    std::unordered_set<std::string> from_shards;
    for (const fs::path& path : shards) {
      auto source = open_shard(path);
      if (!source) throw db::Error(source.error());
      uint32_t copied = 0;
      db::Transaction tx(connection);
      db::Statement list(*source, list_solutions);
      list.bind(1, "blind");
      db::Statement rows(*source, list_candidates);
      db::Statement solution(connection, copy_solution);
      db::Statement candidate(connection, copy_candidate);
      while (list.step()) {
        const int64_t id = list.integer(0);
        std::string key = list.text(1);
        if (in_book.count(key) == 0) continue;  // not one of the book's hands
        if (from_shards.count(key) > 0) {
          report.repeated.push_back(key);
          continue;
        }
        from_shards.insert(key);
        if (held.count(key) > 0) continue;  // merged before
        solution.reset();
        for (int c = 0; c < solution_columns; ++c) solution.bind_column(c + 1, list, c + 2);
        solution.run();
        const int64_t copy = connection.last_insert_rowid();
        rows.reset();
        rows.bind(1, id);
        while (rows.step()) {
          candidate.reset();
          candidate.bind(1, copy);
          for (int c = 0; c < candidate_columns; ++c) candidate.bind_column(c + 2, rows, c);
          candidate.run();
        }
        held.insert(std::move(key));
        ++copied;
      }
      tx.commit();
      report.per_shard.push_back(copied);
      report.merged += copied;
    }
    for (const CanonicalHand& h : hands) {
      if (held.count(h.key) == 0) report.missing.push_back(h.key);
    }
  });
  if (!done) return std::move(done).failure();
  return report;
}

}  // namespace ofc_library::generate
