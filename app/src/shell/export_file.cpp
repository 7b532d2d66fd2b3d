#include "export_file.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <system_error>

#include <nlohmann/json.hpp>

namespace corvane_shell {
namespace {

using corvane_lib::Reply;
using nlohmann::json;

constexpr size_t kMaxNameBytes = 120;
// The longest ending, its dot included, that a shortened name keeps as its extension.
constexpr size_t kMaxExtensionBytes = 16;

std::string dump(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

Reply error_record(std::string_view code, std::string message) {
  return {Reply::Kind::ApiError, dump(json{{"code", code}, {"message", std::move(message)}})};
}

std::string os_text(const std::error_code& error) {
  return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

// The first UTF-16 surrogate escape of a JSON text that has no partner ("\uD83D" alone), which no
// UTF-8 text can hold; -1 when every one is paired.
long lone_surrogate(std::string_view text) {
  auto unit_at = [&](size_t at) -> long {  // the code unit of a "\uXXXX" at `at`, or -1
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
    long unit = 0;
    for (size_t i = at + 2; i < at + 6; ++i) {
      char c = text[i];
      int digit = c >= '0' && c <= '9' ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
      if (digit < 0) return -1;
      unit = unit * 16 + digit;
    }
    return unit;
  };
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\\') continue;
    long unit = unit_at(at);
    if (unit < 0) {
      ++at;  // another escape: its second character is not the start of one
      continue;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) return unit;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      long next = unit_at(at + 6);
      if (next < 0xDC00 || next > 0xDFFF) return unit;
      at += 6;
    }
    at += 5;
  }
  return -1;
}

}  // namespace

std::string export_too_large_message() {
  return "An export must be at most " + std::to_string(kMaxExportBytes >> 20) + " MB.";
}

std::variant<ExportRequest, Reply> read_export_request(std::string_view args_json) {
  // Refused before it is parsed: the parse would hold the text several times over.
  if (args_json.size() > kMaxExportRequestBytes) {
    return error_record("invalid_input", export_too_large_message());
  }
  json args = json::parse(args_json, nullptr, false);
  if (args.is_discarded()) {
    long unit = lone_surrogate(args_json);
    if (unit >= 0) {
      char code[8];
      std::snprintf(code, sizeof code, "%04lX", unit);
      return error_record("invalid_input", std::string("The export holds a lone surrogate (U+") +
                                               code +
                                               "), half of a character, which no file can hold.");
    }
  }
  json* body = args.is_object() ? &args : nullptr;
  auto text = [&](const char* key) -> json* {
    if (!body) return nullptr;
    auto it = body->find(key);
    return it != body->end() && it->is_string() ? &*it : nullptr;
  };
  json* name = text("fileName");
  json* content = text("content");
  if (!name || !content) {
    return error_record("invalid_input", "An export needs a file name and its text.");
  }
  if (content->get_ref<std::string&>().size() > kMaxExportBytes) {
    return error_record("invalid_input", export_too_large_message());
  }
  return ExportRequest{name->get<std::string>(), std::move(content->get_ref<std::string&>())};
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
    // The stem is shortened and the extension kept, so the file still opens with its program.
    // A "." at the start or an "extension" too long to be one is part of the stem.
    size_t dot = name.rfind('.');
    std::string extension;
    if (dot != std::string::npos && dot > 0 && name.size() - dot <= kMaxExtensionBytes) {
      extension = name.substr(dot);
      name.resize(dot);
    }
    // Cut on a character boundary: never inside a UTF-8 sequence.
    size_t end = kMaxNameBytes - extension.size();
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    name.resize(end);
    name += extension;
  }
  if (name.empty() || name == "." || name == "..") return "export";
  return name;
}

namespace {

// Writes every byte, going on after a signal's interruption.
bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t wrote = ::write(fd, text.data(), text.size());
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<size_t>(wrote));
  }
  return true;
}

// A name no other file in the folder has: hidden, of a fixed length whatever the chosen name's.
std::string temporary_name() {
  uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits)) {
    bits = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           (static_cast<uint64_t>(::getpid()) << 32);
  }
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(bits));
  return std::string(".corvane-export-") + digits + ".part";
}

Reply write_failed(int error) {
  return error_record("storage", "The file could not be written: " +
                                     os_text(std::error_code(error, std::generic_category())) +
                                     ".");
}

// Closes the descriptor when it goes.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

Reply write_export(const std::filesystem::path& path, std::string_view content) {
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  const std::string target = path.filename().string();
  if (target.empty() || target == "." || target == "..") return write_failed(EISDIR);
  Descriptor dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0) return write_failed(errno);

  // A regular file being replaced keeps its permissions; a link at the chosen name is replaced
  // itself, never written through.
  struct stat old {};
  const bool replaces_file = ::fstatat(dir.fd, target.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
                             S_ISREG(old.st_mode);

  // The text goes into a new file of the folder's own: O_EXCL never opens one that is there
  // (a link included, dangling or not), so no other file is ever written or truncated.
  std::string part;
  Descriptor out;
  for (int attempt = 0; attempt < 100 && out.fd < 0; ++attempt) {
    part = temporary_name();
    out.fd = ::openat(dir.fd, part.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out.fd < 0 && errno != EEXIST) return write_failed(errno);
  }
  if (out.fd < 0) return write_failed(EEXIST);
  auto fail_and_remove = [&](int error) {
    ::unlinkat(dir.fd, part.c_str(), 0);
    return write_failed(error);
  };
  if (replaces_file && ::fchmod(out.fd, old.st_mode & 07777) != 0) return fail_and_remove(errno);
  if (!write_all(out.fd, content) || ::fsync(out.fd) != 0) return fail_and_remove(errno);
  int closed = ::close(out.fd);
  out.fd = -1;
  if (closed != 0) return fail_and_remove(errno);
  if (::renameat(dir.fd, part.c_str(), dir.fd, target.c_str()) != 0) return fail_and_remove(errno);
  return {Reply::Kind::Ok, dump(json{{"saved", true}, {"fileName", target}})};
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
