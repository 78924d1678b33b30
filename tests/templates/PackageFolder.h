// Helpers for the package tests: a temporary folder that holds packages written by
// the test, and a message-box recorder installed for the test's lifetime.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/user/messagebox.h"

namespace gk::testing {

class PackageFolder {
 public:
  PackageFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "gk-templates-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    root_ = pattern;
  }
  ~PackageFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  PackageFolder(const PackageFolder&) = delete;
  PackageFolder& operator=(const PackageFolder&) = delete;

  const std::string& Root() const { return root_; }
  std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

  // Writes `text` to the relative path, creating its folders; answers the full path.
  std::string Write(const std::string& relative, const std::string& text) const {
    const std::filesystem::path path = Path(relative);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

 private:
  std::string root_;
};

// Records every box shown while it lives.
class RecordedBoxes {
 public:
  RecordedBoxes() : previous_(SetMessageBoxHandler(&recorder_)) {}
  ~RecordedBoxes() { SetMessageBoxHandler(previous_); }
  RecordedBoxes(const RecordedBoxes&) = delete;
  RecordedBoxes& operator=(const RecordedBoxes&) = delete;

  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& entry : recorder_.Entries()) texts.push_back(entry.text);
    return texts;
  }
  void Clear() { recorder_.Clear(); }

 private:
  MessageBoxRecorder recorder_;
  MessageBoxHandler* previous_;
};

}  // namespace gk::testing
