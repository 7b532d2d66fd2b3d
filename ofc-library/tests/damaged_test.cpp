// Library files that are damaged, or that a create could not finish: a damaged library is listed
// as such, read where it still reads and never written; a failed create leaves no file behind.
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "library_site.hpp"
#include "ofc_library/library_file.hpp"

namespace ofc_library::api {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ofc_library_test::LibrarySite;

std::string file_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Damaged : public LibrarySite {};

TEST_F(Damaged, ListedAsDamagedReadWhereItReadsAndNeverWritten) {
  build(json::array({{{"name", "Library.sqlite"},
                      {"library", {{"solutions", {{{"id", 4}, {"hero", "As Kd Qh 7c 2s"}}}},
                                   {"sql", {"INSERT INTO saved_positions(mode, request_json, result_json) "
                                            "VALUES ('pineapple', '{}', printf('%.*c', 100000, 'x'))"}}}},
                      // 40 KB of random bytes over the file's last pages (the long position's).
                      {"damage", 40960}},
                     {{"name", "Sound.sqlite"},
                      {"library", {{"solutions", {{{"id", 1}, {"hero", "2c 3c 4d 5h 7s"}}}}}}},
                     {{"name", "notes.sqlite"}, {"text", "not a database, only some notes"}}}));
  const fs::path file = folder / "Library.sqlite";
  const std::string before = file_bytes(file);

  json listing = get("/api/databases");
  std::map<std::string, std::string> formats;
  for (const json& item : listing["databases"]) formats[item["name"]] = item["format"];
  EXPECT_EQ(formats, (std::map<std::string, std::string>{{"Library.sqlite", "Damaged database"},
                                                         {"Sound.sqlite", "Empty database"},
                                                         {"notes.sqlite", "Unreadable database"}}));
  json summary = get("/api/summary");
  EXPECT_EQ(summary["damaged"], true);
  EXPECT_EQ(summary["counts"], json({{"after", 0}, {"blind", 1}})) << "read where it still reads";
  for (const json& item : listing["databases"]) {
    if (item["name"] == "Library.sqlite") {
      EXPECT_EQ(item["counts"]["blind"], 1);
    }
  }
  EXPECT_TRUE(summary["damage"].get<std::string>().starts_with(kDamagedLibraryLead));

  // Every write is refused with the check's answer, named, as "storage".
  const json position = {{"request", {{"mode", "pineapple"}}},
                         {"result", {{"lines", {{{"top", {0}}, {"mid", json::array()},
                                                 {"bot", json::array()}, {"discard", -1},
                                                 {"n", 1}, {"sum", 0.0}, {"sum2", 0.0}}}}}}};
  for (const auto& [method, url, body] :
       std::initializer_list<std::tuple<const char*, const char*, json>>{
           {"POST", "/api/practice/4", json{{"result", "correct"}}},
           {"POST", "/api/positions/save", position},
           {"POST", "/api/positions/1/delete", json()},
           {"POST", "/api/generate", json{{"name", "Library"}, {"mode", "pineapple"}, {"blind", 1}}},
       }) {
    std::string refused = error(method, url, body.is_null() ? std::nullopt : std::optional<json>(body));
    EXPECT_TRUE(refused.starts_with(kDamagedLibraryLead)) << url << ": " << refused;
    EXPECT_TRUE(refused.ends_with(file.string())) << refused;
    EXPECT_EQ(failure_code(refused), "storage");
  }
  EXPECT_EQ(file_bytes(file), before) << "nothing was written into the damaged file";
  EXPECT_FALSE(fs::exists(folder / "Library.sqlite-wal") && fs::file_size(folder / "Library.sqlite-wal") > 0);

  // The sound library beside it is written as ever.
  active = "Sound";
  EXPECT_TRUE(call("POST", "/api/practice/1", json{{"result", "correct"}}));
  EXPECT_EQ(get("/api/summary").count("damaged"), 0u);
}

TEST_F(Damaged, AFailedCreateLeavesNothing) {
  // A companion SQLite cannot make (a folder holds its name): the create fails part way.
  fs::create_directories(folder / "New.sqlite-journal");
  fs::create_directories(folder / "New.sqlite-wal");
  std::string refused = error("POST", "/api/databases/new", json{{"name", "New"}});
  EXPECT_FALSE(refused.empty());
  EXPECT_FALSE(fs::exists(folder / "New.sqlite")) << refused;
  EXPECT_FALSE(fs::exists(folder / "New.sqlite-shm"));
  EXPECT_EQ(active, "Library") << "the active library stays";
  // Once the way is clear, the same name is created.
  fs::remove(folder / "New.sqlite-journal");
  fs::remove(folder / "New.sqlite-wal");
  auto made = call("POST", "/api/databases/new", json{{"name", "New"}});
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(active, "New");
}

}  // namespace
}  // namespace ofc_library::api
