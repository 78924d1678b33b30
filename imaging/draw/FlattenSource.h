// CFlattenSource: the path source stage that turns curves and arcs into lines.
// Moves, lines and closes pass unchanged, one per batch; each curve arrives as one
// batch of its lines (type 1 records, tag 0, the curve's subpath index).
//
// Flatness is measured through the device matrix (tolerance in output pixels); the
// lines stay in the input's coordinates. A close does not move the current point:
// a curve after a close without a move starts from the previous end point (the path
// iterator always sends a move after a close).
#pragma once

#include "imaging/draw/PathSource.h"
#include "imaging/draw/SegmentBuffer.h"

// Room for the lines of any one curve (at most kFlattenMaxLines).
constexpr int kFlattenBufferRecords = 2048;

class CFlattenSource : public CPathSourceBase {
 public:
  ~CFlattenSource() override;

  bool Rewind() override;
  bool Next(const PathSegment** records, int* count) override;
  bool IsEmpty() override { return true; }
  CSubpathInfo* GetSubpathInfo() override { return m_input->GetSubpathInfo(); }

 private:
  friend CPathSource* CreateFlattenSource(CPathSource*, double, const double*, bool);
  CFlattenSource(CPathSource* input, double tolerance, const double* matrix, bool takeOver);

  bool FlattenRecord(const PathSegment& record);

  CPathSource* m_input;
  double m_tolerance;
  double m_matrixCopy[9];
  const double* m_matrix;
  DoublePoint m_current{0, 0};
  const PathSegment* m_batch = nullptr;
  int m_left = 0;
  CSegmentBuffer m_buffer;
};

// Null when memory is exhausted (a taken-over input is then released) or input is null.
CPathSource* CreateFlattenSource(CPathSource* input, double tolerance, const double* matrix,
                                 bool takeOver);
