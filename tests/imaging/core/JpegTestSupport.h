// Helpers shared by the JPEG tests: running the libjpeg and Exif tools, reading the
// PNM files djpeg writes, and a temporary folder per test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/afx/errorresult.h"
#include "imaging/core/RasterImage.h"
#include "tests/support/file_bytes.h"
#include "tests/support/shell_tools.h"
#include "tests/support/temp_folder.h"

namespace jpegtest {

using gk::test::Bytes;
using gk::test::HaveTool;
using gk::test::ReadAll;
using gk::test::RunShell;
using gk::test::WriteAll;

inline int CodeOf(const CErrorResult& result) { return result.GetCode(); }

// A binary PGM (P5) or PPM (P6) with maxval 255.
struct Pnm {
  int width = 0;
  int height = 0;
  int channels = 0;
  Bytes pixels;  // grey, or red, green, blue
};

inline bool ParsePnm(const Bytes& file, Pnm* out) {
  size_t at = 0;
  auto token = [&]() {
    std::string t;
    while (at < file.size()) {
      const char c = static_cast<char>(file[at]);
      if (c == '#') {
        while (at < file.size() && file[at] != '\n') ++at;
      } else if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
        if (!t.empty()) break;
        ++at;
      } else {
        t += c;
        ++at;
      }
    }
    return t;
  };
  const std::string magic = token();
  if (magic != "P5" && magic != "P6") return false;
  out->channels = magic == "P5" ? 1 : 3;
  out->width = std::stoi(token());
  out->height = std::stoi(token());
  if (std::stoi(token()) != 255) return false;
  ++at;  // the one blank after maxval
  const size_t size = static_cast<size_t>(out->width) * out->height * out->channels;
  if (file.size() < at + size) return false;
  out->pixels.assign(file.begin() + static_cast<std::ptrdiff_t>(at),
                     file.begin() + static_cast<std::ptrdiff_t>(at + size));
  return true;
}

// The picture (format 0 or 2) as PNM pixels: grey, or red, green, blue.
inline Pnm ToPnm(CRasterImage& image) {
  Pnm out;
  out.width = image.GetWidth();
  out.height = image.GetHeight();
  out.channels = image.GetPixelFormat() == PF_GREY8 ? 1 : 3;
  for (int y = 0; y < out.height; ++y) {
    BYTE* row = nullptr;
    EXPECT_EQ(CodeOf(image.GetRow(&row, y)), 0);
    for (int x = 0; x < out.width; ++x) {
      if (out.channels == 1) {
        out.pixels.push_back(row[x]);
      } else {
        out.pixels.push_back(row[3 * x + 2]);
        out.pixels.push_back(row[3 * x + 1]);
        out.pixels.push_back(row[3 * x]);
      }
    }
    image.CommitRow(y);
  }
  return out;
}

inline Bytes PnmFile(const Pnm& pnm) {
  const std::string header = std::string(pnm.channels == 1 ? "P5" : "P6") + "\n" + std::to_string(pnm.width) +
                             " " + std::to_string(pnm.height) + "\n255\n";
  Bytes out(header.begin(), header.end());
  out.insert(out.end(), pnm.pixels.begin(), pnm.pixels.end());
  return out;
}

// A temporary folder for the test, removed afterwards.
class TempFolder : public gk::test::TempFolderTest {
 protected:
  TempFolder() : TempFolderTest("gk-jpeg") {}
  // Runs `command` inside the folder; fails the test when it fails.
  void Shell(const std::string& command, Bytes* output = nullptr) {
    EXPECT_TRUE(RunShell("cd '" + dir_ + "' && " + command, output)) << command;
  }
  // djpeg's decoding of the file with the given options, as PNM pixels.
  Pnm Djpeg(const std::string& path, const std::string& options = "") {
    Bytes file;
    Pnm pnm;
    EXPECT_TRUE(RunShell("djpeg -pnm " + options + " '" + path + "'", &file)) << path;
    EXPECT_TRUE(ParsePnm(file, &pnm)) << path;
    return pnm;
  }
};

}  // namespace jpegtest
