/*
 * Records painted coverage as rows of runs and paints them back. CSpanRecorder clips incoming
 * spans to its rectangle and gathers one row at a time in m_runs; a change of row, or Finish,
 * moves that row into the CSpanListRegion, which Finish hands to the caller. Runs are stored
 * relative to the region's corner, so Offset just moves m_x and m_y.
 */
#include "imaging/draw/SpanRecorder.h"

#include <algorithm>
#include <new>

void FillSpansOfCoverage(CSpanSink& sink, int x, int y, const BYTE* coverage, int length) {
  // With x = 10 and the bytes 0, 128, 128, 255 this calls FillSpan(11, y, 128, 2) and FillSpan(13,
  // y, 255, 1).
  int i = 0;
  while (i < length) {
    const BYTE c = coverage[i];
    int j = i + 1;
    while (j < length && coverage[j] == c) ++j;
    if (c) sink.FillSpan(x + i, y, c, j - i);
    i = j;
  }
}

// ---- CSpanListRegion ------------------------------------------------------------------

CSpanListRegion::CSpanListRegion(int x, int y, int width, int rowCount)
    : m_x(x), m_y(y), m_width(std::max(0, width)), m_rows(size_t(std::max(0, rowCount))) {}

void CSpanListRegion::AppendRuns(int r, const SpanRun* runs, size_t count) {
  auto& row = m_rows[size_t(r)];
  row.insert(row.end(), runs, runs + count);
}

bool CSpanListRegion::Render(CSpanSink& sink, int) const {
  for (size_t r = 0; r < m_rows.size(); ++r)
    for (const SpanRun& run : m_rows[r])
      sink.FillSpan(m_x + run.x, m_y + int(r), run.coverage, run.length);
  return true;
}

RECT CSpanListRegion::GetBounds() const {
  return RECT{m_x, m_y, m_x + m_width, m_y + int(m_rows.size())};
}

void CSpanListRegion::Offset(int dx, int dy) {
  m_x += dx;
  m_y += dy;
}

bool CSpanListRegion::IntersectsRect(const RECT& rect) const {
  // Row numbers are worked out in 64 bits, so subtracting m_y cannot overflow, and are cut to the
  // stored rows; a rectangle above or below the region gives r0 >= r1 and no loop.
  const int64_t r0 = std::max<int64_t>(0, int64_t(rect.top) - m_y);
  const int64_t r1 = std::min<int64_t>(int64_t(m_rows.size()), int64_t(rect.bottom) - m_y);
  for (int64_t r = r0; r < r1; ++r)
    for (const SpanRun& run : m_rows[size_t(r)]) {
      const int64_t a = int64_t(m_x) + run.x, b = a + run.length;
      if (a < rect.right && b > rect.left) return true;
    }
  return false;
}

// ---- CSpanRecorder --------------------------------------------------------------------

CSpanRecorder::CSpanRecorder(const RECT& rect) : m_rect(rect) {
  const int width = std::max<LONG>(0, rect.right - rect.left);
  const int rows = std::max<LONG>(0, rect.bottom - rect.top);
  try {
    m_region.reset(new CSpanListRegion(rect.left, rect.top, width, rows));
    m_capacity = size_t(width) * 2;
    m_runs.reserve(m_capacity);
  } catch (const std::bad_alloc&) {
    m_region.reset();
    m_failed = true;
  }
}

void CSpanRecorder::FlushRow() {
  if (m_row >= 0 && !m_runs.empty() && m_region) {
    try {
      m_region->AppendRuns(m_row, m_runs.data(), m_runs.size());
    } catch (const std::bad_alloc&) {
      m_region.reset();
      m_failed = true;
    }
  }
  m_runs.clear();
}

void CSpanRecorder::FillSpan(int x, int y, BYTE coverage, int length) {
  if (m_failed || coverage == 0 || length <= 0) return;
  if (y < m_rect.top || y >= m_rect.bottom) return;
  const int64_t a = std::max<int64_t>(x, m_rect.left);
  const int64_t b = std::min<int64_t>(int64_t(x) + length, m_rect.right);
  if (b <= a) return;
  const int row = y - m_rect.top;
  if (row != m_row) {
    // The finished row must be moved out before m_row changes, since FlushRow files m_runs under
    // m_row.
    FlushRow();
    if (m_failed) return;
    m_row = row;
  }
  const int rx = int(a - m_rect.left), rl = int(b - a);
  if (!m_runs.empty()) {
    SpanRun& last = m_runs.back();
    // Touching is not enough: with a run at 2 of length 3, a span at 4 of length 4 grows it to
    // length 6, while a span at 5 is appended as a run of its own.
    if (last.coverage == coverage && rx < last.x + last.length && rx + rl > last.x) {
      const int end = std::max(last.x + last.length, rx + rl);
      last.x = std::min(last.x, rx);
      last.length = end - last.x;
      return;
    }
  }
  // Staying within the reserved capacity means push_back does not reallocate, so it cannot throw
  // here, outside the try blocks; a run beyond that room is dropped.
  if (m_runs.size() < m_capacity) m_runs.push_back(SpanRun{rx, rl, coverage});
}

void CSpanRecorder::FillSpanCoverage(int x, int y, const BYTE* coverage, int length) {
  FillSpansOfCoverage(*this, x, y, coverage, length);
}

CSpanListRegion* CSpanRecorder::Finish() {
  FlushRow();
  m_row = -1;
  m_failed = true;  // nothing more is recorded
  return m_region.release();
}
