// CFlipRotateFilter: mirrors a picture left to right or top to bottom, or turns it by a
// multiple of 90 degrees, by moving whole pixels (no resampling).
//
// The setting is two flip flags and an integer 2 x 2 matrix (a, b, c, d) whose entries
// are -1, 0 or 1. With the source W x H, the destination is W' x H' with
// W' = |a| W + |c| H and H' = |b| W + |d| H. Rows are counted from the top:
//   b = 0: destination row m is source row flipY (H - 1) + m d, reversed when a = -1;
//   b != 0: destination row m, pixel i is source column flipX (W - 1) + m c of source
//           row flipY (H - 1) + i b (the quarter turns and the transposes).
// Only the eight signed permutation matrices whose flags agree with their signs are
// accepted; anything else would read outside the source and answers 101.
//
// SetQuarterTurn(90) turns counter-clockwise, SetQuarterTurn(270) clockwise; the
// rotate command turns clockwise by its angle with SetReverseQuarterTurn.
//
// Every pixel format has a mover, the 1- and 4-bit ones included. An existing
// destination must have the source's pixel format and at least W' x H' pixels, else 101.
#pragma once

#include "imaging/core/ImageFilter.h"
#include "platform/base/wintypes.h"

// Copies `count` pixels from source pixel `sourcePixel` on (pixel positions count from
// the start of the row pointers, so they may start inside a byte), or with `reverse`
// writes destination pixel i from source pixel sourcePixel + count - 1 - i.
using FlipRowMover = void (*)(BYTE* destination, int destinationPixel, const BYTE* source, int sourcePixel,
                              int count, bool reverse);
// Writes `count` destination pixels: pixel i is pixel sourcePixels[r] + column of row
// sourceRows[r], r = firstRow + i * rowStep.
using FlipColumnGatherer = void (*)(BYTE* destination, int destinationPixel, const BYTE* const* sourceRows,
                                    const int* sourcePixels, int column, int firstRow, int rowStep, int count);

// Null for an unknown format.
FlipRowMover GetRowMover(int format);
FlipColumnGatherer GetColumnGatherer(int format);

class CFlipRotateFilter : public CImageFilter {
 public:
  CFlipRotateFilter(int flipX = 0, int flipY = 0, int a = 1, int b = 0, int c = 0, int d = 1);

  // Each setter replaces the whole setting.
  void SetTransform(int flipX, int flipY, int a, int b, int c, int d);
  void SetFlipVertical();
  void SetFlipHorizontal();
  // 0, 90, 180 or 270 after bringing the angle into 0..359; others change nothing.
  void SetQuarterTurn(int angle);
  // The quarter turn by -angle: a clockwise turn by angle.
  void SetReverseQuarterTurn(int angle);

  int GetFlipX() const { return m_flipX; }
  int GetFlipY() const { return m_flipY; }
  // a, b, c, d.
  void GetMatrix(int out[4]) const;
  // Whether the setting is one the filter can carry out.
  bool IsConsistent() const;

  int GetSourceCount() const override { return 1; }
  // 0, 100 cancelled, 101, 102, or the code of creating the destination.
  int Apply(CFilterParams& params) override;

 private:
  int m_flipX = 0;
  int m_flipY = 0;
  int m_a = 1;
  int m_b = 0;
  int m_c = 0;
  int m_d = 1;
};
