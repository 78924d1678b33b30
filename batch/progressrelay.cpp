#include "batch/progressrelay.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "batch/jobrunner.h"
#include "batch/progresssink.h"
#include "imaging/core/ProgressTracker.h"
#include "platform/kernel/threadid.h"
#include "platform/user/window.h"

namespace {

constexpr const char* kRelayClassName = "GkProgressRelay";

void RegisterRelayClass(WNDPROC proc) {
  WNDCLASSA wc{};
  if (GetClassInfo(nullptr, kRelayClassName, &wc)) return;
  wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = kRelayClassName;
  RegisterClass(&wc);  // a second thread registering at the same moment is harmless
}

}  // namespace

// --- CRelayState -------------------------------------------------------------------

void CRelayState::SetSink(CProgressSink* sink) {
  std::lock_guard<std::mutex> lock(m_sinkMutex);
  m_sink = sink;
}

CProgressSink* CRelayState::GetSink() {
  std::lock_guard<std::mutex> lock(m_sinkMutex);
  return m_sink;
}

bool CRelayState::QueryAbort() {
  if (IsAbortSet()) return true;
  // Asked under the mutex so that SetSink cannot swap the sink away mid-question.
  std::lock_guard<std::mutex> lock(m_sinkMutex);
  return m_sink != nullptr && m_sink->IsAbortRequested();
}

// --- CProgressRelayWnd -------------------------------------------------------------

CProgressRelayWnd::CProgressRelayWnd() : m_state(new CRelayState) {
  RegisterRelayClass(&CProgressRelayWnd::WindowProc);
  m_hwnd = CreateWindowEx(0, kRelayClassName, "", WS_BORDER, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  // Until the window knows its relay its messages take the default handling.
  if (m_hwnd != nullptr) SetWindowLongPtr(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

CProgressRelayWnd::~CProgressRelayWnd() {
  // Workers that are still ending keep the shared state: they must neither reach a
  // sink that may be gone nor go on working.
  m_state->SetSink(nullptr);
  m_state->SetAbort(true);
  if (m_hwnd != nullptr) {
    SetWindowLongPtr(m_hwnd, GWLP_USERDATA, 0);
    // Only the owning thread destroys a window; when that thread has ended its windows
    // are gone already.
    if (GetWindowThreadProcessId(m_hwnd, nullptr) == GetCurrentThreadId()) DestroyWindow(m_hwnd);
  }
}

void CProgressRelayWnd::Reset(int firstJobId, int jobCount) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_jobs.clear();
  m_firstJobId = firstJobId;
  m_jobCount = jobCount > 0 ? jobCount : 0;
  m_state->SetAbort(false);
}

void CProgressRelayWnd::SetSink(CProgressSink* sink) { m_state->SetSink(sink); }

int CProgressRelayWnd::GetLastValue() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lastValue;
}

size_t CProgressRelayWnd::GetJobCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  size_t running = 0;
  for (const auto& [id, job] : m_jobs) running += job.ended ? 0 : 1;
  return running;
}

bool CProgressRelayWnd::RunEnded() const {
  if (m_jobCount > 0 && m_jobs.size() < static_cast<size_t>(m_jobCount)) return false;
  for (const auto& [id, job] : m_jobs) {
    if (!job.ended) return false;
  }
  return true;
}

LRESULT CProgressRelayWnd::OnJobStart(WPARAM jobId, LPARAM) {
  bool first;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    const int id = static_cast<int>(jobId);
    if (id < m_firstJobId) return 0;  // a stopped run's late news
    if (m_jobCount > 0 && id >= m_firstJobId + m_jobCount) return 0;  // not a job of this run
    if (m_jobs.count(id) != 0) return 0;
    // Without a count, a start after every known job ended begins a new run.
    if (m_jobCount == 0 && !m_jobs.empty() && RunEnded()) m_jobs.clear();
    first = m_jobs.empty();
    if (first) m_lastValue = 0;
    m_jobs[id] = JobProgress{};
  }
  if (first) {
    if (CProgressSink* sink = m_state->GetSink()) sink->OnStart();
  }
  return 0;
}

LRESULT CProgressRelayWnd::OnJobEnd(WPARAM jobId, LPARAM) {
  bool last;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_jobs.find(static_cast<int>(jobId));
    if (it == m_jobs.end() || it->second.ended) return -1;
    it->second.ended = true;
    last = RunEnded();
  }
  if (last) {
    if (CProgressSink* sink = m_state->GetSink()) sink->OnDone();
  }
  return 0;
}

LRESULT CProgressRelayWnd::OnJobProgress(WPARAM jobId, LPARAM percent) {
  // A burst of progress costs one update: the newest queued message of each job
  // counts.
  std::vector<std::pair<WPARAM, LPARAM>> burst{{jobId, percent}};
  MSG msg;
  while (m_hwnd != nullptr && PeekMessage(&msg, m_hwnd, WM_GK_JOB_PROGRESS, WM_GK_JOB_PROGRESS, PM_REMOVE)) {
    burst.emplace_back(msg.wParam, msg.lParam);
  }
  int value;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    bool known = false;
    for (const auto& [id, newPercent] : burst) {
      auto it = m_jobs.find(static_cast<int>(id));
      if (it == m_jobs.end() || it->second.ended) continue;  // a stale message of an earlier run
      // Percentages are 0 to 100; a message carries any number.
      it->second.percent = static_cast<int>(std::clamp<LPARAM>(newPercent, 0, 100));
      known = true;
    }
    if (!known) return 0;
    long long sum = 0;
    for (const auto& [id, job] : m_jobs) sum += job.ended ? 100 : job.percent;
    const size_t jobs = std::max(m_jobs.size(), static_cast<size_t>(m_jobCount));
    value = std::max(static_cast<int>(sum / static_cast<long long>(jobs)), m_lastValue);
    m_lastValue = value;
  }
  if (CProgressSink* sink = m_state->GetSink()) sink->SetPos(value);
  return 0;
}

LRESULT CProgressRelayWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* relay = reinterpret_cast<CProgressRelayWnd*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  if (relay == nullptr) return DefWindowProc(hwnd, message, wParam, lParam);
  // A sink that throws must not unwind through the message loop.
  try {
    switch (message) {
      case WM_GK_JOB_STARTED:
        return relay->OnJobStart(wParam, lParam);
      case WM_GK_JOB_ENDED:
        return relay->OnJobEnd(wParam, lParam);
      case WM_GK_JOB_PROGRESS:
        return relay->OnJobProgress(wParam, lParam);
      default:
        break;
    }
  } catch (...) {
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// --- tracker callbacks (worker threads) ----------------------------------------------

int PostJobProgress(CProgressTracker* tracker) {
  const auto relay = reinterpret_cast<HWND>(tracker->GetCallerWord(1));
  const auto jobId = static_cast<WPARAM>(tracker->GetCallerWord(2));
  PostMessage(relay, WM_GK_JOB_PROGRESS, jobId, static_cast<LPARAM>(tracker->GetValue()));
  return 0;
}

int QueryJobAbort(CProgressTracker* tracker) {
  const auto* info = reinterpret_cast<const CJobThreadInfo*>(tracker->GetCallerWord(3));
  if (info == nullptr) return 0;
  return info->IsCancelled() ? 1 : 0;
}
