/*
 * Checks rectangle, point and size arithmetic against literal coordinates. The rectangle tests
 * cover measuring, then a chain of changes in which a step starts from the result of the one
 * before, so a wrong early step also fails the later ones. The last test does the same for points
 * and sizes. Nothing is shared between tests and no window is needed.
 */
#include "platform/afx/geometry.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(CRect, MeasuresAndCorners) {
  CRect r(10, 20, 110, 70);
  EXPECT_EQ(r.Width(), 100);
  EXPECT_EQ(r.Height(), 50);
  EXPECT_EQ(r.Size(), CSize(100, 50));
  EXPECT_EQ(r.TopLeft(), CPoint(10, 20));
  EXPECT_EQ(r.BottomRight(), CPoint(110, 70));
  EXPECT_EQ(r.CenterPoint(), CPoint(60, 45));
  EXPECT_EQ(CRect(CPoint(1, 2), CSize(3, 4)), CRect(1, 2, 4, 6));
  EXPECT_EQ(CRect(CPoint(1, 2), CPoint(3, 4)), CRect(1, 2, 3, 4));

  // Extreme edges: no overflow in the arithmetic.
  CRect huge(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  // INT_MIN + INT_MAX is -1, and halving toward zero gives 0, where rounding down would give -1.
  EXPECT_EQ(huge.CenterPoint(), CPoint(0, 0));
  EXPECT_EQ(huge.Width(), -1);  // 2^32 - 1 wraps to 32 bits

  // Empty means no positive width or height, so an inverted rectangle counts too; null needs all
  // four edges at zero.
  struct Case { CRect r; BOOL empty, null; };
  const Case cases[] = {
      {CRect(), TRUE, TRUE},
      {CRect(5, 5, 5, 9), TRUE, FALSE},
      {CRect(5, 5, 4, 9), TRUE, FALSE},
      {CRect(0, 0, 1, 1), FALSE, FALSE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.r.IsRectEmpty(), c.empty);
    EXPECT_EQ(c.r.IsRectNull(), c.null);
  }
  EXPECT_TRUE(r.PtInRect(CPoint(10, 20)));
  // The right edge is outside the rectangle, while the left and top edges are inside.
  EXPECT_FALSE(r.PtInRect(CPoint(110, 20)));
}

TEST(CRect, ChangesAndOperators) {
  CRect r(0, 0, 10, 10);
  r.OffsetRect(5, -5);
  EXPECT_EQ(r, CRect(5, -5, 15, 5));
  r.InflateRect(1, 2);
  EXPECT_EQ(r, CRect(4, -7, 16, 7));
  r.DeflateRect(1, 2);
  EXPECT_EQ(r, CRect(5, -5, 15, 5));
  // Four numbers move the edges one by one: left 5+1, top -5+2, right 15-3, bottom 5-4.
  r.DeflateRect(1, 2, 3, 4);
  EXPECT_EQ(r, CRect(6, -3, 12, 1));
  r.InflateRect(CRect(1, 2, 3, 4));
  EXPECT_EQ(r, CRect(5, -5, 15, 5));
  r += CPoint(1, 1);
  EXPECT_EQ(r, CRect(6, -4, 16, 6));
  r -= CSize(1, 1);
  EXPECT_EQ(r, CRect(5, -5, 15, 5));
  EXPECT_EQ(r + CPoint(2, 3), CRect(7, -2, 17, 8));

  CRect a(0, 0, 10, 10), b(5, 5, 20, 20), disjoint(30, 30, 40, 40);
  EXPECT_EQ(a & b, CRect(5, 5, 10, 10));
  EXPECT_EQ(a | b, CRect(0, 0, 20, 20));
  // No overlap gives all zeros, not an inverted rectangle.
  EXPECT_TRUE((a & disjoint).IsRectNull());
  CRect c;
  EXPECT_FALSE(c.IntersectRect(&a, &disjoint));
  EXPECT_TRUE(c.UnionRect(&a, &disjoint));
  EXPECT_EQ(c, CRect(0, 0, 40, 40));
  c &= b;
  EXPECT_EQ(c, b);
  c |= a;
  EXPECT_EQ(c, CRect(0, 0, 20, 20));
  EXPECT_NE(c, a);
  EXPECT_TRUE(a.EqualRect(CRect(0, 0, 10, 10)));

  CRect flipped(10, 8, 2, 1);
  flipped.NormalizeRect();
  EXPECT_EQ(flipped, CRect(2, 1, 10, 8));
  flipped.SetRectEmpty();
  EXPECT_TRUE(flipped.IsRectNull());
  flipped.SetRect(1, 2, 3, 4);
  EXPECT_EQ(flipped, CRect(1, 2, 3, 4));

  RECT plain{1, 1, 2, 2};
  CRect fromPlain(plain);
  LPRECT p = fromPlain;  // passes where the functions take a RECT pointer
  // p points into fromPlain itself, so the shift shows in the object.
  OffsetRect(p, 1, 1);
  EXPECT_EQ(fromPlain, CRect(2, 2, 3, 3));
}

TEST(CPointSize, Arithmetic) {
  CPoint p(3, 4);
  p.Offset(1, 1);
  EXPECT_EQ(p, CPoint(4, 5));
  p += CSize(1, 2);
  EXPECT_EQ(p, CPoint(5, 7));
  EXPECT_EQ(p - CPoint(1, 1), CSize(4, 6));
  EXPECT_EQ(p + CSize(1, 1), CPoint(6, 8));
  EXPECT_EQ(-p, CPoint(-5, -7));
  CSize s(2, 3);
  s += CSize(1, 1);
  EXPECT_EQ(s, CSize(3, 4));
  EXPECT_EQ(s - CSize(3, 4), CSize());
  EXPECT_NE(s, CSize());
}

}  // namespace
