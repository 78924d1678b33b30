// CJobRunner: runs batch jobs on worker threads.
//
// Start stops whatever job is running, shares the job's pictures out among its
// workers, gives each worker a progress tracker wired to the hidden progress relay
// (progressrelay.h) and starts it; each worker runs the pipeline of commands over
// every picture of its share. Per picture the worker
// leaves out commands that are inactive for the picture's parameters and, for jobs
// that keep snapshots, the leading commands whose result is still cached.
//
// Results of a command: 0 goes on; 100 or -6, or a CMException carrying 100, ends the
// whole job, on every worker (the relay still hears that the job ended; the notify
// window hears nothing); anything else, any other exception included, goes on with the next
// command of the same picture on the picture as it was before.
//
// Workers: the job's items are shared out in balanced chunks (sizes differing by at
// most one), one worker each, as many as the job asks for and the machine allows
// (batchjob.h, workercount.h). Every item keeps its index in the whole job. The
// relay hears how many chunks the run has, so the page sees one start and one end.
//
// Stopping never kills a thread. Stop asks every worker to cancel (the tracker's poll
// then answers "cancel", library work stops with 100, and the worker checks again
// before every command) and waits up to kStopTimeoutMs. A worker still running then is
// left to finish on its own: it holds its own reference to its job, its tracker and
// the relay's shared state, it stays cancelled, and it releases the job's lock when it
// ends. A later run of a job that shares the lock waits for it there, but gives up
// when it is stopped itself. Shutdown, called at exit before the application model
// and the image library's tables go, waits for those stragglers too.
//
// Threads: Start, Stop, Join and WaitWithMessages may be called from the user
// interface and from the preset loader; a re-entrant lock serialises them. The relay
// window belongs to the thread that made the runner, and only that thread's message
// loop delivers progress to the sink.
#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "batch/batchjob.h"
#include "batch/genericcommand.h"
#include "batch/progressrelay.h"
#include "batch/sharedpointer.h"
#include "imaging/core/ProgressTracker.h"
#include "platform/afx/sync.h"

using CPipeline = std::vector<GenericCommand*>;

// One command of a picture's run list, with the list to run it with.
struct CRunListEntry {
  GenericCommand* command;
  CParameterList* parameters;
};
using CRunList = std::vector<CRunListEntry>;

// What the workers of one run share: how many have not ended yet, whether one of
// them was cancelled (then the others stop too, as the whole job ends with one
// worker), and whether a share of the run did not run through. The last worker to
// end tells the job's notify window when the whole run went through.
struct CRunRecord {
  std::atomic<int> running{0};
  std::atomic<bool> cancelled{false};
  std::atomic<bool> incomplete{false};
};

// What one worker thread runs and what the runner keeps of it.
class CJobThreadInfo {
 public:
  CSharedPointer<CBatchJob> job;
  std::shared_ptr<CRunRecord> run;
  CPipeline commands;
  HWND relay = nullptr;
  int jobId = 0;
  CSharedPointer<CRelayState> relayState;
  std::unique_ptr<CProgressTracker> tracker;  // the job's root tracker

  // Once asked to stop, a worker stays stopped, whatever later runs do to the relay.
  void Cancel() { m_cancel.store(1); }
  bool IsCancelled() const {
    return m_cancel.load() != 0 || (run && run->cancelled.load()) || (relayState && relayState->QueryAbort());
  }

 private:
  std::atomic<int> m_cancel{0};
};

// RunNow's picture: in, and out (the caller owns a picture a command made).
struct CRunNowRecord {
  CRasterImage* picture = nullptr;
};

class CJobRunner {
 public:
  static constexpr DWORD kStopTimeoutMs = 10000;

  // The process-wide runner, made on the first call (its relay window belongs to the
  // calling thread).
  static CJobRunner& Instance();

  CJobRunner();
  // Shutdown, then the relay window goes.
  ~CJobRunner();
  CJobRunner(const CJobRunner&) = delete;
  CJobRunner& operator=(const CJobRunner&) = delete;

  // Stops the running job and starts this one (nothing for a job without items). With
  // `wait`, first joins the previous workers and afterwards the new ones (up to the
  // stop time-out each). Always 0.
  int Start(const CSharedPointer<CBatchJob>& job, const CPipeline& pipeline, bool wait);
  // 0, or -1 when a worker's state cannot be read (its handle is kept).
  int Stop();
  // Waits up to the stop time-out for the workers and closes the handles of those
  // that ended; one still running stays, so the next stop can cancel it. 0.
  int Join();
  // Waits for all workers, handling the thread's messages between waits of at most
  // 200 ms; the wait's result, or 0 at once when there is no worker or WM_QUIT came
  // (the quit stays queued for the loops further out).
  DWORD WaitWithMessages();
  // Every running worker's tracker reports cancel from now on.
  void RequestAbort();
  bool IsRunning();
  // Stops the workers, waits for any left running by earlier stops and refuses new
  // jobs. 0 when no worker runs any more, -1 when one still does: the caller must
  // then not destroy what the commands use (end the process without destructors).
  int Shutdown();

  // Runs the pipeline on one picture on the calling thread (no tracker, no
  // snapshots); lists come from `first`, else `second`. -4 when a command has a list
  // in neither (later commands do not run), else 0.
  static int RunNow(CRunNowRecord& record, const CPipeline& pipeline, CParameterStore& first,
                    CParameterStore& second);

  CProgressRelayWnd& GetRelay() { return m_relay; }
  // Workers left running by a stop that are still running.
  size_t GetStragglerCount();
  // Tests shorten the stop time-out instead of waiting for the real one.
  void SetStopTimeout(DWORD milliseconds) { m_stopTimeout = milliseconds; }
  // Tests and benchmarks choose how many processors a job that asks for all of them
  // sees (0: the machine's own).
  void SetProcessorCount(int processors) { m_processorCount = std::max(processors, 0); }
  // The workers the job would get, and those the last start made.
  int WorkerCountFor(const CBatchJob& job) const;
  int GetLastWorkerCount() const { return m_lastWorkerCount.load(); }

 private:
  struct Worker {
    HANDLE handle = nullptr;
    CSharedPointer<CJobThreadInfo> info;
  };

  // False when no thread could be made for the chunk (it then never reports).
  bool StartWorker(const CSharedPointer<CBatchJob>& chunk, const CPipeline& pipeline,
                   const std::shared_ptr<CRunRecord>& run);
  void PruneStragglers() { CloseEnded(m_stragglers); }
  static std::vector<HANDLE> HandlesOf(const std::vector<Worker>& workers);
  // Waits up to `milliseconds` for all of them; the wait's result.
  static DWORD WaitForAll(const std::vector<Worker>& workers, DWORD milliseconds);
  // Closes the handles of the workers that ended and keeps the others.
  static void CloseEnded(std::vector<Worker>& workers);

  std::vector<Worker> m_workers;
  CProgressRelayWnd m_relay;
  CCriticalSection m_lock;
  int m_nextJobId = 0;
  std::vector<Worker> m_stragglers;
  DWORD m_stopTimeout = kStopTimeoutMs;
  bool m_shutDown = false;
  int m_processorCount = 0;
  std::atomic<int> m_lastWorkerCount{0};
};

// The run list of one picture (see jobrunner.cpp); `lastSkipped` receives the last
// leading command whose snapshot stands for its result, or null.
CRunList SelectCommandsToRun(const CPipeline& pipeline, CBatchJob& job, CParameterStore& itemStore,
                             GenericCommand** lastSkipped);

// The worker thread: `param` is a heap-allocated CSharedPointer<CJobThreadInfo> that
// the thread takes over. Its exit code is the last command status.
UINT JobThreadProc(LPVOID param);
