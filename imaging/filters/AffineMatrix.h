// The 3x3 matrix of the drawing layer, in two forms sharing one element layout:
// nine doubles row by row, m00 m01 m02 / m10 m11 m12 / m20 m21 m22. A point maps to
//   w = m20 x + m21 y + m22,  x' = (m00 x + m01 y + m02) / w,  y' = (m10 x + m11 y + m12) / w.
//
// - Free functions on a bare array of nine doubles, where a null array stands for
//   the identity and a null output means nothing is written.
// - CAffineMatrix, a value class caching a classification word (MatrixClass), so
//   identity and translation-only matrices skip the full product.
//
// Classification bits: one per element that differs from the identity by at least
// 1e-6 (kClass* below); 0 is the identity, kClassUnknown means "not computed".
// The projective path does not guard against w = 0.
#pragma once

#include "imaging/filters/Geometry.h"

constexpr int kClassTranslateX = 0x001;  // m02
constexpr int kClassTranslateY = 0x002;  // m12
constexpr int kClassScaleX = 0x004;      // m00
constexpr int kClassScaleY = 0x008;      // m11
constexpr int kClassShearX = 0x010;      // m01
constexpr int kClassShearY = 0x020;      // m10
constexpr int kClassProjX = 0x040;       // m20
constexpr int kClassProjY = 0x080;       // m21
constexpr int kClassProjW = 0x100;       // m22
constexpr int kClassTranslation = 0x003;
// Any of these bits: rotation, shear or a projective part (no scale/translate fast path).
constexpr int kClassNotScaleTranslate = 0x1F0;
constexpr int kClassUnknown = 0xFFFF;

extern const double kIdentityMatrix[9];

class CAffineMatrix {
 public:
  CAffineMatrix();
  CAffineMatrix(const CAffineMatrix& other) = default;
  // Classifies the source first when its word is unknown (and stores it there).
  CAffineMatrix& operator=(const CAffineMatrix& other);

  void SetIdentity();
  bool IsIdentity() const;
  double* GetElements() { return m_elements; }
  const double* GetElements() const { return m_elements; }
  int GetClass() const { return m_class; }

  // this := this x other: other applies to a point first.
  void Multiply(const CAffineMatrix& other);
  // Each multiplies by an elementary matrix on the right, so from the identity
  // Rotate, Scale, Translate give R*S*T: translated first, rotated last.
  void Rotate(double degrees);
  void Translate(double dx, double dy);
  void Scale(double sx, double sy);

 private:
  void Classify() const;
  // this := this x E, E affine with the given top two rows and an unknown word.
  void MultiplyElementary(double m00, double m01, double m02, double m10, double m11, double m12);

  double m_elements[9];
  mutable int m_class;  // a cache, filled in lazily
};

int ClassifyMatrix(const double* m);
bool MatrixClassAny(int word, int mask);
bool MatrixClassOnly(int word, int mask);
bool IsIdentityMatrix(const double* m);
// Null for an identity, so callers can drop it before drawing.
double* MatrixOrNull(double* m);
const double* MatrixOrNull(const double* m);
bool IsAffineMatrix(const double* m);  // m must not be null
bool IsTranslationOnlyMatrix(const double* m);
bool MatricesEqual(const double* a, const double* b);
void SetIdentityMatrix(double* m);
void CopyMatrix(double* dst, const double* src);
// out may be the same array as a or b.
void MultiplyMatrices(double* out, const double* a, const double* b);
void PostMultiplyMatrix(double* m, const double* n);
void PreScaleMatrix(double* m, double sx, double sy);
void PreTranslateMatrix(double* m, double dx, double dy);
void PreRotateMatrix(double* m, double radians);
double MatrixDeterminant(const double* m);
void MatrixMinors(const double* m, double* out);
void TransposeMatrix(const double* src, double* dst);
// False for a singular matrix (|det| < 1e-32); out then keeps its contents.
bool InvertMatrix(const double* m, double* out);
void TransformPoint(const double* m, DoublePoint* p);
void TransformPoints(const double* m, DoublePoint* points, int count);
void TransformPointsTo(const double* m, DoublePoint* dst, const DoublePoint* src, int count);
void TransformRectBounds(const double* m, DoubleRect* out, const DoubleRect* in);
void TransformRectBoundsInPlace(const double* m, DoubleRect* rect);
bool TransformedPointsBounds(DoubleRect* out, const DoublePoint* points, int count,
                             const double* m);
// 0 no part inside, 1 crossing the border, 2 entirely inside (after mapping).
int ClipTransformedSegment(const DoublePoint* p1, const DoublePoint* p2, const DoubleRect* rect,
                           const double* m);
