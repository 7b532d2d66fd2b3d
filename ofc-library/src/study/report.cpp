// What the study record says: the leak report (EV lost per 100 decisions by street, format, kind
// of decision and what the mistake did, each with its 95 % interval), the costliest mistakes,
// the weekly progress, the review figures, and the record and the report as export files.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>

#include "ofc_library/card_text.hpp"
#include "ofc_library/library_file.hpp"
#include "ofc_library/router.hpp"
#include "ofc_library/study.hpp"
#include "routes_detail.hpp"
#include "study_detail.hpp"

namespace ofc_library::study {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using api::query_param;

// The normal distribution's factor for a two-sided 95 % interval; mean_record multiplies the
// standard error by it.
constexpr double kZ95 = 1.959963984540054;
// The most rows the costliest list holds, and so the most decisions build_report reads whole.
constexpr size_t kCostliest = 10;

// Sums of one group's per-decision values, in decision order.
struct Sums {
  // The number of values added. For the effect groups build_report replaces it with the number of
  // hits, so it is not always the divisor of the mean.
  int64_t n = 0;
  int64_t mistakes = 0;
  double sum = 0;
  // With n and sum this is enough for the variance, so the single values need not be kept.
  double sum2 = 0;
  void add(double x, bool mistake) {
    ++n;
    mistakes += mistake ? 1 : 0;
    sum += x;
    sum2 += x * x;
  }
};

// The mean of n values (the others zero) with its 95 % interval, scaled.
json mean_record(const Sums& s, int64_t n, double scale) {
  // n is passed apart from s.n because an effect's mean is taken over every decision, not only
  // over its hits. With no values there is no mean, and null keeps that apart from a true zero.
  if (n == 0) return json{{"value", nullptr}, {"lo", nullptr}, {"hi", nullptr}};
  double mean = s.sum / static_cast<double>(n);
  json out{{"value", mean * scale}, {"lo", nullptr}, {"hi", nullptr}};
  // The sample variance divides by n - 1, so a single value has a mean but no interval.
  if (n > 1) {
    // Losses 1 and 3 give sum 4, sum2 10 and mean 2, so var is (10 - 8) / 1 = 2 and half is about
    // 1.96; scaled by 100 that is 200 with an interval from 4 to 396. Rounding can push the
    // difference just below zero, and the max keeps sqrt from returning NaN.
    double var = std::max(0.0, (s.sum2 - s.sum * mean) / static_cast<double>(n - 1));
    double half = kZ95 * std::sqrt(var / static_cast<double>(n));
    out["lo"] = (mean - half) * scale;
    out["hi"] = (mean + half) * scale;
  }
  return out;
}

// The count column shows s.n while the mean divides by n. For streets, formats and kinds the two
// are equal; for effects n is the number of all decisions.
json group_row(std::string key, std::string label, const Sums& s, int64_t n) {
  json m = mean_record(s, n, 100.0);
  return json{{"key", std::move(key)}, {"label", std::move(label)}, {"count", s.n},
              {"mistakes", s.mistakes}, {"per100", m["value"]}, {"per100Lo", m["lo"]},
              {"per100Hi", m["hi"]}};
}

std::string kind_label(std::string_view kind) {
  if (kind == "opening") return "Opening set";
  if (kind == "placement") return "Street placement";
  if (kind == "discard") return "Discard";
  // Of the kinds read_decision_body accepts, only "fantasyland" is left at this point.
  return "Fantasyland arrangement";
}

// The keys are the ones effect_of returns, and their order here is the order of the rows in
// byEffect. "none", the effect of a best line, is absent, so such decisions add to no effect row.
constexpr std::pair<std::string_view, std::string_view> kEffects[] = {
    {"foul", "Fouling risk taken"},
    {"flMissed", "Fantasyland chance missed"},
    {"flChased", "Fantasyland chased"},
    {"royalties", "Royalties left"},
    {"other", "Other"}};

// Street 2 gives "2" and a Fantasyland of 14 cards gives "fl14", so the two sorts of key cannot
// collide.
std::string street_key(const DecisionRow& r) {
  return r.fl_size ? "fl" + std::to_string(*r.fl_size) : std::to_string(r.street.value_or(0));
}

// A street's place in the report: the streets in order, then the Fantasyland sizes.
int64_t street_order(const DecisionRow& r) {
  // Street 4 sorts as 4 and a Fantasyland of 14 as 114, so every size comes after the streets,
  // which go up to 4.
  return r.fl_size ? 100 + *r.fl_size : r.street.value_or(0);
}

struct Review {
  int64_t at_ms;
  bool correct;
};

// A review carries no mode of its own, so the mode is looked up through the decision it points to.
// The filter's source is not used here: the review figures stay the same whichever source is
// chosen. The period includes since and excludes until.
std::vector<Review> filtered_reviews(db::Connection& c, const Filter& f) {
  db::Statement st(c,
                   "SELECT r.at_ms, r.correct FROM reviews r WHERE (?1 = '' OR (SELECT d.mode "
                   "FROM decisions d WHERE d.id = r.decision_id) = ?1) AND r.at_ms >= ?2 AND "
                   "r.at_ms < ?3 ORDER BY r.at_ms, r.id");
  st.bind(1, f.mode);
  // A missing bound becomes the end of the 64-bit range, so one statement serves with and without
  // a period.
  st.bind(2, f.since_ms.value_or(std::numeric_limits<int64_t>::min()));
  st.bind(3, f.until_ms.value_or(std::numeric_limits<int64_t>::max()));
  std::vector<Review> out;
  while (st.step()) out.push_back({st.integer(0), st.integer(1) != 0});
  return out;
}

// Works from the narrow figures for all counts and means, and fetches whole rows just for the
// costliest list. The decisions and the reviews are two separate reads with their own filters, and
// they meet only in the weekly progress.
json build_report(db::Connection& c, const Filter& f, int64_t now) {
  std::vector<DecisionRow> rows = filtered_figures(c, f);
  std::vector<Review> reviews = filtered_reviews(c, f);
  const int64_t n = static_cast<int64_t>(rows.size());

  Sums all;
  // The map sorts by street_order first, so walking it gives the rows in report order. The value
  // holds the label beside the sums.
  std::map<std::pair<int64_t, std::string>, std::pair<std::string, Sums>> streets;
  std::map<std::string, Sums> formats, kinds, effects;
  int64_t inaccuracies = 0;
  for (const DecisionRow& r : rows) {
    // An inaccuracy adds its loss to the sums but not to their mistake count; it is counted on its
    // own below.
    bool mistake = r.verdict == "mistake";
    inaccuracies += r.verdict == "inaccuracy" ? 1 : 0;
    all.add(r.loss, mistake);
    auto& s = streets[{street_order(r), street_key(r)}];
    s.first = street_label(r);
    s.second.add(r.loss, mistake);
    formats[r.mode].add(r.loss, mistake);
    kinds[r.kind].add(r.loss, mistake);
  }
  // What the mistakes did: each effect's share of the loss over every decision.
  for (auto [key, label] : kEffects) {
    // Decisions without the effect are added as 0.0 rather than left out, so mean and interval run
    // over all decisions. Among 200 decisions, 4 fouls that cost 0.5 each give 2 / 200 = 0.01, or
    // 1 per 100. The effects' figures can therefore be added up and compared with the overall one.
    Sums s;
    int64_t with = 0;
    for (const DecisionRow& r : rows) {
      bool hit = r.effect == key;
      with += hit ? 1 : 0;
      s.add(hit ? r.loss : 0.0, hit && r.verdict == "mistake");
    }
    // After the loop s.n equals the number of rows. It is replaced by the hits for the count
    // column, and group_row gets the full n as divisor further down.
    s.n = with;
    effects[std::string(key)] = s;
  }

  json by_street = json::array();
  for (const auto& [key, value] : streets) {
    by_street.push_back(group_row(key.second, value.first, value.second, value.second.n));
  }
  json by_format = json::array();
  // Going through Format::all() rather than the map gives the formats their fixed order instead of
  // an alphabetical one. A format without decisions gets no row.
  for (Format::Value v : Format::all()) {
    Format format(v);
    auto it = formats.find(std::string(format.key()));
    if (it == formats.end()) continue;
    by_format.push_back(
        group_row(std::string(format.key()), std::string(format.label()), it->second, it->second.n));
  }
  json by_kind = json::array();
  // This list fixes the row order; the map would put "discard" first.
  for (std::string_view kind : {"opening", "placement", "discard", "fantasyland"}) {
    auto it = kinds.find(std::string(kind));
    if (it == kinds.end()) continue;
    by_kind.push_back(group_row(std::string(kind), kind_label(kind), it->second, it->second.n));
  }
  json by_effect = json::array();
  for (auto [key, label] : kEffects) {
    const Sums& s = effects[std::string(key)];
    // Every effect has an entry from the loop above, so one without hits must be skipped here.
    if (s.n == 0) continue;
    by_effect.push_back(group_row(std::string(key), std::string(label), s, n));
  }

  // The ten costliest mistakes (and inaccuracies), largest loss first, the earlier on a tie.
  std::vector<const DecisionRow*> costly;
  for (const DecisionRow& r : rows) {
    // The pointers lead into rows, which must not grow or be reordered while costly is in use.
    if (r.verdict != "best") costly.push_back(&r);
  }
  // The rows are in time order, so on a tie the earlier row is the one nearer the start.
  size_t top = std::min(costly.size(), kCostliest);
  // Only the first top places are put in order; what follows them is left in no particular order
  // and is cut off by the resize.
  std::partial_sort(costly.begin(), costly.begin() + static_cast<std::ptrdiff_t>(top), costly.end(),
                    [](const DecisionRow* a, const DecisionRow* b) {
                      // Both pointers lead into the same vector, so comparing them compares the
                      // positions of the rows.
                      return a->loss > b->loss || (a->loss == b->loss && a < b);
                    });
  costly.resize(top);
  json costliest = json::array();
  for (const DecisionRow* r : costly) {
    // Only these few are read whole.
    std::optional<DecisionRow> whole = stored_decision(c, r->id);
    // The row is read a second time here, and one that is no longer found is left out instead of
    // failing the report.
    if (!whole) continue;
    json d = decision_json(*whole);
    d["streetLabel"] = street_label(*whole);
    costliest.push_back(std::move(d));
  }

  // Progress: each week (from its Monday) with decisions or reviews.
  std::map<int64_t, std::pair<Sums, std::pair<int64_t, int64_t>>> weeks;
  // Each week holds the sums of its decisions, then its review count and its count of correct
  // reviews. The mistake flag is a fixed false because the progress rows show no mistakes.
  for (const DecisionRow& r : rows) weeks[week_of(day_of(r.at_ms))].first.add(r.loss, false);
  int64_t answered = 0, correct = 0;
  for (const Review& v : reviews) {
    // The index creates the week if no decision did, so a week with reviews alone still gets a
    // row, with null for its loss.
    auto& w = weeks[week_of(day_of(v.at_ms))].second;
    ++w.first;
    w.second += v.correct ? 1 : 0;
    ++answered;
    correct += v.correct ? 1 : 0;
  }
  json progress = json::array();
  for (const auto& [week, value] : weeks) {
    // The scale is 1.0, so progress shows the loss per decision, not per 100 as in the group rows.
    json m = mean_record(value.first, value.first.n, 1.0);
    // count divides in the success rate, so a week without reviews gets null there.
    auto [count, right] = value.second;
    progress.push_back(json{{"week", day_text(week)},
                            {"decisions", value.first.n},
                            {"lossPerDecision", m["value"]},
                            {"lossLo", m["lo"]},
                            {"lossHi", m["hi"]},
                            {"reviews", count},
                            {"correct", right},
                            {"successRate", count ? json(static_cast<double>(right) /
                                                         static_cast<double>(count))
                                                  : json()}});
  }

  // These totals follow the mode alone; the period and the source do not touch them. Each
  // comparison yields 1 or 0, so the sum counts the due cards. Over no rows the sum is NULL, which
  // coalesce turns into 0.
  db::Statement cards(c,
                      "SELECT count(*), coalesce(sum(c.due_day <= ?1), 0) FROM cards c WHERE "
                      "(?2 = '' OR (SELECT d.mode FROM decisions d WHERE d.id = c.decision_id) = "
                      "?2)");
  cards.bind(1, day_of(now));
  cards.bind(2, f.mode);
  // An aggregate without GROUP BY yields one row even for an empty table, so the result of step
  // needs no test.
  cards.step();

  json overall = mean_record(all, n, 100.0);
  auto opt = [](const std::optional<int64_t>& v) { return v ? json(*v) : json(); };
  return json{
      {"filter",
       {{"mode", f.mode}, {"source", f.source}, {"since", opt(f.since_ms)}, {"until", opt(f.until_ms)}}},
      {"today", day_text(day_of(now))},
      {"decisions", n},
      {"mistakes", all.mistakes},
      {"inaccuracies", inaccuracies},
      {"per100", overall["value"]},
      {"per100Lo", overall["lo"]},
      {"per100Hi", overall["hi"]},
      {"byStreet", by_street},
      {"byFormat", by_format},
      {"byKind", by_kind},
      {"byEffect", by_effect},
      {"costliest", costliest},
      {"progress", progress},
      {"reviews",
       {{"answered", answered},
        {"correct", correct},
        {"successRate", answered ? json(static_cast<double>(correct) / static_cast<double>(answered))
                                 : json()}}},
      {"cards", {{"total", cards.integer(0)}, {"due", cards.integer(1)}}}};
}

// ---- export files -------------------------------------------------------------------------------

std::string number_text(double v) {
  // An infinity or NaN has no number form a spreadsheet reads, so the cell stays empty. Other
  // values get the shortest digits that read back as the same double.
  if (!std::isfinite(v)) return "";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

// One CSV field as the other exports write it (RFC 4180; a text a spreadsheet would run as a
// formula gets a leading apostrophe).
std::string csv_field(const json& v) {
  if (v.is_null()) return "";
  if (v.is_boolean()) return v.get<bool>() ? "yes" : "no";
  // The integer test must come before is_number, which is true for integers as well.
  if (v.is_number_integer() || v.is_number_unsigned()) return v.dump();
  if (v.is_number()) return number_text(v.get<double>());
  std::string text = v.is_string() ? v.get<std::string>() : v.dump();
  // Numbers have returned by now, so -0.25 stays a number, while a text that starts with "-" gets
  // the apostrophe.
  if (!text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos)
    text = "'" + text;
  if (text.find_first_of("\",\r\n") == std::string::npos) return text;
  std::string out = "\"";
  // Inner quotes are doubled, so a"b is written as "a""b".
  for (char ch : text) {
    if (ch == '"') out += '"';
    out += ch;
  }
  return out + "\"";
}

using Column = std::pair<const char*, std::function<json(const json&)>>;

std::string csv_text(const std::vector<Column>& columns, const json& rows) {
  // The byte order mark tells spreadsheets that the text is UTF-8.
  std::string out = "\xEF\xBB\xBF";
  for (size_t i = 0; i < columns.size(); ++i) out += (i ? "," : "") + csv_field(columns[i].first);
  out += "\r\n";
  for (const json& row : rows) {
    // Both header and rows walk columns in the same order, which keeps each value under its
    // heading.
    for (size_t i = 0; i < columns.size(); ++i) {
      out += (i ? "," : "") + csv_field(columns[i].second(row));
    }
    out += "\r\n";
  }
  return out;
}

// Takes a single card or a list, the two forms a discard can have. The -1 that stands for no
// discard, and null, give empty text.
std::string cards_text(const json& cards) {
  std::string out;
  if (cards.is_number_integer() && cards.get<int>() >= 0) {
    return api::card_text(static_cast<Card>(cards.get<int>()));
  }
  if (!cards.is_array()) return out;
  for (const json& c : cards) {
    if (!c.is_number_integer()) continue;
    out += (out.empty() ? "" : " ") + api::card_text(static_cast<Card>(c.get<int>()));
  }
  return out;
}

// A line as text: "top As Kd | mid ... | bot ... | discard 2c".
std::string line_text(const json& line) {
  if (!line.is_object()) return "";
  std::string out;
  for (const char* row : {"top", "mid", "bot", "discard"}) {
    auto it = line.find(row);
    // A missing row and a row without cards are both dropped together with their name, so no bare
    // "mid" is left between the bars.
    if (it == line.end()) continue;
    std::string cards = cards_text(*it);
    if (cards.empty()) continue;
    out += (out.empty() ? "" : " | ") + std::string(row) + " " + cards;
  }
  return out;
}

// A missing key gives null, and so does a row that is not an object, because find returns end()
// there. This lets the columns nest calls, as for the tray inside the position, without a test at
// each level.
json member(const json& row, const char* key) {
  auto it = row.find(key);
  return it == row.end() ? json() : *it;
}

const std::vector<Column>& record_columns() {
  // Built on the first call and kept, so the returned reference stays valid. The keys are those
  // decision_json writes, and a key renamed there would leave its column empty without an error.
  static const std::vector<Column> columns = {
      {"Id", [](const json& r) { return member(r, "id"); }},
      {"Day", [](const json& r) { return member(r, "day"); }},
      {"Time (ms)", [](const json& r) { return member(r, "at"); }},
      {"Format", [](const json& r) { return member(r, "mode"); }},
      {"Players", [](const json& r) { return member(r, "players"); }},
      {"Street", [](const json& r) { return member(r, "street"); }},
      {"Fantasyland size", [](const json& r) { return member(r, "flSize"); }},
      {"Source", [](const json& r) { return member(r, "source"); }},
      {"Kind", [](const json& r) { return member(r, "kind"); }},
      {"Verdict", [](const json& r) { return member(r, "verdict"); }},
      {"Effect", [](const json& r) { return member(r, "effect"); }},
      {"EV lost", [](const json& r) { return member(r, "loss"); }},
      {"EV lost 95% low", [](const json& r) { return member(r, "lossLo"); }},
      {"EV lost 95% high", [](const json& r) { return member(r, "lossHi"); }},
      {"Samples", [](const json& r) { return member(r, "samples"); }},
      {"Seed", [](const json& r) { return member(r, "seed"); }},
      {"Tray", [](const json& r) { return json(cards_text(member(member(r, "position"), "tray"))); }},
      {"Your line", [](const json& r) { return json(line_text(member(r, "userLine"))); }},
      {"Best line", [](const json& r) { return json(line_text(member(r, "bestLine"))); }},
      {"Position", [](const json& r) { return member(member(r, "position"), "text"); }},
  };
  return columns;
}

const std::vector<Column>& report_columns() {
  // The keys are those of group_row, plus "group", which export_study adds to each row.
  static const std::vector<Column> columns = {
      {"Group", [](const json& r) { return member(r, "group"); }},
      {"Key", [](const json& r) { return member(r, "key"); }},
      {"Label", [](const json& r) { return member(r, "label"); }},
      {"Decisions", [](const json& r) { return member(r, "count"); }},
      {"Mistakes", [](const json& r) { return member(r, "mistakes"); }},
      {"EV lost per 100", [](const json& r) { return member(r, "per100"); }},
      {"95% low", [](const json& r) { return member(r, "per100Lo"); }},
      {"95% high", [](const json& r) { return member(r, "per100Hi"); }},
  };
  return columns;
}

}  // namespace

// now sets today's date and which cards count as due; the period comes from the query alone.
Result<json> report(const fs::path& folder, std::string_view query, int64_t now) {
  auto open = open_study(folder);
  if (!open) return std::move(open).failure();
  Filter f = read_filter(query);
  return db::attempt([&] { return build_report(*open, f, now); });
}

Result<json> export_study(const fs::path& folder, std::string_view query, int64_t now) {
  std::string what = query_param(query, "what").value_or("record");
  std::string format = query_param(query, "format").value_or("json");
  // Checked before the study is opened, because open_study creates the folder and the file: a
  // refused request leaves nothing behind.
  if ((what != "record" && what != "report") || (format != "csv" && format != "json")) {
    return fail(std::string(kExportKindMessage));
  }
  auto open = open_study(folder);
  if (!open) return std::move(open).failure();
  Filter f = read_filter(query);
  // An empty source means everything but reviews to the query in filtered. An export of the record
  // should hold the reviews too unless a source is named, while the report keeps the narrower
  // default.
  if (what == "record" && f.source.empty()) f.source = "all";
  // what and format are each one of two fixed words by now, so the name holds no other text from
  // the query.
  std::string name = "corvane-study-" + what + "-" + day_text(day_of(now)) + "." + format;
  return db::attempt([&] {
    std::string text;
    if (what == "record") {
      json rows = json::array();
      // The export needs positions and lines, so it reads whole rows and not the figures.
      for (const DecisionRow& r : filtered_decisions(*open, f)) rows.push_back(decision_json(r));
      text = format == "csv" ? csv_text(record_columns(), rows)
                             : json{{"kind", "corvane-study-record"},
                                    {"version", 1},
                                    {"schema", kStudySchemaVersion},
                                    {"decisions", rows}}
                                       .dump(2) + "\n";
    } else {
      json r = build_report(*open, f, now);
      if (format == "json") {
        text = json{{"kind", "corvane-study-report"}, {"version", 1}, {"report", r}}.dump(2) + "\n";
      } else {
        json rows = json::array();
        json total{{"group", "all"}, {"key", "all"}, {"label", "All decisions"},
                   {"count", r["decisions"]}, {"mistakes", r["mistakes"]}, {"per100", r["per100"]},
                   {"per100Lo", r["per100Lo"]}, {"per100Hi", r["per100Hi"]}};
        // The total leads the table and the four groups follow in one flat list. The costliest
        // decisions and the weekly progress appear only in the JSON form.
        rows.push_back(total);
        for (const char* group : {"byStreet", "byFormat", "byKind", "byEffect"}) {
          // Each row is taken by value so that the group name can be added without changing the
          // report.
          for (json row : r[group]) {
            row["group"] = group;
            rows.push_back(std::move(row));
          }
        }
        text = csv_text(report_columns(), rows);
      }
    }
    // The file's text travels in the reply; nothing is written to disk here.
    return json{{"fileName", name}, {"text", text}};
  });
}

}  // namespace ofc_library::study
