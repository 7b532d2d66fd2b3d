/*
 * Checks that connect() trims a library name, makes the missing folder and an empty library with
 * its tables, and refuses a bad name before it makes anything.
 */
#include "connect_detail.hpp"

#include <gtest/gtest.h>

#include "ofc_library/library_file.hpp"
#include "temp_folder.hpp"

namespace ofc_library::api {
namespace {

using ofc_library_test::TempFolder;

TEST(Connect, AnUnknownNameIsANewEmptyLibrary) {
  TempFolder tmp;
  // Only the path is formed here, so a file found later shows that connect() made the folder too.
  auto folder = tmp / "Corvane";
  auto library = connect(folder, " Fresh.sqlite ");
  ASSERT_TRUE(library) << library.error();
  EXPECT_EQ(library->path, folder / "Fresh.sqlite");
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / "Fresh.sqlite"));
  db::Statement st(library->db, "SELECT COUNT(*) FROM solutions");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.integer(0), 0);
}

TEST(Connect, ABadNameTouchesNothing) {
  TempFolder tmp;
  auto folder = tmp / "Corvane";
  auto library = connect(folder, "../escape");
  ASSERT_FALSE(library);
  EXPECT_EQ(library.error(), kBadNameMessage);
  EXPECT_FALSE(std::filesystem::exists(folder));
}

}  // namespace
}  // namespace ofc_library::api
