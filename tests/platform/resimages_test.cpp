// Icons, cursors and bitmaps from resources, files and the system's own pictures.
#include "platform/user/resimages.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/base/winerror.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/resources/resources.h"
#include "tests/support/file_bytes.h"
#include "tests/support/surface_png.h"
#include "tests/support/temp_folder.h"

namespace gk::res {
// A const at namespace scope is private to its source file by default, so the extern is needed to
// reach the table.
extern const ModuleTable kTestResources;
}

namespace {

// The image calls expect a module handle, and this turns the test table into one.
HINSTANCE TestModule() { return GkModuleFromTable(&gk::res::kTestResources); }

// The pixels of a bitmap as 32-bit top-down words, and its size.
std::vector<uint32_t> Pixels(HBITMAP bitmap, int* width, int* height) {
  BITMAP bm{};
  EXPECT_NE(GetObjectA(bitmap, sizeof bm, &bm), 0);
  *width = bm.bmWidth;
  *height = bm.bmHeight;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = bm.bmWidth;
  // A negative height asks for rows from the top down, so the pixel at x, y is found at y * width
  // + x.
  info.bmiHeader.biHeight = -bm.bmHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  // At 32 bits a pixel the rows need no padding, so width times height words are enough.
  std::vector<uint32_t> out(static_cast<size_t>(bm.bmWidth) * bm.bmHeight);
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(GetDIBits(dc, bitmap, 0, static_cast<UINT>(bm.bmHeight), out.data(), &info, DIB_RGB_COLORS),
            bm.bmHeight);
  DeleteDC(dc);
  return out;
}

// Read has already deleted the two bitmaps in info, so only the icon flag and the hot spot may
// still be used from it.
struct IconPicture {
  ICONINFO info{};
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB
};

IconPicture Read(HICON icon) {
  IconPicture p;
  EXPECT_TRUE(GetIconInfo(icon, &p.info));
  // GetIconInfo hands over bitmaps that the caller must delete. A picture without a colour bitmap
  // leaves pixels empty and the size 0.
  if (p.info.hbmColor != nullptr) {
    p.pixels = Pixels(p.info.hbmColor, &p.width, &p.height);
    DeleteObject(p.info.hbmColor);
  }
  if (p.info.hbmMask != nullptr) DeleteObject(p.info.hbmMask);
  return p;
}

TEST(ResourceImages, CursorsKeepTheirHotSpot) {
  HCURSOR drop = LoadCursorA(TestModule(), MAKEINTRESOURCE(102));
  ASSERT_NE(drop, nullptr);
  // The same handle comes back on the second load, so no caller owns it.
  EXPECT_EQ(LoadCursor(TestModule(), MAKEINTRESOURCE(102)), drop);  // shared
  IconPicture p = Read(drop);
  EXPECT_FALSE(p.info.fIcon);
  EXPECT_EQ(p.info.xHotspot, 3u);
  EXPECT_EQ(p.info.yHotspot, 2u);
  ASSERT_EQ(p.width, 8);
  ASSERT_EQ(p.height, 6);
  EXPECT_EQ(p.pixels[0] >> 24, 0x80u);
  // The colour is not scaled by the alpha: at alpha 0x80 a premultiplied red would read 0x80 and
  // not 0xFF.
  EXPECT_EQ(p.pixels[0] & 0xFFFFFF, 0xFF0000u);
  EXPECT_TRUE(DestroyCursor(drop));  // shared cursors stay
  // The destroy call reports success but the handle must still work. This call made new bitmaps,
  // which are deleted below.
  EXPECT_TRUE(GetIconInfo(drop, &p.info));
  DeleteObject(p.info.hbmColor);
  DeleteObject(p.info.hbmMask);

  // A cursor that only lies in the folder has its hot spot at the top-left corner.
  IconPicture folder = Read(LoadCursor(TestModule(), MAKEINTRESOURCE(103)));
  EXPECT_EQ(folder.info.xHotspot, 0u);
  EXPECT_EQ(folder.width, 5);
}

TEST(ResourceImages, IconsAreResampledToTheAskedSize) {
  HICON large = LoadIconA(TestModule(), MAKEINTRESOURCE(128));
  ASSERT_NE(large, nullptr);
  IconPicture p = Read(large);
  EXPECT_TRUE(p.info.fIcon);
  ASSERT_EQ(p.width, 32);
  ASSERT_EQ(p.height, 32);
  EXPECT_EQ(p.pixels[0] >> 24, 0u);              // the picture's top half is transparent
  // Row 31, column 5, in the bottom row of the 32 x 32 picture.
  EXPECT_EQ(p.pixels[31 * 32 + 5], 0xFF3366CCu);  // its bottom half opaque

  struct Case { int cx, cy; UINT flags; int w, h; };
  // Without a size the picture keeps its own 48 x 48, unless LR_DEFAULTSIZE asks for the system's
  // 32 x 32. The 64 x 20 row shows that the proportions are not kept.
  const Case cases[] = {{16, 16, 0, 16, 16}, {0, 0, 0, 48, 48}, {0, 0, LR_DEFAULTSIZE, 32, 32}, {64, 20, 0, 64, 20}};
  for (const Case& c : cases) {
    HICON icon = static_cast<HICON>(LoadImageA(TestModule(), MAKEINTRESOURCE(128), IMAGE_ICON, c.cx, c.cy, c.flags));
    ASSERT_NE(icon, nullptr);
    IconPicture q = Read(icon);
    EXPECT_EQ(q.width, c.w);
    EXPECT_EQ(q.height, c.h);
    EXPECT_EQ(q.pixels.back(), 0xFF3366CCu);
    // LoadImage without LR_SHARED makes a separate icon, which the caller has to destroy.
    EXPECT_NE(icon, large);
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_FALSE(GetIconInfo(icon, &q.info));  // gone
  }

  // Clears any older error, so the code checked below must come from this load.
  SetLastError(0);
  EXPECT_EQ(LoadIcon(TestModule(), MAKEINTRESOURCE(129)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

TEST(ResourceImages, BitmapsFromResourcesAndFiles) {
  int w = 0, h = 0;
  HBITMAP bmp = LoadBitmapA(TestModule(), MAKEINTRESOURCE(200));  // a BMP file
  ASSERT_NE(bmp, nullptr);
  std::vector<uint32_t> px = Pixels(bmp, &w, &h);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  // Blue in the top-left corner; a picture read upside down would show the bottom row here.
  EXPECT_EQ(px[0] & 0xFFFFFF, 0x0000FFu);
  DeleteObject(bmp);

  HBITMAP png = static_cast<HBITMAP>(LoadImageA(TestModule(), MAKEINTRESOURCE(201), IMAGE_BITMAP, 0, 0, 0));
  ASSERT_NE(png, nullptr);
  px = Pixels(png, &w, &h);
  EXPECT_EQ(w, 3);
  // Index 5 is the last pixel of 3 x 2, in the bottom right corner.
  EXPECT_EQ(px[5] & 0xFFFFFF, 0xFFFF00u);
  DeleteObject(png);

  const std::string file = std::string(GK_TEST_DATA) + "/res/BITMAP/200.bmp";
  // With LR_LOADFROMFILE the name is a path and no module is needed.
  HBITMAP fromFile = static_cast<HBITMAP>(LoadImageA(nullptr, file.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
  ASSERT_NE(fromFile, nullptr);
  px = Pixels(fromFile, &w, &h);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(px[0] & 0xFFFFFF, 0x0000FFu);
  DeleteObject(fromFile);

  const std::string icon = std::string(GK_TEST_DATA) + "/res/ICON/128.png";
  HICON fileIcon = static_cast<HICON>(LoadImageA(nullptr, icon.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
  ASSERT_NE(fileIcon, nullptr);
  EXPECT_EQ(Read(fileIcon).width, 48);
  DestroyIcon(fileIcon);
}

class DamagedPictures : public gk::test::TempFolderTest {
 protected:
  DamagedPictures() : TempFolderTest("resimages") {}
};

TEST_F(DamagedPictures, TruncatedOrForeignFilesGiveNothing) {
  gk::test::Bytes bmp = gk::test::ReadAll(std::string(GK_TEST_DATA) + "/res/BITMAP/200.bmp");
  // The longest cut takes 60 bytes, so the file must be larger for every cut to be a real
  // truncation.
  ASSERT_GT(bmp.size(), 60u);
  // BMP headers usually take 14 + 40 bytes, so the cuts fall in the pixels, in the second header
  // and in the first one.
  const std::vector<std::pair<std::string, size_t>> cuts = {{"short.bmp", 60}, {"header.bmp", 30}, {"tiny.bmp", 3}};
  for (const auto& [name, size] : cuts) {
    gk::test::WriteAll(Path(name), gk::test::Bytes(bmp.begin(), bmp.begin() + static_cast<long>(size)));
    EXPECT_EQ(LoadImageA(nullptr, Path(name).c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr) << name;
  }
  Put("text.png", "not a picture at all");
  EXPECT_EQ(LoadImageA(nullptr, Path("text.png").c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE), nullptr);
  EXPECT_EQ(LoadImageA(nullptr, Path("none.png").c_str(), IMAGE_CURSOR, 0, 0, LR_LOADFROMFILE), nullptr);
  // A number in place of a name cannot be a path, so it must be refused and not followed as a
  // pointer.
  EXPECT_EQ(LoadImageA(nullptr, MAKEINTRESOURCE(5), IMAGE_ICON, 0, 0, LR_LOADFROMFILE), nullptr);
  // Image types are 0, 1 and 2, so 7 must fail even though the resource exists.
  EXPECT_EQ(LoadImageA(TestModule(), MAKEINTRESOURCE(128), 7, 0, 0, 0), nullptr);
}

TEST(SystemPictures, EveryIconAndCursorIsDrawn) {
  struct Case { LPCSTR name; bool cursor; LONG hx, hy; };
  // The last two numbers are the expected hot spot. Icons report their centre, 16, 16 of 32 x 32,
  // while pointing cursors have it at the tip.
  const Case cases[] = {
      {IDI_APPLICATION, false, 16, 16}, {IDI_HAND, false, 16, 16},     {IDI_QUESTION, false, 16, 16},
      {IDI_EXCLAMATION, false, 16, 16}, {IDI_ASTERISK, false, 16, 16}, {IDI_WINLOGO, false, 16, 16},
      {IDI_SHIELD, false, 16, 16},      {IDC_ARROW, true, 0, 0},       {IDC_IBEAM, true, 16, 16},
      {IDC_WAIT, true, 16, 16},         {IDC_CROSS, true, 16, 16},     {IDC_UPARROW, true, 16, 3},
      {IDC_SIZENWSE, true, 16, 16},     {IDC_SIZENESW, true, 16, 16},  {IDC_SIZEWE, true, 16, 16},
      {IDC_SIZENS, true, 16, 16},       {IDC_SIZEALL, true, 16, 16},   {IDC_NO, true, 16, 16},
      {IDC_HAND, true, 11, 2},          {IDC_APPSTARTING, true, 0, 0}, {IDC_HELP, true, 0, 0},
  };
  // All of them side by side on one sheet, for a person to look at.
  std::vector<uint32_t> sheet(static_cast<size_t>(34 * std::size(cases)) * 34, 0xFFE0E0E0u);
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    HICON icon = c.cursor ? LoadCursorA(nullptr, c.name) : LoadIconA(nullptr, c.name);
    ASSERT_NE(icon, nullptr) << k;
    IconPicture p = Read(icon);
    EXPECT_EQ(p.info.fIcon != FALSE, !c.cursor) << k;
    EXPECT_EQ(static_cast<LONG>(p.info.xHotspot), c.hx) << k;
    EXPECT_EQ(static_cast<LONG>(p.info.yHotspot), c.hy) << k;
    ASSERT_EQ(p.width, 32);
    int opaque = 0;
    for (uint32_t v : p.pixels) opaque += (v >> 24) == 0xFF;
    // A blank picture would fail the lower bound and a solid block the upper one.
    EXPECT_GT(opaque, 20) << k;
    EXPECT_LT(opaque, 32 * 32) << k;  // never a filled square
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        const uint32_t v = p.pixels[static_cast<size_t>(y) * 32 + x];
        const uint32_t a = v >> 24;
        // Each picture has a 34 x 34 cell with a border of one pixel. The sheet is 21 * 34 = 714
        // wide, so the first pixel of picture 2 lands at 1 * 714 + 2 * 34 + 1 = 783.
        uint32_t& d = sheet[static_cast<size_t>(y + 1) * 34 * std::size(cases) + k * 34 + x + 1];
        // Blends one colour channel over the grey ground: alpha 0 keeps the ground and 255
        // replaces it. All three channels are worked out before d is overwritten.
        auto mix = [&](int s) { return ((((v >> s) & 0xFF) * a + ((d >> s) & 0xFF) * (255 - a)) / 255) << s; };
        d = 0xFF000000u | mix(16) | mix(8) | mix(0);
      }
  }
  // On a little-endian machine the 0xAARRGGBB words lie in memory as blue, green, red, alpha, the
  // order this function takes. The last argument is the row length in bytes, 714 * 4 = 2856.
  gk::test::WriteBgraPng(gk::test::PngOutputPath("system-pictures.png"), static_cast<int>(34 * std::size(cases)), 34,
                         reinterpret_cast<const uint8_t*>(sheet.data()),
                         static_cast<ptrdiff_t>(34 * std::size(cases) * 4));

  // The check mark is a 13 x 13 monochrome bitmap: black mark on white.
  HBITMAP check = LoadBitmap(nullptr, MAKEINTRESOURCE(OBM_CHECK));
  ASSERT_NE(check, nullptr);
  BITMAP bm{};
  ASSERT_NE(GetObjectA(check, sizeof bm, &bm), 0);
  EXPECT_EQ(bm.bmWidth, 13);
  EXPECT_EQ(bm.bmHeight, 13);
  // The bitmap itself has one bit per pixel; Pixels converts it to 32 bits for the checks below.
  EXPECT_EQ(bm.bmBitsPixel, 1);
  int w = 0, h = 0;
  std::vector<uint32_t> px = Pixels(check, &w, &h);
  EXPECT_EQ(px[0] & 0xFFFFFF, 0xFFFFFFu);
  // Row 8, column 5, a point on the mark, while the corner checked above is background.
  EXPECT_EQ(px[8 * 13 + 5] & 0xFFFFFF, 0u);
  DeleteObject(check);
}

}  // namespace
