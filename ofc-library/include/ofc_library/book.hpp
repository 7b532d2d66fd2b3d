// The opening book: every canonical five-card opening of a format, each solved and committed as
// a blind hand of the generator is (the same plan, the same rows, one transaction per hand).
//
// Order: the canonical hands of the format's deck (jokers included in upj27) in ascending byte
// order of their canonical keys; hand i (from 0) is solved with the seed
// 20260803 + 104729 * (i + 1), wrapping at 2^32, so a hand's solution depends only on the format,
// the plan and its place in that order. A book may be cut to its first `hands` openings (for
// tests and samples); the cut is part of the book.
//
// Shards: shard i of n takes the hands whose index leaves i when divided by n, and writes its own
// library file. book_merge puts shards together into one library that equals, hand for hand, the
// book solved in one run.
//
// Every book file carries its book record in the metadata under "book"; a run or a merge refuses
// a file whose record names another format, plan or cut.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ofc_library/generate_request.hpp"
#include "ofc_library/generation.hpp"
#include "ofc_library/keys.hpp"
#include "ofc_library/pipeline.hpp"
#include "ofc_library/result.hpp"

namespace ofc_library::generate {

inline constexpr std::string_view kBookMetadataKey = "book";
inline constexpr std::string_view kNotABookMessage =
    "That library already holds solutions that are not part of a book. Choose a new or empty "
    "library.";
inline constexpr std::string_view kOtherBookMessage =
    "That library holds a book of another format, plan or size.";

// The canonical openings of the format in book order, the first `limit` of them (0: all).
std::vector<CanonicalHand> book_hands(Format format, uint32_t limit = 0);
// The seed of the book's hand `index`.
uint32_t book_seed(size_t index) noexcept;

// What makes two book files parts of one book: the format, the plan and the cut. Threads are not
// part of it: results do not depend on them.
struct BookRecord {
  Format format = Format::Upj27;
  std::string policy;
  int32_t samples = 0, screen_samples = 0, stage_samples = 0, max_refantasy = 0;
  double fl_value = 0, stack_depth = 0;
  uint32_t hands = 0;  // the size of the book after its cut
  uint32_t shard = 0, shards = 1;

  // Same book: everything but the shard.
  bool same_book(const BookRecord& other) const;
  nlohmann::json to_json() const;  // keys in ascending byte order
  static std::optional<BookRecord> from_json(const nlohmann::json& value);
};

// A checked book run: the plan (as a blind generation's request, scope blind), the cut and the
// shard.
struct BookRequest {
  ValidatedGenerate plan;
  uint32_t limit = 0;  // 0: the whole book
  uint32_t shard = 0, shards = 1;

  BookRecord record(uint32_t hands) const;
};

// Reads a book request from a JSON object: "mode" (required, one of the five), "policy",
// "samples", "screenSamples", "stageSamples", "threads", "flValue", "stackDepth", "maxRefantasy"
// with the bounds and defaults of a generation request, and "limit" (0 to 1000000, 0 the whole
// book), "shard" and "shards" (1 to 100000, the shard below the count). `path` is the library
// file; it is not touched here.
Result<BookRequest> prepare_book(const std::filesystem::path& path, const nlohmann::json& body,
                                 int32_t parallelism);

// The book record of a library file; none when it has none.
Result<std::optional<BookRecord>> read_book_record(db::Connection& connection);

// One hand of a run, reported after it was committed or skipped.
struct BookStep {
  size_t index = 0;  // in the book
  std::string key;
  bool skipped = false;  // stored already
  double best_value = 0;
  size_t done = 0, total = 0;  // hands of this shard handled so far, and in all
};
using BookProgress = std::function<void(const BookStep&)>;

// One run over the shard's hands: opens the file, checks its book record (or that it holds no
// solution yet), writes the generator's metadata and the book record, then solves and commits
// every hand of the shard not stored yet, in book order. Stopped when the gate stops a search.
Result<RunEnd> book_into(SearchEngine& engine, const BookRequest& request,
                         const std::shared_ptr<Control>& control, const LogSink& log,
                         const BookProgress& progress = {});

// The job's pipeline for a book on the request's library: runs book_into with the cut and shard
// given here, whatever blind generation settings the job hands it besides the plan.
std::shared_ptr<Pipeline> book_pipeline(std::shared_ptr<SearchEngine> engine, uint32_t limit);

// Starts the generation job on a whole book (no shards) in the library at `path`, from the body
// prepare_book reads; the job's pause, resume, stop and restart work on it as on a generation.
// Refuses at once a file that holds solutions of anything but the same book. The book's searches
// run on the engine set by set_book_search (the rollout engine until one is set).
Result<nlohmann::json> start_book(const std::filesystem::path& path, const nlohmann::json& body,
                                  uint32_t processors);
void set_book_search(std::shared_ptr<SearchEngine> engine);

// What a merge did.
struct MergeReport {
  uint32_t hands = 0;     // the book's size
  uint32_t merged = 0;    // hands copied now
  uint32_t present = 0;   // hands the target held before
  std::vector<std::string> repeated;  // keys met again in a later shard (the first copy stays)
  std::vector<std::string> missing;   // keys of the book the merged file lacks, in book order
  std::vector<uint32_t> per_shard;    // hands copied from each shard, in argument order
  // "complete", "hands", "merged", "present", "perShard", "missingCount", "repeatedCount", and
  // "missing" and "repeated" with their first 100 keys.
  nlohmann::json to_json() const;
};

// Merges the shard files into the library at `target`, one transaction per shard. Refuses, before
// writing anything, shards of other books (format, plan, cut) than the first, a shard that is no
// book, a target that holds solutions of anything but the same book, and a target another
// generation or merge holds (kGenerationRunningMessage).
Result<MergeReport> book_merge(const std::filesystem::path& target,
                               const std::vector<std::filesystem::path>& shards);

}  // namespace ofc_library::generate
