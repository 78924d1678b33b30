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
  POINT pt{};  // the cursor position when it was queued
};

// Input not yet turned into a message: what the presenter or a test injected
// (platform/user/input.h). It waits in the queue of the thread it was meant for and is
// routed there when that thread looks for messages (platform/user/input.cpp).
struct RawInput {
  enum Kind { kMouseMove, kButton, kWheel, kKey, kChar, kActivate } kind = kMouseMove;
  POINT pt{};           // the cursor on the screen
  DWORD time = 0;
  int button = 0;       // kButton: 0 left, 1 right, 2 middle
  bool down = false;    // kButton, kKey
  int wheelDelta = 0;   // kWheel
  UINT vk = 0;          // kKey
  UINT repeat = 1;      // kKey
  uint32_t codePoint = 0;  // kChar
  HWND window = nullptr;    // kActivate: the window the desktop activated, or null
  bool rerouted = false;  // already handed on once to the thread of its window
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
  std::deque<RawInput> raw;            // input not yet routed
  std::deque<PostedMessage> input;     // routed input messages, taken after the posted ones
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

// The input side (platform/user/input.cpp). RouteRawInput runs on the queue's thread,
// outside every lock: it may call window procedures and answers after queueing the
// messages (none, one or several) the input became, with QueueInputMessage.
void RouteRawInput(MessageQueue& queue, const RawInput& input);
void QueueRawInput(MessageQueue& queue, const RawInput& input);
void QueueInputMessage(const std::shared_ptr<WindowRecord>& window, UINT message, WPARAM wParam, LPARAM lParam,
                       POINT pt, DWORD time);
// Where the cursor is now.
POINT CursorPosition();
// The hooks (platform/user/hooks.cpp): WH_GETMESSAGE hooks of the calling thread see
// every message GetMessage or PeekMessage hands out.
void CallGetMessageHooks(MSG* msg, bool removed);

}  // namespace gk::user
