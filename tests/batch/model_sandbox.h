// A private world for application model tests: a temporary registry (XDG_CONFIG_HOME),
// a temporary program folder, a message box recorder and window stand-ins. The model
// is built in SetUp and destroyed in TearDown while the sandbox still stands, since
// its destructor writes the list file and the registry.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "batch/applicationmodel.h"
#include "batch/windowhooks.h"
#include "platform/kernel/paths.h"
#include "platform/user/messagebox.h"
#include "tests/support/registry_sandbox.h"

namespace gk::test {

// Parameter values by index, for checking lists.
inline int IntOf(const CParameterList& list, int index) {
  int value = 0;
  list.GetParameter(index)->GetInt(value);
  return value;
}

inline std::string TextOf(const CParameterList& list, int index) {
  CString value;
  list.GetParameter(index)->GetString(value);
  return value.GetString();
}

// Stands in for the main window: a thumbnail view with a settable selection.
class RecordingHooks : public CWindowHooks {
 public:
  bool HasThumbnailView() override { return hasView; }
  bool IsSelected(int index) override { return selected.count(index) != 0; }
  void RecalcLayout(const RECT& area) override { layouts.push_back(area); }
  void EnsureSelection() override { ++ensureSelections; }
  CRasterImage* GetPreviewImage() override { return preview; }

  bool hasView = true;
  std::set<int> selected;
  std::vector<RECT> layouts;
  int ensureSelections = 0;
  CRasterImage* preview = nullptr;
};

class ModelSandbox : public RegistrySandbox {
 protected:
  void SetUp() override {
    RegistrySandbox::SetUp();
    previousBoxes_ = gk::SetMessageBoxHandler(&boxes);
    program = home_ + "/app";
    ASSERT_TRUE(std::filesystem::create_directories(program));
    gk::SetProgramFolder(program);
    pictures = home_ + "/pictures";
    ASSERT_TRUE(std::filesystem::create_directories(pictures));
    model = std::make_unique<CApplicationModel>();
  }

  void TearDown() override {
    DestroyModel();
    gk::SetProgramFolder("");
    gk::SetMessageBoxHandler(previousBoxes_);
    RegistrySandbox::TearDown();
  }

  void DestroyModel() { model.reset(); }

  // A 24-bit BMP file of the size, every pixel mid grey: a real picture, since the
  // thumbnail loader drops entries that do not load.
  static std::string SmallBmp(int width = 2, int height = 2) {
    const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    const uint32_t pixels = stride * static_cast<uint32_t>(height);
    std::string bytes;
    auto put16 = [&](uint32_t v) { bytes += static_cast<char>(v & 0xFF), bytes += static_cast<char>(v >> 8 & 0xFF); };
    auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
    bytes += "BM";
    put32(54 + pixels), put32(0), put32(54);
    put32(40), put32(static_cast<uint32_t>(width)), put32(static_cast<uint32_t>(height));
    put16(1), put16(24), put32(0), put32(pixels), put32(2835), put32(2835), put32(0), put32(0);
    bytes.append(pixels, static_cast<char>(0x80));
    return bytes;
  }

  // Writes `text` to `path` (made below the pictures folder when relative).
  std::string Put(const std::string& path, const std::string& text = SmallBmp()) const {
    const std::string full = path.empty() || path[0] != '/' ? pictures + "/" + path : path;
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream(full, std::ios::binary) << text;
    return full;
  }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // The paths of the main list, in order.
  std::vector<std::string> ListedPaths() {
    std::vector<std::string> paths;
    CImageFileList& list = model->GetImageList();
    for (int k = 0; k < list.GetCount(); ++k) paths.push_back(list.GetPath(k).GetString());
    return paths;
  }

  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& entry : boxes.Entries()) texts.push_back(entry.text);
    return texts;
  }

  gk::MessageBoxRecorder boxes;
  std::string program;   // the program folder
  std::string pictures;  // a folder for source pictures
  std::unique_ptr<CApplicationModel> model;

 private:
  gk::MessageBoxHandler* previousBoxes_ = nullptr;
};

}  // namespace gk::test
