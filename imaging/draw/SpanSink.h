// CSpanSink: what scan conversion hands its coverage to. A span is a row, a start
// column, a length and a coverage: one byte for the whole span (255 full) or one byte
// per pixel. Spans may lie partly or wholly outside the target; the sink clips them.
#pragma once

#include "platform/base/wintypes.h"

class CSpanSink {
 public:
  virtual ~CSpanSink() = default;
  virtual void FillSpan(int x, int y, BYTE coverage, int length) = 0;
  // `coverage` holds `length` bytes, one for each pixel from x on.
  virtual void FillSpanCoverage(int x, int y, const BYTE* coverage, int length) = 0;
};
