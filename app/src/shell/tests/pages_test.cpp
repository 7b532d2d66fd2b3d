/*
 * Checks how embedded tables are unpacked into a PageStore, how pages are then found by path,
 * which content type a path gets and which URIs belong to the program. Pages built into the
 * executable are compared with the files under CORVANE_PAGES_DIR. Tables made by hand reuse the
 * compressed bytes of real pages to show damage and repeated paths; their entries only point at
 * those bytes, which must stay alive during the unpack call.
 */
#include "pages.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "shell.hpp"

namespace corvane_shell {
namespace {

// The path brings its own leading slash, so it is appended to the folder directly. A file that
// cannot be opened reads as an empty string, not an error, so a caller that needs the file has to
// check for that.
std::string read_ui_file(const std::string& url_path) {
  std::ifstream in(std::string(CORVANE_PAGES_DIR) + url_path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(PageStore, ServesEveryEmbeddedPageUnchanged) {
  std::string error;
  auto store = PageStore::unpack({&product_pages}, &error);
  ASSERT_TRUE(store) << error;
  ASSERT_EQ(store->size(), product_pages.count);
  // Every page the program ships, and nothing else.
  const char* const shipped[] = {"/index.html",   "/appbar.js",          "/appbar.css",
                                 "/trainer.html", "/library.html",       "/practice-trainer.js",
                                 "/taiwanese.html", "/review.html"};
  // The equal count and the lookups below together make the match exact: a page added to or
  // dropped from the program needs the same change in this list.
  EXPECT_EQ(product_pages.count, std::size(shipped));
  for (const char* required : shipped) EXPECT_NE(store->find(required), nullptr) << required;
  for (std::size_t i = 0; i < product_pages.count; ++i) {
    const char* path = product_pages.files[i].path;
    const Page* page = store->find(path);
    ASSERT_NE(page, nullptr) << path;
    std::string on_disk = read_ui_file(path);
    ASSERT_FALSE(on_disk.empty()) << path;
    EXPECT_EQ(page->body, on_disk) << path;
    EXPECT_LT(product_pages.files[i].size, on_disk.size()) << path << " is not compressed";
  }
}

// Both icons are PNG pictures of their own size (width and height from the IHDR chunk).
TEST(PageStore, WindowIconsArePngsOfTheirSizes) {
  auto store = PageStore::unpack({&window_icons}, nullptr);
  ASSERT_TRUE(store);
  // Each byte goes through uint8_t because char may be signed. The width 128 is stored as 00 00 00
  // 80; without the cast, 0x80 could widen to 0xFFFFFF80 and spoil the result.
  auto be32 = [](const std::string& s, std::size_t at) {
    return (std::uint32_t(std::uint8_t(s[at])) << 24) | (std::uint32_t(std::uint8_t(s[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(s[at + 2])) << 8) | std::uint32_t(std::uint8_t(s[at + 3]));
  };
  struct Case {
    const char* path;
    std::uint32_t size;
  } cases[] = {{"/icons/32x32.png", 32}, {"/icons/128x128.png", 128}};
  ASSERT_EQ(store->size(), 2u);
  for (const Case& c : cases) {
    const Page* png = store->find(c.path);
    ASSERT_NE(png, nullptr) << c.path;
    // A PNG starts with an 8-byte signature, then a 4-byte chunk length, the chunk type at 12, the
    // width at 16 and the height at 20. The height ends at byte 24, so this check keeps every read
    // below inside the body.
    ASSERT_GT(png->body.size(), 24u);
    EXPECT_EQ(png->body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << c.path;
    EXPECT_EQ(png->body.substr(12, 4), "IHDR") << c.path;
    EXPECT_EQ(be32(png->body, 16), c.size) << c.path;
    EXPECT_EQ(be32(png->body, 20), c.size) << c.path;
    EXPECT_EQ(png->content_type, "image/png");
  }
}

TEST(PageStore, TheBridgeScriptIsNotAPage) {
  auto store = PageStore::unpack({&product_pages}, nullptr);
  ASSERT_TRUE(store);
  ASSERT_EQ(bridge_script.count, 1u);
  EXPECT_EQ(store->find(bridge_script.files[0].path), nullptr);
}

TEST(PageStore, LooksUpPathsExactly) {
  auto store = PageStore::unpack({&product_pages}, nullptr);
  ASSERT_TRUE(store);
  const Page* index = store->find("/index.html");
  ASSERT_NE(index, nullptr);
  // Pages are compared by pointer: "/" and the empty path must give the very same Page as
  // "/index.html". Other spellings get no tidying, so a different case, a missing or doubled
  // slash, or a trailing one finds nothing.
  struct Case {
    const char* path;
    const Page* expected;
  } cases[] = {
      {"/", index},        {"", index},           {"/index.html", index}, {"/INDEX.HTML", nullptr},
      {"index.html", nullptr}, {"/index.html/", nullptr}, {"/nope.html", nullptr}, {"//index.html", nullptr},
      {"/host-bridge.js", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(store->find(c.path), c.expected) << "path \"" << c.path << "\"";
}

// The reference points into the built-in table, so it stays valid for the whole run. A missing
// path throws, which ends the test before a bad entry can be used.
const EmbeddedFile& product_file(const char* path) {
  for (std::size_t i = 0; i < product_pages.count; ++i)
    if (std::string(product_pages.files[i].path) == path) return product_pages.files[i];
  throw std::runtime_error(path);
}

// Each case spoils one thing about a good entry and leaves the rest intact, so a refusal can be
// traced to the check that should catch it.
TEST(PageStore, RefusesDamagedStreams) {
  const EmbeddedFile& good = product_file("/appbar.js");
  std::vector<unsigned char> bytes(good.data, good.data + good.size);
  struct Case {
    const char* what;
    std::vector<unsigned char> data;
    std::size_t raw_size;
    std::uint32_t checksum;
  };
  std::vector<Case> cases;
  cases.push_back({"recorded size one short", bytes, good.raw_size - 1, good.checksum});
  cases.push_back({"recorded size one long", bytes, good.raw_size + 1, good.checksum});
  cases.push_back({"truncated stream", std::vector<unsigned char>(bytes.begin(), bytes.end() - 8), good.raw_size, good.checksum});
  cases.push_back({"empty stream", {}, good.raw_size, good.checksum});
  // A flipped byte may still decode to a file of the right size: the checksum catches it.
  auto flipped = bytes;
  // XOR with a value other than zero always changes the byte, whatever it was.
  flipped[flipped.size() / 2] ^= 0x5a;
  cases.push_back({"flipped byte", flipped, good.raw_size, good.checksum});
  cases.push_back({"recorded checksum wrong", bytes, good.raw_size, good.checksum ^ 1u});
  for (const Case& c : cases) {
    // The entry borrows the bytes held by the case, and its path is what the error text must name.
    EmbeddedFile file{"/appbar.js", c.data.data(), c.data.size(), c.raw_size, c.checksum};
    EmbeddedTable table{&file, 1};
    std::string error;
    EXPECT_FALSE(PageStore::unpack({&table}, &error)) << c.what;
    EXPECT_NE(error.find("/appbar.js"), std::string::npos) << c.what;
  }
}

TEST(PageStore, AnEarlierTableKeepsItsPage) {
  const EmbeddedFile& js = product_file("/appbar.js");
  const EmbeddedFile& css = product_file("/appbar.css");
  EmbeddedFile first{"/shared.txt", js.data, js.size, js.raw_size, js.checksum};
  EmbeddedFile second[] = {{"/shared.txt", css.data, css.size, css.raw_size, css.checksum},
                           {"/extra.css", css.data, css.size, css.raw_size, css.checksum}};
  EmbeddedTable a{&first, 1}, b{second, 2}, empty{nullptr, 0};
  // Tables are taken in the order listed, and both an empty table and a null pointer are passed
  // over. Of the three entries, the second "/shared.txt" is dropped, which leaves two pages, and
  // the first keeps the script's bytes.
  auto store = PageStore::unpack({&a, &empty, nullptr, &b}, nullptr);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->size(), 2u);
  EXPECT_EQ(store->find("/shared.txt")->body, read_ui_file("/appbar.js"));
  EXPECT_EQ(store->find("/extra.css")->body, read_ui_file("/appbar.css"));
  EXPECT_EQ(store->find("/extra.css")->content_type, "text/css; charset=utf-8");
}

// Only the path is looked at, so it need not name an embedded page. The extension is matched
// without regard to case, and "/html" has no dot, so it falls back to the general binary type.
TEST(PageStore, ContentTypes) {
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {
      {"/index.html", "text/html; charset=utf-8"},   {"/appbar.js", "text/javascript; charset=utf-8"},
      {"/practice-trainer.js", "text/javascript; charset=utf-8"},
      {"/appbar.css", "text/css; charset=utf-8"},    {"/icon.png", "image/png"},
      {"/TAIWANESE.HTML", "text/html; charset=utf-8"}, {"/html", "application/octet-stream"},
      {"/notes", "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
}

}  // namespace
}  // namespace corvane_shell

namespace corvane_shell {
namespace {

TEST(AppUri, OnlyTheEmbeddedPagesBelongToTheProgram) {
  struct Case {
    const char* uri;
    bool ours;
  } cases[] = {
      {"corvane://app/index.html", true},
      {"corvane://app/", true},
      {"CORVANE://APP/trainer.html?solution=12", true},
      {"corvane://app/trainer.html#x", true},
      {"corvane://app", false},
      {"corvane://app.example/index.html", false},
      {"corvane://app@other/index.html", false},
      {"corvane://app:8080/index.html", false},
      {"corvane://other/index.html", false},
      {"corvane:///app/index.html", false},
      {"http://app/index.html", false},
      {"http://127.0.0.1:8080/", false},
      {"about:blank", false},
      {"file:///etc/passwd", false},
      {"data:text/html,corvane://app/", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_app_uri(c.uri), c.ours) << c.uri;
}

}  // namespace
}  // namespace corvane_shell
