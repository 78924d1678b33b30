// CSegmentBuffer: a builder that records each call as one PathSegment, and a source
// over the recorded array. Stages that produce records (flattening, stroking) write
// into one and hand out its whole array as one batch.
//
// The buffer holds at most its capacity; a call beyond it answers false and stores
// nothing. The owner sets the subpath index, the highest index and the closed flag
// before it writes each subpath; they are what CSubpathInfo answers.
#pragma once

#include "imaging/draw/PathBuilder.h"
#include "imaging/draw/PathSource.h"

class CSegmentBuffer : public CPathBuilder, public CPathSourceBase, private CSubpathInfo {
 public:
  CSegmentBuffer() = default;
  ~CSegmentBuffer() override;
  CSegmentBuffer(const CSegmentBuffer&) = delete;
  CSegmentBuffer& operator=(const CSegmentBuffer&) = delete;

  // Drops what was recorded and makes room for n records (none for n <= 0); false
  // only when the allocation fails.
  bool SetCapacity(int n);
  int GetCapacity() const { return m_capacity; }
  // Drops the recorded records, keeping the room.
  void Clear() { m_read = m_count = 0; }
  int GetCount() const { return m_count; }
  const PathSegment* GetRecords() const { return m_records; }

  void SetSubpathIndex(int index) { m_subpath = index; }
  void RaiseHighestSubpath(int index) {
    if (index > m_highest) m_highest = index;
  }
  void SetHighestSubpath(int index) { m_highest = index; }
  void SetClosed(bool closed) { m_closed = closed; }

  // Builder: move 0, line 1, quadratic 2, cubic 3, arc 4, close 5; matrices ignored.
  bool MoveTo(const DoublePoint& point, const double* matrix) override;
  bool LineTo(const DoublePoint& point, const double* matrix) override;
  bool QuadTo(const DoublePoint& control, const DoublePoint& end, const double* matrix) override;
  bool CubicTo(const DoublePoint& control1, const DoublePoint& control2, const DoublePoint& end,
               const double* matrix) override;
  bool ArcTo(const DoublePoint& radii, double rotation, int largeArc, int sweep,
             const DoublePoint& end, const double* matrix) override;
  bool ClosePath(const double* matrix) override;

  // Source: the whole recorded array in one batch, after which the buffer is empty.
  bool Rewind() override;
  bool Next(const PathSegment** records, int* count) override;
  bool IsEmpty() override { return false; }
  CSubpathInfo* GetSubpathInfo() override { return this; }

 private:
  int GetSubpathCount() override { return m_highest; }
  bool IsSubpathClosed(int) override { return m_closed; }
  bool IsSubpathExcluded(int) override { return false; }

  PathSegment* Append(int type, const DoublePoint& end);

  int m_capacity = 0;
  PathSegment* m_records = nullptr;
  int m_read = 0;
  int m_count = 0;
  int m_subpath = 0;
  int m_highest = 0;
  bool m_closed = false;
};
