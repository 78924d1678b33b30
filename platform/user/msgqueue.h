// One thread's message queue, for the code of the window system.
//
// Every field below `threadId` is guarded by gk::kernel::WaitMutex(); whoever changes
// it calls gk::kernel::NotifyWaiters() after letting go of the lock.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/user/message.h"
#include "platform/user/timer.h"

namespace gk::user {

struct WindowRecord;

struct PostedMessage {
  std::shared_ptr<WindowRecord> window;  // null for a thread message
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
};

// A message sent from another thread; the sender waits until `done`.
struct SentMessage {
  std::shared_ptr<WindowRecord> window;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT result = 0;
  bool done = false;
};

struct QueueTimer {
  std::shared_ptr<WindowRecord> window;  // null for a thread timer
  UINT_PTR id = 0;
  uint64_t interval = 0;
  uint64_t due = 0;
  uint64_t serial = 0;  // setting order, to break ties between timers due together
  TIMERPROC proc = nullptr;
};

// A window of the thread that is owed a WM_PAINT; `depth` counts its parents, so that
// parents are painted before their children.
struct PaintEntry {
  std::shared_ptr<WindowRecord> window;
  int depth = 0;
};

class MessageQueue {
 public:
  explicit MessageQueue(DWORD thread) : threadId(thread) {}

  const DWORD threadId;
  std::deque<PostedMessage> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::vector<QueueTimer> timers;
  std::vector<PaintEntry> paint;  // kept by platform/user/paint.cpp
  bool quitPending = false;
  int quitCode = 0;
  bool ended = false;  // the thread has ended: nothing more is accepted
};

// The calling thread's queue, made on first use.
std::shared_ptr<MessageQueue> CurrentQueue();
// The queue of a thread that has one and has not ended, or null.
std::shared_ptr<MessageQueue> FindThreadQueue(DWORD threadId);

// Removes every posted message and timer of a window that is going away.
void ForgetWindowInQueue(MessageQueue& queue, const WindowRecord* window);

}  // namespace gk::user
