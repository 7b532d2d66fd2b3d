/*
 * Turns a library folder and name into an open database that travels with its path. Both public
 * functions run one routine: resolve the name, check the file for damage when the caller means to
 * write, then open it. The first failure is returned and the later steps do not run.
 */
#include "connect_detail.hpp"

#include "ofc_library/library_file.hpp"

namespace ofc_library::api {

namespace {

Result<OpenLibrary> open_library(const std::filesystem::path& folder, std::string_view name,
                                 bool to_write) {
  auto path = database_path(folder, name);
  if (!path) return std::move(path).failure();
  if (to_write) {
    if (auto sound = refuse_damaged(*path); !sound) return std::move(sound).failure();
  }
  auto db = open_database(*path);
  if (!db) return std::move(db).failure();
  return OpenLibrary{std::move(*path), std::move(*db)};
}

}  // namespace

Result<OpenLibrary> connect(const std::filesystem::path& folder, std::string_view name) {
  return open_library(folder, name, false);
}

Result<OpenLibrary> connect_to_write(const std::filesystem::path& folder, std::string_view name) {
  return open_library(folder, name, true);
}

}  // namespace ofc_library::api
