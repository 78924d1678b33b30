// Window classes, window creation and destruction, window words, properties, texts and
// registered messages.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/winerror.h"
#include "platform/kernel/threadid.h"
#include "platform/user/message.h"
#include "platform/user/window.h"

namespace {

// Every message of interest, as "<window name>:<message>".
std::vector<std::string> g_log;

// Asks the default procedure directly, so the window's own procedure does not run again while it
// is still logging a message. The returned length excludes the terminator and sets the string's
// size; names longer than 63 bytes would come back shortened.
std::string NameOf(HWND hwnd) {
  char buffer[64];
  LRESULT n = DefWindowProc(hwnd, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer));
  return std::string(buffer, static_cast<size_t>(n));
}

// Writes the log that the ordering tests compare. It is installed as the class procedure, so it
// already runs while CreateWindowEx has not yet returned a handle to the test.
LRESULT CALLBACK LoggingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: {
      // The default handling goes first because the entry below reads the window's text, which is
      // stored while this message is handled. Its result is passed on unchanged, as a zero here
      // would end the creation.
      LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
      g_log.push_back(NameOf(hwnd) + ":NCCREATE");
      return r;
    }
    case WM_CREATE: {
      // The name is compared with strcmp further down, so windows of this class must be created
      // with a name that is not null.
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
      g_log.push_back(NameOf(hwnd) + ":CREATE");
      // A window named "refuse" turns its creation down.
      return std::strcmp(cs->lpszName, "refuse") == 0 ? -1 : 0;
    }
    // The name is read from the live window, so the text must still be there during both
    // destruction messages.
    case WM_DESTROY: g_log.push_back(NameOf(hwnd) + ":DESTROY"); return 0;
    case WM_NCDESTROY: g_log.push_back(NameOf(hwnd) + ":NCDESTROY"); return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

// Registers the class afresh for each test and removes it afterwards. A test has to destroy its
// windows: a class that still has some cannot be unregistered, and the next SetUp would then fail
// on the duplicate name.
class WindowTest : public ::testing::Test {
 protected:
  static constexpr const char* kClass = "GkWindowTest";
  void SetUp() override {
    g_log.clear();
    WNDCLASSA wc{};
    wc.lpfnWndProc = LoggingProc;
    // Room for two pointer-sized words, at offsets 0 and sizeof(LONG_PTR). WindowWords depends on
    // exactly this size for its range checks.
    wc.cbWndExtra = 2 * static_cast<int>(sizeof(LONG_PTR));
    wc.lpszClassName = kClass;
    atom_ = RegisterClass(&wc);
    ASSERT_NE(atom_, 0);
  }
  // The result is ignored on purpose of the tests that have already unregistered the class
  // themselves.
  void TearDown() override { UnregisterClass(kClass, nullptr); }

  // With WS_CHILD in the style, the parent argument is the parent; without it, the same argument
  // makes that window the owner. Gives null when the creation is refused.
  HWND Make(const char* name, HWND parent = nullptr, DWORD style = 0, LPVOID param = nullptr) {
    return CreateWindowEx(0, kClass, name, style, 1, 2, 30, 40, parent, nullptr, nullptr, param);
  }
  ATOM atom_ = 0;
};

TEST_F(WindowTest, ClassNamesIgnoreCaseAndRegisterOnce) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = LoggingProc;
  wc.lpszClassName = "GKWINDOWTEST";
  // The fixture has already registered this name in another case, so the second registration must
  // fail.
  EXPECT_EQ(RegisterClass(&wc), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);

  WNDCLASSA info{};
  ASSERT_TRUE(GetClassInfo(nullptr, "gkwindowtest", &info));
  EXPECT_EQ(info.lpfnWndProc, LoggingProc);
  // The name comes back in the spelling used at registration, not in that of the query.
  EXPECT_STREQ(info.lpszClassName, kClass);

  HWND byUpper = CreateWindowEx(0, "GKWINDOWTEST", "a", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  HWND byAtom = CreateWindowEx(0, MAKEINTATOM(atom_), "b", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(IsWindow(byUpper));
  EXPECT_TRUE(IsWindow(byAtom));

  // Two windows of the class exist at this point. Both must go before the class can be
  // unregistered, which then works with a third spelling of the name.
  EXPECT_FALSE(UnregisterClass(kClass, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
  DestroyWindow(byUpper);
  DestroyWindow(byAtom);
  EXPECT_TRUE(UnregisterClass("gkWindowTest", nullptr));
  EXPECT_FALSE(UnregisterClass(kClass, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);

  EXPECT_EQ(CreateWindowEx(0, kClass, "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

TEST_F(WindowTest, RejectsBadClasses) {
  WNDCLASSA noProc{};
  noProc.lpszClassName = "GkNoProc";
  WNDCLASSA noName{};
  noName.lpfnWndProc = LoggingProc;
  WNDCLASSA hugeExtra{};
  hugeExtra.lpfnWndProc = LoggingProc;
  hugeExtra.lpszClassName = "GkHugeExtra";
  hugeExtra.cbWndExtra = GK_MAX_EXTRA_BYTES + 1;
  // Copied from hugeExtra so that the procedure and the name are valid and the negative size is
  // the one thing left to reject.
  WNDCLASSA negativeExtra = hugeExtra;
  negativeExtra.cbWndExtra = -4;
  for (const WNDCLASSA* wc : {&noProc, &noName, &hugeExtra, &negativeExtra}) {
    EXPECT_EQ(RegisterClass(wc), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  EXPECT_EQ(RegisterClass(nullptr), 0);
}

TEST_F(WindowTest, CreationAndDestructionOrder) {
  int param = 5;
  HWND parent = Make("P", nullptr, WS_BORDER, &param);
  ASSERT_NE(parent, nullptr);
  HWND c1 = Make("C1", parent, WS_CHILD);
  HWND g = Make("G", c1, WS_CHILD);
  HWND c2 = Make("C2", parent, WS_CHILD);
  // No WS_CHILD here, so P becomes the owner of O and not its parent. This decides its place in
  // the destruction order below.
  HWND owned = Make("O", parent);
  EXPECT_EQ(g_log, (std::vector<std::string>{"P:NCCREATE", "P:CREATE", "C1:NCCREATE", "C1:CREATE", "G:NCCREATE",
                                             "G:CREATE", "C2:NCCREATE", "C2:CREATE", "O:NCCREATE", "O:CREATE"}));
  EXPECT_EQ(GetWindowLongPtr(c1, GWLP_HWNDPARENT), reinterpret_cast<LONG_PTR>(parent));
  // The same index gives the parent of a child window and the owner of an owned one.
  EXPECT_EQ(GetWindowLongPtr(owned, GWLP_HWNDPARENT), reinterpret_cast<LONG_PTR>(parent));
  // An overlapped window always has a caption.
  EXPECT_EQ(GetWindowLongPtr(parent, GWL_STYLE), static_cast<LONG_PTR>(WS_CAPTION | WS_CLIPSIBLINGS));

  g_log.clear();
  ASSERT_TRUE(DestroyWindow(parent));
  // Owned windows go first and completely, before P hears anything. Then DESTROY travels from
  // parent to child and NCDESTROY comes back from child to parent: C1, G, then G, C1, and the same
  // for C2. P gets its NCDESTROY last, when its children are gone.
  EXPECT_EQ(g_log, (std::vector<std::string>{"O:DESTROY", "O:NCDESTROY", "P:DESTROY", "C1:DESTROY", "G:DESTROY",
                                             "G:NCDESTROY", "C1:NCDESTROY", "C2:DESTROY", "C2:NCDESTROY",
                                             "P:NCDESTROY"}));
  for (HWND h : {parent, c1, g, c2, owned}) EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(DestroyWindow(parent));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(WindowTest, CreateStructCarriesTheArguments) {
  struct Seen {
    CREATESTRUCTA cs;
    std::string name, cls;
  };
  // Static because a lambda that captures nothing is needed to convert to a WNDPROC, and it can
  // still reach a static local.
  static Seen seen;
  WNDCLASSA wc{};
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_CREATE) {
      seen.cs = *reinterpret_cast<CREATESTRUCTA*>(l);
      // The texts are copied into strings during the message, since the structure holds mere
      // pointers that need not outlive the creation call.
      seen.name = seen.cs.lpszName;
      seen.cls = seen.cs.lpszClass;
    }
    return DefWindowProc(h, m, w, l);
  };
  wc.lpszClassName = "GkCreateStruct";
  ASSERT_NE(RegisterClass(&wc), 0);
  int param = 0;
  HWND w = CreateWindowEx(WS_EX_TOOLWINDOW, "GkCreateStruct", "title", WS_POPUP, 10, 20, 300, 400, HWND_MESSAGE,
                          nullptr, nullptr, &param);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(seen.cs.lpCreateParams, &param);
  EXPECT_EQ(seen.cs.x, 10);
  EXPECT_EQ(seen.cs.y, 20);
  EXPECT_EQ(seen.cs.cx, 300);
  EXPECT_EQ(seen.cs.cy, 400);
  EXPECT_EQ(seen.cs.hwndParent, HWND_MESSAGE);
  EXPECT_EQ(seen.cs.style, static_cast<LONG>(WS_POPUP));
  EXPECT_EQ(seen.cs.dwExStyle, WS_EX_TOOLWINDOW);
  EXPECT_EQ(seen.name, "title");
  EXPECT_EQ(seen.cls, "GkCreateStruct");
  DestroyWindow(w);
  UnregisterClass("GkCreateStruct", nullptr);
}

TEST_F(WindowTest, RefusedCreationLeavesNoWindow) {
  EXPECT_EQ(Make("refuse"), nullptr);
  // Returning -1 from WM_CREATE still brings both destruction messages, so a procedure can free
  // there what it set up in WM_NCCREATE.
  EXPECT_EQ(g_log, (std::vector<std::string>{"refuse:NCCREATE", "refuse:CREATE", "refuse:DESTROY",
                                             "refuse:NCDESTROY"}));
  EXPECT_TRUE(UnregisterClass(kClass, nullptr)) << "a refused window still counted";
  // The class was just unregistered, so it has to be registered again for the rest of the test.
  SetUp();

  // A child without a parent is refused before anything runs.
  g_log.clear();
  EXPECT_EQ(Make("orphan", nullptr, WS_CHILD), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_TLW_WITH_WSCHILD);
  EXPECT_TRUE(g_log.empty());
}

TEST_F(WindowTest, HandlesAreNotReusedSoon) {
  std::set<HWND> seen;
  for (int i = 0; i < 200; ++i) {
    HWND w = Make("x");
    ASSERT_NE(w, nullptr);
    // Each window is destroyed before the next is made, which would invite reuse of its handle.
    // The insert reports false if a handle turns up a second time within the 200 rounds.
    EXPECT_TRUE(seen.insert(w).second);
    DestroyWindow(w);
  }
}

// Answers WM_APP itself and hands the rest to the procedure stored in the "previous" property.
// That property must be set before any message other than WM_APP arrives.
LRESULT CALLBACK Subclass(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP) return 1000 + static_cast<LRESULT>(wParam);
  auto previous = reinterpret_cast<WNDPROC>(GetProp(hwnd, "previous"));
  return CallWindowProc(previous, hwnd, message, wParam, lParam);
}

TEST_F(WindowTest, WindowWords) {
  HWND w = Make("words");
  // The setter returns the previous value, which is 0 for a new window.
  EXPECT_EQ(SetWindowLongPtr(w, GWLP_USERDATA, 77), 0);
  EXPECT_EQ(SetWindowLongPtr(w, GWLP_USERDATA, 78), 77);
  EXPECT_EQ(GetWindowLongPtr(w, GWLP_USERDATA), 78);

  // Extra bytes: in range works, past the end or before it fails without touching memory.
  EXPECT_EQ(SetWindowLongPtr(w, static_cast<int>(sizeof(LONG_PTR)), -5), 0);
  EXPECT_EQ(GetWindowLongPtr(w, static_cast<int>(sizeof(LONG_PTR))), -5);
  EXPECT_EQ(GetWindowLongPtr(w, 0), 0);
  // With 8-byte words the extra area has 16 bytes. Offset 9 would read up to byte 17, offset 16
  // starts just past the end, and the negative values match no predefined index.
  for (int bad : {static_cast<int>(sizeof(LONG_PTR)) + 1, 2 * static_cast<int>(sizeof(LONG_PTR)), 1 << 30, -1, -100}) {
    // A result of 0 is also a legal stored value, so the error code is what proves the failure. It
    // is cleared first to keep an older error from passing for a new one.
    SetLastError(0);
    EXPECT_EQ(GetWindowLongPtr(w, bad), 0) << bad;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX) << bad;
    EXPECT_EQ(SetWindowLongPtr(w, bad, 1), 0) << bad;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX) << bad;
  }

  // Replacing the procedure; the old one stays reachable through CallWindowProc.
  LONG_PTR old = SetWindowLongPtr(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Subclass));
  EXPECT_EQ(old, reinterpret_cast<LONG_PTR>(LoggingProc));
  SetProp(w, "previous", reinterpret_cast<HANDLE>(old));
  // Subclass answers this one: 1000 + 5. The next message goes on to LoggingProc, which reports
  // the five bytes of "words".
  EXPECT_EQ(SendMessage(w, WM_APP, 5, 0), 1005);
  EXPECT_EQ(SendMessage(w, WM_GETTEXTLENGTH, 0, 0), 5);

  DestroyWindow(w);
  SetLastError(0);
  EXPECT_EQ(GetWindowLongPtr(w, GWLP_USERDATA), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(WindowTest, Properties) {
  HWND w = Make("props");
  HANDLE a = reinterpret_cast<HANDLE>(0x1234);
  HANDLE b = reinterpret_cast<HANDLE>(0x5678);
  EXPECT_TRUE(SetProp(w, "Relay", a));
  EXPECT_EQ(GetProp(w, "RELAY"), a);
  // Names ignore case, so this replaces the value stored as "Relay" and adds no second property.
  EXPECT_TRUE(SetProp(w, "relay", b));
  EXPECT_EQ(GetProp(w, "Relay"), b);
  EXPECT_TRUE(SetProp(w, MAKEINTATOM(0xC123), a));
  EXPECT_EQ(GetProp(w, MAKEINTATOM(0xC123)), a);
  EXPECT_EQ(GetProp(w, "missing"), nullptr);
  EXPECT_EQ(RemoveProp(w, "relay"), b);
  EXPECT_EQ(GetProp(w, "relay"), nullptr);
  EXPECT_EQ(RemoveProp(w, "relay"), nullptr);
  DestroyWindow(w);
  // The property with the numeric key was never removed; it becomes unreachable with its window.
  EXPECT_EQ(GetProp(w, MAKEINTATOM(0xC123)), nullptr);
  EXPECT_FALSE(SetProp(w, "relay", a));
}

TEST_F(WindowTest, TextNeverCutsACharacter) {
  // "aé€" is 1 + 2 + 3 bytes.
  HWND w = Make("a\xC3\xA9\xE2\x82\xAC");
  // The size includes the terminator. Size 4 leaves 3 bytes, enough for "a" and the two-byte
  // letter; size 6 leaves 5, but the last character would need 6, so the result stays at 3 bytes.
  struct Case {
    WPARAM size;
    std::string expected;
  } cases[] = {{0, ""},           {1, ""},
               {2, "a"},          {3, "a"},
               {4, "a\xC3\xA9"},  {6, "a\xC3\xA9"},
               {7, "a\xC3\xA9\xE2\x82\xAC"}, {64, "a\xC3\xA9\xE2\x82\xAC"}};
  for (const Case& c : cases) {
    char buffer[64];
    // The filler shows whether a byte beyond the given size was touched.
    std::memset(buffer, 'x', sizeof buffer);
    LRESULT n = SendMessage(w, WM_GETTEXT, c.size, reinterpret_cast<LPARAM>(buffer));
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), c.expected) << c.size;
    // With size 0 there is no room even for the terminator, so the first byte must keep its
    // filler, as checked below.
    if (c.size > 0) {
      EXPECT_EQ(buffer[n], '\0') << c.size;
    }
    if (c.size < sizeof buffer) {
      EXPECT_EQ(buffer[c.size], 'x') << "wrote past the buffer, size " << c.size;
    }
  }
  EXPECT_TRUE(SendMessage(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("new")));
  EXPECT_EQ(SendMessage(w, WM_GETTEXTLENGTH, 0, 0), 3);
  SendMessage(w, WM_CLOSE, 0, 0);  // the default handling destroys the window
  EXPECT_FALSE(IsWindow(w));
}

TEST_F(WindowTest, OtherThreadsSeeButDoNotDestroy) {
  HWND w = Make("mine");
  const DWORD me = GetCurrentThreadId();
  // The starting values are the opposite of the expected ones, so a result that was never assigned
  // fails the test.
  BOOL seen = FALSE, destroyed = TRUE;
  DWORD owner = 0, pid = 0, error = 0;
  HWND childOfOther = reinterpret_cast<HWND>(1);
  std::thread([&] {
    seen = IsWindow(w);
    owner = GetWindowThreadProcessId(w, &pid);
    destroyed = DestroyWindow(w);
    // The last error belongs to the thread that made the call, so it has to be read here and not
    // after the join.
    error = GetLastError();
    childOfOther = CreateWindowEx(0, kClass, "c", WS_CHILD, 0, 0, 0, 0, w, nullptr, nullptr, nullptr);
  }).join();
  EXPECT_TRUE(seen);
  EXPECT_EQ(owner, me);
  EXPECT_EQ(pid, GetCurrentProcessId());
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(error, ERROR_ACCESS_DENIED);
  EXPECT_EQ(childOfOther, nullptr);
  EXPECT_TRUE(IsWindow(w));
  DestroyWindow(w);
  EXPECT_EQ(GetWindowThreadProcessId(w, nullptr), 0u);
}

TEST_F(WindowTest, WindowsGoWithTheirThread) {
  HWND w = nullptr;
  // The window is deliberately left alive when the thread ends. Once join returns, the cleanup
  // must be complete, as the checks below follow at once.
  std::thread([&] { w = Make("worker"); }).join();
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_FALSE(PostMessage(w, WM_APP, 0, 0));
  EXPECT_EQ(SendMessage(w, WM_APP, 0, 0), 0);
  // Succeeds only if the ended thread's window no longer counts against the class. SetUp then
  // registers the class again for TearDown.
  EXPECT_TRUE(UnregisterClass(kClass, nullptr));
  SetUp();
}

TEST(RegisteredMessages, SameNameSameNumberEverywhere) {
  UINT a = RegisterWindowMessage("TVM_SELCHANGE");
  UINT b = RegisterWindowMessage("tvm_selchange");
  UINT c = RegisterWindowMessage("NEM_GETPOS-{C513E47E-D128-4513-8460-B6C944A49131}");
  UINT fromThread = 0;
  // Registered from another thread and in a third spelling, the name must still give the same
  // number.
  std::thread([&] { fromThread = RegisterWindowMessage("Tvm_SelChange"); }).join();
  EXPECT_GE(a, GK_FIRST_REGISTERED_MESSAGE);
  EXPECT_LE(a, GK_LAST_REGISTERED_MESSAGE);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, fromThread);
  EXPECT_NE(a, c);
  EXPECT_GE(c, GK_FIRST_REGISTERED_MESSAGE);
  EXPECT_EQ(RegisterWindowMessage(""), 0u);
  EXPECT_EQ(RegisterWindowMessage(nullptr), 0u);
}

}  // namespace
