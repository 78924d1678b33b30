// CDashSource: the path stage that cuts flattened lines into the dashes of a stroke
// style's pattern.
//
// Per subpath it hands on the input's move, then for each dash a move to its start
// (unless the dash starts the subpath) and its lines. Curves count as lines to their
// end points, since the input is flattened. Close records are consumed: the closing
// segment is dashed like a line and no dash is closed. The pattern restarts at every
// subpath, dashOffset into it.
//
// A pattern that cannot be walked (see HasUsableDashes) leaves the stream unchanged.
#pragma once

#include "imaging/draw/StrokeStyle.h"
#include "imaging/draw/PathSource.h"

class CDashSource : public CPathSourceBase {
 public:
  ~CDashSource() override;

  bool Rewind() override;
  bool Next(const PathSegment** records, int* count) override;
  bool IsEmpty() override { return true; }
  CSubpathInfo* GetSubpathInfo() override { return m_input->GetSubpathInfo(); }

 private:
  friend CPathSource* CreateDashSource(CPathSource*, const CStrokeStyle*, bool);
  CDashSource(CPathSource* input, const CStrokeStyle* style, bool takeOver);

  void StartSubpath();
  // The next input record, or null at the end of the input.
  const PathSegment* Current();

  CPathSource* m_input;
  const CStrokeStyle* m_style;
  bool m_usable;
  const PathSegment* m_batch = nullptr;
  int m_size = 0;
  int m_read = 0;
  int m_lastSubpath = -1;
  DoublePoint m_current{0, 0};
  DoublePoint m_start{0, 0};
  int m_index = 0;
  bool m_on = true;
  bool m_pending = false;
  double m_remaining = 0;
  PathSegment m_out{};
};

// style is not copied and must outlive the stage. Null when memory is exhausted or
// input or style is null (a taken-over input is then released).
CPathSource* CreateDashSource(CPathSource* input, const CStrokeStyle* style, bool takeOver);
