#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/controls/imagelist.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/icons.h"
#include "platform/gdi/shapes.h"
#include "platform/gdi/syscolor.h"

namespace {

// A white 40 x 20 sheet to draw on.
struct Sheet {
  Sheet() {
    std::vector<uint32_t> white(40 * 20, 0xFFFFFF);
    bitmap = gk::gdi::NewPixelSection(40, 20, white.data());
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bitmap);
  }
  ~Sheet() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
  HBITMAP bitmap;
  HDC dc;
  HGDIOBJ old;
};

// Two 8 x 8 pictures side by side: red and blue, each with a magenta corner pixel.
HBITMAP Strip() {
  std::vector<uint32_t> pixels(16 * 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) pixels[static_cast<size_t>(y) * 16 + x] = x < 8 ? 0xFF0000 : 0x0000FF;
  pixels[0] = pixels[8] = 0xFF00FF;
  return gk::gdi::NewPixelSection(16, 8, pixels.data());
}

TEST(ImageListTest, AddsMasksAndDrawsEachWay) {
  EXPECT_EQ(ImageList_Create(0, 8, ILC_COLOR32, 1, 1), nullptr);
  HIMAGELIST list = ImageList_Create(8, 8, ILC_COLOR24 | ILC_MASK, 4, 4);
  ASSERT_NE(list, nullptr);
  int cx = 0, cy = 0;
  ASSERT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
  EXPECT_EQ(cx, 8);
  EXPECT_EQ(cy, 8);
  HBITMAP strip = Strip();
  EXPECT_EQ(ImageList_AddMasked(list, strip, RGB(255, 0, 255)), 0);
  // The same strip with a monochrome mask that leaves out the right column.
  std::vector<BYTE> maskBits(16 * 2, 0);  // 2 bytes a row, 1 for transparent
  for (int y = 0; y < 8; ++y) maskBits[static_cast<size_t>(y) * 2] = 0x01;  // x = 7
  HBITMAP mask = CreateBitmap(16, 8, 1, 1, maskBits.data());
  EXPECT_EQ(ImageList_Add(list, strip, mask), 2);
  EXPECT_EQ(ImageList_GetImageCount(list), 4);

  Sheet sheet;
  ASSERT_TRUE(ImageList_Draw(list, 0, sheet.dc, 0, 0, ILD_NORMAL));
  EXPECT_EQ(sheet.At(0, 0), RGB(255, 255, 255));  // the key colour is left out
  EXPECT_EQ(sheet.At(3, 3), RGB(255, 0, 0));
  ASSERT_TRUE(ImageList_Draw(list, 2, sheet.dc, 10, 0, ILD_TRANSPARENT));
  EXPECT_EQ(sheet.At(17, 3), RGB(255, 255, 255));  // masked out
  EXPECT_EQ(sheet.At(16, 3), RGB(255, 0, 0));
  EXPECT_EQ(sheet.At(10, 0), RGB(255, 0, 255));  // the mask decides, not the colour
  // Selected: blended half with the highlight colour.
  ASSERT_TRUE(ImageList_Draw(list, 1, sheet.dc, 20, 0, ILD_SELECTED));
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  const COLORREF blended = sheet.At(23, 3);
  EXPECT_NEAR(GetBValue(blended), (255 + GetBValue(highlight)) / 2, 2);
  EXPECT_NEAR(GetRValue(blended), GetRValue(highlight) / 2, 2);
  // A background colour fills what the mask leaves out.
  ImageList_SetBkColor(list, RGB(0, 255, 0));
  ASSERT_TRUE(ImageList_Draw(list, 0, sheet.dc, 30, 0, ILD_NORMAL));
  EXPECT_EQ(sheet.At(30, 0), RGB(0, 255, 0));
  EXPECT_FALSE(ImageList_Draw(list, 4, sheet.dc, 0, 0, ILD_NORMAL));

  DeleteObject(mask);
  DeleteObject(strip);
  EXPECT_TRUE(ImageList_Destroy(list));
  EXPECT_FALSE(ImageList_Destroy(list));
  EXPECT_EQ(ImageList_GetImageCount(list), 0);
}

TEST(ImageListTest, IconsKeepTheirAlphaAndAreScaledToTheList) {
  HIMAGELIST list = ImageList_Create(4, 4, ILC_COLOR32, 1, 1);
  std::vector<uint32_t> pixels(8 * 8, 0xFF00C000);  // opaque green
  for (int x = 0; x < 8; ++x) pixels[static_cast<size_t>(x)] = 0x00000000;  // the top row clear
  HICON icon = gk::gdi::NewIcon(8, 8, pixels, true, POINT{4, 4}, false);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(ImageList_ReplaceIcon(list, -1, icon), 0);
  EXPECT_EQ(ImageList_ReplaceIcon(list, 0, icon), 0);
  EXPECT_EQ(ImageList_ReplaceIcon(list, 3, icon), -1);
  EXPECT_EQ(ImageList_GetImageCount(list), 1);
  Sheet sheet;
  ASSERT_TRUE(ImageList_Draw(list, 0, sheet.dc, 0, 0, ILD_NORMAL));
  EXPECT_EQ(sheet.At(1, 0), RGB(255, 255, 255));
  EXPECT_EQ(sheet.At(1, 2), RGB(0, 0xC0, 0));
  EXPECT_EQ(sheet.At(5, 2), RGB(255, 255, 255));  // the list's pictures are 4 wide
  DestroyIcon(icon);
  ImageList_Destroy(list);
}

}  // namespace
