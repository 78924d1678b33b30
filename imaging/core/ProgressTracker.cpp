/*
 * Turns the units done in nested parts of a long job into one number on the root's scale and asks
 * the callbacks whether to go on. A nested tracker takes its parent's truncated step size as its
 * range and the parent's base as its starting point, so GetValue needs no walk up the chain.
 * SetPosition picks the callback to ask; the end of a nested tracker steps the parent on through
 * SetStep.
 */
#include "imaging/core/ProgressTracker.h"

#include <cmath>
#include <limits>

namespace {

// Truncation toward zero that stays defined for values no int can hold.
int TruncToInt(double value) {
  if (!(value == value)) return 0;  // NaN
  if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (value <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

}  // namespace

CProgressTracker::CProgressTracker(CProgressTracker* parent) {
  if (parent == nullptr) {
    Reset();
    m_parent = this;
  } else {
    m_parent = parent;
    m_range = TruncToInt(parent->m_stepSize);
    m_stepSize = m_range;
    m_base = parent->m_base;
    for (int i = 0; i < kCallerWords; ++i) m_callerWords[i] = parent->m_callerWords[i];
    m_reporting = parent->m_reporting;
    m_progressCallback = parent->m_progressCallback;
    m_pollCallback = parent->m_pollCallback;
    parent->m_child = this;
  }
  m_total = m_parent->m_total;
  m_position = 0;
  m_stepCount = 1;
  m_step = 0;
  m_child = nullptr;
}

CProgressTracker::~CProgressTracker() {
  m_parent->SetStep(m_parent->m_step + 1);
  m_parent->m_child = nullptr;
}

void CProgressTracker::Reset() {
  m_stepSize = 100.0;
  m_parent = this;
  m_callerWords[3] = 0;
  m_progressCallback = nullptr;
  m_pollCallback = nullptr;
  m_range = 100;
  m_base = 0;
  m_reporting = true;
  m_callerWords[0] = 0;
  m_total = 100;
  m_position = 0;
  m_stepCount = 1;
  m_step = 0;
  m_lastValue = 0;
}

void CProgressTracker::SetCallerWord(int index, uintptr_t value) {
  if (index >= 0 && index < kCallerWords) m_callerWords[index] = value;
}

uintptr_t CProgressTracker::GetCallerWord(int index) const {
  return index >= 0 && index < kCallerWords ? m_callerWords[index] : 0;
}

void CProgressTracker::SetStepCount(int count) {
  // No steps at all would divide by zero; the range is then one step.
  if (count < 1) count = 1;
  m_stepCount = count;
  m_stepSize = static_cast<double>(m_range) / count;
}

void CProgressTracker::SetStep(int step) {
  // The old step's share is taken out with the present step size, so SetStepCount belongs before
  // the first step is left. With a range of 100 in 3 steps, step 1 gives base 33 and step 2 gives
  // 33 - 33 + 66 = 66, so rounding does not add up.
  m_base -= TruncToInt(m_step * m_stepSize);
  m_step = step;
  m_position = 0;
  m_base += TruncToInt(m_stepSize * step);
}

int CProgressTracker::GetValue() {
  if (m_total == 0) return 0;
  // With step size 33.3, 50 of 100 units done and base 33, the share is 33 x 50 / 100 = 16 and the
  // value 49.
  const int64_t product = static_cast<int64_t>(TruncToInt(m_stepSize)) * m_position;
  const uint64_t share = static_cast<uint64_t>(product) / static_cast<uint64_t>(static_cast<int64_t>(m_total));
  m_lastValue = static_cast<int>(static_cast<uint32_t>(share) + static_cast<uint32_t>(m_base));
  return m_lastValue;
}

bool CProgressTracker::PollCancel() { return m_pollCallback != nullptr && m_pollCallback(this) != 0; }

int CProgressTracker::SetPosition(int position) {
  m_position = position;
  if (m_reporting && m_progressCallback != nullptr) {
    // GetValue overwrites m_lastValue, so the old value is saved for the comparison.
    const int previous = m_lastValue;
    if (GetValue() != previous) return m_progressCallback(this);
  }
  return PollCancel() ? 1 : 0;
}
