// Run-time classes, message maps through a class hierarchy, and reflection of what a
// control tells its parent back to the control's own map.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/afx/wnd.h"

namespace {

// Handlers append here in the order they run. Tests compare the whole vector, so an extra, missing
// or misplaced call fails them; they clear it between steps.
std::vector<std::string> g_log;

// Three levels of run-time classes below CObject.
class CShape : public CObject {
  DECLARE_DYNAMIC(CShape)
};
class CBox : public CShape {
  DECLARE_DYNCREATE(CBox)
};
class CCube : public CBox {
  DECLARE_DYNCREATE(CCube)

 protected:
  // Being protected, the constructor is closed to the tests, which get a cube through
  // RUNTIME_CLASS(CCube)->CreateObject(); the factory that DECLARE_DYNCREATE declares is a member
  // and can still call it.
  CCube() = default;
};
class CCircle : public CShape {
  DECLARE_DYNAMIC(CCircle)
};

// Each line names the direct base, and IsKindOf climbs these links: from CCube by CBox and CShape
// to CObject.
IMPLEMENT_DYNAMIC(CShape, CObject)
IMPLEMENT_DYNCREATE(CBox, CShape)
IMPLEMENT_DYNCREATE(CCube, CBox)
IMPLEMENT_DYNAMIC(CCircle, CShape)

TEST(AfxObject, KindsAndCreationThroughThreeLevels) {
  std::unique_ptr<CObject> cube(RUNTIME_CLASS(CCube)->CreateObject());
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(cube->GetRuntimeClass(), RUNTIME_CLASS(CCube));
  EXPECT_STREQ(cube->GetRuntimeClass()->m_lpszClassName, "CCube");
  for (const CRuntimeClass* base :
       {RUNTIME_CLASS(CCube), RUNTIME_CLASS(CBox), RUNTIME_CLASS(CShape), RUNTIME_CLASS(CObject)}) {
    EXPECT_TRUE(cube->IsKindOf(base)) << base->m_lpszClassName;
  }
  EXPECT_FALSE(cube->IsKindOf(RUNTIME_CLASS(CCircle)));
  CCircle circle;
  EXPECT_TRUE(circle.IsKindOf(RUNTIME_CLASS(CShape)));
  EXPECT_FALSE(circle.IsKindOf(RUNTIME_CLASS(CBox)));
  EXPECT_FALSE(cube->IsKindOf(nullptr));

  std::unique_ptr<CObject> box(RUNTIME_CLASS(CBox)->CreateObject());
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->IsKindOf(RUNTIME_CLASS(CShape)));
  EXPECT_FALSE(box->IsKindOf(RUNTIME_CLASS(CCube)));

  // Only DYNCREATE classes can be made from their class.
  EXPECT_EQ(RUNTIME_CLASS(CShape)->CreateObject(), nullptr);
  EXPECT_EQ(RUNTIME_CLASS(CObject)->CreateObject(), nullptr);

  // The library's own classes.
  std::unique_ptr<CObject> wnd(RUNTIME_CLASS(CWnd)->CreateObject());
  ASSERT_NE(wnd, nullptr);
  EXPECT_TRUE(wnd->IsKindOf(RUNTIME_CLASS(CCmdTarget)));
  EXPECT_FALSE(wnd->IsKindOf(RUNTIME_CLASS(CDC)));
}

// A base window and a derived one, each with its own map.
UINT g_pingMessage = RegisterWindowMessage("GkAfxTestPing");

class CBaseWnd : public CWnd {
 public:
  // Called from OnPing to show that a handler found through the map still gets virtual dispatch.
  virtual void Hook() { g_log.push_back("base:hook"); }

 protected:
  // FromHandlePermanent finds only objects bound to a handle, so "yes" means the binding was
  // already in place when WM_CREATE arrived. The base call's result is returned because -1 would
  // stop the creation.
  afx_msg int OnCreate(LPCREATESTRUCT cs) {
    g_log.push_back(std::string("base:create bound=") + (FromHandlePermanent(m_hWnd) == this ? "yes" : "no"));
    return CWnd::OnCreate(cs);
  }
  afx_msg void OnSize(UINT type, int cx, int cy) {
    g_log.push_back("base:size " + std::to_string(type) + " " + std::to_string(cx) + "x" + std::to_string(cy));
    CWnd::OnSize(type, cx, cy);
  }
  afx_msg void OnTimer(UINT_PTR id) { g_log.push_back("base:timer " + std::to_string(id)); }
  afx_msg LRESULT OnAsk(WPARAM wParam, LPARAM) { return static_cast<LRESULT>(wParam) * 2; }
  afx_msg void OnOpen() { g_log.push_back("base:open"); }
  afx_msg void OnMouseMove(UINT flags, CPoint point) {
    g_log.push_back("base:move " + std::to_string(flags) + " " + std::to_string(point.x) + "," +
                    std::to_string(point.y));
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBaseWnd, CWnd)
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_WM_TIMER()
  ON_WM_MOUSEMOVE()
  ON_MESSAGE(WM_USER + 1, OnAsk)
  ON_COMMAND(100, OnOpen)
END_MESSAGE_MAP()

class CDerivedWnd : public CBaseWnd {
 public:
  void Hook() override { g_log.push_back("derived:hook"); }

 protected:
  // The search stops at this entry, so the base handler runs only through the qualified call; that
  // is why the log has "derived:size" before "base:size".
  afx_msg void OnSize(UINT type, int cx, int cy) {
    g_log.push_back("derived:size");
    CBaseWnd::OnSize(type, cx, cy);
  }
  afx_msg void OnSave() { g_log.push_back("derived:save"); }
  afx_msg void OnPick(UINT id) { g_log.push_back("derived:pick " + std::to_string(id)); }
  afx_msg LRESULT OnPing(WPARAM, LPARAM lParam) {
    Hook();
    return lParam + 1;
  }
  DECLARE_MESSAGE_MAP()
};

// The range includes both ends, 200 and 210. The ping entry names a variable because a registered
// message gets its number at run time.
BEGIN_MESSAGE_MAP(CDerivedWnd, CBaseWnd)
  ON_WM_SIZE()
  ON_COMMAND(101, OnSave)
  ON_COMMAND_RANGE(200, 210, OnPick)
  ON_REGISTERED_MESSAGE(g_pingMessage, OnPing)
END_MESSAGE_MAP()

class AfxMessageMap : public ::testing::Test {
 protected:
  void SetUp() override { g_log.clear(); }
  // Temporary wrappers stand for handles that have no object of their own, such as the CDC given
  // to a colour handler. Dropping them after each test keeps one from being found again under a
  // reused handle.
  void TearDown() override {
    CWnd::DeleteTempMap();
    CDC::DeleteTempMap();
  }

  // Makes an unowned popup without WS_VISIBLE. CreateEx sends the creation messages before it
  // returns, so a logging window has already written to g_log by then.
  static BOOL MakePopup(CWnd& wnd, const char* name = "w") {
    return wnd.CreateEx(0, AfxRegisterWndClass(0), name, WS_POPUP, 0, 0, 100, 80, nullptr, nullptr);
  }
};

TEST_F(AfxMessageMap, MostDerivedHandlerFirstThenTheBase) {
  CDerivedWnd wnd;
  ASSERT_TRUE(MakePopup(wnd));
  // The object was bound before the window's first message.
  ASSERT_FALSE(g_log.empty());
  EXPECT_EQ(g_log.front(), "base:create bound=yes");
  g_log.clear();

  wnd.SendMessage(WM_SIZE, 0, MAKELPARAM(30, 40));
  wnd.SendMessage(WM_TIMER, 9, 0);
  // The low word is 0xFFFD; the handler must get it sign-extended as -3, not as 65533.
  wnd.SendMessage(WM_MOUSEMOVE, 1, MAKELPARAM(static_cast<WORD>(-3), 7));
  EXPECT_EQ(wnd.SendMessage(WM_USER + 1, 21, 0), 42);  // inherited entry
  EXPECT_EQ(wnd.SendMessage(g_pingMessage, 0, 4), 5);  // registered, virtual call inside
  EXPECT_EQ(g_log, (std::vector<std::string>{"derived:size", "base:size 0 30x40", "base:timer 9",
                                             "base:move 1 -3,7", "derived:hook"}));
  g_log.clear();

  // Commands: the derived map, then the base map; ranges give the id.
  EXPECT_EQ(wnd.SendMessage(WM_COMMAND, MAKEWPARAM(101, 0), 0), 1);
  // With a zero lParam, the high word tells a menu (0) from an accelerator (1); ON_COMMAND answers
  // both.
  EXPECT_EQ(wnd.SendMessage(WM_COMMAND, MAKEWPARAM(100, 1), 0), 1);  // accelerator
  EXPECT_EQ(wnd.SendMessage(WM_COMMAND, MAKEWPARAM(205, 0), 0), 1);
  // 211 is one past the range, and the result 0 says that no map took the command.
  EXPECT_EQ(wnd.SendMessage(WM_COMMAND, MAKEWPARAM(211, 0), 0), 0);  // no handler
  EXPECT_EQ(g_log, (std::vector<std::string>{"derived:save", "base:open", "derived:pick 205"}));

  // Without an entry the window's default handling answers.
  wnd.SetWindowText("Заголовок");
  CString text;
  wnd.GetWindowText(text);
  EXPECT_STREQ(text, "Заголовок");

  // A plain CWnd of the same class knows none of these.
  CWnd plain;
  ASSERT_TRUE(MakePopup(plain));
  // Window class and message are the same as above; only the C++ object's map differs, so default
  // handling answers 0 instead of 42.
  EXPECT_EQ(plain.SendMessage(WM_USER + 1, 21, 0), 0);
}

// Controls that take their own notifications.
class CReflectingControl : public CWnd {
 public:
  BOOL passOn = FALSE;     // the _EX handler's answer
  HBRUSH brush = nullptr;  // what CtlColor answers

 protected:
  // TRUE ends the routing at the control, FALSE lets the parent's map have the notification as
  // well.
  afx_msg BOOL OnClicked() {
    g_log.push_back("control:clicked");
    return !passOn;
  }
  afx_msg HBRUSH CtlColor(CDC* dc, UINT ctlType) {
    g_log.push_back("control:ctlcolor " + std::to_string(ctlType) + (dc != nullptr ? " dc" : ""));
    return brush;
  }
  afx_msg void OnReleased(NMHDR* header, LRESULT* result) {
    g_log.push_back("control:released " + std::to_string(header->idFrom));
    *result = 17;
  }
  afx_msg void DrawItem(LPDRAWITEMSTRUCT item) { g_log.push_back("control:draw " + std::to_string(item->CtlID)); }
  DECLARE_MESSAGE_MAP()
};

// The reflect entries match messages that were sent to the parent and handed back, so they carry
// no control id. The _EX form takes a handler whose answer decides whether the parent sees the
// notification too.
BEGIN_MESSAGE_MAP(CReflectingControl, CWnd)
  ON_CONTROL_REFLECT_EX(BN_CLICKED, OnClicked)
  ON_WM_CTLCOLOR_REFLECT()
  ON_NOTIFY_REFLECT(NM_RELEASEDCAPTURE, OnReleased)
  ON_WM_DRAWITEM_REFLECT()
END_MESSAGE_MAP()

class CParentWnd : public CWnd {
 public:
  // Switches the log entry only; the handler runs and asks the base either way.
  bool colourHandler = false;

 protected:
  afx_msg void OnClicked() { g_log.push_back("parent:clicked"); }
  afx_msg void OnReleased(NMHDR*, LRESULT* result) {
    g_log.push_back("parent:released");
    *result = 3;
  }
  // CWnd::OnCtlColor offers the message to the control first, so the control's entry comes before
  // the parent's, and fromBase is the control's brush or, when that is null, the default one.
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlType) {
    HBRUSH fromBase = CWnd::OnCtlColor(dc, wnd, ctlType);
    if (colourHandler) g_log.push_back(std::string("parent:ctlcolor base=") + (fromBase != nullptr ? "brush" : "none"));
    return fromBase;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CParentWnd, CWnd)
  ON_BN_CLICKED(7, OnClicked)
  ON_NOTIFY(NM_RELEASEDCAPTURE, 7, OnReleased)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

TEST_F(AfxMessageMap, ReflectedNotificationsReachTheControlFirst) {
  CParentWnd parent;
  ASSERT_TRUE(MakePopup(parent, "parent"));
  CReflectingControl control;
  ASSERT_TRUE(control.Create(nullptr, "control", WS_CHILD, CRect(0, 0, 10, 10), &parent, 7));
  ASSERT_EQ(control.GetDlgCtrlID(), 7);
  const LPARAM from = reinterpret_cast<LPARAM>(control.m_hWnd);

  // BN_CLICKED: the control takes it, the parent never sees it...
  EXPECT_EQ(parent.SendMessage(WM_COMMAND, MAKEWPARAM(7, BN_CLICKED), from), 1);
  EXPECT_EQ(g_log, (std::vector<std::string>{"control:clicked"}));
  g_log.clear();
  // ...unless the control passes it on.
  control.passOn = TRUE;
  parent.SendMessage(WM_COMMAND, MAKEWPARAM(7, BN_CLICKED), from);
  EXPECT_EQ(g_log, (std::vector<std::string>{"control:clicked", "parent:clicked"}));
  g_log.clear();

  // WM_NOTIFY: the control's answer is the result.
  NMHDR header{control.m_hWnd, 7, NM_RELEASEDCAPTURE};
  // 17 is the control's answer; the parent's handler would have given 3.
  EXPECT_EQ(parent.SendMessage(WM_NOTIFY, 7, reinterpret_cast<LPARAM>(&header)), 17);
  EXPECT_EQ(g_log, (std::vector<std::string>{"control:released 7"}));
  g_log.clear();

  // WM_CTLCOLOREDIT, with the parent's default handling and with its own handler that
  // asks the base first: the control's brush wins; a null brush leaves it to the
  // parent's default handling.
  HDC dc = CreateCompatibleDC(nullptr);
  HBRUSH red = reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(0x1234));  // only compared
  // Calling DefWindowProc directly goes round both maps and gives the answer to expect when the
  // control has no brush. The check after it makes sure red cannot be mistaken for that answer.
  const LRESULT byDefault = DefWindowProc(parent.m_hWnd, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), from);
  ASSERT_NE(byDefault, reinterpret_cast<LRESULT>(red));
  struct Case {
    bool parentHandler;
    HBRUSH controlBrush;
    LRESULT expected;
    std::vector<std::string> log;
  };
  // The 1 in the log is CTLCOLOR_EDIT, the distance of WM_CTLCOLOREDIT from WM_CTLCOLORMSGBOX. The
  // last row chooses its text at run time, since the default answer may be no brush at all.
  const Case cases[] = {
      {false, red, reinterpret_cast<LRESULT>(red), {"control:ctlcolor 1 dc"}},
      {false, nullptr, byDefault, {"control:ctlcolor 1 dc"}},
      {true, red, reinterpret_cast<LRESULT>(red), {"control:ctlcolor 1 dc", "parent:ctlcolor base=brush"}},
      {true, nullptr, byDefault, {"control:ctlcolor 1 dc", byDefault != 0 ? "parent:ctlcolor base=brush" : "parent:ctlcolor base=none"}},
  };
  for (const Case& c : cases) {
    g_log.clear();
    parent.colourHandler = c.parentHandler;
    control.brush = c.controlBrush;
    EXPECT_EQ(parent.SendMessage(WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), from), c.expected);
    EXPECT_EQ(g_log, c.log);
  }
  DeleteDC(dc);
  control.DestroyWindow();
}

// A parent without entries of its own reflects through CWnd's map.
TEST_F(AfxMessageMap, PlainParentReflectsColourAndDrawing) {
  CWnd parent;
  ASSERT_TRUE(MakePopup(parent, "parent"));
  CReflectingControl control;
  ASSERT_TRUE(control.Create(nullptr, "control", WS_CHILD, CRect(0, 0, 10, 10), &parent, 8));
  control.brush = reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(0x4321));
  HDC dc = CreateCompatibleDC(nullptr);
  // WM_CTLCOLORSTATIC arrives as type 6, CTLCOLOR_STATIC, and the control's brush value comes back
  // unchanged through CWnd's own map.
  EXPECT_EQ(parent.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control.m_hWnd)),
            0x4321);
  // hwndItem leads the parent to the control; CtlID 8 is what DrawItem logs.
  DRAWITEMSTRUCT item{ODT_BUTTON, 8, 0, ODA_DRAWENTIRE, 0, control.m_hWnd, dc, RECT{0, 0, 10, 10}, 0};
  EXPECT_EQ(parent.SendMessage(WM_DRAWITEM, 8, reinterpret_cast<LPARAM>(&item)), TRUE);
  EXPECT_EQ(g_log, (std::vector<std::string>{"control:ctlcolor 6 dc", "control:draw 8"}));
  DeleteDC(dc);
}

}  // namespace
