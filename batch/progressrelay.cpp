#include "batch/progressrelay.h"

#include <climits>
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

void CProgressRelayWnd::Reset(int firstJobId) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_jobs.clear();
  m_firstJobId = firstJobId;
  m_state->SetAbort(false);
}

void CProgressRelayWnd::SetSink(CProgressSink* sink) { m_state->SetSink(sink); }

int CProgressRelayWnd::GetLastValue() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lastValue;
}

size_t CProgressRelayWnd::GetJobCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_jobs.size();
}

LRESULT CProgressRelayWnd::OnJobStart(WPARAM jobId, LPARAM) {
  bool first;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (static_cast<int>(jobId) < m_firstJobId) return 0;  // a stopped run's late news
    first = m_jobs.empty();
    if (first) m_lastValue = 0;
    m_jobs[static_cast<int>(jobId)] = 0;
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
    if (it == m_jobs.end()) return -1;
    m_jobs.erase(it);
    last = m_jobs.empty();
  }
  if (last) {
    if (CProgressSink* sink = m_state->GetSink()) sink->OnDone();
  }
  return 0;
}

LRESULT CProgressRelayWnd::OnJobProgress(WPARAM jobId, LPARAM percent) {
  // A burst of progress costs one update: only the newest queued message counts.
  MSG msg;
  while (m_hwnd != nullptr && PeekMessage(&msg, m_hwnd, WM_GK_JOB_PROGRESS, WM_GK_JOB_PROGRESS, PM_REMOVE)) {
    jobId = msg.wParam;
    percent = msg.lParam;
  }
  int value;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_jobs.find(static_cast<int>(jobId));
    if (it == m_jobs.end()) return 0;  // a stale message of an earlier run
    it->second = static_cast<int>(percent);
    // Summed in 64 bits: percentages are small, but a message carries any number.
    long long sum = 0;
    for (const auto& [id, jobPercent] : m_jobs) sum += jobPercent;
    const auto average = static_cast<unsigned long long>(sum) / m_jobs.size();
    value = static_cast<int>(average);
    if (average > static_cast<unsigned long long>(INT_MAX) || value < m_lastValue) value = m_lastValue;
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
