// CPixelWalker: walks the stored rows of an image directly in memory.
//
// It steps through stored bytes in units of 1/32768 byte per presented pixel, so a
// channel view (one byte of each stored pixel) can be walked without the row cache.
// Images presenting another pixel format, and views that start inside a byte, cannot
// be walked.
#pragma once

#include <cstdint>

#include "platform/afx/errorresult.h"
#include "platform/base/wintypes.h"

class CRasterImage;

class CPixelWalker {
 public:
  // Stored bytes per presented pixel, in units of 1/kStepOne.
  static constexpr int kStepOne = 32768;

  // 101 for an image without pixels, one presenting an access format, or one with a
  // pixel offset. The position starts at the first row, column 0.
  CErrorResult Attach(const CRasterImage& image);

  BYTE* GetFirstRow() const { return m_firstRow; }
  BYTE* GetLastRow() const { return m_lastRow; }
  int GetStride() const { return m_stride; }
  // Bytes of one presented row.
  int GetRowBytes() const { return m_rowBytes; }
  int GetStep() const { return m_step; }
  BYTE* GetRow() const { return m_row; }
  int GetColumn() const { return m_column; }

 private:
  BYTE* m_firstRow = nullptr;
  BYTE* m_lastRow = nullptr;
  int m_stride = 0;
  int m_rowBytes = 0;
  int m_step = kStepOne;
  BYTE* m_row = nullptr;
  int m_column = 0;
};
