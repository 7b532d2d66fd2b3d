#include "export_file.hpp"

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace corvane_shell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Kind = corvane_lib::Reply::Kind;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ExportFolder : public ::testing::Test {
 protected:
  fs::path folder = fs::temp_directory_path() /
                    ("corvane-export-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
  ExportFolder() {
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  ~ExportFolder() override { fs::remove_all(folder); }
};

TEST(ExportRequest, NeedsANameAndATextEach) {
  auto read = read_export_request(R"({"fileName":"a.csv","content":"x,y\r\n","other":1})");
  ASSERT_TRUE(std::holds_alternative<ExportRequest>(read));
  EXPECT_EQ(std::get<ExportRequest>(read).file_name, "a.csv");
  EXPECT_EQ(std::get<ExportRequest>(read).content, "x,y\r\n");
  for (const char* args : {R"({"fileName":"a.csv"})", R"({"content":""})",
                           R"({"fileName":5,"content":""})", R"({"fileName":"a","content":[1]})",
                           "[]", "null", "not json", ""}) {
    auto refused = read_export_request(args);
    ASSERT_TRUE(std::holds_alternative<corvane_lib::Reply>(refused)) << args;
    const auto& reply = std::get<corvane_lib::Reply>(refused);
    EXPECT_EQ(reply.kind, Kind::ApiError) << args;
    EXPECT_EQ(json::parse(reply.text),
              json({{"code", "invalid_input"},
                    {"message", "An export needs a file name and its text."}}))
        << args;
  }
}

TEST(PlainFileName, KeepsOnlyAFileName) {
  std::string long_name(130, 'a');
  std::string wide;  // 61 two-byte characters: a cut at 120 bytes falls between two of them
  for (int i = 0; i < 61; ++i) wide += "\xC3\xA9";
  struct Case {
    std::string suggested, plain;
  } cases[] = {
      {"candidates.csv", "candidates.csv"},
      {"Saved position 3.json", "Saved position 3.json"},
      {"../../etc/passwd", "passwd"},
      {"/tmp/x.csv", "x.csv"},
      {"C:\\Users\\me\\x.csv", "x.csv"},
      {"dir/", "export"},
      {"..", "export"},
      {".", "export"},
      {"", "export"},
      {"a\nb\tc\x7f.csv", "abc.csv"},
      {long_name, std::string(120, 'a')},
      {wide, wide.substr(0, 120)},
      {"a" + wide, "a" + wide.substr(0, 118)},
      // A long name keeps its extension: the stem is what is shortened.
      {"corvane-position-" + std::string(300, 'x') + ".json",
       "corvane-position-" + std::string(120 - 17 - 5, 'x') + ".json"},
      {std::string(300, 'x') + ".js", std::string(117, 'x') + ".js"},
      {wide + wide + ".csv", wide.substr(0, 116) + ".csv"},
      {"a" + wide + wide + ".csv", "a" + wide.substr(0, 114) + ".csv"},
      // An ending too long to be an extension, or a leading dot, is stem like the rest.
      {std::string(100, 'x') + "." + std::string(40, 'y'),
       std::string(100, 'x') + "." + std::string(19, 'y')},
      {"." + std::string(200, 'x'), "." + std::string(119, 'x')},
  };
  for (const auto& c : cases) EXPECT_EQ(plain_file_name(c.suggested), c.plain) << c.suggested;
}

TEST(ExportRequest, RefusesTooLargeTextsAndNamesALoneSurrogate) {
  const json too_large = {{"code", "invalid_input"}, {"message", "An export must be at most 16 MB."}};
  auto refused = [](const std::string& args) {
    auto read = read_export_request(args);
    EXPECT_TRUE(std::holds_alternative<corvane_lib::Reply>(read));
    return std::holds_alternative<corvane_lib::Reply>(read)
               ? json::parse(std::get<corvane_lib::Reply>(read).text)
               : json();
  };
  // The largest text passes; one byte more is refused, and so is a request text too long to
  // be read at all (checked before its parse).
  std::string largest(kMaxExportBytes, 'x');
  auto read = read_export_request(json({{"fileName", "a.csv"}, {"content", largest}}).dump());
  ASSERT_TRUE(std::holds_alternative<ExportRequest>(read));
  EXPECT_EQ(std::get<ExportRequest>(read).content.size(), kMaxExportBytes);
  EXPECT_EQ(refused(json({{"fileName", "a.csv"}, {"content", largest + "x"}}).dump()), too_large);
  EXPECT_EQ(refused(std::string(kMaxExportRequestBytes + 1, ' ')), too_large);
  // A lone surrogate is named, a paired one is the character it makes.
  struct Case {
    const char* args;
    const char* unit;
  } cases[] = {
      {R"({"fileName":"a.txt","content":"ab\ud83d"})", "D83D"},
      {R"({"fileName":"a.txt","content":"\ude00 and more"})", "DE00"},
      {R"({"fileName":"a\uDBFF\u0041.txt","content":""})", "DBFF"},
      {R"({"fileName":"a.txt","content":"\\ud83d \ud83d\u0020"})", "D83D"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refused(c.args),
              json({{"code", "invalid_input"},
                    {"message", std::string("The export holds a lone surrogate (U+") + c.unit +
                                    "), half of a character, which no file can hold."}}))
        << c.args;
  }
  read = read_export_request(R"({"fileName":"a.txt","content":"\ud83d\ude00 \\ud83d"})");
  ASSERT_TRUE(std::holds_alternative<ExportRequest>(read));
  EXPECT_EQ(std::get<ExportRequest>(read).content, "\xF0\x9F\x98\x80 \\ud83d");
}

TEST_F(ExportFolder, WritesTheTextAndReplacesAnOlderFileWhole) {
  fs::path file = folder / "table.csv";
  std::string text = "\xEF\xBB\xBF#,Move\r\n1,\"Top: As, Kd\"\r\n";
  auto reply = write_export(file, text);
  ASSERT_EQ(reply.kind, Kind::Ok) << reply.text;
  EXPECT_EQ(json::parse(reply.text), json({{"saved", true}, {"fileName", "table.csv"}}));
  EXPECT_EQ(read_file(file), text);
  reply = write_export(file, "new");
  ASSERT_EQ(reply.kind, Kind::Ok) << reply.text;
  EXPECT_EQ(read_file(file), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// Nothing already in the folder is written through: neither a link where the old export put its
// temporary file nor one at the chosen name; a user's own "<name>.part" stays as it is, and a
// file that is replaced keeps its permissions.
TEST_F(ExportFolder, NeverWritesThroughALinkAndKeepsWhatIsThere) {
  fs::path outside = folder / "outside";
  fs::create_directories(outside);
  fs::path victim = outside / "victim.txt";
  std::ofstream(victim) << "precious";
  fs::path inside = folder / "exports";
  fs::create_directories(inside);
  fs::create_symlink(victim, inside / "table.csv.part");
  std::ofstream(inside / "notes.csv.part") << "the user's own";

  auto reply = write_export(inside / "table.csv", "exported");
  ASSERT_EQ(reply.kind, Kind::Ok) << reply.text;
  EXPECT_EQ(read_file(victim), "precious");
  EXPECT_TRUE(fs::is_symlink(inside / "table.csv.part"));
  EXPECT_FALSE(fs::is_symlink(inside / "table.csv"));
  EXPECT_EQ(read_file(inside / "table.csv"), "exported");

  reply = write_export(inside / "notes.csv", "notes");
  ASSERT_EQ(reply.kind, Kind::Ok) << reply.text;
  EXPECT_EQ(read_file(inside / "notes.csv.part"), "the user's own");
  EXPECT_EQ(read_file(inside / "notes.csv"), "notes");

  // A link at the chosen name is replaced by the export; where it pointed is left alone.
  fs::create_symlink(victim, inside / "linked.csv");
  reply = write_export(inside / "linked.csv", "in its place");
  ASSERT_EQ(reply.kind, Kind::Ok) << reply.text;
  EXPECT_FALSE(fs::is_symlink(inside / "linked.csv"));
  EXPECT_EQ(read_file(inside / "linked.csv"), "in its place");
  EXPECT_EQ(read_file(victim), "precious");

  // A dangling link is never created through either.
  fs::create_symlink(outside / "created.txt", inside / "dangling.csv");
  reply = write_export(inside / "dangling.csv", "x");
  ASSERT_EQ(reply.kind, Kind::Ok) << reply.text;
  EXPECT_FALSE(fs::exists(outside / "created.txt"));

  // The replaced file's mode is kept; a new file has the usual one.
  fs::path secret = inside / "secret.json";
  std::ofstream(secret) << "old";
  fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
  reply = write_export(secret, "new");
  ASSERT_EQ(reply.kind, Kind::Ok) << reply.text;
  EXPECT_EQ(read_file(secret), "new");
  EXPECT_EQ(fs::status(secret).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  fs::permissions(secret, fs::perms::owner_all | fs::perms::group_read);
  ASSERT_EQ(write_export(secret, "newer").kind, Kind::Ok);
  EXPECT_EQ(fs::status(secret).permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read);

  // Nothing is left behind: the folder holds what the test put there and the exports.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(inside)) names.insert(entry.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"table.csv.part", "table.csv", "notes.csv.part",
                                          "notes.csv", "linked.csv", "dangling.csv",
                                          "secret.json"}));
}

TEST_F(ExportFolder, AFailedWriteSaysWhyAndLeavesTheOldFile) {
  // The chosen path is a folder: nothing can take its place.
  fs::create_directories(folder / "taken.csv");
  auto reply = write_export(folder / "taken.csv", "x");
  ASSERT_EQ(reply.kind, Kind::ApiError);
  json error = json::parse(reply.text);
  EXPECT_EQ(error["code"], "storage");
  EXPECT_NE(error["message"].get<std::string>().find("os error"), std::string::npos)
      << error["message"];
  EXPECT_TRUE(fs::is_directory(folder / "taken.csv"));
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  // A folder that does not exist.
  reply = write_export(folder / "missing" / "x.csv", "x");
  ASSERT_EQ(reply.kind, Kind::ApiError);
  EXPECT_EQ(json::parse(reply.text)["code"], "storage");
}

TEST(ExportNotSaved, SaysSo) {
  auto reply = export_not_saved();
  EXPECT_EQ(reply.kind, Kind::Ok);
  EXPECT_EQ(reply.text, R"({"saved":false})");
}

// The save dialog's first folder: the last one used while it is a folder, else the documents
// folder, made when missing, else home.
TEST_F(ExportFolder, TheDialogStartsInTheLastFolderElseDocumentsElseHome) {
  const fs::path last = folder / "last", documents = folder / "Documents", home = folder / "home";
  fs::create_directories(home);
  EXPECT_EQ(export_start_folder("", documents, home), documents);
  EXPECT_TRUE(fs::is_directory(documents)) << "made when missing";
  fs::create_directories(last);
  EXPECT_EQ(export_start_folder(last, documents, home), last);
  fs::remove(last);
  EXPECT_EQ(export_start_folder(last, documents, home), documents) << "a last folder that is gone";
  EXPECT_EQ(export_start_folder("relative", documents, home), documents);
  EXPECT_EQ(export_start_folder("", "", home), home) << "no documents folder named";
  // A documents folder that cannot be made (a file stands where its parent should be).
  std::ofstream(folder / "file") << "x";
  EXPECT_EQ(export_start_folder("", folder / "file" / "Documents", home), home);
  EXPECT_EQ(export_start_folder(folder / "file", "", home), home) << "a last folder that is a file";
}

TEST_F(ExportFolder, TheLastFolderIsKeptInAFileBetweenRuns) {
  const fs::path file = folder / "config" / "Corvane" / "last-export-folder";
  EXPECT_EQ(read_last_folder(file), fs::path()) << "none yet";
  write_last_folder(file, "/home/user/My Exports");
  EXPECT_EQ(read_last_folder(file), fs::path("/home/user/My Exports"));
  write_last_folder(file, "/odd\nname");
  EXPECT_EQ(read_last_folder(file), fs::path("/home/user/My Exports")) << "a name with a line break is not kept";
}

}  // namespace
}  // namespace corvane_shell
