// The routes that describe the active library and manage library files.
#include <algorithm>

#include "connect_detail.hpp"
#include "ofc_library/generation.hpp"
#include "ofc_library/library_file.hpp"
#include "ofc_library/pipeline.hpp"
#include "routes_detail.hpp"
#include "text_detail.hpp"

namespace ofc_library::api {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using Counts = SolutionCounts;

// Both 0 when the file's table cannot be counted (a foreign table without the column, ...).
Counts counts_or_none(db::Connection& db) {
  auto counted = db::attempt([&] { return count_solutions(db); });
  return counted ? *counted : Counts{};
}

json counts_json(Counts c) { return json{{"after", c.after}, {"blind", c.blind}}; }

// None when the key is missing or cannot be read.
std::optional<std::string> metadata_or_none(db::Connection& db, std::string_view key) {
  auto value = db::attempt([&] { return read_metadata(db, key); });
  return value ? *value : std::nullopt;
}

void add_status_and_hints(json& reply, uint32_t processors) {
  ThreadHints hints = thread_hints(processors);
  reply["generation"] = generate::generation_status();
  reply["maxWorkerThreads"] = hints.max_worker_threads;
  reply["recommendedWorkerThreads"] = hints.recommended_worker_threads;
}

bool file_exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::status(path, error)) && !error;
}

// The body's "name" when it is a text, else "".
std::string body_name(const std::optional<json>& body) {
  if (!body || !body->is_object()) return {};
  auto it = body->find("name");
  return it != body->end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The cleaned name of a library file: its file name without ".sqlite" (a cleaned name holds no
// other dot).
std::string active_name(const fs::path& path) { return path.stem().string(); }

json switched_reply(const std::string& active) {
  return json{{"ok", true}, {"active", active + ".sqlite"}, {"counts", counts_json({})}};
}

// One entry of the databases list, opened to read its counts and format.
json database_item(const fs::path& path, const std::string& name, const std::string& active) {
  std::string_view bare = name;
  while (bare.ends_with(".sqlite")) bare.remove_suffix(7);
  json item{{"name", name}, {"active", bare == active || name == active + ".sqlite"}};
  // A file that fails SQLite's quick check is read where it still reads, through a read-only
  // connection, and never brought up to the schema.
  if (auto reader = open_read_only(path)) {
    if (auto sound = check_sound(*reader); !sound && sound.error().starts_with(kDamagedLibraryLead)) {
      item["format"] = "Damaged database";
      item["counts"] = counts_json(counts_or_none(*reader));
      return item;
    }
  }
  auto db = open_database(path);
  if (!db) {
    item["format"] = "Unreadable database";
    item["counts"] = counts_json({});
    return item;
  }
  item["counts"] = counts_json(counts_or_none(*db));
  auto mode = metadata_mode(*db);
  std::optional<Format> format = mode && *mode ? Format::parse(**mode) : std::nullopt;
  item["format"] = format ? format->label() : "Empty database";
  return item;
}

}  // namespace

Result<json> summary(const Site& site) {
  auto library = connect(site.folder, site.active);
  if (!library) return std::move(library).failure();
  db::Connection& db = library->db;

  json metadata;
  std::optional<std::string> mode = metadata_or_none(db, "mode");
  if (mode) mode = std::string(strip_quotes(*mode));
  metadata["mode"] = mode ? json(*mode) : json(nullptr);
  if (auto format = metadata_or_none(db, "format")) {
    metadata["format"] = *format;
  } else if (auto parsed = mode ? Format::parse(*mode) : std::nullopt) {
    metadata["format"] = parsed->label();
  } else {
    metadata["format"] = nullptr;
  }
  auto options = metadata_or_none(db, "generator_options");
  auto parsed_options = options ? parse_json_column(*options) : std::nullopt;
  metadata["generator_options"] = parsed_options ? *parsed_options : json(nullptr);
  auto run = metadata_or_none(db, generate::kRunStateKey);
  auto parsed_run = run ? parse_json_column(*run) : std::nullopt;
  // Only a library that a generation ran into has it (an unfinished one says so).
  if (parsed_run && parsed_run->is_object()) {
    metadata[std::string(generate::kRunStateKey)] = *parsed_run;
  } else if (!run && parsed_options) {
    // A library written before runs kept their state says so where its hands show it.
    if (auto implied = generate::implied_run_state(db, *parsed_options)) {
      metadata[std::string(generate::kRunStateKey)] = std::move(*implied);
    }
  }

  json reply{{"counts", counts_json(counts_or_none(db))},
             {"metadata", std::move(metadata)},
             {"database", path_text(library->path)},
             {"databaseName", path_text(library->path.filename())}};
  // Only a damaged library carries the key: true, with the check's text.
  if (auto sound = check_sound(db); !sound && sound.error().starts_with(kDamagedLibraryLead)) {
    reply["damaged"] = true;
    reply["damage"] = sound.error();
  }
  add_status_and_hints(reply, site.processors);
  return reply;
}

Result<json> databases(const Site& site) {
  auto made = create_folder(site.folder);
  if (!made) return std::move(made).failure();

  struct Entry {
    std::string name;
    fs::path path;
  };
  std::vector<Entry> entries;
  std::error_code error;
  for (fs::directory_iterator it(site.folder, error); !error && it != fs::directory_iterator();
       it.increment(error)) {
    std::string name = path_text(it->path().filename());
    if (name.size() >= 7 && name.ends_with(".sqlite")) entries.push_back({name, it->path()});
  }
  if (error) return fail(os_error_text(error));
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.name < b.name; });

  json list = json::array();
  for (const Entry& e : entries) list.push_back(database_item(e.path, e.name, site.active));
  json reply{{"databases", std::move(list)}, {"active", site.active + ".sqlite"}};
  add_status_and_hints(reply, site.processors);
  return reply;
}

Result<json> new_database(const Site& site, const std::optional<json>& body) {
  auto path = database_path(site.folder, body_name(body));
  if (!path) return std::move(path).failure();
  if (file_exists(*path)) return fail(std::string(kDatabaseExistsMessage));
  // What this create makes and must take away again when it fails (a full disk, say): the file
  // and the companions that were not there before, so that the name stays free.
  std::vector<fs::path> made;
  for (const char* companion : {"", "-wal", "-shm", "-journal"}) {
    fs::path file = *path;
    file += companion;
    std::error_code error;
    if (fs::symlink_status(file, error).type() == fs::file_type::not_found) made.push_back(file);
  }
  auto db = open_database(*path);
  if (!db) {
    for (const fs::path& file : made) {
      std::error_code ignored;
      fs::remove(file, ignored);
    }
    return std::move(db).failure();
  }
  site.active = active_name(*path);
  return switched_reply(site.active);
}

Result<json> load_database(const Site& site, const std::optional<json>& body) {
  auto path = database_path(site.folder, body_name(body));
  if (!path) return std::move(path).failure();
  if (!file_exists(*path)) return fail(std::string(kDatabaseNotFoundMessage));
  site.active = active_name(*path);
  return switched_reply(site.active);
}

}  // namespace ofc_library::api
