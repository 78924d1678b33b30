// CProgressRelayWnd: carries progress from worker threads to the current sink.
//
// Workers must not touch windows, so they post their news to this hidden window:
// WM_GK_JOB_STARTED and WM_GK_JOB_ENDED (wParam the job id) and, through the progress
// callback of their tracker, WM_GK_JOB_PROGRESS (wParam the job id, lParam 0 to 100).
// The window's procedure runs on the thread that created the relay (the user
// interface), averages the percentages of the jobs of the run, never reports less
// than before, and calls the current CProgressSink. A burst of queued progress
// messages is handled as one.
//
// A run is the set of jobs one start of the runner made (one per worker). When the
// runner names how many there are, the sink hears OnStart when the first of them
// starts and OnDone when the last of them ended, however their messages interleave,
// and the average counts every job of the run: one not started yet as 0, one that
// ended as 100. Without a count, the jobs seen so far make the run.
//
// Thread safety: Reset and SetSink may come from any thread that starts jobs (the
// user interface or the preset loader); the job map, the last value and the sink are
// guarded by a mutex, and sink calls are made outside it. The abort flag and the sink
// that the workers poll live in a small shared state (CRelayState) that every worker
// holds a reference to, so a worker that outlives the relay never reads a freed object;
// after SetSink returns, no worker asks the previous sink any more.
#pragma once

#include <atomic>
#include <map>
#include <mutex>

#include "batch/sharedpointer.h"
#include "platform/base/wintypes.h"
#include "platform/user/message.h"

class CProgressSink;
class CProgressTracker;

// Private messages of the batch engine.
constexpr UINT WM_GK_JOB_STARTED = WM_USER + 700;
constexpr UINT WM_GK_JOB_ENDED = WM_USER + 701;
constexpr UINT WM_GK_JOB_PROGRESS = WM_USER + 702;
// Posted to a job's notify window when the job ran through all its pictures.
constexpr UINT WM_GK_JOB_FINISHED = WM_USER + 770;

// What the workers read while they run.
class CRelayState {
 public:
  void SetAbort(bool on) { m_abort.store(on ? 1 : 0); }
  bool IsAbortSet() const { return m_abort.load() != 0; }
  void SetSink(CProgressSink* sink);
  CProgressSink* GetSink();
  // The abort flag, or the sink's own abort request.
  bool QueryAbort();

 private:
  std::atomic<int> m_abort{0};
  std::mutex m_sinkMutex;
  CProgressSink* m_sink = nullptr;
};

class CProgressRelayWnd {
 public:
  // Creates the hidden window on the calling thread.
  CProgressRelayWnd();
  // Destroys the window (on its own thread) and forgets the sink.
  ~CProgressRelayWnd();
  CProgressRelayWnd(const CProgressRelayWnd&) = delete;
  CProgressRelayWnd& operator=(const CProgressRelayWnd&) = delete;

  HWND GetSafeHwnd() const { return m_hwnd; }
  const CSharedPointer<CRelayState>& GetState() const { return m_state; }

  // Forgets every job id and clears the abort flag (a new run begins). The new run's
  // jobs carry ids from firstJobId on: messages of lower ids belong to a run that was
  // stopped and are still on their way through the queue, so they are ignored.
  // `jobCount` is the number of jobs of the new run (0: not known).
  void Reset(int firstJobId = 0, int jobCount = 0);
  void SetSink(CProgressSink* sink);
  CProgressSink* GetSink() { return m_state->GetSink(); }
  void Abort() { m_state->SetAbort(true); }
  bool IsAbortSet() const { return m_state->IsAbortSet(); }
  int GetLastValue() const;
  // Jobs of the run that started and have not ended.
  size_t GetJobCount() const;

  // The message handlers (called by the window procedure; public for the runner's
  // tests). Each answers 0, OnJobEnd -1 for a job id it does not know.
  LRESULT OnJobStart(WPARAM jobId, LPARAM);
  LRESULT OnJobEnd(WPARAM jobId, LPARAM);
  LRESULT OnJobProgress(WPARAM jobId, LPARAM percent);

 private:
  static LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  struct JobProgress {
    int percent = 0;
    bool ended = false;
  };
  // The run is over: every job of it ended (and, with a count, all of them started).
  bool RunEnded() const;

  mutable std::mutex m_mutex;
  std::map<int, JobProgress> m_jobs;  // the jobs of the run that started
  int m_lastValue = 0;
  int m_firstJobId = 0;
  int m_jobCount = 0;  // 0: not known
  CSharedPointer<CRelayState> m_state;
  HWND m_hwnd = nullptr;
};

// The tracker callbacks of every root tracker the runner makes. Caller word 1 holds
// the relay window, word 2 the job id, word 3 the worker's record (jobrunner.h).
// PostJobProgress posts the tracker's value and never cancels; QueryJobAbort answers
// 1 when the worker was asked to stop or the relay's abort flag or sink says so.
int PostJobProgress(CProgressTracker* tracker);
int QueryJobAbort(CProgressTracker* tracker);
