// Message queues: posting, sending across threads, retrieval filters, nested pumps,
// WM_QUIT, the pumping wait and timers.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/winerror.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/threadid.h"
#include "platform/user/message.h"
#include "platform/user/timer.h"
#include "platform/user/window.h"

namespace {

using Handler = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// The test window's procedure hands every message to the Handler given at creation
// (kept in the user data), and to DefWindowProc when there is none.
LRESULT CALLBACK HandlerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The pointer is stored here and the function then carries on, so the Handler sees WM_NCCREATE
  // itself too. A message that comes before this one finds null user data and goes to
  // DefWindowProc.
  if (message == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
    SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* handler = reinterpret_cast<Handler*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  // Both checks are needed: MakeWindow(nullptr) leaves the pointer null, and calling an empty
  // std::function would throw std::bad_function_call.
  if (handler != nullptr && *handler) return (*handler)(hwnd, message, wParam, lParam);
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// A message-only window on the calling thread; `handler` must outlive it.
HWND MakeWindow(Handler* handler) {
  // The static initialiser runs once even when several threads make windows at the same time, so
  // the class is registered a single time and shared by all the tests.
  static const ATOM atom = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = HandlerProc;
    wc.lpszClassName = "GkMessageTest";
    return RegisterClass(&wc);
  }();
  EXPECT_NE(atom, 0);
  return CreateWindowEx(0, "GkMessageTest", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, handler);
}

// Handles WM_APP + n by calling `onApp` with (n, wParam, lParam); DefWindowProc for the rest.
Handler AppHandler(std::function<LRESULT(UINT, WPARAM, LPARAM)> onApp) {
  return [onApp](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    // The range is half open: WM_APP arrives as n = 0, WM_APP + 0xFF as n = 0xFF, and WM_APP +
    // 0x100 goes to DefWindowProc. Timer messages lie below WM_APP, so onApp does not see them.
    if (m >= WM_APP && m < WM_APP + 0x100) return onApp(m - WM_APP, w, l);
    return DefWindowProc(h, m, w, l);
  };
}

// Takes every waiting message without dispatching it; answers their numbers.
std::vector<UINT> Drain(HWND hwnd = nullptr, UINT min = 0, UINT max = 0) {
  // With min and max both 0 there is no range filter. WM_QUIT and due WM_TIMER messages are taken
  // and listed like the posted ones, and the window procedure is not called for what is listed.
  std::vector<UINT> out;
  MSG msg;
  while (PeekMessage(&msg, hwnd, min, max, PM_REMOVE)) out.push_back(msg.message);
  return out;
}

TEST(Posting, EightSendersAllArriveInOrder) {
  constexpr int kSenders = 8, kEach = 500;
  std::vector<std::vector<LPARAM>> received(kSenders);
  // wParam carries the sender's number and lParam its running count. The handler runs inside
  // DispatchMessage on the test's own thread, so `received` needs no lock although eight threads
  // post.
  Handler h = AppHandler([&](UINT n, WPARAM w, LPARAM l) -> LRESULT {
    if (n == 0) received.at(w).push_back(l);
    return 0;
  });
  HWND w = MakeWindow(&h);
  ASSERT_NE(w, nullptr);
  std::vector<std::thread> senders;
  std::atomic<int> failures{0};
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&, s] {
      for (int i = 0; i < kEach; ++i) {
        if (!PostMessage(w, WM_APP, static_cast<WPARAM>(s), i)) ++failures;
      }
    });
  }
  int total = 0;
  MSG msg;
  // The count is taken from the retrieved message, not from the handler, and the loop stops at 8 *
  // 500 = 4000 so that GetMessage is not asked to wait for a message nobody will post.
  while (total < kSenders * kEach && GetMessage(&msg, nullptr, 0, 0) > 0) {
    DispatchMessage(&msg);
    if (msg.message == WM_APP) ++total;
  }
  for (auto& t : senders) t.join();
  EXPECT_EQ(failures, 0);
  // Order is checked within each sender only. How the eight threads interleave is up to the
  // scheduler, but sender s must show 0, 1, 2 up to 499 without a gap or repeat.
  for (int s = 0; s < kSenders; ++s) {
    ASSERT_EQ(received[s].size(), static_cast<size_t>(kEach)) << "sender " << s;
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(received[s][i], i) << "sender " << s;
  }
  DestroyWindow(w);
}

TEST(Posting, DestroyedWindowDropsItsMessages) {
  int handled = 0;
  // Any call of the handler raises `handled`. Messages are mostly drained rather than dispatched
  // here, so it must still be 0 at the end of the test.
  Handler h = AppHandler([&](UINT, WPARAM, LPARAM) -> LRESULT { return ++handled; });
  HWND gone = MakeWindow(&h);
  HWND stays = MakeWindow(&h);

  // Queued before the window went: dropped on retrieval, the other window's stay.
  EXPECT_TRUE(PostMessage(gone, WM_APP, 0, 0));
  EXPECT_TRUE(PostMessage(stays, WM_APP + 1, 0, 0));
  EXPECT_TRUE(SetTimer(gone, 3, 10, nullptr));
  DestroyWindow(gone);
  gk::user::SetTestClock(0);
  gk::user::AdvanceTestClock(1000);
  // One entry is expected: the message for `stays`. Neither the WM_APP queued for `gone` nor a
  // WM_TIMER from its timer may show up.
  EXPECT_EQ(Drain(), std::vector<UINT>{WM_APP + 1});
  gk::user::UseRealClock();

  // Posted after: refused, from this thread and from others.
  SetLastError(0);
  EXPECT_FALSE(PostMessage(gone, WM_APP, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  // The starting values are the opposite of what is expected, so a result the thread failed to
  // write would not pass unnoticed.
  BOOL fromOther = TRUE;
  DWORD otherError = 0;
  // The last error belongs to the calling thread, so it has to be read inside the lambda. Reading
  // it after the join would give this thread's own value.
  std::thread([&] {
    fromOther = PostMessage(gone, WM_APP, 0, 0);
    otherError = GetLastError();
  }).join();
  EXPECT_FALSE(fromOther);
  EXPECT_EQ(otherError, ERROR_INVALID_WINDOW_HANDLE);

  // A message taken before the window went reaches nobody.
  HWND third = MakeWindow(&h);
  PostMessage(third, WM_APP, 0, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  DestroyWindow(third);
  // The MSG still carries the handle of the destroyed window. Dispatch must answer 0 and leave the
  // handler uncalled, which the check of `handled` on the next line confirms.
  EXPECT_EQ(DispatchMessage(&msg), 0);
  EXPECT_EQ(handled, 0);
  EXPECT_EQ(SendMessage(gone, WM_APP, 0, 0), 0);
  DestroyWindow(stays);
}

TEST(Posting, ThreadMessages) {
  std::promise<DWORD> started;
  std::vector<UINT> got;
  std::thread worker([&] {
    MSG msg;
    PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
    // The id is handed over only after the peek above. Otherwise the main thread could post before
    // the queue exists, and PostThreadMessage would fail.
    started.set_value(GetCurrentThreadId());
    while (GetMessage(&msg, nullptr, 0, 0) > 0) {
      EXPECT_EQ(msg.hwnd, nullptr);
      got.push_back(msg.message);
    }
    // GetMessage answers 0 for WM_QUIT but still fills in msg, so this adds WM_QUIT as the last
    // entry of `got`.
    got.push_back(msg.message);
  });
  DWORD id = started.get_future().get();
  EXPECT_TRUE(PostThreadMessage(id, WM_APP + 1, 0, 0));
  EXPECT_TRUE(PostThreadMessage(id, WM_APP + 2, 0, 0));
  EXPECT_TRUE(PostThreadMessage(id, WM_QUIT, 0, 0));
  // The join comes before `got` is read, since the worker writes it without a lock. It also makes
  // sure the thread has ended before the refused post below.
  worker.join();
  EXPECT_EQ(got, (std::vector<UINT>{WM_APP + 1, WM_APP + 2, WM_QUIT}));
  // The thread and its queue are gone.
  EXPECT_FALSE(PostThreadMessage(id, WM_APP, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
}

TEST(Posting, AFullQueueRefusesInsteadOfGrowing) {
  HWND w = MakeWindow(nullptr);
  // The bound in the loop lets `accepted` reach the limit plus one. A queue that never refuses
  // therefore ends the loop and fails the comparison, instead of running for ever.
  size_t accepted = 0;
  while (PostMessage(w, WM_APP, 0, 0) && accepted <= GK_POSTED_MESSAGE_LIMIT) ++accepted;
  EXPECT_EQ(accepted, GK_POSTED_MESSAGE_LIMIT);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
  EXPECT_EQ(Drain().size(), GK_POSTED_MESSAGE_LIMIT);
  // Taking the messages out gives the room back, so a refusal is not permanent.
  EXPECT_TRUE(PostMessage(w, WM_APP, 0, 0));
  Drain();
  DestroyWindow(w);
}

TEST(Peeking, Filters) {
  HWND w1 = MakeWindow(nullptr);
  HWND w2 = MakeWindow(nullptr);
  // A window filter of -1 selects messages whose hwnd is null, those made by PostThreadMessage. A
  // null filter, in contrast, takes thread messages and those of the thread's windows alike.
  HWND anyThread = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));
  auto postAll = [&] {
    PostThreadMessage(GetCurrentThreadId(), WM_APP + 1, 0, 0);
    PostMessage(w1, WM_APP + 2, 0, 0);
    PostMessage(w2, WM_APP + 3, 0, 0);
    PostMessage(w1, WM_USER + 5, 0, 0);
  };
  struct Case {
    const char* what;
    HWND hwnd;
    UINT min, max;
    std::vector<UINT> expected;
  } cases[] = {
      {"everything", nullptr, 0, 0, {WM_APP + 1, WM_APP + 2, WM_APP + 3, WM_USER + 5}},
      {"thread messages only", anyThread, 0, 0, {WM_APP + 1}},
      {"one window", w1, 0, 0, {WM_APP + 2, WM_USER + 5}},
      {"a range", nullptr, WM_APP + 2, WM_APP + 3, {WM_APP + 2, WM_APP + 3}},
      {"a single message", nullptr, WM_USER + 5, WM_USER + 5, {WM_USER + 5}},
      {"window and range", w2, WM_USER, WM_USER + 10, {}},
  };
  for (const Case& c : cases) {
    // Each case starts from the same four messages. The last row expects nothing because WM_USER +
    // 5 goes to w1, while w2 gets only WM_APP + 3, outside the range.
    postAll();
    EXPECT_EQ(Drain(c.hwnd, c.min, c.max), c.expected) << c.what;
    // Removes what the filter left behind, so that it does not turn up in the next case.
    Drain();
  }

  // PM_NOREMOVE leaves the message where it was.
  PostMessage(w1, WM_APP + 7, 1, 2);
  MSG msg;
  // The second round shows that the first look removed nothing and that all four fields are
  // unchanged.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_APP + 7);
    EXPECT_EQ(msg.hwnd, w1);
    EXPECT_EQ(msg.wParam, 1u);
    EXPECT_EQ(msg.lParam, 2);
  }
  EXPECT_EQ(Drain(), std::vector<UINT>{WM_APP + 7});

  // WM_QUIT comes after the posted messages and whatever the filter says.
  PostQuitMessage(3);
  PostMessage(w1, WM_APP, 0, 0);
  // The posted WM_APP matches neither the window nor the range, so the quit request is what this
  // peek can find. The WM_APP stays queued, and the Drain below gets it alone because the quit has
  // been consumed.
  ASSERT_TRUE(PeekMessage(&msg, w2, WM_USER, WM_USER, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_EQ(Drain(), std::vector<UINT>{WM_APP});

  // Another thread's window, or none at all, is not a filter.
  HWND foreign = nullptr;
  std::thread([&] { foreign = MakeWindow(nullptr); }).join();
  DestroyWindow(w2);
  // One handle belonged to a destroyed window and the other is an arbitrary number. GetMessage
  // reports either as -1, which is why the loops here test for > 0 and not for nonzero.
  for (HWND bad : {w2, reinterpret_cast<HWND>(0x7777)}) {
    SetLastError(0);
    EXPECT_FALSE(PeekMessage(&msg, bad, 0, 0, PM_REMOVE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(GetMessage(&msg, bad, 0, 0), -1);
  }
  HWND mine = MakeWindow(nullptr);
  std::thread([&] { EXPECT_FALSE(PeekMessage(&msg, mine, 0, 0, PM_REMOVE)); }).join();
  DestroyWindow(mine);
  DestroyWindow(w1);
}

TEST(Sending, SameThreadCallsDirectly) {
  Handler h = AppHandler([](UINT, WPARAM w, LPARAM l) -> LRESULT {
    EXPECT_FALSE(InSendMessage());
    return static_cast<LRESULT>(w) * l;
  });
  HWND w = MakeWindow(&h);
  EXPECT_EQ(SendMessage(w, WM_APP, 6, 7), 42);
  // A send on the same thread is a plain call of the window procedure and leaves nothing in the
  // queue.
  EXPECT_TRUE(Drain().empty());
  DestroyWindow(w);
}

TEST(Sending, OtherThreadGetsTheOwnersAnswer) {
  const DWORD me = GetCurrentThreadId();
  DWORD ranOn = 0;
  BOOL inSend = FALSE;
  Handler h = AppHandler([&](UINT n, WPARAM w, LPARAM l) -> LRESULT {
    if (n != 0) return 0;
    ranOn = GetCurrentThreadId();
    inSend = InSendMessage();
    return static_cast<LRESULT>(w) + l;
  });
  HWND w = MakeWindow(&h);
  std::atomic<LRESULT> answer{-1};
  // The sender blocks in SendMessage until the main thread enters GetMessage, which runs the
  // handler itself and does not return the sent message. The ending message is posted only after
  // the answer 20 + 22 = 42 is back.
  std::thread sender([&] {
    answer = SendMessage(w, WM_APP, 20, 22);
    PostMessage(w, WM_APP + 1, 0, 0);  // ends the loop below
  });
  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0) > 0 && msg.message != WM_APP + 1) DispatchMessage(&msg);
  sender.join();
  EXPECT_EQ(answer, 42);
  EXPECT_EQ(ranOn, me);
  EXPECT_TRUE(inSend);
  DestroyWindow(w);
}

TEST(Sending, TwoThreadsSendingToEachOtherDoNotDeadlock) {
  // The main thread sends to B's window; B's handler sends back to the main thread's
  // window before answering, while the main thread is still waiting in SendMessage.
  Handler mine = AppHandler([](UINT, WPARAM w, LPARAM) -> LRESULT { return static_cast<LRESULT>(w) + 1; });
  HWND a = MakeWindow(&mine);
  std::promise<HWND> made;
  std::thread b([&] {
    // The handler lives on B's stack, so B destroys its window before leaving the lambda. n = 1 is
    // the request to stop: it posts the quit that ends B's loop.
    Handler theirs = AppHandler([&](UINT n, WPARAM w, LPARAM) -> LRESULT {
      if (n == 1) {
        PostQuitMessage(0);
        return 0;
      }
      // For w = 4 this sends 40 back to the main thread, gets 41 and answers 82. The main thread
      // is still blocked in its own SendMessage then, so it has to serve incoming sends while it
      // waits.
      return SendMessage(a, WM_APP, w * 10, 0) * 2;
    });
    HWND hb = MakeWindow(&theirs);
    made.set_value(hb);
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
    DestroyWindow(hb);
  });
  HWND hb = made.get_future().get();
  EXPECT_EQ(SendMessage(hb, WM_APP, 4, 0), (4 * 10 + 1) * 2);
  // Both at once, many times: each side answers the other while it waits.
  const DWORD me = GetCurrentThreadId();
  std::atomic<bool> extraDone{false};
  std::thread extra([&] {
    // With w = 1 the way through both windows is 10, 11, 22; the main thread's w = 2 gives 20, 21,
    // 42. Different results would reveal answers handed to the wrong sender.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(SendMessage(hb, WM_APP, 1, 0), 22);
    // The flag is set before the note is posted. The other way round, the main thread could wake,
    // still read false and go back to WaitMessage with nothing left to wake it.
    extraDone = true;
    PostThreadMessage(me, WM_NULL, 0, 0);
  });
  for (int i = 0; i < 50; ++i) EXPECT_EQ(SendMessage(hb, WM_APP, 2, 0), 42);
  // B may still be asking this thread while answering the other sender: keep answering.
  while (!extraDone) {
    WaitMessage();
    gk::user::PumpWaitingMessages();
  }
  extra.join();
  Drain();  // the wake-up note, when the loop ended before it came
  // B's loop ends only through this message, so it must come before the join. It is sent once
  // `extra` has finished, since that thread also needs B to answer.
  SendMessage(hb, WM_APP + 1, 0, 0);
  b.join();
  DestroyWindow(a);
}

TEST(Sending, OwnerThreadEndingAnswersZero) {
  std::promise<HWND> made;
  std::thread owner([&] {
    // The answer 99 is a marker: if the handler ran after all, the sender would get 99 and not the
    // expected 0.
    Handler h = AppHandler([](UINT, WPARAM, LPARAM) -> LRESULT { return 99; });
    HWND w = MakeWindow(&h);
    made.set_value(w);
    // Wait until a message is sent, then end without answering it.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_SENDMESSAGE);
  });
  HWND w = made.get_future().get();
  EXPECT_EQ(SendMessage(w, WM_APP, 0, 0), 0);
  owner.join();
  EXPECT_FALSE(IsWindow(w));
}

// What a page does while its job runs: wait for the event at most 200 ms at a time,
// dispatching whatever arrives meanwhile.
enum class WaitEnd { kSignalled, kQuit };
// With one handle, WAIT_OBJECT_0 means the event and WAIT_OBJECT_0 + 1 means input. A timeout
// after 200 ms matches neither and simply starts another wait. A false result from
// PumpWaitingMessages is taken as a quit request.
WaitEnd WaitPumping(HANDLE event) {
  for (;;) {
    DWORD r = MsgWaitForMultipleObjects(1, &event, FALSE, 200, QS_ALLINPUT);
    if (r == WAIT_OBJECT_0) return WaitEnd::kSignalled;
    if (r == WAIT_OBJECT_0 + 1 && !gk::user::PumpWaitingMessages()) return WaitEnd::kQuit;
  }
}

TEST(NestedPump, HandlerWaitsWhileAWorkerReports) {
  HANDLE done = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  std::vector<std::string> log;
  HWND w = nullptr;
  // `w` is captured by reference because the window is made after the handler. `log` needs no
  // lock: the worker only sends and posts, and the handler that writes the log runs on the
  // window's thread.
  Handler h = AppHandler([&](UINT n, WPARAM wp, LPARAM) -> LRESULT {
    if (n == 0) {
      log.push_back("start");
      std::thread worker([&] {
        // The send returns only when "sent" has been logged, so the three progress posts come
        // after it and the expected order is fixed.
        SendMessage(w, WM_APP + 2, 0, 0);
        for (int i = 1; i <= 3; ++i) PostMessage(w, WM_APP + 1, i, 0);
      });
      // The wait must precede the join. The worker's SendMessage needs this thread to pump, so
      // joining first would leave each waiting for the other.
      WaitEnd end = WaitPumping(done);
      worker.join();
      log.push_back(end == WaitEnd::kSignalled ? "signalled" : "quit");
    } else if (n == 1) {
      log.push_back("progress " + std::to_string(wp));
      if (wp == 3) SetEvent(done);  // the last report ends the run, as the relay does
    } else {
      log.push_back("sent");
    }
    return 0;
  });
  w = MakeWindow(&h);
  PostMessage(w, WM_APP, 0, 0);
  gk::user::PumpWaitingMessages();
  EXPECT_EQ(log, (std::vector<std::string>{"start", "sent", "progress 1", "progress 2", "progress 3", "signalled"}));
  DestroyWindow(w);
  CloseHandle(done);
}

TEST(Quit, EndsANestedWaitAndTheLoopAroundIt) {
  // This event is never set, so WaitPumping can come back only by way of the quit.
  HANDLE never = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  WaitEnd nested = WaitEnd::kSignalled;
  Handler h = AppHandler([&](UINT, WPARAM, LPARAM) -> LRESULT {
    PostQuitMessage(7);
    nested = WaitPumping(never);
    return 0;
  });
  HWND w = MakeWindow(&h);
  PostMessage(w, WM_APP, 0, 0);
  MSG msg;
  int loops = 0;
  BOOL r;
  // The nested wait has already met the quit by the time the handler returns, yet this loop must
  // end on it as well, with exit code 7. The inner pump therefore may not use the request up.
  while ((r = GetMessage(&msg, nullptr, 0, 0)) > 0) {
    DispatchMessage(&msg);
    // Stops the test if the quit is lost to this loop and messages keep coming.
    ASSERT_LT(++loops, 10);
  }
  EXPECT_EQ(r, 0);
  EXPECT_EQ(nested, WaitEnd::kQuit);
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_TRUE(Drain().empty()) << "the quit was taken once by each loop";
  DestroyWindow(w);
  CloseHandle(never);
}

TEST(MsgWait, ObjectsInputAndTimeOut) {
  // Manual-reset events stay signalled after a successful wait, which is why events[1] is reset by
  // hand before input is tested.
  HANDLE events[2] = {CreateEvent(nullptr, TRUE, FALSE, nullptr), CreateEvent(nullptr, TRUE, FALSE, nullptr)};
  EXPECT_EQ(MsgWaitForMultipleObjects(2, events, FALSE, 10, QS_ALLINPUT), WAIT_TIMEOUT);
  SetEvent(events[1]);
  EXPECT_EQ(MsgWaitForMultipleObjects(2, events, FALSE, 10, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  ResetEvent(events[1]);

  PostThreadMessage(GetCurrentThreadId(), WM_APP, 0, 0);
  // Input is reported as the index just past the handles: 2 here, and 0 in the wait without
  // handles further down.
  EXPECT_EQ(MsgWaitForMultipleObjects(2, events, FALSE, INFINITE, QS_POSTMESSAGE), WAIT_OBJECT_0 + 2);
  // The high word of the status holds the kinds now in the queue, the low word those that arrived
  // since the last check. Multiplying by 0x10001 puts the same bit in both.
  EXPECT_EQ(GetQueueStatus(QS_ALLINPUT), QS_POSTMESSAGE * 0x10001u);
  EXPECT_EQ(GetQueueStatus(QS_ALLPOSTMESSAGE), QS_ALLPOSTMESSAGE * 0x10001u);
  // The posted message is still in the queue, but the mask names timers only, so it must not end
  // the wait.
  EXPECT_EQ(MsgWaitForMultipleObjects(2, events, FALSE, 10, QS_TIMER), WAIT_TIMEOUT) << "not asked for";
  Drain();
  EXPECT_EQ(GetQueueStatus(QS_ALLINPUT), 0u);

  // Input posted by another thread wakes an endless wait.
  const DWORD me = GetCurrentThreadId();
  std::thread poster([me] { PostThreadMessage(me, WM_APP, 0, 0); });
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
  poster.join();
  Drain();

  HANDLE bogus = reinterpret_cast<HANDLE>(0x4321);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &bogus, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
  for (HANDLE e : events) CloseHandle(e);
}

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override { gk::user::SetTestClock(1000); }
  // Drain runs while the test clock stands still, so a timer it takes does not fall due again
  // meanwhile.
  void TearDown() override {
    Drain();
    gk::user::UseRealClock();
  }
};

struct Tick {
  HWND hwnd;
  UINT_PTR id;
  bool operator==(const Tick&) const = default;
};

// Takes the ticks without dispatching them, so no timer callback runs from here. Any other kind of
// message fails the test, so callers must have emptied the queue of posted ones.
std::vector<Tick> TakeTicks() {
  std::vector<Tick> ticks;
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    EXPECT_EQ(msg.message, WM_TIMER);
    ticks.push_back({msg.hwnd, msg.wParam});
  }
  return ticks;
}

TEST_F(TimerTest, DueTimersComeInOrderOnceEach) {
  HWND w = MakeWindow(nullptr);
  EXPECT_EQ(SetTimer(w, 1, 50, nullptr), 1u);
  EXPECT_EQ(SetTimer(w, 2, 20, nullptr), 2u);
  // With no window and id 0, SetTimer picks the id itself, so it has to be kept for comparing and
  // for KillTimer.
  UINT_PTR thread = SetTimer(nullptr, 0, 30, nullptr);
  ASSERT_NE(thread, 0u);
  EXPECT_TRUE(TakeTicks().empty());

  gk::user::AdvanceTestClock(25);  // 1025: only timer 2 (due 1020), restarted to 1045
  EXPECT_EQ(TakeTicks(), (std::vector<Tick>{{w, 2}}));
  gk::user::AdvanceTestClock(30);  // 1055: thread (1030), timer 2 (1045), timer 1 (1050)
  EXPECT_EQ(TakeTicks(), (std::vector<Tick>{{nullptr, thread}, {w, 2}, {w, 1}}));
  gk::user::AdvanceTestClock(1000);  // long overdue: still one message each
  EXPECT_EQ(TakeTicks().size(), 3u);

  // Posted messages go first; PM_NOREMOVE does not restart the timer.
  gk::user::AdvanceTestClock(100);
  PostMessage(w, WM_APP, 0, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_APP);
  // Timer 1 or 2 is due on both looks, since the clock has not moved and neither look takes it.
  // TakeTicks then still finds all three.
  ASSERT_TRUE(PeekMessage(&msg, w, WM_TIMER, WM_TIMER, PM_NOREMOVE));
  ASSERT_TRUE(PeekMessage(&msg, w, WM_TIMER, WM_TIMER, PM_NOREMOVE));
  EXPECT_EQ(TakeTicks().size(), 3u);

  EXPECT_TRUE(KillTimer(w, 1));
  EXPECT_FALSE(KillTimer(w, 1));
  EXPECT_TRUE(KillTimer(nullptr, thread));
  DestroyWindow(w);  // takes timer 2 with it
  gk::user::AdvanceTestClock(1000);
  EXPECT_TRUE(TakeTicks().empty());
}

TEST_F(TimerTest, SettingAnIdAgainRestartsIt) {
  HWND w = MakeWindow(nullptr);
  SetTimer(w, 17, 50, nullptr);
  gk::user::AdvanceTestClock(40);
  SetTimer(w, 17, 50, nullptr);  // a new request restarts the 50 ms
  gk::user::AdvanceTestClock(40);
  EXPECT_TRUE(TakeTicks().empty());
  // The second SetTimer came at 1040, so the timer is due at 1090. At 1080 it is silent, though
  // the first request would have fallen due at 1050; these last 10 ms reach 1090.
  gk::user::AdvanceTestClock(10);
  EXPECT_EQ(TakeTicks(), (std::vector<Tick>{{w, 17}}));

  // Thread timers: new ids unless an existing one is named; intervals below the
  // minimum are raised to it.
  UINT_PTR a = SetTimer(nullptr, 0, 0, nullptr);
  UINT_PTR b = SetTimer(nullptr, 0, 100, nullptr);
  EXPECT_NE(a, b);
  // Naming the existing id changes that timer instead of making a new one. Its interval goes from
  // the minimum to 100 ms, so the advance by USER_TIMER_MINIMUM below must not yield a tick.
  EXPECT_EQ(SetTimer(nullptr, a, 100, nullptr), a);
  gk::user::AdvanceTestClock(USER_TIMER_MINIMUM);
  EXPECT_TRUE(TakeTicks().empty());
  gk::user::AdvanceTestClock(100);
  EXPECT_EQ(TakeTicks().size(), 3u);  // a, b and window timer 17
  KillTimer(nullptr, a);
  KillTimer(nullptr, b);

  EXPECT_EQ(SetTimer(reinterpret_cast<HWND>(0x7777), 1, 10, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  DestroyWindow(w);
}

// A timer callback is a plain function pointer and cannot capture anything, so the ids are
// collected in a global. The test clears it first in case it runs more than once in a process.
std::vector<UINT_PTR> g_callbackIds;
void CALLBACK TimerCallback(HWND, UINT message, UINT_PTR id, DWORD) {
  EXPECT_EQ(message, WM_TIMER);
  g_callbackIds.push_back(id);
}
void CALLBACK OtherCallback(HWND, UINT, UINT_PTR, DWORD) { ADD_FAILURE() << "a forged callback ran"; }

TEST_F(TimerTest, CallbacksRunFromDispatch) {
  g_callbackIds.clear();
  int windowTicks = 0;
  // AppHandler would pass WM_TIMER straight to DefWindowProc, so a handler of its own is needed to
  // count the ticks that reach the window.
  Handler h = [&](HWND hw, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_TIMER) ++windowTicks;
    return DefWindowProc(hw, m, w, l);
  };
  HWND w = MakeWindow(&h);
  SetTimer(w, 5, 10, TimerCallback);
  UINT_PTR thread = SetTimer(nullptr, 0, 10, TimerCallback);
  // A WM_TIMER that no timer of this thread made does not call what it carries.
  PostMessage(w, WM_TIMER, 5, reinterpret_cast<LPARAM>(OtherCallback));
  gk::user::AdvanceTestClock(10);
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  EXPECT_EQ(g_callbackIds, (std::vector<UINT_PTR>{5, thread}));
  // A timer with a callback bypasses the window procedure, and the posted WM_TIMER does not reach
  // it either. Either one would have raised the count.
  EXPECT_EQ(windowTicks, 0);
  KillTimer(nullptr, thread);
  DestroyWindow(w);
}

TEST_F(TimerTest, AWaitingThreadWakesWhenItsTimerFallsDue) {
  std::promise<void> armed;
  MSG got{};
  std::thread waiter([&] {
    UINT_PTR id = SetTimer(nullptr, 0, 100, nullptr);
    // The timer must be set before the main thread moves the clock. Set afterwards, it would fall
    // due 100 ms past a clock that no longer advances, and GetMessage would wait for ever.
    armed.set_value();
    GetMessage(&got, nullptr, 0, 0);
    EXPECT_EQ(got.wParam, id);
    KillTimer(nullptr, id);
  });
  armed.get_future().wait();
  gk::user::AdvanceTestClock(100);
  // `got` is written by the waiter without a lock, so it is read here only after the join.
  waiter.join();
  EXPECT_EQ(got.message, WM_TIMER);
}

TEST(RealClockTimer, WakesGetMessage) {
  UINT_PTR id = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, nullptr);
  MSG msg;
  ASSERT_GT(GetMessage(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.message, WM_TIMER);
  // The timer is left running after its first message, so it falls due again and can satisfy the
  // bounded wait below.
  EXPECT_EQ(msg.wParam, id);
  // And a bounded wait reports it as input.
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 5000, QS_TIMER), WAIT_OBJECT_0);
  // The wait reports the tick without removing it. Killing the timer first means no new tick can
  // follow once the queue is drained.
  KillTimer(nullptr, id);
  Drain();
}

}  // namespace
