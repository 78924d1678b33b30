/*
 * Cuts a path into dashes while it is being read. Next pulls segments through Current, walks them
 * against the dash pattern and returns one move or line per call; without a usable pattern it
 * passes the input's batches straight on. Position, pattern index and the length left in the
 * current entry persist between calls, so a dash can run across corners. The style is read again
 * during the walk, so it must outlive the stage and keep its pattern unchanged between a Rewind
 * and the end of that pass.
 */
#include "imaging/draw/DashStage.h"

#include <cmath>
#include <new>

CDashSource::CDashSource(CPathSource* input, const CStrokeStyle* style, bool takeOver)
    : m_input(AcquirePathSource(input, takeOver)),
      m_style(style),
      m_usable(HasUsableDashes(*style)) {}

CDashSource::~CDashSource() { ReleasePathSource(m_input); }

CPathSource* CreateDashSource(CPathSource* input, const CStrokeStyle* style, bool takeOver) {
  if (!input || !style) {
    // With takeOver the input is given up on failure as well, so the caller must not release it
    // again.
    if (takeOver) ReleasePathSource(input);
    return nullptr;
  }
  auto* stage = new (std::nothrow) CDashSource(input, style, takeOver);
  if (!stage && takeOver) ReleasePathSource(input);
  return stage;
}

bool CDashSource::Rewind() {
  m_usable = HasUsableDashes(*m_style);
  m_batch = nullptr;
  m_size = m_read = 0;
  // Differs from subpath numbers counted from 0, so the first record starts the pattern.
  m_lastSubpath = -1;
  m_current = m_start = DoublePoint{0, 0};
  m_index = 0;
  m_on = true;
  m_pending = false;
  m_remaining = 0;
  return m_input->Rewind();
}

void CDashSource::StartSubpath() {
  const double* d = m_style->dashArray;
  const int n = m_style->dashCount;
  m_pending = false;
  m_index = 0;
  m_on = true;
  m_remaining = d[0];
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += d[i];
  // For the pattern 4, 2 and an offset of 5, the phase passes the dash and lands 1 into the gap:
  // the subpath starts off with 1 left. An offset of -1 wraps to 5 and gives the same.
  double phase = std::fmod(m_style->dashOffset, sum);
  if (phase < 0) phase += sum;
  // phase < sum, so one pass over the pattern places it; the bound only guards
  // against rounding at the very end of the pattern.
  for (int steps = 0; phase > 0 && steps <= n; ++steps) {
    if (phase > d[m_index]) {
      phase -= d[m_index];
      m_index = (m_index + 1) % n;
      m_on = !m_on;
      m_remaining = d[m_index];
    } else {
      m_remaining = d[m_index] - phase;
      break;
    }
  }
}

// Looks at the current record without consuming it, since one segment can yield several dashes;
// Next advances m_read once the segment is used up.
const PathSegment* CDashSource::Current() {
  if (m_read >= m_size) {
    if (!m_input->Next(&m_batch, &m_size) || !m_batch || m_size <= 0) {
      m_batch = nullptr;
      m_size = m_read = 0;
      return nullptr;
    }
    m_read = 0;
  }
  return &m_batch[m_read];
}

bool CDashSource::Next(const PathSegment** records, int* count) {
  *records = nullptr;
  *count = 0;
  if (!m_usable) return m_input->Next(records, count);
  const double* d = m_style->dashArray;
  const int n = m_style->dashCount;
  while (!(m_on && m_pending)) {
    const PathSegment* r = Current();
    if (!r) return false;
    m_out = PathSegment{};
    m_out.subpath = r->subpath;
    m_out.tag = r->tag;
    if (r->subpath != m_lastSubpath) {
      m_lastSubpath = r->subpath;
      StartSubpath();
    }
    if (r->type == kSegMoveTo) {
      m_current = m_start = r->end;
      ++m_read;
      *records = r;
      *count = 1;
      return true;
    }
    // A close is walked as a line back to the subpath's start, and other records as straight lines
    // to their end, so curves must arrive flattened.
    const DoublePoint target = r->type == kSegClose ? m_start : r->end;
    const double dx = target.x - m_current.x, dy = target.y - m_current.y;
    const double g = std::sqrt(dx * dx + dy * dy);
    const double h = m_remaining;
    bool made = false;
    DoublePoint next = target;
    if (g > h) {
      next = DoublePoint{m_current.x + dx * h / g, m_current.y + dy * h / g};
      // With h at 0 standing still is intended, and the switch of state below makes the progress.
      if (next.x == m_current.x && next.y == m_current.y && h > 0) {
        // Far from the origin a short dash may not move the point at all: the rest
        // of the segment is taken in the current state, so the walk always advances.
        next = target;
        ++m_read;
      } else {
        m_remaining = 0;
      }
    } else {
      ++m_read;
      m_remaining -= g;
    }
    if (m_on) {
      m_out.type = kSegLineTo;
      m_out.end = next;
      made = true;
    }
    m_current = next;
    // The tolerance absorbs rounding, which could otherwise leave a sliver of a dash or gap.
    if (std::fabs(m_remaining) < kGeomEpsilon) {
      m_on = !m_on;
      m_pending = m_on;
      m_index = (m_index + 1) % n;
      m_remaining = d[m_index];
    }
    if (made) {
      *records = &m_out;
      *count = 1;
      return true;
    }
  }
  // A dash begins here.
  m_out.type = kSegMoveTo;
  // m_out already holds the subpath and tag of the segment in which the gap ended. It is reused,
  // so the caller must be done with a record before calling again.
  m_out.end = m_current;
  m_pending = false;
  *records = &m_out;
  *count = 1;
  return true;
}
