// A private world for the fuzz targets that read files through the program's own
// paths: one temporary folder per process that is the registry home
// (XDG_CONFIG_HOME), the program folder and the current directory, and a message box
// handler that answers every box at once without keeping it. Made on first use and
// removed at exit, so a fuzzing run never reads or writes the user's settings.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "imaging/core/LibraryTables.h"
#include "platform/kernel/paths.h"
#include "platform/registry/registry.h"
#include "platform/user/messagebox.h"

namespace gk::fuzz {

class Sandbox {
 public:
  // The process's one sandbox.
  static Sandbox& Get() {
    static Sandbox sandbox;
    return sandbox;
  }

  const std::string& Folder() const { return folder_; }

  // Writes `size` bytes to `name` inside the folder; its full path, or empty when the
  // file cannot be written.
  std::string Put(const std::string& name, const void* data, size_t size) const {
    const std::string path = gk::JoinPath(folder_, name);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return {};
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written) return {};
    return path;
  }
  std::string Put(const std::string& name, const std::string& bytes) const {
    return Put(name, bytes.data(), bytes.size());
  }

  // A 2 x 2 24-bit BMP picture, every pixel mid grey.
  static std::string SmallBmp() {
    std::string bytes = "BM";
    auto put16 = [&](uint32_t v) { bytes += static_cast<char>(v & 0xFF), bytes += static_cast<char>(v >> 8 & 0xFF); };
    auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
    constexpr uint32_t kPixelBytes = 8 * 2;  // two rows of 6 bytes padded to 8
    put32(54 + kPixelBytes), put32(0), put32(54);
    put32(40), put32(2), put32(2), put16(1), put16(24), put32(0), put32(kPixelBytes);
    put32(2835), put32(2835), put32(0), put32(0);
    bytes.append(kPixelBytes, static_cast<char>(0x80));
    return bytes;
  }

  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

 private:
  class QuietBoxes : public gk::MessageBoxHandler {
   public:
    int Show(HWND, const char*, const char*, UINT type) override { return gk::DefaultMessageBoxAnswer(type); }
  };

  Sandbox() {
    std::string folder = (std::filesystem::temp_directory_path() / "gk-fuzz-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) std::abort();
    folder_ = folder;
    ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    gk::registry::DropCachedStores();
    gk::SetProgramFolder(folder_);
    if (::chdir(folder_.c_str()) != 0) std::abort();
    gk::SetMessageBoxHandler(&boxes_);
    InitImageLibrary();
  }

  ~Sandbox() {
    gk::SetMessageBoxHandler(nullptr);
    gk::registry::DropCachedStores();
    std::error_code ignored;
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
    std::filesystem::remove_all(folder_, ignored);
  }

  std::string folder_;
  QuietBoxes boxes_;
};

}  // namespace gk::fuzz
