/*
 * Composes 3x3 matrices and maps points, rectangles and segments through them. Rotate, Translate
 * and Scale each build an elementary matrix and pass it to Multiply, which takes a shortcut chosen
 * by the cached class word or falls back to the full product. Class words are refreshed lazily, on
 * assignment or when first asked for. Inversion chains determinant, minors and transpose, and the
 * bounds and segment functions map copies of their points before measuring them.
 */
#include "imaging/filters/AffineMatrix.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

const double kIdentityMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDegreesToUnitTurn = 0.005555555555555556;  // 1/180
// An absolute limit, so it depends on scale: scaling both axes by 1e-17 gives a determinant of
// 1e-34 and counts as singular.
constexpr double kSingularDeterminant = 1e-32;

bool Near(double a, double b) { return std::fabs(a - b) < kGeomEpsilon; }

void Product(double* out, const double* a, const double* b) {
  // The result is collected here first because callers pass the same array as input and output.
  double r[9];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      r[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
    }
  }
  std::memcpy(out, r, sizeof r);
}

void MapProjective(const double* m, DoublePoint* p) {
  // Both coordinates are saved because the y formula still needs the old x after p->x is
  // overwritten.
  const double x = p->x, y = p->y;
  const double w = m[6] * x + m[7] * y + m[8];
  p->x = (m[0] * x + m[1] * y + m[2]) / w;
  p->y = (m[3] * x + m[4] * y + m[5]) / w;
}

// Skips the division by w, so it is right only when the bottom row is 0 0 1.
void MapAffine(const double* m, DoublePoint* p) {
  const double x = p->x, y = p->y;
  p->x = m[0] * x + m[1] * y + m[2];
  p->y = m[3] * x + m[4] * y + m[5];
}

}  // namespace

// ---- CAffineMatrix ----------------------------------------------------------------

CAffineMatrix::CAffineMatrix() : m_class(0) {
  std::memcpy(m_elements, kIdentityMatrix, sizeof m_elements);
}

CAffineMatrix& CAffineMatrix::operator=(const CAffineMatrix& other) {
  // Classifying before the copy means the target never ends up with an unknown word.
  if (other.m_class == kClassUnknown) other.Classify();
  if (this != &other) std::memcpy(m_elements, other.m_elements, sizeof m_elements);
  m_class = other.m_class;
  return *this;
}

void CAffineMatrix::Classify() const { m_class = ClassifyMatrix(m_elements); }

void CAffineMatrix::SetIdentity() {
  std::memcpy(m_elements, kIdentityMatrix, sizeof m_elements);
  m_class = 0;
}

bool CAffineMatrix::IsIdentity() const {
  if (m_class == kClassUnknown) Classify();
  return m_class == 0;
}

void CAffineMatrix::Multiply(const CAffineMatrix& other) {
  // An identity on either side needs no product; deviations below the tolerance are dropped with
  // it.
  if (m_class == 0) {
    *this = other;
    return;
  }
  if (other.IsIdentity()) return;
  if (m_class == kClassUnknown) Classify();
  // Both words must be known here, as the unknown value has all bits set and would fail the test.
  // Offsets (5, 2) and (3, 4) add up to (8, 6).
  if (MatrixClassOnly(m_class, kClassTranslation) &&
      MatrixClassOnly(other.m_class, kClassTranslation)) {
    // Translations add; the word keeps reading "translation only".
    m_elements[2] += other.m_elements[2];
    m_elements[5] += other.m_elements[5];
    return;
  }
  CAffineMatrix product;
  Product(product.m_elements, m_elements, other.m_elements);
  // The constructor marked the product as identity; without this reset the assignment below would
  // copy that stale word instead of classifying the new elements.
  product.m_class = kClassUnknown;
  *this = product;
}

void CAffineMatrix::MultiplyElementary(double m00, double m01, double m02, double m10, double m11,
                                       double m12) {
  CAffineMatrix e;
  e.m_elements[0] = m00;
  e.m_elements[1] = m01;
  e.m_elements[2] = m02;
  e.m_elements[3] = m10;
  e.m_elements[4] = m11;
  e.m_elements[5] = m12;
  // Left at the constructor's 0, the word would make Multiply take this matrix for an identity and
  // ignore it.
  e.m_class = kClassUnknown;
  Multiply(e);
}

void CAffineMatrix::Rotate(double degrees) {
  constexpr double kTwoPi = kPi + kPi;
  double radians = degrees * kPi * kDegreesToUnitTurn;
  // Huge angles would keep the reduction loops below busy for ever.
  if (!(std::fabs(radians) < 1e6)) radians = std::fmod(radians, kTwoPi);
  while (radians > kTwoPi) radians -= kTwoPi;
  while (radians < 0) radians += kTwoPi;
  const double c = std::cos(radians), s = std::sin(radians);
  // With these signs, 90 degrees maps (1, 0) to (0, 1). A full turn leaves a sine of about 1e-16,
  // which classifies as identity.
  MultiplyElementary(c, -s, 0, s, c, 0);
}

void CAffineMatrix::Translate(double dx, double dy) { MultiplyElementary(1, 0, dx, 0, 1, dy); }

void CAffineMatrix::Scale(double sx, double sy) { MultiplyElementary(sx, 0, 0, 0, sy, 0); }

// ---- Free functions on element arrays ----------------------------------------------

int ClassifyMatrix(const double* m) {
  if (!m) return 0;
  // Element index and identity value per classification bit, in bit order.
  static const struct { int index; double identity; } kBits[9] = {
      {2, 0}, {5, 0}, {0, 1}, {4, 1}, {1, 0}, {3, 0}, {6, 0}, {7, 0}, {8, 1}};
  int word = 0;
  for (int bit = 0; bit < 9; ++bit) {
    if (std::fabs(m[kBits[bit].index] - kBits[bit].identity) >= kGeomEpsilon) word |= 1 << bit;
  }
  return word;
}

bool MatrixClassAny(int word, int mask) { return (word & mask) != 0; }

// An identity word of 0 yields false. With the translation mask 0x003, 0x001 passes and 0x005
// fails because of its scale bit.
bool MatrixClassOnly(int word, int mask) { return (word & mask) != 0 && (word & ~mask) == 0; }

bool IsIdentityMatrix(const double* m) { return !m || MatricesEqual(m, kIdentityMatrix); }

double* MatrixOrNull(double* m) { return IsIdentityMatrix(m) ? nullptr : m; }

const double* MatrixOrNull(const double* m) { return IsIdentityMatrix(m) ? nullptr : m; }

bool IsAffineMatrix(const double* m) {
  return std::fabs(m[6]) < kGeomEpsilon && std::fabs(m[7]) < kGeomEpsilon && Near(m[8], 1.0);
}

// Unlike the class word test for translation only, this also accepts an identity.
bool IsTranslationOnlyMatrix(const double* m) {
  if (!m) return true;
  for (int i : {0, 1, 3, 4, 6, 7, 8}) {
    if (!Near(m[i], kIdentityMatrix[i])) return false;
  }
  return true;
}

bool MatricesEqual(const double* a, const double* b) {
  // The mutual calls end here: IsIdentityMatrix answers null itself and comes back only with two
  // real arrays.
  if (!a || !b) return IsIdentityMatrix(a) && IsIdentityMatrix(b);
  for (int i = 0; i < 9; ++i) {
    if (!Near(a[i], b[i])) return false;
  }
  return true;
}

void SetIdentityMatrix(double* m) {
  if (m) std::memcpy(m, kIdentityMatrix, sizeof kIdentityMatrix);
}

void CopyMatrix(double* dst, const double* src) {
  if (!dst) return;
  std::memmove(dst, src ? src : kIdentityMatrix, sizeof kIdentityMatrix);
}

void MultiplyMatrices(double* out, const double* a, const double* b) {
  if (!out) return;
  // A null factor reduces the product to a copy of the other one; with both null, CopyMatrix
  // writes the identity.
  if (!a) {
    CopyMatrix(out, b);
  } else if (!b) {
    CopyMatrix(out, a);
  } else {
    Product(out, a, b);  // through a temporary, so out may alias a or b
  }
}

void PostMultiplyMatrix(double* m, const double* n) {
  if (!m || !n) return;
  Product(m, m, n);
}

// Scales the two top rows, so it acts on points after m, unlike CAffineMatrix::Scale. A shift of 5
// followed by a scale of 2 stores 10 in m02, and x = 1 maps to 12.
void PreScaleMatrix(double* m, double sx, double sy) {
  if (!m) return;
  for (int j = 0; j < 3; ++j) {
    m[j] *= sx;
    m[3 + j] *= sy;
  }
}

void PreTranslateMatrix(double* m, double dx, double dy) {
  if (!m) return;
  for (int j = 0; j < 3; ++j) {
    // Adding multiples of the bottom row keeps the shift exact after the division by w; for an
    // affine matrix only m02 and m12 change.
    m[j] += dx * m[6 + j];
    m[3 + j] += dy * m[6 + j];
  }
}

// Takes radians, while CAffineMatrix::Rotate takes degrees, and turns the points after m has
// mapped them.
void PreRotateMatrix(double* m, double radians) {
  if (!m) return;
  const double c = std::cos(radians), s = std::sin(radians);
  for (int j = 0; j < 3; ++j) {
    const double r0 = m[j], r1 = m[3 + j];
    m[j] = c * r0 - s * r1;
    m[3 + j] = s * r0 + c * r1;
  }
}

double MatrixDeterminant(const double* m) {
  if (!m) return 1.0;
  // Expanded along the first column.
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[3] * (m[1] * m[8] - m[7] * m[2]) +
         m[6] * (m[1] * m[5] - m[4] * m[2]);
}

void MatrixMinors(const double* m, double* out) {
  if (!out) return;
  if (!m) m = kIdentityMatrix;
  // The two rows or columns that remain when index 0, 1 or 2 is struck out.
  static const int kPairs[3][2] = {{1, 2}, {0, 2}, {0, 1}};
  double r[9];
  for (int i = 0; i < 3; ++i) {
    const int a = kPairs[i][0], b = kPairs[i][1];
    for (int j = 0; j < 3; ++j) {
      const int c = kPairs[j][0], d = kPairs[j][1];
      // The minors carry no sign; InvertMatrix adds it. For i = 0, j = 1 this is m[3] * m[8] -
      // m[5] * m[6].
      r[3 * i + j] = m[3 * a + c] * m[3 * b + d] - m[3 * a + d] * m[3 * b + c];
    }
  }
  std::memcpy(out, r, sizeof r);
}

void TransposeMatrix(const double* src, double* dst) {
  if (!dst) return;
  if (!src) src = kIdentityMatrix;
  double r[9];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r[3 * i + j] = src[3 * j + i];
  }
  std::memcpy(dst, r, sizeof r);
}

bool InvertMatrix(const double* m, double* out) {
  if (!m) {
    SetIdentityMatrix(out);
    return true;
  }
  const double det = MatrixDeterminant(m);
  if (!(std::fabs(det) >= kSingularDeterminant)) return false;  // NaN counts as singular
  // A null output turns the call into a plain test for invertibility.
  if (!out) return true;
  double minors[9];
  // The determinant and minors are complete before out is written, so out may be m itself.
  MatrixMinors(m, minors);
  TransposeMatrix(minors, out);
  const double inv = 1.0 / det;
  // The index 3i + j is even exactly when i + j is, which gives the checkerboard of cofactor
  // signs. Scaling by (2, 4) has determinant 8 and minors 4, 2, 8 on the diagonal, giving 0.5,
  // 0.25 and 1.
  for (int k = 0; k < 9; ++k) out[k] *= (k % 2 == 0) ? inv : -inv;
  return true;
}

void TransformPoint(const double* m, DoublePoint* p) {
  if (m && p) MapProjective(m, p);
}

void TransformPoints(const double* m, DoublePoint* points, int count) {
  if (!m || !points) return;
  // Tested once for the whole array, so affine matrices avoid a division per point.
  if (IsAffineMatrix(m)) {
    for (int i = 0; i < count; ++i) MapAffine(m, &points[i]);
  } else {
    for (int i = 0; i < count; ++i) MapProjective(m, &points[i]);
  }
}

void TransformPointsTo(const double* m, DoublePoint* dst, const DoublePoint* src, int count) {
  if (!dst || !src || count <= 0) return;
  CopyPoints(dst, src, count);
  TransformPoints(m, dst, count);
}

void TransformRectBounds(const double* m, DoubleRect* out, const DoubleRect* in) {
  if (!out || !in) return;
  if (!m) {
    *out = *in;
    return;
  }
  // All four corners are needed, since a rotation can make any of them the extreme one: a 2 by 1
  // rectangle at the origin turned by 90 degrees spans x from -1 to 0 and y from 0 to 2.
  DoublePoint corners[4] = {
      {in->left, in->top}, {in->right, in->top}, {in->left, in->bottom}, {in->right, in->bottom}};
  TransformPoints(m, corners, 4);
  PointsBounds(out, corners, 4);
}

void TransformRectBoundsInPlace(const double* m, DoubleRect* rect) {
  if (!rect) return;
  const DoubleRect copy = *rect;
  TransformRectBounds(m, rect, &copy);
}

bool TransformedPointsBounds(DoubleRect* out, const DoublePoint* points, int count,
                             const double* m) {
  if (!points || count <= 0) {
    *out = DoubleRect{0, 0, 0, 0};
    return false;
  }
  DoublePoint p = points[0];
  TransformPoint(m, &p);
  // Starting from the first mapped point keeps the origin out of the bounds; a single point gives
  // an empty-sized rectangle and true.
  DoubleRect r{p.x, p.y, p.x, p.y};
  for (int i = 1; i < count; ++i) {
    p = points[i];
    TransformPoint(m, &p);
    ExtendBounds(&r, p);
  }
  *out = r;
  return true;
}

int ClipTransformedSegment(const DoublePoint* p1, const DoublePoint* p2, const DoubleRect* rect,
                           const double* m) {
  // Only these copies are mapped; the rectangle is taken to be in the mapped coordinates already.
  DoublePoint a = *p1, b = *p2;
  TransformPoint(m, &a);
  TransformPoint(m, &b);
  return ClassifySegmentInRect(&a, &b, rect);
}
