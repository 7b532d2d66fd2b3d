/*
 * Plays a match between two strategies deal by deal, or merges the files of several shards into
 * one. A run first reads what its output file already holds, leaves those deals out and plays the
 * rest on a pool of workers, while the main thread writes the records in list order. This lets a
 * stopped run be taken up again with the same settings. Decision times travel apart from the
 * records, in a side file and on stderr, because they vary from run to run. Both commands end with
 * a summary over all the records they hold.
 */
#include "match_cli.hpp"
#include "merge_args.hpp"

#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "corvane_lib/json_text.hpp"
#include "corvane_lib/match.hpp"

namespace corvane_runner {
namespace {

namespace fs = std::filesystem;
namespace m = corvane_lib::match;
using json = nlohmann::ordered_json;
using nlohmann::ordered_json;

void print_line(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}
std::string text_of(const ordered_json& j) { return corvane_lib::json_text(j); }

int usage() {
  std::fputs(
      "usage: corvane-run match --a STRATEGY --b STRATEGY --mode KEY [--players 2|3] --deals N\n"
      "         [--seed S] [--fl X] [--threads N] [--shard I --shards N] [--out FILE]\n"
      "       corvane-run match-merge --out FILE SHARD_FILE...\n"
      "  STRATEGY: policy:v1 ... policy:v5, or fast:N, accurate:N, precise:N (N samples a\n"
      "  decision; add :noprune to run Fast or Accurate without pruning)\n",
      stderr);
  return 3;
}
int failed(const std::string& message) {
  print_line(stdout, text_of(ordered_json{{"error", message}}));
  return 1;
}

// The whole text must be a number that fits the type: "12x" and an empty value are refused, and so
// is "-1" for an unsigned type.
template <class N>
bool read_number(std::string_view text, N& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// The lines of a match file: its header, the deal records by deal, and the seconds of each
// deal's decisions (kept beside the records, in FILE.times).
struct MatchFile {
  std::optional<json> header;
  // Keyed by deal number, so a deal is held once and walking the map gives ascending order,
  // whatever the order in the file.
  std::map<uint32_t, json> deals;
};

// Reads what a file holds; a last line cut short by a stop is dropped (and cut off by the
// caller before it appends).
std::optional<std::string> read_file(const fs::path& path, MatchFile& file, std::uintmax_t& good) {
  // Binary mode keeps the byte count equal to the file's real size, as the caller cuts the file at
  // that offset. A file that cannot be opened counts as empty, which is how a new match starts.
  std::ifstream in(path, std::ios::binary);
  good = 0;
  if (!in) return std::nullopt;
  std::string line;
  std::uintmax_t offset = 0;
  while (std::getline(in, line)) {
    // Reaching the end of the file while reading a line means it had no newline. With 100 bytes of
    // whole lines and 7 more after them, good stays at 100.
    const bool whole = !in.eof();
    std::uintmax_t next = offset + line.size() + (whole ? 1 : 0);
    if (!whole) break;  // no newline: a cut line
    json j = json::parse(line, nullptr, false);
    // A complete line that does not parse is an error, unlike a cut one: dropping it would
    // silently lose a deal.
    if (j.is_discarded()) return "unreadable line in " + path.string();
    if (j.contains("match")) {
      // A repeated header is accepted when it is equal to the first.
      if (file.header && *file.header != j) return path.string() + " holds two different matches";
      file.header = j;
    } else if (j.contains("deal")) {
      file.deals[j["deal"].get<uint32_t>()] = j;
    }
    offset = next;
    good = offset;
  }
  return std::nullopt;
}

void read_times(const fs::path& path, std::vector<double>& a, std::vector<double>& b) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    json j = json::parse(line, nullptr, false);
    // Bad lines are passed over and a missing file adds nothing, since the times feed the timing
    // report and not the match result.
    if (!j.is_object()) continue;
    if (j.contains("a")) for (double s : j["a"]) a.push_back(s);
    if (j.contains("b")) for (double s : j["b"]) b.push_back(s);
  }
}

std::vector<json> records_of(const MatchFile& file) {
  std::vector<json> out;
  for (const auto& [deal, rec] : file.deals) out.push_back(rec);
  return out;
}

int run_match(const std::vector<std::string_view>& args) {
  m::Settings settings;
  std::optional<m::Strategy> a, b;
  std::optional<fs::path> out;
  uint32_t threads = 1, shard = 0, shards = 1;
  bool fl_given = false, deals_given = false;
  for (size_t i = 0; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return usage();
    std::string_view flag = args[i], value = args[i + 1];
    bool ok = true;
    if (flag == "--a") {
      ok = (a = m::read_strategy(value)).has_value();
    } else if (flag == "--b") {
      ok = (b = m::read_strategy(value)).has_value();
    } else if (flag == "--mode") {
      settings.mode = std::string(value);
    } else if (flag == "--players") {
      ok = read_number(value, settings.players);
    } else if (flag == "--deals") {
      ok = read_number(value, settings.deals);
      deals_given = true;
    } else if (flag == "--seed") {
      ok = read_number(value, settings.seed);
    } else if (flag == "--fl") {
      ok = read_number(value, settings.fl);
      fl_given = true;
    } else if (flag == "--threads") {
      ok = read_number(value, threads) && threads > 0 && threads <= 256;
    } else if (flag == "--shard") {
      ok = read_number(value, shard);
    } else if (flag == "--shards") {
      ok = read_number(value, shards) && shards > 0;
    } else if (flag == "--out") {
      out = fs::path(std::string(value));
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "corvane-run match: bad %.*s %.*s\n", static_cast<int>(flag.size()),
                   flag.data(), static_cast<int>(value.size()), value.data());
      return usage();
    }
  }
  // The shard is compared with the shard count after the loop because the flags may come in either
  // order.
  if (!a || !b || settings.mode.empty() || !deals_given || shard >= shards) return usage();
  settings.a = *a;
  settings.b = *b;
  // The default depends on the mode, so it waits until all flags are read. A separate marker is
  // used so that an explicit value of 0 is kept.
  if (!fl_given) {
    if (auto fl = m::default_fl(settings.mode)) settings.fl = *fl;
  }
  if (auto problem = m::check(settings)) return failed(*problem);

  // The header is written out and parsed again so that it has the same form as one read from a
  // file. The comparison below would otherwise depend on how numbers are held in memory.
  const json header = json::parse(text_of(m::header(settings)));
  MatchFile file;
  std::vector<double> a_seconds, b_seconds;
  std::FILE* sink = nullptr;
  std::FILE* times = nullptr;
  if (out) {
    std::uintmax_t good = 0;
    if (auto problem = read_file(*out, file, good)) return failed(*problem);
    // Compared before the file is cut or opened for writing, so a file of another match is left as
    // it was.
    if (file.header && *file.header != header) {
      return failed(out->string() + " holds another match: " + file.header->dump());
    }
    std::error_code ec;
    // Cuts off an incomplete last line; otherwise the first new record would be appended to it and
    // make an unreadable line.
    if (fs::exists(*out, ec)) fs::resize_file(*out, good, ec);
    if (ec) return failed("cannot cut " + out->string() + ": " + ec.message());
    read_times(out->string() + ".times", a_seconds, b_seconds);
    sink = std::fopen(out->c_str(), "ab");
    times = std::fopen((out->string() + ".times").c_str(), "ab");
    if (!sink || !times) return failed("cannot write " + out->string());
    // A new file, or one cut before its header was complete, gets the header as its first line.
    if (!file.header) {
      print_line(sink, text_of(m::header(settings)));
      file.header = header;
    }
  }

  // This shard's deals not yet in the file, in order.
  std::vector<uint32_t> todo;
  // Shards take every shards-th deal: shard 1 of 3 with 10 deals plays 1, 4 and 7. Together the
  // shards cover each deal once.
  for (uint32_t d = shard; d < settings.deals; d += shards) {
    if (!file.deals.count(d)) todo.push_back(d);
  }

  // Workers take deals in order; the main thread writes each record once every earlier deal of
  // the list is written, so the output is the same for every thread count.
  std::mutex mutex;
  std::condition_variable ready;
  // Finished deals waiting to be written, keyed by their position in the list and not by deal
  // number. The mutex guards this map and the error.
  std::map<size_t, m::DealResult> done;
  std::optional<std::string> error;
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  auto work = [&] {
    for (;;) {
      if (stop) return;
      // The atomic step gives each position to one worker.
      const size_t k = next.fetch_add(1);
      if (k >= todo.size()) return;
      try {
        // Played without the lock, which is held just to hand over the result; otherwise the deals
        // would run one after another.
        m::DealResult r = m::play_deal(settings, todo[k]);
        std::lock_guard lock(mutex);
        done.emplace(k, std::move(r));
      } catch (const std::exception& e) {
        std::lock_guard lock(mutex);
        // The first error is kept. The other workers see the stop flag once their current deal is
        // done.
        if (!error) error = "deal " + std::to_string(todo[k]) + ": " + e.what();
        stop = true;
      }
      ready.notify_all();
    }
  };
  std::vector<std::thread> pool;
  // No more workers than deals: 8 threads with 3 deals make 3 workers. With nothing to play, one
  // worker starts and returns at once.
  const size_t workers = std::min<size_t>(threads, std::max<size_t>(todo.size(), 1));
  for (size_t w = 0; w < workers; ++w) pool.emplace_back(work);
  for (size_t k = 0; k < todo.size(); ++k) {
    std::unique_lock lock(mutex);
    // Waits for this very position. If position 1 finishes before position 0, it stays in the map
    // until 0 is written.
    ready.wait(lock, [&] { return done.count(k) || error.has_value(); });
    // After an error, results already finished are still written up to the first gap. If position
    // 2 failed while 0, 1 and 3 are done, 0 and 1 are written and 3 is left for a later run.
    if (!done.count(k)) break;
    m::DealResult r = std::move(done.at(k));
    done.erase(k);
    // Released before the output, so slow writes do not keep workers from handing in results.
    lock.unlock();
    const std::string line = text_of(m::deal_record(r));
    print_line(stdout, line);
    if (sink) print_line(sink, line);
    ordered_json t = ordered_json::object();
    t["deal"] = r.deal;
    t["a"] = r.a_seconds;
    t["b"] = r.b_seconds;
    if (times) print_line(times, t.dump());
    a_seconds.insert(a_seconds.end(), r.a_seconds.begin(), r.a_seconds.end());
    b_seconds.insert(b_seconds.end(), r.b_seconds.begin(), r.b_seconds.end());
    // Stored as parsed from the printed line, so new records have the same form as those read from
    // the file and the summary treats both alike.
    file.deals[r.deal] = json::parse(line);
  }
  // After an early break, workers may still be taking deals. They must be joined before the mutex,
  // map and settings they refer to go out of scope.
  stop = true;
  for (std::thread& t : pool) t.join();
  if (sink) std::fclose(sink);
  if (times) std::fclose(times);
  // Reported after the files are closed; the records written so far remain and the next run skips
  // them.
  if (error) return failed(*error);
  print_line(stdout, text_of(m::summary(settings, records_of(file))));
  print_line(stderr, text_of(m::timing(std::move(a_seconds), std::move(b_seconds))));
  return 0;
}

// Settings back from a header line.
std::optional<m::Settings> settings_of(const json& header) {
  // The key is present because a line is stored as a header only if it has it. Missing members get
  // empty or zero values, and the settings check then decides on the whole.
  const json& h = header["match"];
  m::Settings s;
  auto a = m::read_strategy(h.value("a", ""));
  auto b = m::read_strategy(h.value("b", ""));
  if (!a || !b) return std::nullopt;
  s.a = *a;
  s.b = *b;
  s.mode = h.value("mode", "");
  s.players = h.value("players", 0u);
  s.deals = h.value("deals", 0u);
  s.seed = h.value("seed", 0u);
  s.fl = h.value("fl", 0.0);
  if (m::check(s)) return std::nullopt;
  return s;
}

int run_merge(const std::vector<std::string_view>& args) {
  std::optional<MergeArgs> merge = read_merge_args(args);
  if (!merge) return usage();
  const fs::path* out = &merge->out;
  const std::vector<fs::path>& inputs = merge->shards;
  MatchFile merged;
  std::vector<double> a_seconds, b_seconds;
  for (const fs::path& p : inputs) {
    MatchFile one;
    std::uintmax_t good = 0;
    // Tested here because reading treats an absent file as empty, which would give a less exact
    // message.
    if (!fs::exists(p)) return failed("no shard file " + p.string());
    if (auto problem = read_file(p, one, good)) return failed(*problem);
    if (!one.header) return failed(p.string() + " holds no match");
    if (merged.header && *merged.header != *one.header) {
      return failed(p.string() + " holds another match than " + inputs.front().string());
    }
    merged.header = one.header;
    // When two shards hold the same deal, the record of the later file is kept.
    for (auto& [deal, rec] : one.deals) merged.deals[deal] = std::move(rec);
    read_times(p.string() + ".times", a_seconds, b_seconds);
  }
  std::optional<m::Settings> settings = settings_of(*merged.header);
  if (!settings) return failed("the shards' header cannot be read");
  std::vector<uint32_t> missing;
  // Looks at the full range of deals, so a shard file left out and a shard stopped early both show
  // up.
  for (uint32_t d = 0; d < settings->deals; ++d) {
    if (!merged.deals.count(d)) missing.push_back(d);
  }
  // Opening empties the output, so it happens after every input is read and checked. A refused
  // merge leaves an existing file as it was.
  std::FILE* sink = std::fopen(out->c_str(), "wb");
  if (!sink) return failed("cannot write " + out->string());
  print_line(sink, text_of(m::header(*settings)));
  for (const auto& [deal, rec] : merged.deals) print_line(sink, corvane_lib::json_text(rec));
  std::fclose(sink);
  ordered_json report = m::summary(*settings, records_of(merged));
  report["missing"] = missing;
  print_line(stdout, text_of(report));
  print_line(stderr, text_of(m::timing(std::move(a_seconds), std::move(b_seconds))));
  // The merged file and its summary are written even with deals missing; the status and the
  // report's list tell that they are partial.
  return missing.empty() ? 0 : 1;
}

}  // namespace

std::optional<int> run_match_command(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  std::string_view command = argv[1];
  if (command != "match" && command != "match-merge") return std::nullopt;
  std::vector<std::string_view> args(argv + 2, argv + argc);
  return command == "match" ? run_match(args) : run_merge(args);
}

}  // namespace corvane_runner
