// The embedded pages, unpacked once at start and served by URL path.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "embedded_files.hpp"

namespace corvane_shell {

// Sent with every page; admits no outside host.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self' 'unsafe-inline'";

struct Page {
  std::string content_type;
  std::string body;
};

class PageStore {
 public:
  // Unpacks every file of the tables, in order; a path that an earlier table already holds
  // keeps the earlier file. None, with the reason in `error`, when a stream is damaged or
  // does not unpack to its recorded size.
  static std::optional<PageStore> unpack(const std::vector<const EmbeddedTable*>& tables,
                                         std::string* error);

  // The page for a URL path; "/" is the start page. The query is not part of the path.
  const Page* find(std::string_view path) const;
  std::size_t size() const { return pages_.size(); }
  // Every URL path held, in byte order.
  std::vector<std::string> paths() const;

 private:
  std::map<std::string, Page, std::less<>> pages_;
};

// Whether an address belongs to the embedded pages: corvane://app/ followed by anything
// (scheme and host in any letter case; no user, no port).
bool is_app_uri(std::string_view uri);

// The content type for a URL path, from its extension.
std::string_view content_type_for(std::string_view path);

// Unpacks one brotli stream that must yield exactly `raw_size` bytes.
std::optional<std::string> unpack_stream(const unsigned char* data, std::size_t size,
                                         std::size_t raw_size);

}  // namespace corvane_shell
