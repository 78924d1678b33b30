/*
 * Checks 3 x 3 matrices of doubles stored row by row, with the translation in elements 2 and 5 and
 * the projective row in 6 to 8. The first tests drive CAffineMatrix, which keeps a class word
 * beside its elements, so GetClass can differ from what ClassifyMatrix works out afresh. The rest
 * call free functions, several of which take a null matrix as identity. Map sends single points
 * through a matrix to show the order in which operations take effect.
 */
#include "imaging/filters/AffineMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

void ExpectMatrixNear(const double* a, const double* b) {
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(a[i], b[i], 1e-12) << "element " << i;
}

DoublePoint Map(const double* m, DoublePoint p) {
  TransformPoint(m, &p);
  return p;
}

TEST(AffineMatrix, RotationReducesTheAngle) {
  CAffineMatrix full;
  // Computed directly, the sine of a full turn in doubles is about -2.4e-16, so elements 1 and 3
  // would not be exactly zero.
  full.Rotate(360);
  EXPECT_TRUE(full.IsIdentity());
  EXPECT_EQ(ClassifyMatrix(full.GetElements()), 0);

  CAffineMatrix minus, plus;
  minus.Rotate(-90);
  plus.Rotate(270);
  ExpectMatrixNear(minus.GetElements(), plus.GetElements());

  CAffineMatrix quarter;
  quarter.Rotate(90);
  EXPECT_NEAR(quarter.GetElements()[1], -1, 1e-15);
  EXPECT_NEAR(quarter.GetElements()[3], 1, 1e-15);
  DoublePoint p = Map(quarter.GetElements(), {1, 0});
  EXPECT_NEAR(p.x, 0, 1e-15);
  EXPECT_NEAR(p.y, 1, 1e-15);

  // A huge angle still ends (reduced), instead of spinning in the reduction loop.
  CAffineMatrix huge;
  huge.Rotate(1e300);
  CAffineMatrix inf;
  inf.Rotate(INFINITY);
}

TEST(AffineMatrix, TranslationsAddWithoutReclassifying) {
  CAffineMatrix m;
  m.Translate(5, 0);
  EXPECT_EQ(m.GetClass(), kClassTranslateX);
  m.Translate(0, 7);
  EXPECT_EQ(m.GetElements()[2], 5);
  EXPECT_EQ(m.GetElements()[5], 7);
  EXPECT_EQ(m.GetClass(), kClassTranslateX);  // the word is kept
  EXPECT_TRUE(MatrixClassOnly(m.GetClass(), kClassTranslation));

  // Translations that cancel still read as a translation.
  m.Translate(-5, -7);
  // IsIdentity still sees the kept class word, while ClassifyMatrix reads the elements, which are
  // back to identity.
  EXPECT_FALSE(m.IsIdentity());
  EXPECT_EQ(ClassifyMatrix(m.GetElements()), 0);
}

TEST(AffineMatrix, OrderOfOperations) {
  CAffineMatrix m;
  m.Scale(2, 2);
  m.Translate(10, 0);
  // The latest operation reaches the point first: (0, 0) moves to (10, 0), then scales to (20, 0).
  DoublePoint p = Map(m.GetElements(), {0, 0});
  EXPECT_EQ(p.x, 20);
  EXPECT_EQ(p.y, 0);
  EXPECT_EQ(m.GetClass(), kClassTranslateX | kClassScaleX | kClassScaleY);

  // Rotate, Scale, Translate: translated first, rotated last.
  CAffineMatrix r;
  r.Rotate(90);
  r.Scale(3, 3);
  r.Translate(1, 0);
  // (0, 0) goes to (1, 0), then (3, 0), then a quarter turn to (0, 3).
  p = Map(r.GetElements(), {0, 0});
  EXPECT_NEAR(p.x, 0, 1e-12);
  EXPECT_NEAR(p.y, 3, 1e-12);

  CAffineMatrix copy;
  copy = r;
  EXPECT_EQ(copy.GetClass(), r.GetClass());
  EXPECT_TRUE(MatrixClassAny(copy.GetClass(), kClassNotScaleTranslate));
}

TEST(MatrixFunctions, MultiplyInPlaceMatchesSeparateOutput) {
  const double a[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
  const double b[9] = {2, 0, 1, 0, 3, 0, 1, 1, 1};
  double separate[9], inPlace[9], inPlaceB[9];
  MultiplyMatrices(separate, a, b);
  std::memcpy(inPlace, a, sizeof a);
  // The output may be either operand, so no element may be overwritten while a later sum still
  // needs it.
  MultiplyMatrices(inPlace, inPlace, b);
  ExpectMatrixNear(inPlace, separate);
  std::memcpy(inPlaceB, b, sizeof b);
  MultiplyMatrices(inPlaceB, a, inPlaceB);
  ExpectMatrixNear(inPlaceB, separate);
  EXPECT_EQ(separate[0], 5);  // 1*2 + 2*0 + 3*1

  double out[9];
  MultiplyMatrices(out, nullptr, b);
  ExpectMatrixNear(out, b);
  // Gives out x a, that is b x a. Order matters: element 0 is 2*1 + 0*4 + 1*7 = 9, against 5 for a
  // x b.
  PostMultiplyMatrix(out, a);
  double expect[9];
  MultiplyMatrices(expect, b, a);
  ExpectMatrixNear(out, expect);
}

TEST(MatrixFunctions, Inverse) {
  double singular[9] = {1e-11, 0, 0, 0, 1e-11, 0, 0, 0, 1e-11};  // det 1e-33
  double out[9] = {9, 9, 9, 9, 9, 9, 9, 9, 9};
  EXPECT_FALSE(InvertMatrix(singular, out));
  // A refused inversion leaves the output as the caller had it.
  for (double v : out) EXPECT_EQ(v, 9);

  const double s[9] = {2, 0, 0, 0, 4, 0, 0, 0, 1};
  const double expect[9] = {0.5, 0, 0, 0, 0.25, 0, 0, 0, 1};
  ASSERT_TRUE(InvertMatrix(s, out));
  ExpectMatrixNear(out, expect);

  // The determinant is -1.75, so a negative one must not count as singular.
  const double g[9] = {2, 1, 5, -1, 3, 2, 0.5, 0.25, 1};
  double inv[9], product[9];
  ASSERT_TRUE(InvertMatrix(g, inv));
  MultiplyMatrices(product, g, inv);
  ExpectMatrixNear(product, kIdentityMatrix);

  ASSERT_TRUE(InvertMatrix(nullptr, out));
  ExpectMatrixNear(out, kIdentityMatrix);
  EXPECT_EQ(MatrixDeterminant(nullptr), 1);
}

TEST(MatrixFunctions, Predicates) {
  const double s22[9] = {2, 0, 0, 0, 2, 0, 0, 0, 1};
  const double t34[9] = {1, 0, 3, 0, 1, 4, 0, 0, 1};
  const double s15[9] = {1.5, 0, 0, 0, 1, 0, 0, 0, 1};
  const double proj[9] = {1, 0, 0, 0, 1, 0, 0.01, 0, 1};
  EXPECT_TRUE(MatricesEqual(nullptr, kIdentityMatrix));
  EXPECT_FALSE(MatricesEqual(nullptr, s22));
  EXPECT_TRUE(IsTranslationOnlyMatrix(t34));
  EXPECT_FALSE(IsTranslationOnlyMatrix(s15));
  EXPECT_EQ(MatrixOrNull(kIdentityMatrix), nullptr);
  // Compares addresses: a matrix other than identity comes back as the caller's own array, not a
  // copy.
  EXPECT_EQ(MatrixOrNull(t34), t34);
  EXPECT_TRUE(IsAffineMatrix(t34));
  EXPECT_FALSE(IsAffineMatrix(proj));
  EXPECT_EQ(ClassifyMatrix(proj), kClassProjX);
  EXPECT_EQ(ClassifyMatrix(t34), kClassTranslation);
  EXPECT_EQ(ClassifyMatrix(nullptr), 0);
}

TEST(MatrixFunctions, PointsAndBounds) {
  const double proj[9] = {1, 0, 0, 0, 1, 0, 0, 0, 2};  // divides by 2
  DoublePoint pts[2] = {{2, 4}, {6, 8}};
  TransformPoints(proj, pts, 2);
  EXPECT_EQ(pts[0].x, 1);
  EXPECT_EQ(pts[1].y, 4);

  DoubleRect r{1, 1, 1, 1};
  // With no points the call fails but still clears the rectangle.
  EXPECT_FALSE(TransformedPointsBounds(&r, pts, 0, nullptr));
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 0);

  double rot[9];
  SetIdentityMatrix(rot);
  // Radians here, whereas CAffineMatrix::Rotate takes degrees. Corner (2, 1) lands on (-1, 2),
  // which sets the left and bottom bounds.
  PreRotateMatrix(rot, M_PI / 2);
  DoubleRect in{0, 0, 2, 1}, out;
  TransformRectBounds(rot, &out, &in);
  EXPECT_NEAR(out.left, -1, 1e-12);
  EXPECT_NEAR(out.right, 0, 1e-12);
  EXPECT_NEAR(out.bottom, 2, 1e-12);

  // Pre-operations apply after the matrix: T(10, 0) x S(2, 2).
  double m[9];
  SetIdentityMatrix(m);
  PreScaleMatrix(m, 2, 2);
  PreTranslateMatrix(m, 10, 0);
  // (1, 1) scales to (2, 2), then moves to (12, 2); the member functions would move first.
  DoublePoint p = Map(m, {1, 1});
  EXPECT_EQ(p.x, 12);
  EXPECT_EQ(p.y, 2);

  const DoubleRect clip{0, 0, 10, 10};
  DoublePoint a{1, 1}, b{3, 3};
  // Both ends lie inside, so a and b stay unchanged for the next call, where x from 12 to 16 lies
  // wholly beyond the right edge at 10.
  EXPECT_EQ(ClipTransformedSegment(&a, &b, &clip, nullptr), 2);
  EXPECT_EQ(ClipTransformedSegment(&a, &b, &clip, m), 0);  // (12, 2) to (16, 6)
}

}  // namespace
