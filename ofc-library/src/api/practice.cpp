// The practice drill's routes: pick the next hand, record a graded attempt.
#include <random>
#include <unordered_map>
#include <vector>

#include "connect_detail.hpp"
#include "numbers_detail.hpp"
#include "routes_detail.hpp"

namespace ofc_library::api {
namespace {

using nlohmann::json;

// The least-practised solution of the scenario other than `exclude` (0: none), ties broken at
// random; none when there is no such solution.
//
// The counts are taken in one pass over the practice rows instead of by joining them to the
// solutions: the table has no index on solution_id, so a join sorts every practice row on every
// pick (about 100 ms at 100,000 rows), while the pass is a plain scan. Only integer ids can equal
// a solution's id, as in a join.
std::optional<int64_t> pick(db::Connection& db, const std::string& scenario, int64_t exclude) {
  std::unordered_map<int64_t, int64_t> counts;
  db::Statement ids(db,
                    "SELECT id FROM solutions WHERE scenario_type = ?1 AND (?2 = 0 OR id <> ?2)");
  ids.bind(1, scenario);
  ids.bind(2, exclude);
  std::vector<int64_t> order;
  while (ids.step()) {
    order.push_back(ids.integer(0));
    counts.emplace(order.back(), 0);
  }
  if (order.empty()) return std::nullopt;
  db::Statement rows(
      db, "SELECT solution_id FROM practice_log WHERE typeof(solution_id) = 'integer'");
  while (rows.step()) {
    auto it = counts.find(rows.integer(0));
    if (it != counts.end()) ++it->second;
  }
  // A uniform choice among the fewest: the k-th tie replaces the choice with chance 1/k.
  thread_local std::mt19937_64 rng{std::random_device{}()};
  int64_t best = 0, fewest = 0, ties = 0;
  for (int64_t id : order) {
    int64_t n = counts[id];
    if (ties == 0 || n < fewest) {
      best = id;
      fewest = n;
      ties = 1;
    } else if (n == fewest && std::uniform_int_distribution<int64_t>(0, ties++)(rng) == 0) {
      best = id;
    }
  }
  return best;
}

}  // namespace

Result<json> practice_next(const Site& site, std::string_view query) {
  std::string scenario = query_param(query, "scenario") == "after" ? "after" : "blind";
  auto exclude_text = query_param(query, "exclude");
  int64_t exclude = exclude_text ? parse_int64(*exclude_text).value_or(0) : 0;

  std::optional<int64_t> id;
  {
    auto library = connect(site.folder, site.active);
    if (!library) return std::move(library).failure();
    auto picked = db::attempt([&] {
      auto found = pick(library->db, scenario, exclude);
      // A section of one solution still answers it, even right after it was shown.
      if (!found && exclude != 0) found = pick(library->db, scenario, 0);
      return found;
    });
    if (!picked) return std::move(picked).failure();
    id = *picked;
  }
  if (!id) return fail(std::string(kEmptySectionMessage));
  return solution_detail(site, *id);
}

Result<json> record_practice(const Site& site, int64_t id, const json& body) {
  std::string result;
  if (body.is_object()) {
    auto it = body.find("result");
    if (it != body.end() && it->is_string()) result = it->get<std::string>();
  }
  if (result != "correct" && result != "close" && result != "missed") {
    return fail(std::string(kInvalidPracticeResultMessage));
  }
  std::optional<std::string> chosen;
  if (auto it = body.find("chosenSetKey"); it != body.end() && it->is_string()) {
    chosen = it->get<std::string>();
  }

  auto library = connect_to_write(site.folder, site.active);
  if (!library) return std::move(library).failure();
  db::Connection& db = library->db;
  auto stored = db::attempt([&] {
    // The write lock first (waiting out another writer for up to the busy wait), and the check
    // read inside it: a read still open when the insert runs would have to upgrade to a write,
    // which SQLite refuses at once, without waiting, whenever another connection wrote since.
    db::Transaction tx(db);
    bool known = false;
    {
      db::Statement count(db, "SELECT COUNT(*) FROM solutions WHERE id=?1");
      count.bind(1, id);
      count.step();
      known = count.integer(0) != 0;
    }
    if (!known) return false;
    db::Statement insert(db,
                         "INSERT INTO practice_log(solution_id, result, chosen_set_key) "
                         "VALUES (?1, ?2, ?3)");
    insert.bind(1, id);
    insert.bind(2, result);
    insert.bind(3, chosen);
    insert.run();
    tx.commit();
    return true;
  });
  if (!stored) return std::move(stored).failure();
  if (!*stored) return fail(std::string(kSolutionNotFoundMessage));
  return json{{"ok", true}};
}

}  // namespace ofc_library::api
