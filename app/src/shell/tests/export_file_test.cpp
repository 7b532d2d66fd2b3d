#include "export_file.hpp"

#include <fstream>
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
  };
  for (const auto& c : cases) EXPECT_EQ(plain_file_name(c.suggested), c.plain) << c.suggested;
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
  EXPECT_FALSE(fs::exists(folder / "table.csv.part"));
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
  EXPECT_FALSE(fs::exists(folder / "taken.csv.part"));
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
