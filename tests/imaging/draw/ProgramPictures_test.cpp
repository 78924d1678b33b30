// The program's own pictures: every "PNGImage" picture the windows load comes out of the
// program's resources at a size their layouts can hold, the cursors, icons and the about
// bitmap made beside them match the list in res/art/README.md, and a contact sheet of
// all of them is written (test-png/program_pictures.png) and compared with
// tests/data/pictures/program_pictures.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/core/LibraryTables.h"
#include "imaging/core/PngCodec.h"
#include "imaging/core/RasterImage.h"
#include "imaging/filters/ImageLoad.h"
#include "tests/imaging/draw/DrawingTestUtil.h"
#include "tests/support/image_rgba.h"
#include "tests/support/surface_png.h"

namespace {

namespace fs = std::filesystem;

// Dialog units to pixels with the dialog font's base units (6 x 13).
int DluX(int x) { return (x * 6 + 2) / 4; }
int DluY(int y) { return (y * 13 + 4) / 8; }

const fs::path kArt = fs::path(GK_TEST_DATA) / ".." / ".." / "res" / "art";

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

Picture FromImage(CRasterImage& image) {
  return {image.GetWidth(), image.GetHeight(), gk::test::ToRgba(image)};
}

// A "PNGImage" picture of the program, loaded the way the windows load it.
Picture Resource(UINT id) {
  CRasterImage image;
  EXPECT_EQ(LoadPngResource(&image, id).GetCode(), 0) << "PNGImage " << id;
  return FromImage(image);
}

Picture File(const fs::path& path) {
  CRasterImage image;
  EXPECT_EQ(LoadPngFile(nullptr, path.string().c_str(), &image).GetCode(), 0) << path;
  return FromImage(image);
}

// Every "PNGImage" id the windows load, in the order of the contact sheet.
const UINT kButtons[] = {153, 154, 155, 157, 158, 225, 159, 160, 183, 236, 221, 222, 234, 235, 239};
const UINT kMarkers[] = {163, 164, 165, 172, 167, 168, 169, 170, 171};  // placements 0 to 8
const UINT kOthers[] = {162, 107, 240, 241};
const UINT kGallerySides[] = {228, 242, 243, 244, 245};
const UINT kBatchSides[] = {224, 246, 247};
const UINT kStartupSide = 233;

class ProgramPictures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(InitImageLibrary(), 0); }
};

TEST_F(ProgramPictures, EveryPictureOfTheWindowsIsAResource) {
  std::set<std::string> named;
  auto name = [&](UINT id) { named.insert(std::to_string(id) + ".png"); };
  for (UINT id : kButtons) name(id);
  for (UINT id : kMarkers) name(id);
  for (UINT id : kOthers) name(id);
  for (UINT id : kGallerySides) name(id);
  for (UINT id : kBatchSides) name(id);
  name(kStartupSide);
  std::set<std::string> shipped;
  for (const auto& e : fs::directory_iterator(kArt / ".." / "PNGImage")) shipped.insert(e.path().filename().string());
  EXPECT_EQ(shipped, named);  // a new picture gets its layout check here
  for (const std::string& file : named) {
    Picture p = Resource(std::stoul(file));
    EXPECT_GT(p.width, 0) << file;
  }
}

// The main window's picture buttons take their picture's size plus 4 and must stay clear
// of the next control to the right and below (dialog 102, in dialog units).
TEST_F(ProgramPictures, MainWindowButtonsFitTheirRows) {
  struct Button { UINT picture; int x, y, rightLimit, bottomLimit; };
  const Button buttons[] = {
      {221, 108, 268, 124, 285}, {222, 124, 268, 140, 285}, {154, 140, 268, 156, 285},
      {155, 156, 268, 204, 285},                                // up, down, rotate; then 1013
      {153, 413, 134, 431, 152}, {157, 431, 134, 488, 152},     // the style group
      {158, 444, 17, 462, 35}, {225, 462, 17, 488, 35},         // the help group
      {160, 444, 51, 462, 70}, {159, 462, 51, 488, 70},         // zoom, above the zoom box
      {183, 434, 102, 451, 120}, {236, 451, 102, 469, 120},     // the action group
      {234, 469, 102, 488, 120}, {235, 469, 102, 488, 120},
  };
  for (const Button& b : buttons) {
    Picture p = Resource(b.picture);
    EXPECT_GE(p.width, 16) << b.picture;
    EXPECT_LE(DluX(b.x) + p.width + 4, DluX(b.rightLimit)) << b.picture;
    EXPECT_LE(DluY(b.y) + p.height + 4, DluY(b.bottomLimit)) << b.picture;
  }
  // The menus show the rotate and delete pictures beside "Удалить всё" (239).
  Picture removeAll = Resource(239), rotate = Resource(154);
  EXPECT_EQ(removeAll.width, rotate.width);
  EXPECT_EQ(removeAll.height, rotate.height);
}

// The progress strip is built from pieces at fixed columns: 20-29 left end, 30-49
// filled tile, 50-59 end of the filled part, 60-79 empty tile. The pieces are opaque and
// the tiles repeat without a seam.
TEST_F(ProgramPictures, ProgressSpriteHasThePieceLayout) {
  Picture p = Resource(107);
  ASSERT_GE(p.width, 80);
  EXPECT_GE(p.height, 8);
  EXPECT_LE(p.height, 16);
  for (int y = 0; y < p.height; ++y)
    for (int x = 20; x < 80; ++x) ASSERT_EQ(p.At(x, y)[3], 255) << x << "," << y;
  auto step = [&](int a, int b) {
    int most = 0;
    for (int y = 0; y < p.height; ++y)
      for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(p.At(a, y)[c] - p.At(b, y)[c]));
    return most;
  };
  for (int first : {30, 60}) {
    int inner = 0;
    for (int x = first; x < first + 19; ++x) inner = std::max(inner, step(x, x + 1));
    EXPECT_LE(step(first + 19, first), inner + 1) << "tile at " << first << " shows a seam";
  }
  EXPECT_GT(step(40, 70), 60) << "the filled and the empty track look alike";
}

// Each placement button shows its marker (the accent blue) before, on or after the
// middle of the picture across and down, as its placement says.
TEST_F(ProgramPictures, MarkerPicturesPointAtTheirPlacement) {
  const Picture first = Resource(kMarkers[0]);
  for (int placement = 0; placement < 9; ++placement) {
    Picture p = Resource(kMarkers[placement]);
    EXPECT_EQ(p.width, first.width);
    EXPECT_EQ(p.height, first.height);
    long sx = 0, sy = 0, n = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        const uint8_t* c = p.At(x, y);
        if (c[3] > 128 && c[2] > 200 && c[0] < 90) sx += x, sy += y, ++n;
      }
    ASSERT_GT(n, 0) << "PNGImage " << kMarkers[placement];
    // 0 before the middle, 1 on it, 2 after it
    auto side = [](long sum, long count, int size) {
      const long twice = 2 * sum / count + 1, middle = size;
      return twice < middle - 2 ? 0 : twice > middle + 2 ? 2 : 1;
    };
    EXPECT_EQ(side(sx, n, p.width), placement % 3) << "PNGImage " << kMarkers[placement];
    EXPECT_EQ(side(sy, n, p.height), placement / 3) << "PNGImage " << kMarkers[placement];
  }
}

// A wizard page is made as tall as its side picture plus 5 (placed at 5, 5): the picture
// must hold the page's controls, leave the controls from 135 dialog units free and be
// one height across a wizard, so the pages do not jump.
TEST_F(ProgramPictures, WizardSidePicturesFitTheirPages) {
  struct Page { UINT picture; int controlsBottom; };  // dialog units
  const Page gallery[] = {{228, 213}, {242, 172}, {243, 148}, {244, 156}, {245, 155}};
  const int tallestGalleryPage = 220;
  const Picture first = Resource(228);
  for (const Page& page : gallery) {
    Picture p = Resource(page.picture);
    EXPECT_EQ(p.height, first.height) << page.picture;
    EXPECT_GE(p.height + 5, DluY(page.controlsBottom)) << page.picture;
    EXPECT_LE(p.height + 5, DluY(tallestGalleryPage)) << page.picture;
  }
  // The batch wizard's pages and the start-up wizard's pages are 167 dialog units tall;
  // a taller picture would push its page over the line above the buttons.
  const Page others[] = {{224, 154}, {246, 47}, {247, 150}, {233, 80}};
  const int batchPage = 167;
  const Picture batch = Resource(kBatchSides[0]);
  for (UINT id : kBatchSides) EXPECT_EQ(Resource(id).height, batch.height) << id;
  for (const Page& page : others) {
    Picture p = Resource(page.picture);
    EXPECT_GE(p.height + 5, DluY(page.controlsBottom)) << page.picture;
    EXPECT_LE(p.height + 5, DluY(batchPage)) << page.picture;
  }
  std::vector<UINT> all(std::begin(kGallerySides), std::end(kGallerySides));
  all.insert(all.end(), std::begin(kBatchSides), std::end(kBatchSides));
  all.push_back(kStartupSide);
  for (UINT id : all) {
    Picture p = Resource(id);
    EXPECT_LE(5 + p.width + 5, DluX(135)) << id;
    EXPECT_GE(p.width, DluX(118) - 5) << id;  // about the placeholders' width
  }
  // The start-up page's two mode pictures stand one above the other at one size.
  Picture gallery240 = Resource(240), batch241 = Resource(241);
  EXPECT_EQ(gallery240.width, batch241.width);
  EXPECT_EQ(gallery240.height, batch241.height);
}

// One row of a table in res/art/README.md: the cells between the bars.
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream in(line);
  std::string cell;
  std::getline(in, cell, '|');
  while (std::getline(in, cell, '|')) {
    cell.erase(0, cell.find_first_not_of(' '));
    cell.erase(cell.find_last_not_of(' ') + 1);
    cells.push_back(cell);
  }
  return cells;
}

struct Listed { std::string file; int width, height, hotX, hotY; };

// The cursor rows: id, file, "W x H", "X, Y".
std::vector<Listed> ListedCursors() {
  std::ifstream in(kArt / "README.md");
  std::vector<Listed> out;
  const std::regex size(R"((\d+) x (\d+))"), hot(R"((\d+), (\d+))");
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> c = Cells(line);
    std::smatch s, h;
    if (c.size() >= 4 && c[1].find(".png") != std::string::npos && std::regex_match(c[2], s, size) &&
        std::regex_match(c[3], h, hot))
      out.push_back({c[1], std::stoi(s[1]), std::stoi(s[2]), std::stoi(h[1]), std::stoi(h[2])});
  }
  return out;
}

// Every cursor in res/art/cursors is listed with its size and a hot spot on the picture:
// where the spot is not the centre (a tip), it lies on an opaque pixel. The 2x cursors
// are twice the size with the spot doubled.
TEST_F(ProgramPictures, CursorsMatchTheirListedHotSpots) {
  std::vector<Listed> listed = ListedCursors();
  std::set<std::string> files, names;
  for (const auto& e : fs::directory_iterator(kArt / "cursors"))
    if (e.is_regular_file()) files.insert(e.path().filename().string());
  for (const Listed& l : listed) names.insert(l.file);
  EXPECT_EQ(names, files);
  for (const Listed& l : listed)
    for (int scale : {1, 2}) {
      Picture p = File(kArt / "cursors" / (scale == 2 ? "2x" : "") / l.file);
      const int x = l.hotX * scale, y = l.hotY * scale;
      ASSERT_EQ(p.width, l.width * scale) << l.file;
      ASSERT_EQ(p.height, l.height * scale) << l.file;
      ASSERT_TRUE(x < p.width && y < p.height) << l.file;
      if (l.hotX * 2 != l.width || l.hotY * 2 != l.height) {
        EXPECT_EQ(p.At(x, y)[3], 255) << l.file << " at scale " << scale;
      }
    }
}

// The icons come in the listed sizes; the about bitmap is opaque and fills its
// placeholder (126 x 113 dialog units).
TEST_F(ProgramPictures, IconsAndAboutBitmapHaveTheirSizes) {
  const std::map<std::string, std::vector<int>> icons = {
      {"128-glimmerkit", {16, 24, 32, 48, 64, 128, 256}}, {"32512-application", {16, 32, 64}},
      {"32513-error", {16, 32, 64}}, {"32514-question", {16, 32, 64}},
      {"32515-warning", {16, 32, 64}}, {"32516-information", {16, 32, 64}}};
  for (const auto& [folder, sizes] : icons)
    for (int size : sizes) {
      Picture p = File(kArt / "icons" / folder / (std::to_string(size) + ".png"));
      EXPECT_EQ(p.width, size) << folder;
      EXPECT_EQ(p.height, size) << folder;
    }
  Picture about = File(kArt / "bitmaps" / "186-about.png");
  EXPECT_EQ(about.width, DluX(126));
  EXPECT_EQ(about.height, DluY(113));
  for (size_t i = 3; i < about.rgba.size(); i += 4) ASSERT_EQ(about.rgba[i], 255);
}

// --- the contact sheet --------------------------------------------------------------

// Digits 3 x 5, one row of bits per line, for the labels.
const uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 2, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};

class Sheet {
 public:
  explicit Sheet(int width) : width_(width) {}

  // Starts a new row of cells below everything placed so far.
  void NewRow() {
    if (x_ > kGap) y_ += rowHeight_ + kGap;
    x_ = kGap;
    rowHeight_ = 0;
  }

  // Places the picture with its label above it, over a checker so transparency shows.
  void Add(const std::string& label, const Picture& p) {
    const int cellWidth = std::max(p.width, int(label.size()) * 8);
    if (x_ + cellWidth + kGap > width_) NewRow();
    cells_.push_back({label, p, x_, y_});
    x_ += cellWidth + kGap;
    rowHeight_ = std::max(rowHeight_, kLabel + p.height);
  }

  CRasterImage Draw() const {
    const int height = y_ + rowHeight_ + kGap;
    std::vector<uint32_t> px(size_t(width_) * height, 0xF3F4F6);
    auto put = [&](int x, int y, uint32_t c) { px[size_t(y) * width_ + x] = c; };
    for (const Cell& cell : cells_) {
      for (size_t i = 0; i < cell.label.size(); ++i)
        for (int row = 0; row < 10; ++row)
          for (int col = 0; col < 6; ++col)
            if (kDigits[cell.label[i] - '0'][row / 2] >> (2 - col / 2) & 1)
              put(cell.x + int(i) * 8 + col, cell.y + row, 0x475569);
      const Picture& p = cell.picture;
      for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
          const uint8_t* c = p.At(x, y);
          const int back = ((x / 8 + y / 8) % 2) ? 0xE5 : 0xFF;
          uint32_t out = 0;
          for (int k = 0; k < 3; ++k) out = out << 8 | uint32_t((c[k] * c[3] + back * (255 - c[3]) + 127) / 255);
          put(cell.x + x, cell.y + kLabel + y, out);
        }
    }
    return gk::test::MakeImage(width_, height, PF_RGB24, [&](int x, int y) { return px[size_t(y) * width_ + x]; });
  }

 private:
  static constexpr int kGap = 10, kLabel = 14;
  struct Cell { std::string label; Picture picture; int x, y; };
  int width_, x_ = kGap, y_ = kGap, rowHeight_ = 0;
  std::vector<Cell> cells_;
};

// The picture with every pixel made k x k, to judge the small ones pixel by pixel.
Picture Magnified(const Picture& p, int k) {
  Picture out{p.width * k, p.height * k, {}};
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) out.rgba.insert(out.rgba.end(), p.At(x / k, y / k), p.At(x / k, y / k) + 4);
  return out;
}

std::string LeadingId(const std::string& name) { return name.substr(0, name.find_first_not_of("0123456789")); }

std::vector<fs::path> Sorted(const fs::path& folder) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.is_regular_file()) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(ProgramPictures, ContactSheetOfAllPictures) {
  Sheet sheet(1720);
  for (UINT id : kButtons) sheet.Add(std::to_string(id), Resource(id));
  for (UINT id : kMarkers) sheet.Add(std::to_string(id), Resource(id));
  sheet.NewRow();
  for (UINT id : kButtons) sheet.Add(std::to_string(id), Magnified(Resource(id), 3));
  for (UINT id : kMarkers) sheet.Add(std::to_string(id), Magnified(Resource(id), 3));
  sheet.Add("107", Magnified(Resource(107), 3));
  sheet.NewRow();
  for (UINT id : kOthers) sheet.Add(std::to_string(id), Resource(id));
  sheet.Add("186", File(kArt / "bitmaps" / "186-about.png"));
  sheet.NewRow();
  for (UINT id : kGallerySides) sheet.Add(std::to_string(id), Resource(id));
  for (UINT id : kBatchSides) sheet.Add(std::to_string(id), Resource(id));
  sheet.Add(std::to_string(kStartupSide), Resource(kStartupSide));
  for (const char* folder : {"cursors", "cursors/2x"}) {
    sheet.NewRow();
    for (const fs::path& f : Sorted(kArt / folder)) sheet.Add(LeadingId(f.filename().string()), File(f));
  }
  sheet.NewRow();
  std::vector<fs::path> iconFolders;
  for (const auto& e : fs::directory_iterator(kArt / "icons")) iconFolders.push_back(e.path());
  std::sort(iconFolders.begin(), iconFolders.end());
  for (const fs::path& folder : iconFolders) {
    std::vector<fs::path> files = Sorted(folder);
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
      return std::stoi(a.stem().string()) < std::stoi(b.stem().string());
    });
    for (const fs::path& f : files) sheet.Add(LeadingId(folder.filename().string()), File(f));
  }
  CRasterImage drawn = sheet.Draw();
  ASSERT_EQ(SavePngFile(nullptr, gk::test::PngOutputPath("program_pictures.png").c_str(), &drawn, false).GetCode(), 0);
  gk::test::ExpectGolden(drawn, "pictures/program_pictures.png");
}

}  // namespace
