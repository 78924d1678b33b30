// CProgressTracker: the progress of a long image operation on a scale of 0 to 100,
// and the means to cancel it.
//
// A root tracker spans the whole job. An operation made of several parts splits its
// range into steps (SetStepCount) and opens a nested tracker for each part; the nested
// tracker covers exactly the current step of its parent and, when it ends, moves the
// parent on to its next step. Work loops call SetTotal(n) before n units of work and
// SetPosition(done) after each one; a non-zero answer means "cancel", and the
// operation then stops and reports 100.
//
// The callbacks are the root's, copied into every nested tracker, so they always see
// values on the root's scale. The progress callback is called when the integer value
// changes; on every other unit the poll callback is asked, so it must be cheap.
//
// A tracker belongs to the thread running the operation. Nested trackers must end in
// the reverse order of their creation.
#pragma once

#include <cstdint>

class CProgressTracker {
 public:
  // Answers non-zero to cancel the running operation.
  using Callback = int (*)(CProgressTracker* tracker);
  // Words the callbacks read (a window, a job number, an object); copied into every
  // nested tracker.
  static constexpr int kCallerWords = 4;

  // Without a parent: a root. With one: a tracker over the parent's current step.
  explicit CProgressTracker(CProgressTracker* parent = nullptr);
  // Moves the parent to its next step (no callback) and detaches from it.
  ~CProgressTracker();
  CProgressTracker(const CProgressTracker&) = delete;
  CProgressTracker& operator=(const CProgressTracker&) = delete;

  // Back to a fresh root: range 100, one step, no callbacks, reporting on; the first
  // and fourth caller words become 0, the second and third are kept.
  void Reset();

  void SetProgressCallback(Callback callback) { m_progressCallback = callback; }
  void SetPollCallback(Callback callback) { m_pollCallback = callback; }
  // The progress callback is used only while reporting is on (the default).
  void SetReporting(bool on) { m_reporting = on; }
  bool IsReporting() const { return m_reporting; }

  // Index 0 to 3; other indices are ignored (and read as 0).
  void SetCallerWord(int index, uintptr_t value);
  uintptr_t GetCallerWord(int index) const;

  // Splits the range into `count` steps (a count below 1 counts as 1). The current
  // step and its base are left as they are.
  void SetStepCount(int count);
  // The base of step n is always the base of step 0 plus trunc(n x step size).
  void SetStep(int step);
  void NextStep() { SetStep(m_step + 1); }
  // Units of work in the current step.
  void SetTotal(int total) { m_total = total; }
  // Records the units done; answers non-zero to cancel.
  int SetPosition(int position);
  // True when the poll callback exists and answers non-zero.
  bool PollCancel();
  // The value on the root's scale; kept as the last value (not when the total is 0,
  // which gives 0).
  int GetValue();

  CProgressTracker* GetParent() const { return m_parent; }
  CProgressTracker* GetChild() const { return m_child; }
  double GetStepSize() const { return m_stepSize; }
  int GetLastValue() const { return m_lastValue; }
  int GetRange() const { return m_range; }
  int GetStep() const { return m_step; }
  int GetPosition() const { return m_position; }
  int GetTotal() const { return m_total; }
  int GetBase() const { return m_base; }
  int GetStepCount() const { return m_stepCount; }

 private:
  uintptr_t m_callerWords[kCallerWords] = {0, 0, 0, 0};
  bool m_reporting = true;
  CProgressTracker* m_parent = nullptr;
  CProgressTracker* m_child = nullptr;
  double m_stepSize = 100.0;
  int m_lastValue = 0;
  int m_range = 100;
  int m_step = 0;
  int m_position = 0;
  int m_total = 100;
  int m_base = 0;
  int m_stepCount = 1;
  Callback m_progressCallback = nullptr;
  Callback m_pollCallback = nullptr;
};
