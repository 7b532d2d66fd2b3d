#include "connect_detail.hpp"

#include "ofc_library/library_file.hpp"

namespace ofc_library::api {

Result<OpenLibrary> connect(const std::filesystem::path& folder, std::string_view name) {
  auto path = database_path(folder, name);
  if (!path) return std::move(path).failure();
  auto db = open_database(*path);
  if (!db) return std::move(db).failure();
  return OpenLibrary{std::move(*path), std::move(*db)};
}

}  // namespace ofc_library::api
