// A fresh folder per test, removed afterwards.
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

#include <unistd.h>

namespace ofc_library_test {

// Owns the folder for as long as the object lives, so files and databases opened inside should be
// closed before it goes out of scope.
class TempFolder {
 public:
  TempFolder() {
    // The process id separates test programs running at once, and the counter separates objects
    // within one process.
    static std::atomic<unsigned> counter{0};
    std::random_device seed;
    path_ = std::filesystem::temp_directory_path() /
            ("corvane-library-" + std::to_string(::getpid()) + "-" + std::to_string(seed()) + "-" +
             std::to_string(counter++));
    std::filesystem::create_directories(path_);
  }
  // A copy would name the same folder, and whichever object died first would delete it under the
  // other.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    // The error_code overload reports failure without throwing, which in a destructor would end
    // the program.
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A failure as db::describe tells it: the lead, SQLite's text and the file.
inline std::string described(std::string_view lead, std::string_view text,
                             const std::filesystem::path& file) {
  return std::string(lead) + " (" + std::string(text) + "): " + file.string();
}

// Replaces any existing content. The parent folder must already exist.
inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace ofc_library_test
