// The export command: a page hands over a file's text and a suggested name, the user picks where
// it goes with the desktop's save dialog, and the shell writes it. This part needs no toolkit:
// reading the request, the name rule and the write; the dialog lives in the shell.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "corvane_lib/host.hpp"

namespace corvane_shell {

inline constexpr std::string_view kExportCommand = "export_file";

// The largest export: its text at most 16 MB (the longest candidates table or session history
// is a small part of it). A request's text of more than twice that is refused before it is read,
// so an over-long one never costs its whole parse.
inline constexpr size_t kMaxExportBytes = size_t{16} << 20;
inline constexpr size_t kMaxExportRequestBytes = 2 * kMaxExportBytes;

// "An export must be at most 16 MB."
std::string export_too_large_message();

// {fileName, content}: both texts. The name is a suggestion shown in the dialog.
struct ExportRequest {
  std::string file_name;
  std::string content;
};

// The request, or the reply that refuses it (an "invalid_input" error record): a text that is not
// both keys, one that is too large, or one holding a lone UTF-16 surrogate (named as such).
std::variant<ExportRequest, corvane_lib::Reply> read_export_request(std::string_view args_json);

// A suggested name as a plain file name: without folders (everything up to the last "/" or "\"
// goes), without control characters, at most 120 bytes (a longer name loses the end of its stem
// and keeps its extension of up to 16 bytes), never "." or ".."; "export" when nothing is left.
std::string plain_file_name(std::string_view suggested);

// Writes the text to the path through a new file of its own in the same folder (a hidden name
// made with O_CREAT | O_EXCL | O_NOFOLLOW, so no file already there is ever opened or written,
// a link included), which takes the path's place by a rename once it is complete and on disk.
// A failed write leaves whatever was there before and no temporary file. A regular file that is
// replaced keeps its permissions; a link at the path is replaced itself, its target untouched.
// {saved: true, fileName} or a "storage" error record with the system's text. Safe to run on
// any thread.
corvane_lib::Reply write_export(const std::filesystem::path& path, std::string_view content);

// The folder the save dialog opens in: the last folder a file was exported to while it is still
// a folder; else the user's documents folder (empty when the desktop names none), made when
// missing; else the home folder.
std::filesystem::path export_start_folder(const std::filesystem::path& last,
                                          const std::filesystem::path& documents,
                                          const std::filesystem::path& home);

// The last export folder, kept in a one-line file between runs; empty when there is none.
std::filesystem::path read_last_folder(const std::filesystem::path& file);
void write_last_folder(const std::filesystem::path& file, const std::filesystem::path& folder);

// The reply when the user closes the dialog without choosing a file: {saved: false}.
corvane_lib::Reply export_not_saved();

}  // namespace corvane_shell
