// CDC over a memory context: selection answers the objects selected before (as
// temporary objects of their kind), saved states come back, and the class library's
// own drawing calls paint what they say.
#include <gtest/gtest.h>

#include "platform/afx/dc.h"

namespace {

class AfxDc : public ::testing::Test {
 protected:
  void TearDown() override {
    CDC::DeleteTempMap();
    CGdiObject::DeleteTempMap();
  }
};

TEST_F(AfxDc, SelectionSavedStatesAndSolidDrawing) {
  CDC dc;
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  EXPECT_EQ(CDC::FromHandle(dc.m_hDC), &dc);
  CBitmap bitmap;
  {
    CClientDC screen(nullptr);  // the screen's context, released at the end of the block
    ASSERT_NE(screen.m_hDC, nullptr);
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&screen, 8, 6));
  }
  CBitmap* stock = dc.SelectObject(&bitmap);
  ASSERT_NE(stock, nullptr);
  EXPECT_TRUE(stock->IsKindOf(RUNTIME_CLASS(CBitmap)));
  EXPECT_EQ(dc.GetCurrentBitmap(), &bitmap);

  CBrush red(RGB(255, 0, 0));
  CPen blue(PS_SOLID, 1, RGB(0, 0, 255));
  const int saved = dc.SaveDC();
  ASSERT_NE(saved, 0);
  CBrush* oldBrush = dc.SelectObject(&red);
  CPen* oldPen = dc.SelectObject(&blue);
  ASSERT_NE(oldBrush, nullptr);
  ASSERT_NE(oldPen, nullptr);
  EXPECT_EQ(dc.GetCurrentBrush(), &red);
  dc.SetViewportOrg(2, 1);
  ASSERT_TRUE(dc.RestoreDC(saved));
  EXPECT_EQ(dc.GetCurrentBrush(), oldBrush);
  EXPECT_EQ(dc.GetCurrentPen(), oldPen);
  EXPECT_EQ(dc.GetViewportOrg(), CPoint(0, 0));

  // A solid rectangle leaves the background colour as it was; a 3-D frame puts its
  // two colours on the right edges.
  dc.SetBkColor(RGB(1, 2, 3));
  dc.FillSolidRect(0, 0, 8, 6, RGB(10, 20, 30));
  EXPECT_EQ(dc.GetBkColor(), RGB(1, 2, 3));
  EXPECT_EQ(dc.GetPixel(4, 3), RGB(10, 20, 30));
  dc.Draw3dRect(CRect(1, 1, 7, 5), RGB(255, 255, 255), RGB(0, 0, 0));
  EXPECT_EQ(dc.GetPixel(1, 1), RGB(255, 255, 255));  // top-left corner
  EXPECT_EQ(dc.GetPixel(6, 1), RGB(0, 0, 0));        // top-right belongs to the right edge
  EXPECT_EQ(dc.GetPixel(3, 4), RGB(0, 0, 0));
  EXPECT_EQ(dc.GetPixel(3, 2), RGB(10, 20, 30));

  dc.SelectObject(&red);
  dc.Rectangle(0, 0, 3, 3);  // frame with the stock black pen, filled red
  EXPECT_EQ(dc.GetPixel(1, 1), RGB(255, 0, 0));
  EXPECT_EQ(dc.GetPixel(0, 0), RGB(0, 0, 0));
  dc.SelectObject(oldBrush);

  // A region as clip region.
  CRgn region;
  ASSERT_TRUE(region.CreateRectRgn(4, 0, 8, 6));
  EXPECT_NE(dc.SelectClipRgn(&region), 0);
  CRect box;
  dc.GetClipBox(&box);
  EXPECT_EQ(box, CRect(4, 0, 8, 6));
  EXPECT_TRUE(region.PtInRegion(5, 5));
  dc.SelectObject(stock);
}

}  // namespace
