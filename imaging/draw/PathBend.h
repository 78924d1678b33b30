// Path bending along a guide: CGuidedPathSource reads another path source and moves
// every point (x, y) to the guide's point at arc length x, displaced by y along the
// guide's unit normal there. Text along a path uses it to bend glyph outlines.
//
// A bent straight line is no longer straight, so every line, curve and arc is turned
// into cubics, each cubic is sampled at kBendSamples points, the samples are bent and
// cubics are fitted through them again (CurveFit.h, bound kBendFitError). Moves and
// closes pass through (a move at its bent point).
//
// The output of one input record is collected in a segment buffer and handed out as
// one batch. The buffer starts with kGuidedPathRecords records and grows when a
// record needs more, so no fitted cubic is ever dropped.
//
// The input is held without a reference: the caller keeps it alive while the bent
// source is read, and releases it afterwards. The guide is not owned either.
#pragma once

#include "imaging/draw/CurveFit.h"
#include "imaging/draw/PathSource.h"
#include "imaging/draw/SegmentBuffer.h"

// A curve to bend along: set an arc length, then read the point and the unit normal
// there. Implementations come with their users (text along a path).
class CTextGuide {
 public:
  virtual ~CTextGuide() = default;
  virtual void SetArcLength(double length) = 0;
  virtual void GetPoint(DoublePoint* point) = 0;
  virtual void GetNormal(DoublePoint* normal) = 0;
};

constexpr int kGuidedPathRecords = 100;
constexpr int kBendSamples = 20;
constexpr double kBendFitError = 0.01;

class CGuidedPathSource : public CPathSourceBase, private CCurveSink {
 public:
  ~CGuidedPathSource() override = default;

  // Rewinds the input (its false is answered as is) and forgets the current point
  // and any pending output.
  bool Rewind() override;
  // The bent records of the next input record(s) that produce any. False at the
  // input's end, on a record of unknown type and when memory is exhausted.
  bool Next(const PathSegment** records, int* count) override;
  bool IsEmpty() override { return m_input->IsEmpty(); }
  // The input's subpath structure, which bending keeps (records carry the input's
  // subpath index).
  CSubpathInfo* GetSubpathInfo() override { return m_input->GetSubpathInfo(); }

  // Kept for the caller; it does not change the bending.
  int GetBendMode() const { return m_bendMode; }

  // The bent point of p: through the placing matrix, then onto the guide.
  DoublePoint MapPoint(const DoublePoint& p);

 private:
  friend CGuidedPathSource* CreateGuidedPathSource(CPathSource*, CTextGuide*, const double*, int,
                                                   int);
  CGuidedPathSource(CPathSource* input, CTextGuide* guide, const double* matrix, int bendMode);

  bool BendSegment(const PathSegment& record);
  bool BendCubics(const DoublePoint* cubics, int count);
  bool ReceiveCurve(const DoublePoint* points, int count) override;

  // Makes room for one more output record, growing the buffer and keeping what it
  // holds.
  bool ReserveRecord();

  CPathSource* m_input;
  CTextGuide* m_guide;
  double m_matrix[9];
  bool m_hasMatrix;
  int m_bendMode;
  int m_initialRecords = kGuidedPathRecords;
  DoublePoint m_current{0, 0};
  const PathSegment* m_batch = nullptr;
  int m_left = 0;
  int m_subpath = 0;  // subpath index of the record being bent
  CSegmentBuffer m_buffer;
};

// Null when input or guide is null or memory is exhausted. The matrix (nine doubles,
// null for none) is copied. initialRecords is the buffer's starting room (at least 1).
CGuidedPathSource* CreateGuidedPathSource(CPathSource* input, CTextGuide* guide,
                                          const double* matrix, int bendMode,
                                          int initialRecords = kGuidedPathRecords);
