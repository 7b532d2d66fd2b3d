/*
 * Turns the compressed files built into the program into pages held in memory and looked up by URL
 * path. PageStore::unpack runs each table entry through unpack_stream, which checks length and
 * checksum, and stores the text with the content type its path gives. One bad stream fails the
 * whole store, so a caller never gets a partial one. Lookups then only read the map.
 */
#include "pages.hpp"

#include <brotli/decode.h>

namespace corvane_shell {

namespace {

// Folds only `a`, and only ASCII letters, so `lower` must already be in lower case.
bool equal_ignoring_case(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

bool is_app_uri(std::string_view uri) {
  constexpr std::string_view kPrefix = "corvane://app/";
  return uri.size() >= kPrefix.size() && equal_ignoring_case(uri.substr(0, kPrefix.size()), kPrefix);
}

std::string_view content_type_for(std::string_view path) {
  // The extension decides, in any letter case.
  auto ends = [&](std::string_view ext) {
    return path.size() >= ext.size() && equal_ignoring_case(path.substr(path.size() - ext.size()), ext);
  };
  if (ends(".html")) return "text/html; charset=utf-8";
  if (ends(".js")) return "text/javascript; charset=utf-8";
  if (ends(".css")) return "text/css; charset=utf-8";
  if (ends(".json")) return "application/json";
  if (ends(".png")) return "image/png";
  if (ends(".svg")) return "image/svg+xml";
  return "application/octet-stream";
}

std::optional<std::string> unpack_stream(const unsigned char* data, std::size_t size,
                                         std::size_t raw_size, std::uint32_t checksum) {
  // One spare byte: a stream that holds more than recorded must not pass as a full buffer.
  std::string out(raw_size + 1, '\0');
  // Goes in as the capacity and comes back as the bytes written: with raw_size 10, a stream of 11
  // bytes fits the buffer but fails the size comparison.
  size_t out_size = out.size();
  if (BrotliDecoderDecompress(size, data, &out_size, reinterpret_cast<uint8_t*>(out.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      out_size != raw_size)
    return std::nullopt;
  // Drops the spare byte first, so the checksum covers just the file's bytes.
  out.resize(raw_size);
  if (embedded_checksum(out) != checksum) return std::nullopt;
  return out;
}

std::optional<PageStore> PageStore::unpack(const std::vector<const EmbeddedTable*>& tables,
                                           std::string* error) {
  PageStore store;
  for (const EmbeddedTable* table : tables) {
    if (!table) continue;
    for (std::size_t i = 0; i < table->count; ++i) {
      const EmbeddedFile& f = table->files[i];
      // Checked before unpacking, so a duplicate's stream is never decoded.
      if (store.pages_.count(f.path)) continue;
      auto body = unpack_stream(f.data, f.size, f.raw_size, f.checksum);
      if (!body) {
        if (error) *error = std::string("damaged embedded file ") + f.path;
        return std::nullopt;
      }
      store.pages_.emplace(f.path, Page{std::string(content_type_for(f.path)), std::move(*body)});
    }
  }
  return store;
}

const Page* PageStore::find(std::string_view path) const {
  if (path.empty() || path == "/") path = "/index.html";
  auto it = pages_.find(path);
  // The pointer is into the map and lasts only as long as the store.
  return it == pages_.end() ? nullptr : &it->second;
}

std::vector<std::string> PageStore::paths() const {
  std::vector<std::string> out;
  for (const auto& [path, page] : pages_) out.push_back(path);
  return out;
}

}  // namespace corvane_shell
