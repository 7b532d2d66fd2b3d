#include "export_file.hpp"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <system_error>

#include <nlohmann/json.hpp>

namespace corvane_shell {
namespace {

using corvane_lib::Reply;
using nlohmann::json;

constexpr size_t kMaxNameBytes = 120;

std::string dump(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

Reply error_record(std::string_view code, std::string message) {
  return {Reply::Kind::ApiError, dump(json{{"code", code}, {"message", std::move(message)}})};
}

std::string os_text(const std::error_code& error) {
  return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

}  // namespace

std::variant<ExportRequest, Reply> read_export_request(std::string_view args_json) {
  json args = json::parse(args_json, nullptr, false);
  const json* body = args.is_object() ? &args : nullptr;
  auto text = [&](const char* key) -> const json* {
    if (!body) return nullptr;
    auto it = body->find(key);
    return it != body->end() && it->is_string() ? &*it : nullptr;
  };
  const json* name = text("fileName");
  const json* content = text("content");
  if (!name || !content) {
    return error_record("invalid_input", "An export needs a file name and its text.");
  }
  return ExportRequest{name->get<std::string>(), content->get<std::string>()};
}

std::string plain_file_name(std::string_view suggested) {
  size_t cut = suggested.find_last_of("/\\");
  if (cut != std::string_view::npos) suggested.remove_prefix(cut + 1);
  std::string name;
  for (char c : suggested) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) continue;
    name.push_back(c);
  }
  if (name.size() > kMaxNameBytes) {
    // Cut on a character boundary: never inside a UTF-8 sequence.
    size_t end = kMaxNameBytes;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    name.resize(end);
  }
  if (name.empty() || name == "." || name == "..") return "export";
  return name;
}

Reply write_export(const std::filesystem::path& path, std::string_view content) {
  std::filesystem::path part = path;
  part += ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (out) out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (out) out.flush();
    if (!out) {
      std::error_code failed(errno, std::generic_category());
      std::error_code ignored;
      std::filesystem::remove(part, ignored);
      return error_record("storage", "The file could not be written: " + os_text(failed) + ".");
    }
  }
  std::error_code error;
  std::filesystem::rename(part, path, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(part, ignored);
    return error_record("storage", "The file could not be written: " + os_text(error) + ".");
  }
  return {Reply::Kind::Ok,
          dump(json{{"saved", true}, {"fileName", path.filename().string()}})};
}

std::filesystem::path export_start_folder(const std::filesystem::path& last,
                                          const std::filesystem::path& documents,
                                          const std::filesystem::path& home) {
  std::error_code error;
  if (!last.empty() && last.is_absolute() && std::filesystem::is_directory(last, error)) return last;
  if (!documents.empty() && documents.is_absolute()) {
    std::filesystem::create_directories(documents, error);
    if (std::filesystem::is_directory(documents, error)) return documents;
  }
  return home;
}

std::filesystem::path read_last_folder(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line) || line.empty()) return {};
  return std::filesystem::path(line);
}

void write_last_folder(const std::filesystem::path& file, const std::filesystem::path& folder) {
  std::error_code ignored;
  std::filesystem::create_directories(file.parent_path(), ignored);
  // A folder whose name holds a line break is not kept: it would not read back.
  const std::string text = folder.string();
  if (text.find('\n') != std::string::npos) return;
  write_export(file, text + "\n");
}

Reply export_not_saved() { return {Reply::Kind::Ok, dump(json{{"saved", false}})}; }

}  // namespace corvane_shell
