#include "batch/jobrunner.h"

#include <algorithm>
#include <ctime>
#include <new>
#include <optional>
#include <string>

#include "platform/afx/errorresult.h"
#include "platform/afx/thread.h"
#include "batch/workercount.h"
#include "platform/kernel/cpu.h"
#include "platform/kernel/sync.h"
#include "platform/user/message.h"

namespace {

constexpr DWORD kPumpIntervalMs = 200;
// How often a worker waiting for its job's lock looks whether it was stopped.
constexpr DWORD kLockPollMs = 50;

bool IsCancelStatus(int status) { return status == ME_CANCELLED || status == command_status::kCancelled; }


// What one command did, for the worker and for RunNow.
struct CommandOutcome {
  int status = 0;
  bool returned = false;  // Execute returned (rather than threw)
};

// Runs one command, turning every exception into a status: a CMException gives its
// code, running out of memory 102, anything else -1.
CommandOutcome ExecuteCommand(GenericCommand* command, CBatchJob& job) {
  CommandOutcome outcome;
  try {
    outcome.status = command->Execute(&job);
    outcome.returned = true;
  } catch (const CMException& e) {
    outcome.status = e.GetCode();
  } catch (const std::bad_alloc&) {
    outcome.status = ME_OUT_OF_MEMORY;
  } catch (...) {
    outcome.status = command_status::kFailed;
  }
  return outcome;
}

CParameterList* FindList(const std::string& name, CParameterStore& first, CParameterStore& second) {
  CParameterList* list = first.Find(name);
  return list != nullptr ? list : second.Find(name);
}

// Takes the job's lock, giving up (false) when the worker is stopped meanwhile: a
// worker of an earlier run that ignores its stop may hold it for long.
bool EnterJobLock(CSingleLock& lock, const CJobThreadInfo& info) {
  while (!lock.Lock(kLockPollMs)) {
    if (info.IsCancelled()) return false;
  }
  return true;
}

// One picture of the job. Returns true when the job was cancelled.
bool RunItem(CJobThreadInfo& info, CBatchJob& job, CBatchItem& item, int& status) {
  CProgressTracker* root = job.GetTracker();
  job.StartItemRandom(item.GetIndex());
  GenericCommand* lastSkipped = nullptr;
  CRunList runList = SelectCommandsToRun(info.commands, job, item.GetStore(), &lastSkipped);
  if (job.KeepsSnapshots() && lastSkipped != nullptr) {
    job.TakeItemPicture(item);
    bool restored = false;
    try {
      job.RestoreSnapshot(lastSkipped->GetName());
      restored = true;
    } catch (...) {
    }
    job.ReturnItemPicture(item, true);
    if (!restored) {
      // The picture no longer matches any snapshot: forget them all and run every
      // active command from the start.
      job.GetSnapshots().clear();
      runList = SelectCommandsToRun(info.commands, job, item.GetStore(), &lastSkipped);
    }
  }

  std::optional<CProgressTracker> itemTracker;
  if (root != nullptr) {
    itemTracker.emplace(root);
    itemTracker->SetStepCount(static_cast<int>(runList.size()));
  }
  for (const CRunListEntry& entry : runList) {
    if (info.IsCancelled()) {
      status = ME_CANCELLED;
      return true;
    }
    job.SetParameters(entry.parameters);
    std::optional<CProgressTracker> commandTracker;
    if (itemTracker) {
      commandTracker.emplace(&*itemTracker);
      job.SetTracker(&*commandTracker);
    }
    const int rememberedStep = commandTracker ? commandTracker->GetStep() : 0;
    job.TakeItemPicture(item);
    const CommandOutcome outcome = ExecuteCommand(entry.command, job);
    status = outcome.status;
    bool cancelled = IsCancelStatus(status);
    const bool succeeded = outcome.returned && status == command_status::kOk;
    if (succeeded) {
      if (job.KeepsSnapshots()) {
        try {
          job.SaveSnapshot(entry.command->GetName(), *entry.parameters);
        } catch (...) {
          // No snapshot: the next run computes this command again.
        }
      }
      if (commandTracker && commandTracker->GetStep() == rememberedStep &&
          commandTracker->SetPosition(commandTracker->GetTotal()) != 0) {
        status = command_status::kCancelled;
        cancelled = true;
      }
    }
    job.ReturnItemPicture(item, succeeded);
    job.SetTracker(root);
    commandTracker.reset();  // moves the item tracker on
    if (cancelled) return true;
  }
  return false;
}

int RunJob(CJobThreadInfo& info) {
  CBatchJob& job = *info.job;
  CProgressTracker* root = job.GetTracker();
  const auto jobId = static_cast<WPARAM>(info.jobId);
  // Posted first, so a page waiting on its sink always sees the run start and end,
  // also when the worker is stopped while it waits for the job's lock.
  if (root != nullptr) {
    PostMessage(info.relay, WM_GK_JOB_STARTED, jobId, 0);
    root->SetStepCount(static_cast<int>(job.GetItemCount()));
  }

  int status = 0;
  bool cancelled = false;
  CSingleLock lock(job.GetLock());
  // Jobs that keep snapshots always run under the lock: the map is shared by every
  // copy of the job.
  if (job.IsLockWhileRunning() || job.KeepsSnapshots()) {
    if (!EnterJobLock(lock, info)) {
      status = ME_CANCELLED;
      cancelled = true;
    }
  }
  if (!cancelled) {
    try {
      for (CBatchItem& item : job.GetItems()) {
        if (RunItem(info, job, item, status)) {
          cancelled = true;
          break;
        }
      }
    } catch (...) {
      // Whatever escaped ends the job like a cancellation.
      cancelled = true;
    }
  }
  // The run went through when no worker of it was cancelled; the last one to end
  // says so.
  if (cancelled && info.run) info.run->cancelled.store(true);
  const bool last = !info.run || info.run->running.fetch_sub(1) == 1;
  const bool wentThrough =
      info.run ? !info.run->cancelled.load() && !info.run->incomplete.load() : !cancelled;
  if (last && wentThrough && job.GetNotifyWindow() != nullptr)
    PostMessage(job.GetNotifyWindow(), WM_GK_JOB_FINISHED, 0, 0);
  if (root != nullptr) {
    PostMessage(info.relay, WM_GK_JOB_ENDED, jobId, 0);
    job.SetTracker(nullptr);
    info.tracker.reset();
  }
  job.SetParameters(nullptr);
  job.FreeItemPictures();
  return status;
}

}  // namespace

// --- run list --------------------------------------------------------------------------

CRunList SelectCommandsToRun(const CPipeline& pipeline, CBatchJob& job, CParameterStore& itemStore,
                             GenericCommand** lastSkipped) {
  CRunList runList;
  if (lastSkipped != nullptr) *lastSkipped = nullptr;
  CSnapshotMap& snapshots = job.GetSnapshots();
  bool leading = true;
  for (GenericCommand* command : pipeline) {
    if (command == nullptr) continue;
    const std::string name = command->GetName();
    CParameterList* parameters = FindList(name, itemStore, job.GetStore());
    if (parameters == nullptr) continue;
    const bool active = command->IsActive(*parameters);
    auto snapshot = snapshots.find(name);
    const bool hasSnapshot = snapshot != snapshots.end();
    if (leading && hasSnapshot && command->SameParameters(*parameters, snapshot->second.parameters)) {
      if (lastSkipped != nullptr) *lastSkipped = command;
      continue;
    }
    if (active) {
      runList.push_back({command, parameters});
      leading = false;
    }
    if (hasSnapshot) {
      snapshots.erase(snapshot);  // stale: frees its picture
      leading = false;
    }
  }
  return runList;
}

// --- worker thread ---------------------------------------------------------------------

UINT JobThreadProc(LPVOID param) {
  std::unique_ptr<CSharedPointer<CJobThreadInfo>> holder(static_cast<CSharedPointer<CJobThreadInfo>*>(param));
  try {
    if (!holder || !*holder) return static_cast<UINT>(command_status::kFailed);
    return static_cast<UINT>(RunJob(**holder));
  } catch (...) {
    return static_cast<UINT>(command_status::kFailed);
  }
}

// --- CJobRunner ------------------------------------------------------------------------

CJobRunner& CJobRunner::Instance() {
  static CJobRunner runner;
  return runner;
}

CJobRunner::CJobRunner() = default;

CJobRunner::~CJobRunner() { Shutdown(); }

bool CJobRunner::StartWorker(const CSharedPointer<CBatchJob>& chunk, const CPipeline& pipeline,
                             const std::shared_ptr<CRunRecord>& run) {
  CSharedPointer<CJobThreadInfo> info(new CJobThreadInfo);
  info->job = chunk;
  info->run = run;
  info->commands = pipeline;
  info->relay = m_relay.GetSafeHwnd();
  info->jobId = m_nextJobId++;
  info->relayState = m_relay.GetState();
  info->tracker = std::make_unique<CProgressTracker>();
  CProgressTracker* tracker = info->tracker.get();
  tracker->SetProgressCallback(PostJobProgress);
  tracker->SetPollCallback(QueryJobAbort);
  tracker->SetCallerWord(1, reinterpret_cast<uintptr_t>(info->relay));
  tracker->SetCallerWord(2, static_cast<uintptr_t>(info->jobId));
  tracker->SetCallerWord(3, reinterpret_cast<uintptr_t>(info.Get()));
  chunk->SetTracker(tracker);

  auto* param = new CSharedPointer<CJobThreadInfo>(info);
  CWinThread* thread = AfxBeginThread(JobThreadProc, param, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  if (thread == nullptr) {
    delete param;
    chunk->SetTracker(nullptr);
    // A chunk that never runs is not run through.
    run->incomplete.store(true);
    run->running.fetch_sub(1);
    return false;
  }
  Worker worker;
  worker.info = info;
  if (!DuplicateHandle(nullptr, thread->m_hThread, nullptr, &worker.handle, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    // Without a handle the runner could not wait for it: let it end at once (it still
    // tells the relay that it started and ended).
    info->Cancel();
    thread->ResumeThread();
    return true;
  }
  m_workers.push_back(worker);
  thread->ResumeThread();  // the thread object deletes itself when the thread ends
  return true;
}

int CJobRunner::WorkerCountFor(const CBatchJob& job) const {
  const size_t items = job.GetItemCount();
  // The snapshot map and the lock are shared by every copy of the job.
  if (job.KeepsSnapshots() || job.IsLockWhileRunning()) return 1;
  const int requested = job.GetWorkerCount();
  if (requested != CBatchJob::kAllProcessors) return static_cast<int>(std::min<size_t>(requested, items));
  if (m_processorCount > 0) {
    return ChooseWorkerCount(m_processorCount, items, job.GetLargestPicturePixels(), gk::AvailableMemoryBytes());
  }
  return BatchWorkerCount(items, job.GetLargestPicturePixels());
}

int CJobRunner::Start(const CSharedPointer<CBatchJob>& job, const CPipeline& pipeline, bool wait) {
  CSingleLock lock(&m_lock, TRUE);
  if (wait) Join();
  Stop();
  if (m_shutDown || !job || job->GetItemCount() == 0) return 0;

  // Balanced chunks: their sizes differ by at most one. Every item keeps its index in
  // the whole job, and every chunk the run's one seed.
  const size_t count = job->GetItemCount();
  const size_t workers = static_cast<size_t>(std::max(WorkerCountFor(*job), 1));
  const uint32_t seed = job->HasRandomSeed() ? job->GetRandomSeed() : static_cast<uint32_t>(std::time(nullptr));
  std::vector<CSharedPointer<CBatchJob>> chunks;
  size_t next = 0;
  for (size_t w = 0; w < workers; ++w) {
    const size_t size = count / workers + (w < count % workers ? 1 : 0);
    CSharedPointer<CBatchJob> chunk(new CBatchJob(*job));
    chunk->SetRandomSeed(seed);
    for (size_t end = next + size; next < end; ++next) {
      chunk->AddItem(job->GetItems()[next]);
      chunk->GetItems().back().SetIndex(next);
    }
    chunks.push_back(chunk);
  }
  m_lastWorkerCount = static_cast<int>(workers);

  m_relay.Reset(m_nextJobId, static_cast<int>(chunks.size()));
  m_relay.SetSink(job->GetSink());
  auto run = std::make_shared<CRunRecord>();
  run->running.store(static_cast<int>(chunks.size()));
  for (const auto& chunk : chunks) {
    const int jobId = m_nextJobId;
    if (!StartWorker(chunk, pipeline, run)) {
      // No thread for this chunk: it counts as started and ended, so the run still
      // ends for the page that waits on it.
      const HWND relay = m_relay.GetSafeHwnd();
      PostMessage(relay, WM_GK_JOB_STARTED, static_cast<WPARAM>(jobId), 0);
      PostMessage(relay, WM_GK_JOB_ENDED, static_cast<WPARAM>(jobId), 0);
    }
  }
  if (wait) Join();
  return 0;
}

void CJobRunner::RequestAbort() {
  CSingleLock lock(&m_lock, TRUE);
  m_relay.Abort();
  for (Worker& worker : m_workers) worker.info->Cancel();
}

int CJobRunner::Stop() {
  CSingleLock lock(&m_lock, TRUE);
  PruneStragglers();
  if (m_workers.empty()) return 0;
  RequestAbort();
  const DWORD result = WaitForAll(m_workers, m_stopTimeout);
  if (result == WAIT_TIMEOUT || result == WAIT_FAILED) {
    for (const Worker& worker : m_workers) {
      DWORD code = 0;
      if (!GetExitCodeThread(worker.handle, &code)) return -1;
    }
  }
  for (Worker& worker : m_workers) {
    DWORD code = 0;
    if (GetExitCodeThread(worker.handle, &code) && code == STILL_ACTIVE) {
      // Asked to cancel and still busy: it finishes on its own, holding its job.
      m_stragglers.push_back(worker);
    } else {
      CloseHandle(worker.handle);
    }
  }
  m_workers.clear();
  return 0;
}

int CJobRunner::Join() {
  CSingleLock lock(&m_lock, TRUE);
  if (m_workers.empty()) return 0;
  WaitForAll(m_workers, m_stopTimeout);
  CloseEnded(m_workers);
  return 0;
}

DWORD CJobRunner::WaitWithMessages() {
  CSingleLock lock(&m_lock, TRUE);
  for (;;) {
    // Copied each round: a message handled below may start or stop a job.
    std::vector<HANDLE> handles = HandlesOf(m_workers);
    if (handles.empty()) return 0;
    const auto count = static_cast<DWORD>(handles.size());
    const DWORD now = WaitForMultipleObjects(count, handles.data(), TRUE, 0);
    if (now != WAIT_TIMEOUT) return now;
    const DWORD result = MsgWaitForMultipleObjects(count, handles.data(), FALSE, kPumpIntervalMs, QS_ALLINPUT);
    if (result == WAIT_OBJECT_0 + count && !gk::user::PumpWaitingMessages()) return 0;
  }
}

bool CJobRunner::IsRunning() {
  CSingleLock lock(&m_lock, TRUE);
  for (const Worker& worker : m_workers) {
    if (WaitForSingleObject(worker.handle, 0) == WAIT_TIMEOUT) return true;
  }
  return false;
}

std::vector<HANDLE> CJobRunner::HandlesOf(const std::vector<Worker>& workers) {
  std::vector<HANDLE> handles;
  for (const Worker& worker : workers) handles.push_back(worker.handle);
  return handles;
}

DWORD CJobRunner::WaitForAll(const std::vector<Worker>& workers, DWORD milliseconds) {
  if (workers.empty()) return WAIT_OBJECT_0;
  const std::vector<HANDLE> handles = HandlesOf(workers);
  return WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), TRUE, milliseconds);
}

void CJobRunner::CloseEnded(std::vector<Worker>& workers) {
  std::vector<Worker> running;
  for (Worker& worker : workers) {
    if (WaitForSingleObject(worker.handle, 0) == WAIT_TIMEOUT) {
      running.push_back(worker);
    } else {
      CloseHandle(worker.handle);
    }
  }
  workers = std::move(running);
}

size_t CJobRunner::GetStragglerCount() {
  CSingleLock lock(&m_lock, TRUE);
  PruneStragglers();
  return m_stragglers.size();
}

int CJobRunner::Shutdown() {
  CSingleLock lock(&m_lock, TRUE);
  m_shutDown = true;
  Stop();
  // Workers still in m_workers here had a state that could not be read; treat them
  // like the stragglers.
  for (Worker& worker : m_workers) {
    worker.info->Cancel();
    m_stragglers.push_back(worker);
  }
  m_workers.clear();
  WaitForAll(m_stragglers, m_stopTimeout);
  PruneStragglers();
  return m_stragglers.empty() ? 0 : -1;
}

int CJobRunner::RunNow(CRunNowRecord& record, const CPipeline& pipeline, CParameterStore& first,
                       CParameterStore& second) {
  CBatchJob job;
  CBatchItem item(record.picture);
  int result = 0;
  for (GenericCommand* command : pipeline) {
    if (command == nullptr) continue;
    CParameterList* parameters = FindList(command->GetName(), first, second);
    if (parameters == nullptr) {
      result = command_status::kNoParameters;
      break;
    }
    job.SetParameters(parameters);
    job.TakeItemPicture(item);
    const CommandOutcome outcome = ExecuteCommand(command, job);  // its status is not used
    job.ReturnItemPicture(item, outcome.returned);
  }
  record.picture = item.GetPicture();
  item.ReleasePicture();  // a picture a command made is the caller's now
  return result;
}
