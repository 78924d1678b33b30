// Receivers of a background run's progress.
//
// CProgressSink is what a window implements to show the progress of a job: the
// progress relay (progressrelay.h) calls it on the user-interface thread, OnStart once
// when the first job of a run starts, SetPos with percentages that never go back,
// and OnDone once when the last job of the run ended, cancelled or not.
// IsAbortRequested is the exception: the worker threads ask it while they run, so it
// must be a cheap, thread-safe read.
//
// CEventProgressSink adds an event that is set when the run is done and an abort flag
// that the embedding page raises when the user asks to stop. A page waits for its job
// with WaitUntilDone, which keeps the window system responsive meanwhile.
#pragma once

#include <atomic>

#include "platform/afx/sync.h"

class CJobRunner;

class CProgressSink {
 public:
  virtual ~CProgressSink() = default;
  virtual void OnStart() = 0;
  // 0 to 100.
  virtual void SetPos(int percent) = 0;
  // Called from worker threads.
  virtual bool IsAbortRequested() = 0;
  virtual void OnDone() = 0;
};

class CEventProgressSink : public CProgressSink {
 public:
  // The event starts set, so waiting on a sink that never ran returns at once.
  CEventProgressSink();

  void OnStart() override;  // resets the event
  bool IsAbortRequested() override { return m_abort.load(); }
  void OnDone() override;   // SetPos(100), then sets the event

  // A page calls SetRunning when it starts a job (running on, abort off).
  void SetRunning() {
    m_running.store(true);
    m_abort.store(false);
  }
  void ClearRunning() { m_running.store(false); }
  bool IsRunning() const { return m_running.load(); }
  // The user asked to stop: the workers see it through the relay's poll.
  void RequestAbort() { m_abort.store(true); }

  // Waits for the workers of the process-wide runner, then for the event, handling
  // the thread's messages between waits of at most 200 ms. Returns at once when the
  // thread receives WM_QUIT (which stays queued for the loops further out).
  void WaitUntilDone();
  // The same with another runner.
  void WaitUntilDone(CJobRunner& runner);

  HANDLE GetEventHandle() const { return m_event.m_hObject; }

 private:
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_abort{false};
  CEvent m_event;
};
