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

// {fileName, content}: both texts. The name is a suggestion shown in the dialog.
struct ExportRequest {
  std::string file_name;
  std::string content;
};

// The request, or the reply that refuses it (an "invalid_input" error record).
std::variant<ExportRequest, corvane_lib::Reply> read_export_request(std::string_view args_json);

// A suggested name as a plain file name: without folders (everything up to the last "/" or "\"
// goes), without control characters, at most 120 bytes, never "." or ".."; "export" when
// nothing is left.
std::string plain_file_name(std::string_view suggested);

// Writes the text to the path through a file beside it that takes the path's place only once it
// is complete, so a failed write leaves whatever was there before. {saved: true, fileName} or a
// "storage" error record with the system's text.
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
