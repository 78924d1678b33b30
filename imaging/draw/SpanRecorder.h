// Coverage kept as spans: CSpanListRegion holds, per row, runs of equal coverage;
// CSpanRecorder is the span sink that records them while a region paints itself
// (CCoverageRegion::Convert), so a shape scan-converted once can be painted again
// and again without its edge table.
#pragma once

#include <memory>
#include <vector>

#include "imaging/draw/CoverageRegion.h"
#include "imaging/draw/SpanSink.h"
#include "platform/base/wintypes.h"

struct SpanRun {
  int x;       // relative to the region's left
  int length;  // pixels
  BYTE coverage;
};

class CSpanListRegion : public CCoverageRegion {
 public:
  CSpanListRegion(int x, int y, int width, int rowCount);
  int GetKind() const override { return 0; }
  bool Render(CSpanSink& sink, int filterType) const override;
  bool IsSimple() const override { return true; }
  CCoverageRegion* Convert(int) const override { return nullptr; }
  RECT GetBounds() const override;
  void Offset(int dx, int dy) override;
  bool IntersectsRect(const RECT& rect) const override;

  int GetWidth() const { return m_width; }
  int GetRowCount() const { return int(m_rows.size()); }
  // The runs of row r (0 = the region's top), empty for a row without coverage.
  const std::vector<SpanRun>& GetRuns(int r) const { return m_rows[size_t(r)]; }
  // Appends the runs to row r; throws std::bad_alloc.
  void AppendRuns(int r, const SpanRun* runs, size_t count);

 private:
  int m_x, m_y, m_width;
  std::vector<std::vector<SpanRun>> m_rows;
};

class CSpanRecorder : public CSpanSink {
 public:
  // rect: the region's rectangle in device pixels; spans outside it are cut off.
  explicit CSpanRecorder(const RECT& rect);
  // A span of the same coverage as the row's last run that shares a pixel with it
  // grows that run; others are appended while the row buffer (2 x width runs) has room.
  void FillSpan(int x, int y, BYTE coverage, int length) override;
  // Runs of equal non-zero coverage, each through FillSpan.
  void FillSpanCoverage(int x, int y, const BYTE* coverage, int length) override;
  // The recorded region (the caller's), or null when memory ran out while recording.
  // The recorder records nothing more afterwards.
  CSpanListRegion* Finish();

 private:
  void FlushRow();

  RECT m_rect;
  std::unique_ptr<CSpanListRegion> m_region;
  std::vector<SpanRun> m_runs;
  size_t m_capacity = 0;
  int m_row = -1;
  bool m_failed = false;
};

// Splits a coverage row into runs of equal non-zero coverage and hands each to
// sink.FillSpan; zero bytes are skipped.
void FillSpansOfCoverage(CSpanSink& sink, int x, int y, const BYTE* coverage, int length);
