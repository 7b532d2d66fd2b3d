// The active library, opened for one request.
#pragma once

#include <filesystem>
#include <string_view>

#include "ofc_library/db.hpp"
#include "ofc_library/result.hpp"

namespace ofc_library::api {

struct OpenLibrary {
  std::filesystem::path path;
  db::Connection db;
};

// database_path, then open_database: an unknown name yields a new, empty library. The connection
// belongs to the caller and closes when it goes out of scope.
Result<OpenLibrary> connect(const std::filesystem::path& folder, std::string_view name);
// connect for a route that writes: a library that fails SQLite's quick check is refused before
// it is opened (refuse_damaged), so nothing is written into it.
Result<OpenLibrary> connect_to_write(const std::filesystem::path& folder, std::string_view name);

}  // namespace ofc_library::api
