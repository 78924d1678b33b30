/*
 * Gives each thread a message queue and moves messages between threads and to window procedures.
 * Posting adds to the target's queue, sending across threads adds a record that the sender waits
 * on, and GetMessage and PeekMessage answer sent messages first, then route raw input, then take
 * one message. Take fixes the order: posted messages, input, quit, paint, timers. Queue contents
 * are guarded by the kernel's WaitMutex(), and code that adds something calls NotifyWaiters()
 * after releasing it, so that waiting threads test their conditions again. Window procedures,
 * hooks and timer callbacks run with that mutex free, because they may come back into these
 * functions.
 */
#include "platform/user/message.h"

#include <chrono>
#include <functional>
#include <unordered_map>

#include "platform/base/winerror.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/threadid.h"
#include "platform/user/msgqueue.h"
#include "platform/user/windowrecord.h"

namespace gk::user {
namespace {

// Finds a queue by thread id for other threads. The pointers are weak, so an entry here does not
// keep a queue alive after its thread is gone.
struct QueueRegistry {
  std::mutex mutex;
  std::unordered_map<DWORD, std::weak_ptr<MessageQueue>> byThread;
};

QueueRegistry& Registry() {
  // Never deleted, because EndQueue uses it from thread-exit destructors, which may still run
  // while the process is tearing down its statics.
  static QueueRegistry* registry = new QueueRegistry;  // lives until the process ends
  return *registry;
}

// Ends a thread's queue: nothing more is accepted, senders waiting for an answer get
// 0, and the thread's windows disappear.
void EndQueue(const std::shared_ptr<MessageQueue>& queue) {
  {
    QueueRegistry& r = Registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.byThread.find(queue->threadId);
    // Erased only if the entry still means this queue: thread ids are reused, and a newer thread
    // may have registered under the same one.
    if (it != r.byThread.end() && it->second.lock() == queue) r.byThread.erase(it);
  }
  {
    std::lock_guard<std::mutex> lock(gk::kernel::WaitMutex());
    // Set under the same lock that Enqueue and SendMessage hold when they test it. Nothing can
    // therefore slip in after the lists are cleared and wait for an answer that never comes.
    queue->ended = true;
    for (auto& sent : queue->sent) {
      sent->result = 0;
      sent->done = true;
    }
    queue->sent.clear();
    queue->posted.clear();
    queue->timers.clear();
    queue->raw.clear();
    queue->input.clear();
    queue->paint.clear();
    queue->quitPending = false;
  }
  gk::kernel::NotifyWaiters();
  ForgetThreadWindows(queue->threadId);
}

// Ties the queue to its thread: the destructor of the thread_local instance runs as the thread
// exits. A thread that never needed a queue has a null pointer and nothing to end.
struct ThreadQueueHolder {
  std::shared_ptr<MessageQueue> queue;
  ~ThreadQueueHolder() {
    if (queue) EndQueue(queue);
  }
};

thread_local ThreadQueueHolder t_queue;
// How deep the thread is inside handling messages sent from other threads.
thread_local int t_inSend = 0;

// Which messages a retrieval takes.
struct Filter {
  enum Kind { kAll, kThreadOnly, kWindow } kind = kAll;
  std::shared_ptr<WindowRecord> window;
  UINT min = 0;
  UINT max = 0;

  // Both bounds 0 means no restriction; otherwise they are inclusive, so min = max = WM_PAINT lets
  // only that message through.
  bool InRange(UINT message) const { return (min == 0 && max == 0) || (message >= min && message <= max); }
  bool Targets(const WindowRecord* w) const {
    switch (kind) {
      case kAll: return true;
      case kThreadOnly: return w == nullptr;
      case kWindow: return w == window.get();
    }
    return false;
  }
};

// A null handle takes everything, -1 only messages without a window, and any other handle must
// belong to the calling thread. The filter holds a shared pointer to the record, so the record can
// still be read if the window is destroyed during the wait.
bool MakeFilter(HWND hwnd, UINT min, UINT max, Filter* filter) {
  filter->min = min;
  filter->max = max;
  if (hwnd == nullptr) {
    filter->kind = Filter::kAll;
  } else if (hwnd == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1))) {
    filter->kind = Filter::kThreadOnly;
  } else {
    filter->kind = Filter::kWindow;
    filter->window = FindWindowRecord(hwnd);
    if (!filter->window) return false;
    if (filter->window->threadId != GetCurrentThreadId()) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
  }
  return true;
}

HWND HandleOf(const std::shared_ptr<WindowRecord>& w) { return w ? w->hwnd : nullptr; }

// The following helpers run with WaitMutex() held.

bool Dead(const PostedMessage& m) { return m.window && !m.window->alive; }

// Messages for destroyed windows are passed over, so they never end a wait. TakeFrom is what
// removes them.
bool AnyMatching(const std::deque<PostedMessage>& list, const Filter& f) {
  for (const auto& m : list) {
    if (!Dead(m) && f.Targets(m.window.get()) && f.InRange(m.message)) return true;
  }
  return false;
}

bool AnyPosted(const MessageQueue& q, const Filter& f) { return AnyMatching(q.posted, f); }

bool IsKeyMessage(UINT message) { return message >= WM_KEYDOWN && message <= 0x0109; }

// The due timer that comes first (earliest due, then earliest set), or null.
QueueTimer* DueTimer(MessageQueue& q, const Filter& f, uint64_t now) {
  // A filter that leaves out WM_TIMER hides due timers without changing them; they remain due for
  // a later call.
  if (!f.InRange(WM_TIMER)) return nullptr;
  QueueTimer* best = nullptr;
  for (auto& t : q.timers) {
    if (t.due > now || !f.Targets(t.window.get())) continue;
    // With timers due at 100 and 120 and the clock at 150, the one due at 100 wins; two due at 100
    // are decided by the lower serial.
    if (best == nullptr || t.due < best->due || (t.due == best->due && t.serial < best->serial)) best = &t;
  }
  return best;
}

// The window owed a WM_PAINT that comes first (fewest parents, then first marked), or
// null.
const PaintEntry* PaintDue(const MessageQueue& q, const Filter& f) {
  if (!f.InRange(WM_PAINT)) return nullptr;
  const PaintEntry* best = nullptr;
  for (const auto& e : q.paint) {
    if (!e.window->alive || !f.Targets(e.window.get())) continue;
    // The strict comparison keeps the earlier entry among equals, and fewer parents win, so a
    // parent window paints before its children.
    if (best == nullptr || e.depth < best->depth) best = &e;
  }
  return best;
}

// The wake-up condition of GetMessage, evaluated with WaitMutex() held. It has to cover everything
// Take can return, or the thread would sleep with a message waiting. Sent messages and raw input
// count whatever the filter, since they must be handled or routed before it is known what they
// lead to.
bool Ready(MessageQueue& q, const Filter& f) {
  return !q.sent.empty() || AnyPosted(q, f) || !q.raw.empty() || AnyMatching(q.input, f) || q.quitPending ||
         PaintDue(q, f) != nullptr ||
         DueTimer(q, f, TimerClockNow()) != nullptr;
}

// The kinds of input in the queue now, as QS_* bits.
UINT StatusBits(MessageQueue& q) {
  const Filter all;
  UINT bits = 0;
  if (!q.sent.empty()) bits |= QS_SENDMESSAGE;
  if (AnyPosted(q, all) || q.quitPending) bits |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
  if (PaintDue(q, all) != nullptr) bits |= QS_PAINT;
  if (DueTimer(q, all, TimerClockNow()) != nullptr) bits |= QS_TIMER;
  for (const auto& r : q.raw) {
    bits |= r.kind == RawInput::kKey || r.kind == RawInput::kChar || r.kind == RawInput::kActivate ? QS_KEY
            : r.kind == RawInput::kMouseMove                      ? QS_MOUSEMOVE
                                                                  : QS_MOUSEBUTTON;
  }
  for (const auto& m : q.input) {
    if (Dead(m)) continue;
    bits |= IsKeyMessage(m.message) ? QS_KEY : (m.message == WM_MOUSEMOVE || m.message == 0x00A0) ? QS_MOUSEMOVE
                                                                                                 : QS_MOUSEBUTTON;
  }
  return bits;
}

// Takes (or looks at) the first message of a list that the filter allows.
bool TakeFrom(std::deque<PostedMessage>& list, const Filter& f, bool remove, MSG* out) {
  for (auto it = list.begin(); it != list.end();) {
    if (Dead(*it)) {
      // Messages for destroyed windows are dropped on the way, even when the caller is only
      // looking.
      it = list.erase(it);
      continue;
    }
    if (f.Targets(it->window.get()) && f.InRange(it->message)) {
      out->hwnd = HandleOf(it->window);
      out->message = it->message;
      out->wParam = it->wParam;
      out->lParam = it->lParam;
      out->time = it->time;
      out->pt = it->pt;
      if (remove) list.erase(it);
      return true;
    }
    ++it;
  }
  return false;
}

// Takes (or with `remove` false, looks at) the first message the filter allows.
bool Take(MessageQueue& q, const Filter& f, bool remove, MSG* out) {
  const uint64_t now = TimerClockNow();
  MSG m{};
  m.time = static_cast<DWORD>(now);
  m.pt = CursorPosition();
  // Posted messages come before input, and both before the quit flag, so what is already queued
  // and matches is delivered before WM_QUIT.
  if (TakeFrom(q.posted, f, remove, out) || TakeFrom(q.input, f, remove, out)) return true;
  // The filter is not consulted: a loop that asks for one window or a narrow range still learns
  // that it should end.
  if (q.quitPending) {
    m.message = WM_QUIT;
    m.wParam = static_cast<WPARAM>(q.quitCode);
    if (remove) q.quitPending = false;
    *out = m;
    return true;
  }
  // WM_PAINT stays until the window's update region is validated.
  if (const PaintEntry* p = PaintDue(q, f)) {
    m.hwnd = p->window->hwnd;
    m.message = WM_PAINT;
    *out = m;
    return true;
  }
  if (QueueTimer* t = DueTimer(q, f, now)) {
    m.hwnd = HandleOf(t->window);
    m.message = WM_TIMER;
    m.wParam = t->id;
    m.lParam = reinterpret_cast<LPARAM>(t->proc);
    // Counted from now, not from the missed due time, so late timers do not pile up. With an
    // interval of 100, one due at 1000 and taken at 1250 is next due at 1350 and has produced one
    // message. A look without removal leaves it due.
    if (remove) t->due = now + t->interval;
    *out = m;
    return true;
  }
  return false;
}

// When the earliest timer of the queue falls due on the steady clock; 0 for none.
uint64_t NextTimerDue(MessageQueue& q) {
  // Takes the lock itself, so callers must not already hold it.
  std::lock_guard<std::mutex> lock(gk::kernel::WaitMutex());
  uint64_t next = 0;
  for (const auto& t : q.timers) {
    if (next == 0 || t.due < next) next = t.due;
  }
  return next;
}

// Routes waiting raw input, one piece at a time and only while nothing the filter
// takes is ahead of it, so that each piece is routed after the messages before it
// were handled (a button press that takes the capture decides where the next move goes).
void RouteWaitingInput(MessageQueue& q, const Filter& f) {
  for (;;) {
    RawInput raw;
    {
      std::lock_guard<std::mutex> lock(gk::kernel::WaitMutex());
      // Checked again for every piece, since routing the previous one may have produced a message
      // that has to be handled first.
      if (q.raw.empty() || AnyPosted(q, f) || AnyMatching(q.input, f)) return;
      raw = q.raw.front();
      q.raw.pop_front();
    }
    RouteRawInput(q, raw);
  }
}

// Handles every message sent to this thread from other threads.
void HandleSentMessages(MessageQueue& q) {
  for (;;) {
    std::shared_ptr<SentMessage> sent;
    {
      std::lock_guard<std::mutex> lock(gk::kernel::WaitMutex());
      if (q.sent.empty()) return;
      // Taken off the list before the window procedure runs. That procedure may retrieve messages
      // and so enter this function again, and must not find the same entry.
      sent = std::move(q.sent.front());
      q.sent.pop_front();
    }
    LRESULT result = 0;
    // A window destroyed since the message was sent is not called; its sender is still released,
    // with the result 0.
    if (sent->window->alive && sent->window->threadId == q.threadId) {
      // A counter, not a flag, because a handler can process further sent messages inside this
      // one. InSendMessage reads it.
      ++t_inSend;
      result = CallWindowProcedure(sent->window, sent->message, sent->wParam, sent->lParam);
      --t_inSend;
    }
    {
      std::lock_guard<std::mutex> lock(gk::kernel::WaitMutex());
      // Result and done change together under the lock, so a sender that sees done also sees the
      // result.
      sent->result = result;
      sent->done = true;
    }
    gk::kernel::NotifyWaiters();
  }
}

using Clock = std::chrono::steady_clock;

// What is left of a wait of `milliseconds` begun at `start` (INFINITE stays so).
DWORD TimeLeft(Clock::time_point start, DWORD milliseconds) {
  // Of a 500 ms wait, 300 are left after 200 ms, and 0 rather than a wrapped negative number after
  // 650.
  if (milliseconds == INFINITE) return INFINITE;
  auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  return spent >= milliseconds ? 0 : static_cast<DWORD>(milliseconds - spent);
}

// Waits like WaitForObjectsOr, also coming back when one of the thread's timers falls
// due on the steady clock (a test clock wakes waiters itself when it moves).
DWORD WaitQueue(MessageQueue& q, DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                const std::function<bool()>& ready) {
  const Clock::time_point start = Clock::now();
  for (;;) {
    DWORD slice = TimeLeft(start, milliseconds);
    // The slice is real time, so it only makes sense while timers follow the real clock.
    if (!TestClockActive()) {
      if (uint64_t due = NextTimerDue(q)) {
        uint64_t now = TimerClockNow();
        uint64_t untilDue = due > now ? due - now : 0;
        // The wait is cut short at the next timer, which nothing else would announce. For a 1000
        // ms wait with a timer due in 200, the slice is 200.
        if (slice == INFINITE || untilDue < slice) slice = static_cast<DWORD>(untilDue);
      }
    }
    DWORD r = gk::kernel::WaitForObjectsOr(count, handles, waitAll, slice, ready);
    if (r != WAIT_TIMEOUT) return r;
    // A timeout may only mean that the slice ended. It is passed on once the caller's whole time
    // is over; until then the loop tests the condition again with a new slice.
    if (milliseconds != INFINITE &&
        Clock::now() - start >= std::chrono::milliseconds(milliseconds)) {
      return WAIT_TIMEOUT;
    }
  }
}

// Queues a posted message unless the queue has ended or is full.
BOOL Enqueue(MessageQueue& q, PostedMessage m, DWORD endedError) {
  {
    std::lock_guard<std::mutex> lock(gk::kernel::WaitMutex());
    // Tested under the lock because the target thread may end or the window be destroyed at any
    // moment before. The caller supplies the error code, as a dead target means a bad window for
    // one function and a bad thread id for the other.
    if (q.ended || Dead(m)) {
      SetLastError(endedError);
      return FALSE;
    }
    if (q.posted.size() >= GK_POSTED_MESSAGE_LIMIT) {
      SetLastError(ERROR_NOT_ENOUGH_QUOTA);
      return FALSE;
    }
    // Time and cursor position are those of the posting, not of the retrieval; the caller's 0 for
    // the time is replaced here.
    m.time = static_cast<DWORD>(TimerClockNow());
    m.pt = CursorPosition();
    q.posted.push_back(std::move(m));
  }
  gk::kernel::NotifyWaiters();
  return TRUE;
}

}  // namespace

// Creates the queue the first time the thread needs one. The thread_local pointer needs no lock,
// but the registry entry does; it also replaces a leftover entry of an earlier thread with the
// same id.
std::shared_ptr<MessageQueue> CurrentQueue() {
  if (!t_queue.queue) {
    auto queue = std::make_shared<MessageQueue>(GetCurrentThreadId());
    QueueRegistry& r = Registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.byThread[queue->threadId] = queue;
    t_queue.queue = std::move(queue);
  }
  return t_queue.queue;
}

// Null when the thread has not yet used a queue, or when its queue has ended.
std::shared_ptr<MessageQueue> FindThreadQueue(DWORD threadId) {
  QueueRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.byThread.find(threadId);
  return it == r.byThread.end() ? nullptr : it->second.lock();
}

// Takes no lock although these lists are guarded by WaitMutex() elsewhere, so the caller has to
// hold it. Sent messages are left in place on purpose: their senders are waiting, and
// HandleSentMessages answers them with 0.
void ForgetWindowInQueue(MessageQueue& q, const WindowRecord* window) {
  std::erase_if(q.posted, [window](const PostedMessage& m) { return m.window.get() == window; });
  std::erase_if(q.input, [window](const PostedMessage& m) { return m.window.get() == window; });
  std::erase_if(q.timers, [window](const QueueTimer& t) { return t.window.get() == window; });
  std::erase_if(q.paint, [window](const PaintEntry& e) { return e.window.get() == window; });
}

bool PumpWaitingMessages() {
  MSG msg;
  // Looks without removing, so that the GetMessage below finds something to return and does not
  // block.
  while (PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
    if (GetMessage(&msg, nullptr, 0, 0) == 0) {
      // WM_QUIT was consumed by this inner loop. Setting it again with the same exit code lets the
      // loop outside see it as well.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return true;
}

}  // namespace gk::user

using gk::user::CurrentQueue;
using gk::user::MessageQueue;

// Returns TRUE for a message, 0 for WM_QUIT and -1 for an error, so a caller that only tests for
// non-zero takes an error for a message. Each round answers sent messages, routes input, tries to
// take a message and then sleeps until Ready holds.
BOOL GetMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (msg == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  gk::user::Filter filter;
  if (!gk::user::MakeFilter(hwnd, filterMin, filterMax, &filter)) return -1;
  auto queue = CurrentQueue();
  for (;;) {
    gk::user::HandleSentMessages(*queue);
    // A sent message handled just above may have destroyed the window being filtered on. Without
    // this test the thread would wait for messages that can no longer arrive.
    if (filter.window && !filter.window->alive) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return -1;
    }
    gk::user::RouteWaitingInput(*queue, filter);
    bool taken;
    {
      std::lock_guard<std::mutex> lock(gk::kernel::WaitMutex());
      taken = gk::user::Take(*queue, filter, true, msg);
    }
    if (taken) {
      // Called after the lock is released. The return value is worked out from `msg` afterwards,
      // so it follows whatever the hooks leave there.
      gk::user::CallGetMessageHooks(msg, true);
      return msg->message == WM_QUIT ? 0 : TRUE;
    }
    gk::user::WaitQueue(*queue, 0, nullptr, FALSE, INFINITE,
                        [&] { return gk::user::Ready(*queue, filter); });
  }
}

// One round of what GetMessage does, without the wait. WM_QUIT also gives TRUE here, so the caller
// has to look at the message itself.
BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
  if (msg == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  gk::user::Filter filter;
  if (!gk::user::MakeFilter(hwnd, filterMin, filterMax, &filter)) return FALSE;
  auto queue = CurrentQueue();
  gk::user::HandleSentMessages(*queue);
  gk::user::RouteWaitingInput(*queue, filter);
  bool taken;
  {
    std::lock_guard<std::mutex> lock(gk::kernel::WaitMutex());
    taken = gk::user::Take(*queue, filter, (removeMsg & PM_REMOVE) != 0, msg);
  }
  if (!taken) return FALSE;
  gk::user::CallGetMessageHooks(msg, (removeMsg & PM_REMOVE) != 0);
  return TRUE;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (msg == nullptr) return 0;
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    // Only a callback that one of this thread's timers was set with is called, so a
    // forged WM_TIMER cannot make the thread jump to an address of the sender's choice.
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    bool known = false;
    {
      auto queue = CurrentQueue();
      std::lock_guard<std::mutex> lock(gk::kernel::WaitMutex());
      for (const auto& t : queue->timers) {
        // Callback, id and window must all match one timer; a timer removed after its message was
        // taken no longer counts.
        if (t.proc == proc && t.id == msg->wParam && gk::user::HandleOf(t.window) == msg->hwnd) known = true;
      }
    }
    // Called with the lock released, so the callback can use the queue, for instance to set or
    // stop timers.
    if (known) proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
    return 0;
  }
  // Messages posted to a thread have no window and end here, so a loop that expects them must look
  // at them before dispatching.
  if (msg->hwnd == nullptr) return 0;
  auto window = gk::user::FindWindowRecord(msg->hwnd);
  if (!window) return 0;
  if (window->threadId != GetCurrentThreadId()) {
    SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
    return 0;
  }
  return gk::user::CallWindowProcedure(window, msg->message, msg->wParam, msg->lParam);
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // With no window the message goes to the calling thread's own queue.
  if (hwnd == nullptr) return PostThreadMessage(GetCurrentThreadId(), message, wParam, lParam);
  auto window = gk::user::FindWindowRecord(hwnd);
  if (!window) return FALSE;
  gk::user::PostedMessage m{window, message, wParam, lParam, 0};
  return gk::user::Enqueue(*window->queue, std::move(m), ERROR_INVALID_WINDOW_HANDLE);
}

BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  // For itself a thread gets a queue if it has none yet. Another thread must already have one,
  // otherwise the post fails.
  auto queue = threadId == GetCurrentThreadId() ? CurrentQueue() : gk::user::FindThreadQueue(threadId);
  if (!queue) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return gk::user::Enqueue(*queue, gk::user::PostedMessage{nullptr, message, wParam, lParam, 0},
                           ERROR_INVALID_THREAD_ID);
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto window = gk::user::FindWindowRecord(hwnd);
  if (!window) return 0;
  if (window->threadId == GetCurrentThreadId()) {
    // On the window's own thread this is a plain call: it does not pass through the queue and
    // overtakes everything waiting there.
    return gk::user::CallWindowProcedure(window, message, wParam, lParam);
  }
  // The sender needs a queue of its own, as other threads may send to its windows while it waits.
  auto own = CurrentQueue();
  auto sent = std::make_shared<gk::user::SentMessage>();
  sent->window = window;
  sent->message = message;
  sent->wParam = wParam;
  sent->lParam = lParam;
  {
    std::lock_guard<std::mutex> lock(gk::kernel::WaitMutex());
    // Tested in the same locked section as the push. Once the entry is on the list, either
    // HandleSentMessages answers it or EndQueue does, so the wait below ends.
    if (window->queue->ended || !window->alive) return 0;
    window->queue->sent.push_back(sent);
  }
  gk::kernel::NotifyWaiters();
  for (;;) {
    gk::kernel::WaitForObjectsOr(0, nullptr, FALSE, INFINITE, [&] { return sent->done || !own->sent.empty(); });
    {
      std::lock_guard<std::mutex> lock(gk::kernel::WaitMutex());
      if (sent->done) return sent->result;
    }
    // Messages sent to this thread's windows meanwhile: handle them, so that two
    // threads sending to each other both get their answers.
    gk::user::HandleSentMessages(*own);
  }
}

// True only while a message from another thread is being handled; SendMessage within one thread
// calls the procedure directly and does not count.
BOOL InSendMessage() { return gk::user::t_inSend > 0 ? TRUE : FALSE; }

void PostQuitMessage(int exitCode) {
  auto queue = CurrentQueue();
  {
    std::lock_guard<std::mutex> lock(gk::kernel::WaitMutex());
    // A flag, not a queued message, which lets Take hold it back behind posted messages and input.
    // A second call before it is taken just replaces the exit code.
    queue->quitPending = true;
    queue->quitCode = exitCode;
  }
  gk::kernel::NotifyWaiters();
}

DWORD GetQueueStatus(UINT flags) {
  auto queue = CurrentQueue();
  std::lock_guard<std::mutex> lock(gk::kernel::WaitMutex());
  DWORD bits = gk::user::StatusBits(*queue) & flags & 0xFFFF;
  // Both halves carry the same bits, those of what is in the queue now: bits of 8 give 0x00080008.
  return (bits << 16) | bits;
}

UINT RegisterWindowMessage(LPCSTR name) {
  // The IS_INTRESOURCE test must precede the look at name[0], since such a value is a small number
  // and not an address that can be read.
  if (name == nullptr || IS_INTRESOURCE(name) || name[0] == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  ATOM atom = gk::user::AddAtomName(name);
  if (atom == 0) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return atom;
}

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask,
                                  DWORD flags) {
  using gk::user::Clock;
  auto queue = CurrentQueue();
  const Clock::time_point start = Clock::now();
  // Reads the queue, so it may only run with WaitMutex() held, as in the wait's condition and in
  // the locked test below.
  auto wanted = [&] { return (gk::user::StatusBits(*queue) & wakeMask) != 0; };
  for (;;) {
    // The time left is worked out from the original start, so rounds spent on sent messages do not
    // lengthen the wait.
    DWORD r = gk::user::WaitQueue(*queue, count, handles, (flags & MWMO_WAITALL) ? TRUE : FALSE,
                                  gk::user::TimeLeft(start, milliseconds),
                                  [&] { return wanted() || !queue->sent.empty(); });
    // This value means the queue woke the wait. With two handles, 0 and 1 stand for the handles
    // and 2 for the queue; a handle, a timeout or a failure is returned at once.
    if (r != WAIT_OBJECT_0 + count) return r;
    {
      std::lock_guard<std::mutex> lock(gk::kernel::WaitMutex());
      // If the mask includes QS_SENDMESSAGE, the call returns here and leaves the sent message for
      // the caller's next retrieval to handle.
      if (wanted()) return r;
    }
    // Only messages sent from other threads, which the caller did not ask to see:
    // handle them here and wait on.
    gk::user::HandleSentMessages(*queue);
  }
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask) {
  return MsgWaitForMultipleObjectsEx(count, handles, milliseconds, wakeMask, waitAll ? MWMO_WAITALL : 0);
}

BOOL WaitMessage() {
  // Waits without handles or a time limit, so it returns when input of some kind is there; the
  // message itself stays in the queue.
  return MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, 0) == WAIT_FAILED ? FALSE : TRUE;
}
