// Window objects: the handle map and its temporary objects, subclassing, the end of a
// window object, message pre-translation up the parents, the message loop, and the
// application's profile and wait cursor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/afx/winapp.h"
#include "platform/dialogs/messageboxdialog.h"
#include "platform/kernel/threadid.h"
#include "platform/registry/registry.h"
#include "platform/shell/profile.h"
#include "platform/user/cursor.h"
#include "platform/user/hooks.h"
#include "platform/user/resimages.h"
#include "platform/user/nonclient.h"
#include "tests/support/registry_home.h"

namespace {

std::vector<std::string> g_log;

// The procedure of windows made without the class library.
LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 5) {
    g_log.push_back("original:" + std::to_string(wParam));
    return 50;
  }
  if (message == WM_TIMER) g_log.push_back("original:timer");
  return DefWindowProc(hwnd, message, wParam, lParam);
}

class AfxWnd : public ::testing::Test {
 protected:
  static constexpr const char* kPlainClass = "GkAfxPlain";

  void SetUp() override {
    g_log.clear();
    WNDCLASSA wc{};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = kPlainClass;
    ASSERT_NE(RegisterClass(&wc), 0);
  }
  void TearDown() override {
    for (HWND hwnd : made_) DestroyWindow(hwnd);
    CWnd::DeleteTempMap();
    CDC::DeleteTempMap();
    CGdiObject::DeleteTempMap();
    UnregisterClass(kPlainClass, nullptr);
  }

  HWND Plain(HWND parent = nullptr, int id = 0) {
    HWND hwnd = CreateWindowEx(0, kPlainClass, "plain", parent != nullptr ? WS_CHILD : WS_POPUP, 0, 0, 10, 10,
                               parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
    if (parent == nullptr) made_.push_back(hwnd);
    return hwnd;
  }

  std::vector<HWND> made_;
};

// A thread whose loop the tests run: it ends itself once idle processing has freed
// the temporary objects.
class CTestThread : public CWinThread {
 public:
  size_t windowsAtIdle = 99;
  size_t dcsAtIdle = 99;
  std::vector<LONG> idleCounts;

  BOOL OnIdle(LONG count) override {
    idleCounts.push_back(count);
    const BOOL more = CWinThread::OnIdle(count);
    if (!more) {
      windowsAtIdle = gk::afx::TemporaryWindowCount();
      dcsAtIdle = gk::afx::TemporaryDcCount();
      PostQuitMessage(7);
    }
    return more;
  }
};

// A window that makes temporary objects while it handles a message.
class CTemporaryMaker : public CWnd {
 public:
  HWND other = nullptr;
  HDC dc = nullptr;

 protected:
  afx_msg LRESULT OnMake(WPARAM, LPARAM) {
    CWnd* temp = FromHandle(other);
    g_log.push_back(temp != nullptr && FromHandlePermanent(other) == nullptr ? "temporary" : "wrong");
    CDC::FromHandle(dc);
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTemporaryMaker, CWnd)
  ON_MESSAGE(WM_USER + 9, OnMake)
END_MESSAGE_MAP()

TEST_F(AfxWnd, TemporaryObjectsGoAtIdlePermanentOnesStay) {
  HWND loose = Plain();
  HWND bound = Plain();
  CWnd* temp = CWnd::FromHandle(loose);
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(temp->m_hWnd, loose);
  EXPECT_EQ(CWnd::FromHandle(loose), temp);  // one temporary per handle
  EXPECT_EQ(CWnd::FromHandlePermanent(loose), nullptr);
  EXPECT_EQ(CWnd::FromHandle(nullptr), nullptr);

  CWnd permanent;
  ASSERT_TRUE(permanent.Attach(bound));
  EXPECT_FALSE(CWnd().Attach(bound));  // a handle has one permanent object
  EXPECT_EQ(CWnd::FromHandle(bound), &permanent);
  EXPECT_EQ(gk::afx::TemporaryWindowCount(), 1u);

  // Temporary drawing objects take the handle's kind.
  LOGFONT lf = gk::gdi::MakeLogFont(-12, FW_BOLD, "Arial");
  HFONT font = CreateFontIndirect(&lf);
  CFont* tempFont = CFont::FromHandle(font);
  ASSERT_NE(tempFont, nullptr);
  EXPECT_TRUE(tempFont->IsKindOf(RUNTIME_CLASS(CFont)));
  EXPECT_EQ(CBitmap::FromHandle(reinterpret_cast<HBITMAP>(font)), nullptr);  // not a bitmap
  EXPECT_EQ(gk::afx::TemporaryGdiObjectCount(), 1u);

  // The loop's idle processing frees them; the permanent object stays.
  CTestThread thread;
  CTemporaryMaker maker;
  ASSERT_TRUE(maker.CreateEx(0, AfxRegisterWndClass(0), "maker", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  maker.other = loose;
  maker.dc = CreateCompatibleDC(nullptr);
  maker.PostMessage(WM_USER + 9);
  EXPECT_EQ(thread.Run(), 7);
  EXPECT_EQ(g_log, (std::vector<std::string>{"temporary"}));
  EXPECT_EQ(thread.idleCounts, (std::vector<LONG>{0, 1}));
  EXPECT_EQ(thread.windowsAtIdle, 0u);
  EXPECT_EQ(thread.dcsAtIdle, 0u);
  EXPECT_EQ(gk::afx::TemporaryGdiObjectCount(), 0u);
  EXPECT_EQ(CWnd::FromHandlePermanent(bound), &permanent);
  EXPECT_EQ(permanent.Detach(), bound);
  EXPECT_EQ(CWnd::FromHandlePermanent(bound), nullptr);

  DeleteDC(maker.dc);
  DeleteObject(font);
}

// A subclassed control: its map first, the original procedure behind it.
class CSubclassed : public CWnd {
 protected:
  void PreSubclassWindow() override { g_log.push_back("presubclass"); }
  afx_msg LRESULT OnPoke(WPARAM wParam, LPARAM lParam) {
    g_log.push_back("map:" + std::to_string(wParam));
    return Default() + static_cast<LRESULT>(lParam);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSubclassed, CWnd)
  ON_MESSAGE(WM_USER + 5, OnPoke)
END_MESSAGE_MAP()

TEST_F(AfxWnd, SubclassedDialogItemRunsItsMapBeforeTheOriginalProcedure) {
  HWND dialog = Plain();
  HWND item = Plain(dialog, 1001);
  CWnd* parent = CWnd::FromHandle(dialog);
  EXPECT_EQ(parent->GetDlgItem(1001)->m_hWnd, item);  // a temporary object so far
  CSubclassed wnd;
  EXPECT_FALSE(wnd.SubclassDlgItem(1002, parent));
  ASSERT_TRUE(wnd.SubclassDlgItem(1001, parent));
  EXPECT_EQ(parent->GetDlgItem(1001), &wnd);
  EXPECT_EQ(SendMessage(item, WM_USER + 5, 3, 4), 54);
  SendMessage(item, WM_TIMER, 1, 0);  // not in the map: straight to the original
  EXPECT_EQ(g_log, (std::vector<std::string>{"presubclass", "map:3", "original:3", "original:timer"}));
  EXPECT_FALSE(CSubclassed().SubclassWindow(item));  // already bound

  g_log.clear();
  EXPECT_EQ(wnd.UnsubclassWindow(), item);
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtr(item, GWLP_WNDPROC)), &PlainProc);
  EXPECT_EQ(SendMessage(item, WM_USER + 5, 8, 0), 50);
  EXPECT_EQ(g_log, (std::vector<std::string>{"original:8"}));
  EXPECT_EQ(wnd.m_hWnd, nullptr);
}

TEST_F(AfxWnd, DialogItemNumbers) {
  HWND dialog = Plain();
  Plain(dialog, 5);
  CWnd* wnd = CWnd::FromHandle(dialog);
  struct Case {
    const char* text;
    BOOL isSigned;
    UINT value;
    BOOL translated;
  };
  const Case cases[] = {
      {" 12 ", TRUE, 12, TRUE},          {"-5", TRUE, static_cast<UINT>(-5), TRUE}, {"-5", FALSE, 0, FALSE},
      {"4294967295", FALSE, 4294967295u, TRUE}, {"2147483648", TRUE, 0, FALSE},  {"12ab", TRUE, 0, FALSE},
      {"", TRUE, 0, FALSE},              {"абв", TRUE, 0, FALSE},
  };
  for (const Case& c : cases) {
    wnd->SetDlgItemText(5, c.text);
    BOOL translated = -1;
    EXPECT_EQ(wnd->GetDlgItemInt(5, &translated, c.isSigned), c.value) << c.text;
    EXPECT_EQ(translated, c.translated) << c.text;
  }
  wnd->SetDlgItemInt(5, static_cast<UINT>(-42));
  CString text;
  wnd->GetDlgItemText(5, text);
  EXPECT_STREQ(text, "-42");
  BOOL translated = TRUE;
  EXPECT_EQ(wnd->GetDlgItemInt(6, &translated), 0u);  // no such item
  EXPECT_FALSE(translated);
}

// Messages to every descendant: all windows, or only those with an object.
class CCounting : public CWnd {
 public:
  int got = 0;

 protected:
  afx_msg LRESULT OnCount(WPARAM, LPARAM) {
    ++got;
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CCounting, CWnd)
  ON_MESSAGE(WM_USER + 5, OnCount)
END_MESSAGE_MAP()

TEST_F(AfxWnd, MessagesToDescendants) {
  CWnd top;
  ASSERT_TRUE(top.CreateEx(0, AfxRegisterWndClass(0), "top", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
  CCounting child, grandchild;
  ASSERT_TRUE(child.Create(nullptr, "child", WS_CHILD, CRect(0, 0, 20, 20), &top, 1));
  HWND plain = Plain(top.m_hWnd, 2);
  ASSERT_TRUE(grandchild.Create(nullptr, "grandchild", WS_CHILD, CRect(0, 0, 5, 5), &child, 3));
  EXPECT_EQ(top.GetDescendantWindow(3), &grandchild);
  EXPECT_EQ(top.GetDescendantWindow(3, FALSE), nullptr);

  top.SendMessageToDescendants(WM_USER + 5, 1, 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"original:1"}));
  top.SendMessageToDescendants(WM_USER + 5, 2, 0, FALSE);
  top.SendMessageToDescendants(WM_USER + 5, 3, 0, TRUE, TRUE);  // the plain window is left out
  EXPECT_EQ(child.got, 3);
  EXPECT_EQ(grandchild.got, 2);
  EXPECT_EQ(g_log, (std::vector<std::string>{"original:1", "original:2"}));
  EXPECT_EQ(CWnd::FromHandle(plain)->GetParent(), &top);
}

// The window rectangle around a client rectangle follows the window's frame.
TEST_F(AfxWnd, CalcWindowRectAddsTheFrame) {
  CWnd wnd;
  ASSERT_TRUE(wnd.CreateEx(WS_EX_CLIENTEDGE, AfxRegisterWndClass(0), "framed", WS_POPUP | WS_CAPTION | WS_THICKFRAME,
                           10, 10, 300, 200, nullptr, nullptr));
  for (UINT adjust : {0u, 1u}) {
    CRect rect(0, 0, 100, 50);
    wnd.CalcWindowRect(&rect, adjust);
    CRect expected(0, 0, 100, 50);
    AdjustWindowRectEx(&expected, wnd.GetStyle(), FALSE, adjust == 0 ? 0 : WS_EX_CLIENTEDGE);
    EXPECT_EQ(rect, expected) << adjust;
  }
  CRect window, client;
  wnd.GetWindowRect(&window);
  wnd.GetClientRect(&client);
  wnd.CalcWindowRect(&client, 1);
  EXPECT_EQ(client.Width(), window.Width());
  EXPECT_EQ(client.Height(), window.Height());
}

// Window objects made with new that delete themselves when their window goes.
int g_deleted = 0;

class CSelfDeleting : public CWnd {
 public:
  bool refuse = false;
  std::string payload = std::string(100, 'x');  // a leak would show under the sanitizer

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs) { return refuse ? -1 : CWnd::OnCreate(cs); }
  void PostNcDestroy() override {
    ++g_deleted;
    delete this;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSelfDeleting, CWnd)
  ON_WM_CREATE()
END_MESSAGE_MAP()

TEST_F(AfxWnd, WindowThatDeletesItselfWhenDestroyed) {
  g_deleted = 0;
  // Destroyed three ways: by the window call, by WM_CLOSE's default handling, and with
  // its parent; and once refused during creation.
  auto* one = new CSelfDeleting;
  ASSERT_TRUE(one->CreateEx(0, AfxRegisterWndClass(0), "one", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  HWND first = one->m_hWnd;
  EXPECT_TRUE(DestroyWindow(first));
  EXPECT_EQ(g_deleted, 1);
  EXPECT_EQ(CWnd::FromHandlePermanent(first), nullptr);

  auto* two = new CSelfDeleting;
  ASSERT_TRUE(two->CreateEx(0, AfxRegisterWndClass(0), "two", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  two->SendMessage(WM_CLOSE);
  EXPECT_EQ(g_deleted, 2);

  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "parent", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  auto* child = new CSelfDeleting;
  ASSERT_TRUE(child->Create(nullptr, "child", WS_CHILD, CRect(0, 0, 5, 5), &parent, 3));
  EXPECT_TRUE(parent.DestroyWindow());
  EXPECT_EQ(g_deleted, 3);
  EXPECT_EQ(parent.m_hWnd, nullptr);  // a member object is unbound, not deleted

  auto* refused = new CSelfDeleting;
  refused->refuse = true;
  EXPECT_FALSE(refused->CreateEx(0, AfxRegisterWndClass(0), "no", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  EXPECT_EQ(g_deleted, 4);

  // A bound object that goes first takes its window with it.
  HWND gone;
  {
    CWnd scoped;
    ASSERT_TRUE(scoped.CreateEx(0, AfxRegisterWndClass(0), "scoped", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    gone = scoped.m_hWnd;
  }
  EXPECT_FALSE(IsWindow(gone));
  EXPECT_EQ(CWnd::FromHandlePermanent(gone), nullptr);
}

// Pre-translation from the window a message is for, up through its parents.
class CTranslating : public CWnd {
 public:
  std::string name;
  bool take = false;
  BOOL PreTranslateMessage(MSG* msg) override {
    g_log.push_back(name + ":" + std::to_string(msg->message));
    return take ? TRUE : CWnd::PreTranslateMessage(msg);
  }
};

TEST_F(AfxWnd, PreTranslationWalksUpToTheStopWindow) {
  CTranslating top, middle, leaf;
  top.name = "top";
  middle.name = "middle";
  leaf.name = "leaf";
  ASSERT_TRUE(top.CreateEx(0, AfxRegisterWndClass(0), "top", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
  ASSERT_TRUE(middle.Create(nullptr, "middle", WS_CHILD, CRect(0, 0, 40, 40), &top, 1));
  // A window without an object between them is passed over.
  HWND plain = Plain(middle.m_hWnd, 2);
  ASSERT_TRUE(leaf.Create(nullptr, "leaf", WS_CHILD, CRect(0, 0, 20, 20), CWnd::FromHandle(plain), 3));

  MSG msg{leaf.m_hWnd, WM_KEYDOWN, 0, 0, 0, POINT{0, 0}};
  EXPECT_FALSE(CWnd::WalkPreTranslateTree(top.m_hWnd, &msg));
  EXPECT_EQ(g_log, (std::vector<std::string>{"leaf:256", "middle:256", "top:256"}));

  g_log.clear();
  middle.take = true;
  EXPECT_TRUE(CWnd::WalkPreTranslateTree(top.m_hWnd, &msg));
  EXPECT_EQ(g_log, (std::vector<std::string>{"leaf:256", "middle:256"}));

  g_log.clear();
  EXPECT_FALSE(CWnd::WalkPreTranslateTree(leaf.m_hWnd, &msg));  // stops at the leaf
  EXPECT_EQ(g_log, (std::vector<std::string>{"leaf:256"}));
}

// A modal loop: shown at its first idle moment, asked whether to go on after every
// message, ended from a handler.
class CModalWnd : public CWnd {
 public:
  int continueCalls = 0;
  BOOL ContinueModal() override {
    ++continueCalls;
    return CWnd::ContinueModal();
  }

 protected:
  afx_msg LRESULT OnKickIdle(WPARAM, LPARAM count) {
    g_log.push_back(std::string("kick ") + std::to_string(count) + (IsWindowVisible() ? " shown" : " hidden"));
    if (count == 0) PostMessage(WM_USER + 1, 5);
    return 0;  // no more idle work
  }
  afx_msg LRESULT OnEnd(WPARAM wParam, LPARAM) {
    EndModalLoop(static_cast<int>(wParam));
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CModalWnd, CWnd)
  ON_MESSAGE(WM_KICKIDLE, OnKickIdle)
  ON_MESSAGE(WM_USER + 1, OnEnd)
END_MESSAGE_MAP()

TEST_F(AfxWnd, ModalLoopRunsUntilEnded) {
  CModalWnd wnd;
  ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), "modal", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  EXPECT_EQ(wnd.RunModalLoop(MLF_SHOWONIDLE), 5);
  EXPECT_EQ(g_log, (std::vector<std::string>{"kick 0 shown"}));
  EXPECT_EQ(wnd.continueCalls, 1);
  EXPECT_FALSE(wnd.ContinueModal());
}

// Painting through the class library: WM_PAINT with a CPaintDC validates the window.
class CPaintingWnd : public CWnd {
 public:
  std::vector<CRect> painted;

 protected:
  afx_msg void OnPaint() {
    CPaintDC dc(this);
    painted.push_back(CRect(dc.m_ps.rcPaint));
    dc.FillSolidRect(&dc.m_ps.rcPaint, RGB(200, 10, 10));
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPaintingWnd, CWnd)
  ON_WM_PAINT()
END_MESSAGE_MAP()

TEST_F(AfxWnd, PaintContextsOfAWindow) {
  CPaintingWnd wnd;
  ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), "paint", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, nullptr, nullptr));
  wnd.UpdateWindow();
  wnd.painted.clear();
  wnd.InvalidateRect(CRect(5, 5, 10, 10), FALSE);
  CRect update;
  EXPECT_TRUE(wnd.GetUpdateRect(&update));
  wnd.UpdateWindow();
  ASSERT_EQ(wnd.painted.size(), 1u);
  EXPECT_EQ(wnd.painted[0], CRect(5, 5, 10, 10));
  EXPECT_FALSE(wnd.GetUpdateRect(&update));  // the paint context validated it

  {
    CClientDC client(&wnd);
    ASSERT_NE(client.m_hDC, nullptr);
    EXPECT_EQ(client.GetPixel(7, 7), RGB(200, 10, 10));
    CWindowDC whole(&wnd);
    EXPECT_NE(whole.m_hDC, nullptr);
  }
  CDC* temp = wnd.GetDC();
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(temp->GetPixel(7, 7), RGB(200, 10, 10));
  EXPECT_EQ(wnd.ReleaseDC(temp), 1);
}

// Real input through the thread's loop: every message is offered for pre-translation,
// what is not taken is translated and reaches the map.
class CKeyWnd : public CWnd {
 public:
  BOOL PreTranslateMessage(MSG* msg) override {
    g_log.push_back("pre " + std::to_string(msg->message) + " " + std::to_string(msg->wParam));
    return msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE;  // eats Escape
  }

 protected:
  afx_msg void OnKeyDown(UINT ch, UINT, UINT) { g_log.push_back("key " + std::to_string(ch)); }
  afx_msg void OnChar(UINT ch, UINT, UINT) { g_log.push_back("char " + std::to_string(ch)); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CKeyWnd, CWnd)
  ON_WM_KEYDOWN()
  ON_WM_CHAR()
END_MESSAGE_MAP()

TEST_F(AfxWnd, InjectedKeysPassPreTranslationBeforeTheMap) {
  gk::user::SetTestClock(100000);
  gk::user::SetActivationHandler(gk::user::ActivateOnRequest);
  {
    CKeyWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), "keys", WS_POPUP | WS_VISIBLE, 100, 100, 50, 50, nullptr,
                             nullptr));
    ASSERT_EQ(CWnd::GetFocus(), &wnd);
    gk::user::PumpUntilIdle();
    g_log.clear();
    gk::user::InjectKey('A', true);
    gk::user::InjectKey('A', false);
    gk::user::InjectKey(VK_ESCAPE, true);
    gk::user::InjectKey(VK_ESCAPE, false);
    CTestThread thread;
    thread.m_pMainWnd = &wnd;
    EXPECT_EQ(thread.Run(), 7);
    thread.m_pMainWnd = nullptr;
    const std::string down = std::to_string(WM_KEYDOWN), up = std::to_string(WM_KEYUP),
                      ch = std::to_string(WM_CHAR);
    EXPECT_EQ(g_log, (std::vector<std::string>{"pre " + down + " 65", "key 65", "pre " + ch + " 97", "char 97",
                                               "pre " + up + " 65", "pre " + down + " 27", "pre " + up + " 27"}));
  }
  gk::user::ReleaseAllInput();
  gk::user::PumpUntilIdle();
  gk::user::SetActivationHandler(nullptr);
  gk::user::UseRealClock();
}

// A hook that refuses a window: nothing of it remains, and no message reached it.
LRESULT RefuseAll(int code, WPARAM, LPARAM) { return code == HCBT_CREATEWND ? 1 : 0; }

TEST_F(AfxWnd, CreationHookSeesTheWindowFirstAndCanRefuseIt) {
  HHOOK hook = SetWindowsHookEx(WH_CBT, RefuseAll, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  EXPECT_EQ(CreateWindowEx(0, kPlainClass, "x", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  // A class-library window created meanwhile still binds first (its hook is the newest
  // and passes the call on), and the refusal follows.
  auto* wnd = new CSelfDeleting;
  g_deleted = 0;
  EXPECT_FALSE(wnd->CreateEx(0, AfxRegisterWndClass(0), "y", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr));
  // Refused without a message: unbound again, and still the caller's.
  EXPECT_EQ(wnd->m_hWnd, nullptr);
  EXPECT_EQ(g_deleted, 0);
  delete wnd;
  EXPECT_TRUE(UnhookWindowsHookEx(hook));
  EXPECT_FALSE(UnhookWindowsHookEx(hook));
  HWND made = Plain();
  EXPECT_NE(made, nullptr);
}

// The application object: its profile (file, then registry) and the wait cursor.
class AfxApp : public gk::test::RegistryHomeTest {
 protected:
  AfxApp() : RegistryHomeTest("gk-afxapp") {}
};

std::vector<bool> g_waitShown;
void RecordWait(bool show) { g_waitShown.push_back(show); }

TEST_F(AfxApp, ProfileFileThenRegistryKeyAndWaitCursor) {
  {
    CWinApp app("Просмотр");
    EXPECT_EQ(AfxGetApp(), &app);
    EXPECT_EQ(AfxGetThread(), &app);
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
    EXPECT_STREQ(app.m_pszAppName, "Просмотр");

    // Without a registry key: the profile file of the application's name.
    EXPECT_STREQ(app.m_pszProfileName, "Просмотр.ini");
    EXPECT_EQ(app.GetProfileInt("Окно", "Top", 7), 7u);
    EXPECT_TRUE(app.WriteProfileInt("Окно", "Top", -3));
    EXPECT_TRUE(app.WriteProfileString("Окно", "Name", std::string(600, 'z').c_str()));
    EXPECT_EQ(static_cast<int>(app.GetProfileInt("Окно", "Top", 0)), -3);
    EXPECT_EQ(app.GetProfileString("Окно", "Name").GetLength(), 600);
    EXPECT_EQ(GetPrivateProfileInt("Окно", "Top", 0, (home_ + "/glimmerkit/Просмотр.ini").c_str()),
              static_cast<UINT>(-3));

    // With one: the registry.
    app.SetRegistryKey("Vendor");
    EXPECT_STREQ(app.m_pszProfileName, "Просмотр");

    EXPECT_EQ(app.GetProfileInt("Окно", "Left", -5), static_cast<UINT>(-5));  // nothing written yet
    EXPECT_STREQ(app.GetProfileString("Окно", "Name", "нет"), "нет");
    EXPECT_TRUE(app.WriteProfileInt("Окно", "Left", 120));
    EXPECT_TRUE(app.WriteProfileString("Окно", "Name", "Главное"));
    EXPECT_EQ(app.GetProfileInt("Окно", "Left", 0), 120u);
    EXPECT_STREQ(app.GetProfileString("Окно", "Name"), "Главное");
    EXPECT_STREQ(app.GetProfileString("Окно", "Left", "d"), "d");  // a number is no text

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Vendor\\Просмотр\\Окно", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD value = 0, size = sizeof value, type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Left", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(value, 120u);
    RegCloseKey(key);

    // By default the system's wait cursor, and the one before it afterwards.
    HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    SetCursor(arrow);
    {
      CWaitCursor wait;
      EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_WAIT));
    }
    EXPECT_EQ(GetCursor(), arrow);

    g_waitShown.clear();
    auto previous = gk::afx::SetWaitCursorShower(RecordWait);
    {
      CWaitCursor outer;
      {
        CWaitCursor inner;
        EXPECT_EQ(gk::afx::WaitCursorLevel(), 2);
        inner.Restore();
      }
      EXPECT_EQ(gk::afx::WaitCursorLevel(), 1);
    }
    EXPECT_EQ(gk::afx::WaitCursorLevel(), 0);
    EXPECT_EQ(g_waitShown, (std::vector<bool>{true, true, false}));
    gk::afx::SetWaitCursorShower(previous);
  }
  EXPECT_EQ(AfxGetApp(), nullptr);
  EXPECT_EQ(AfxGetThread(), nullptr);
}

// The program's entry: InitInstance decides whether the loop runs.
class CLoopApp : public CWinApp {
 public:
  explicit CLoopApp(bool loop) : CWinApp("loop"), loop_(loop) {}
  BOOL InitInstance() override {
    handler = gk::InstalledMessageBoxHandler();
    if (loop_) PostQuitMessage(3);
    return loop_;
  }
  gk::MessageBoxHandler* handler = nullptr;
  int ExitInstance() override { return CWinApp::ExitInstance() + 10; }

 private:
  bool loop_;
};

TEST_F(AfxApp, EntryRunsTheLoopOnlyAfterASuccessfulStart) {
  {
    CLoopApp app(true);
    EXPECT_EQ(AfxWinMain(nullptr, nullptr, nullptr, 1), 13);  // WM_QUIT's code, through ExitInstance
    // While the program runs its boxes are dialogs; the recorder answers again after.
    EXPECT_EQ(app.handler, &gk::dialogs::MessageBoxDialogs());
    EXPECT_EQ(gk::InstalledMessageBoxHandler(), nullptr);
  }
  {
    gk::MessageBoxRecorder mine;  // a handler installed before is kept
    gk::SetMessageBoxHandler(&mine);
    CLoopApp app(true);
    AfxWinMain(nullptr, nullptr, nullptr, 1);
    EXPECT_EQ(app.handler, &mine);
    gk::SetMessageBoxHandler(nullptr);
  }
  {
    CLoopApp app(false);
    EXPECT_EQ(AfxWinMain(nullptr, nullptr, nullptr, 1), 10);
  }
  EXPECT_EQ(AfxWinMain(nullptr, nullptr, nullptr, 1), -1);  // no application
}

}  // namespace
