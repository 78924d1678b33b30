/*
 * Runs a tip as a small state machine around `current`, an index into the tool list, and `shown`.
 * Mouse messages arrive through the subclass hook or from a caller, pass to Relay and MouseAt, and
 * start the show timer. Show then fetches the text, sizes and places the window, and starts the
 * auto-pop and leave timers, and Pop undoes all of it. Callers pop before they change `current`,
 * because the pop notice goes to the tool it still names. The subclass map is shared by all tips
 * in the process and has its own mutex; the rest of the state belongs to one window.
 */
#include "platform/controls/tooltip.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/rect.h"
#include "platform/controls/notifyparent.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/drawtext.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/syscolor.h"
#include "platform/gdi/text.h"
#include "platform/resources/resources.h"
#include "platform/user/framelook.h"
#include "platform/user/input.h"
#include "platform/user/paint.h"
#include "platform/user/screen.h"
#include "platform/user/timer.h"
#include "platform/user/window.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowtree.h"

namespace gk::controls {
namespace {

constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kPopTimer = 2;
constexpr UINT_PTR kLeaveTimer = 3;
// The leave check polls at this interval while an untracked tip is up, since a caller that relays
// the mouse itself may not pass on the moment the cursor leaves.
constexpr UINT kLeaveCheckMs = 100;
constexpr int kMarginX = 4, kMarginY = 2;

// The pair of hwnd and id is the key of a tool. With TTF_IDISHWND the id is itself a window
// handle, and that window is the tool, while hwnd is still the one that gets the notifications.
struct Tool {
  UINT flags = 0;
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  // In client coordinates of hwnd; not used for a TTF_IDISHWND tool, whose area is the whole
  // window.
  RECT rect{};
  HINSTANCE hinst = nullptr;
  // When set, `text` stays empty and the tool's window is asked again at each show.
  bool callback = false;
  std::string text;
  LPARAM lParam = 0;
};

struct Tooltip {
  HWND self = nullptr;
  std::vector<Tool> tools;
  bool active = true;
  int initial = -1, reshow = -1, autopop = -1;  // -1: follow the double-click time
  int maxWidth = -1;
  // Stays set after a click or the auto-pop hides the tip, which is how MouseAt knows not to bring
  // it back at once. -1 means no tool.
  int current = -1;          // the tool under the cursor (or being tracked)
  bool shown = false;
  // 0 means that no tip has been up yet.
  uint64_t poppedAt = 0;     // when a tip last went, for the reshow delay
  bool trackActive = false;
  POINT trackPoint{0, 0};
  // The text as last fetched by Show. Painting uses this copy, so a repaint does not ask a
  // callback tool again.
  std::string shownText;
  HFONT font = nullptr;
};

Tooltip* StateOf(HWND hwnd) { return reinterpret_cast<Tooltip*>(GetWindowLongPtr(hwnd, 0)); }

// An unset delay is worked out at each use. With a double-click time of 500 ms the three are 500,
// 100 and 5000; with the initial delay set to 1000 the other two become 200 and 10000.
int InitialDelay(const Tooltip& t) { return t.initial >= 0 ? t.initial : static_cast<int>(GetDoubleClickTime()); }
int ReshowDelay(const Tooltip& t) { return t.reshow >= 0 ? t.reshow : InitialDelay(t) / 5; }
int AutopopDelay(const Tooltip& t) { return t.autopop >= 0 ? t.autopop : InitialDelay(t) * 10; }

// Both parts of the key must match, also for TTF_IDISHWND tools, so a caller has to name the same
// hwnd it added the tool with. Answers -1 when there is no such tool.
int FindTool(const Tooltip& t, HWND hwnd, UINT_PTR id) {
  for (size_t i = 0; i < t.tools.size(); ++i)
    if (t.tools[i].hwnd == hwnd && t.tools[i].id == id) return static_cast<int>(i);
  return -1;
}

void SetText(Tool& tool, LPSTR text, HINSTANCE hinst) {
  // Tested before anything else: the callback marker is -1, which as an address is far above the
  // string ids and would otherwise be read as a pointer to text.
  tool.callback = text == LPSTR_TEXTCALLBACK;
  tool.hinst = hinst;
  tool.text.clear();
  if (tool.callback || !text) return;
  const auto value = reinterpret_cast<ULONG_PTR>(text);
  // Values that fit in 16 bits are resource ids, not addresses. The string is loaded now and kept,
  // so later shows need no resource access; an id that cannot be loaded leaves the text empty.
  if (value < 0x10000) {  // a string id
    char buffer[1024];
    const int n = LoadString(hinst, static_cast<UINT>(value), buffer, sizeof buffer);
    if (n > 0) tool.text.assign(buffer, static_cast<size_t>(n));
    return;
  }
  tool.text = text;
}

// ---- the subclassed tool windows --------------------------------------------------

struct Subclass {
  // A window is hooked once however many tips watch it, so there is one old procedure and a list
  // of tips to relay to.
  WNDPROC old = nullptr;
  std::vector<HWND> tips;
};
// Guards the map below. It is not recursive, so it must not be held while messages are sent that
// could lead back to AddSubclass or DropSubclass.
std::mutex g_subclassMutex;
std::map<HWND, Subclass> g_subclassed;

LRESULT SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC old = nullptr;
  std::vector<HWND> tips;
  {
    std::lock_guard<std::mutex> lock(g_subclassMutex);
    auto it = g_subclassed.find(hwnd);
    if (it == g_subclassed.end()) return DefWindowProc(hwnd, message, wParam, lParam);
    // Copied out so that the lock is free during the sends below; a tip that handles a relayed
    // message may add or delete tools and so change this very entry.
    old = it->second.old;
    tips = it->second.tips;
    // The last message a window gets. The entry goes here, while the copied old procedure still
    // receives the message below.
    if (message == WM_NCDESTROY) g_subclassed.erase(it);
  }
  // WM_MOUSELEAVE lies outside the range of the mouse messages and has to be named separately.
  if ((message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || message == WM_MOUSELEAVE) {
    MSG msg{hwnd, message, wParam, lParam, 0, {0, 0}};
    GetCursorPos(&msg.pt);
    // The tips see the message before the window's own procedure does, so a click hides the tip
    // before the window acts on it.
    for (HWND tip : tips) SendMessage(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
  }
  return CallWindowProc(old, hwnd, message, wParam, lParam);
}

void AddSubclass(HWND tool, HWND tip) {
  std::lock_guard<std::mutex> lock(g_subclassMutex);
  auto it = g_subclassed.find(tool);
  if (it == g_subclassed.end()) {
    Subclass s;
    // The old procedure has to be read and stored before the new one is set, because SubclassProc
    // looks it up from its first message on.
    s.old = reinterpret_cast<WNDPROC>(GetWindowLongPtr(tool, GWLP_WNDPROC));
    s.tips.push_back(tip);
    g_subclassed.emplace(tool, s);
    SetWindowLongPtr(tool, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProc));
  } else if (std::find(it->second.tips.begin(), it->second.tips.end(), tip) == it->second.tips.end()) {
    it->second.tips.push_back(tip);
  }
}

// Takes one tip off a window and unhooks the window when no tip is left. If the hook has to stay
// because another subclass sits above it, the entry remains with an empty list and just passes
// messages on; a later AddSubclass then finds it and does not hook again.
void DropSubclass(HWND tool, HWND tip) {
  std::lock_guard<std::mutex> lock(g_subclassMutex);
  auto it = g_subclassed.find(tool);
  if (it == g_subclassed.end()) return;
  auto& tips = it->second.tips;
  tips.erase(std::remove(tips.begin(), tips.end(), tip), tips.end());
  if (tips.empty() && IsWindow(tool)) {
    // Put the old procedure back only when nobody subclassed the window after us.
    if (GetWindowLongPtr(tool, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&SubclassProc))
      SetWindowLongPtr(tool, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(it->second.old));
    else
      return;  // stays in the map so that the chain keeps working
    g_subclassed.erase(it);
  }
}

// ---- showing and hiding -----------------------------------------------------------

UINT_PTR ToolHandleId(const Tool& tool) { return tool.id; }

// For a callback tool the answer is taken in this order: a text pointer, a string id with the
// hinst the receiver left in the structure, then szText. The structure starts zeroed, so a
// receiver that fills in nothing yields an empty text, and Show then puts up no tip.
std::string ToolText(Tooltip& t, const Tool& tool) {
  if (!tool.callback) return tool.text;
  NMTTDISPINFOA info{};
  info.lParam = tool.lParam;
  info.uFlags = tool.flags;
  info.hinst = tool.hinst;
  info.hdr.hwndFrom = t.self;
  info.hdr.idFrom = ToolHandleId(tool);
  info.hdr.code = TTN_GETDISPINFO;
  // Sent, not posted: the answer is read from this stack structure as soon as the call returns.
  SendMessage(tool.hwnd, WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
  if (info.lpszText && info.lpszText != LPSTR_TEXTCALLBACK) {
    const auto value = reinterpret_cast<ULONG_PTR>(info.lpszText);
    if (value < 0x10000) {
      char buffer[1024];
      const int n = LoadString(info.hinst, static_cast<UINT>(value), buffer, sizeof buffer);
      return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }
    return info.lpszText;
  }
  // A receiver may fill all 80 bytes without a terminator; this keeps the read inside the array.
  info.szText[sizeof info.szText - 1] = 0;
  return info.szText;
}

// Measures the text and adds the margins and one pixel of frame on each side. A text of 50 by 13
// gives 50 + 8 + 2 = 60 by 13 + 4 + 2 = 19, and Paint insets by the same amounts to get 50 by 13
// back.
SIZE TipSize(Tooltip& t, const std::string& text) {
  HDC dc = GetDC(t.self);
  HGDIOBJ old = SelectObject(dc, ControlFontOr(t.font));
  RECT r{0, 0, t.maxWidth > 0 ? t.maxWidth : 10000, 0};
  // The wrapping flags must agree with those in Paint, or the text would be laid out differently
  // from the way it was measured. DT_NOPREFIX keeps an ampersand as a plain character.
  UINT format = DT_CALCRECT | DT_NOPREFIX | (t.maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE);
  DrawText(dc, text.empty() ? " " : text.c_str(), -1, &r, format);
  SelectObject(dc, old);
  ReleaseDC(t.self, dc);
  return SIZE{r.right - r.left + 2 * kMarginX + 2, r.bottom - r.top + 2 * kMarginY + 2};
}

RECT ToolScreenRect(const Tool& tool) {
  RECT r = tool.rect;
  if (tool.flags & TTF_IDISHWND) GetClientRect(reinterpret_cast<HWND>(tool.id), &r);
  HWND owner = (tool.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(tool.id) : tool.hwnd;
  // The two corners are mapped from the owner's client area to the screen; a null target window
  // means the screen.
  POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
  MapWindowPoints(owner, nullptr, corners, 2);
  return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

// Where the tip goes, kept on the work area of the monitor under the point.
RECT PlaceTip(const Tooltip& t, const Tool& tool, SIZE size) {
  // Three anchors are possible, and tracking is tested first, so a tracking tool follows its track
  // point even if it also has TTF_CENTERTIP. The size is never changed here: each correction moves
  // the whole rectangle.
  POINT at{};
  bool belowCursor = false;
  if (tool.flags & TTF_TRACK) {
    at = t.trackPoint;
  } else if (tool.flags & TTF_CENTERTIP) {
    const RECT r = ToolScreenRect(tool);
    at = POINT{(r.left + r.right) / 2 - size.cx / 2, r.bottom + 2};
  } else {
    GetCursorPos(&at);
    at.y += kTipBelowCursor;
    belowCursor = true;
  }
  RECT tip{at.x, at.y, at.x + size.cx, at.y + size.cy};
  // Looked up from the anchor, after the offset below the cursor has been added.
  const RECT work = gk::user::MonitorOfPoint(at).workArea;
  if (tip.bottom > work.bottom) {  // above the cursor instead, or pushed up
    const int h = size.cy;
    // Pushing the tip up would put it under the cursor, so it flips above instead. With the cursor
    // at y 1000, a height of 19 and a work area ending at 1030, the tip would span 1020 to 1039;
    // the flip gives 1020 - 20 - 19 - 2 = 979 to 998, two pixels above the cursor.
    if (belowCursor) {
      tip.top = at.y - kTipBelowCursor - h - 2;
    } else {
      tip.top = work.bottom - h;
    }
    tip.bottom = tip.top + h;
  }
  // Right comes before left and bottom before top, so a tip larger than the work area keeps its
  // top left corner, where the text starts, in view.
  if (tip.right > work.right) OffsetRect(&tip, work.right - tip.right, 0);
  if (tip.left < work.left) OffsetRect(&tip, work.left - tip.left, 0);
  if (tip.top < work.top) OffsetRect(&tip, 0, work.top - tip.top);
  return tip;
}

// Hides the tip and also cancels a show that is still waiting, which is why the timers are killed
// before the test of `shown`. It leaves `current` alone; callers that want a fresh start set it to
// -1 afterwards.
void Pop(Tooltip& t) {
  KillTimer(t.self, kShowTimer);
  KillTimer(t.self, kPopTimer);
  KillTimer(t.self, kLeaveTimer);
  if (!t.shown) return;
  // Cleared before the window is hidden and the notice goes out, so that a Pop caused by either
  // returns early and TTN_POP is not sent twice.
  t.shown = false;
  t.poppedAt = gk::user::TimerClockNow();
  ShowWindow(t.self, SW_HIDE);
  if (t.current >= 0 && t.current < static_cast<int>(t.tools.size())) {
    NMHDR header{};
    SendNotify(t.self, TTN_POP, &header, t.tools[static_cast<size_t>(t.current)].hwnd);
  }
}

// Also used on a tip that is already up, after its text changed: it is measured and placed again,
// and the auto-pop time starts over.
void Show(Tooltip& t) {
  KillTimer(t.self, kShowTimer);
  if (t.current < 0 || t.current >= static_cast<int>(t.tools.size())) return;
  // A copy, because the messages sent below can make the receiver add or delete tools, which would
  // leave a reference into the vector dangling.
  Tool tool = t.tools[static_cast<size_t>(t.current)];
  t.shownText = ToolText(t, tool);
  if (t.shownText.empty()) return;  // nothing to show
  const SIZE size = TipSize(t, t.shownText);
  const RECT place = PlaceTip(t, tool, size);
  // Placed before TTN_SHOW goes out, so the receiver finds the window at its final size and can
  // move it. The second call keeps position and size, and so keeps whatever the receiver chose.
  SetWindowPos(t.self, HWND_TOPMOST, place.left, place.top, size.cx, size.cy, SWP_NOACTIVATE);
  NMHDR header{};
  header.idFrom = tool.id;
  header.hwndFrom = t.self;
  header.code = TTN_SHOW;
  // The receiver may move the tip itself and answer TRUE; either way it is shown here.
  SendMessage(tool.hwnd, WM_NOTIFY, tool.id, reinterpret_cast<LPARAM>(&header));
  SetWindowPos(t.self, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  t.shown = true;
  InvalidateRect(t.self, nullptr, TRUE);
  // A tracking tip has neither timer: it does not time out or follow the cursor, and stays until
  // something pops it.
  if (!(tool.flags & TTF_TRACK)) {
    SetTimer(t.self, kPopTimer, static_cast<UINT>(std::max(1, AutopopDelay(t))), nullptr);
    SetTimer(t.self, kLeaveTimer, kLeaveCheckMs, nullptr);
  }
}

// The untracked tool at a point of `hwnd` (client coordinates), or -1.
int ToolAt(const Tooltip& t, HWND hwnd, POINT pt) {
  // The first match in the list wins, so of two overlapping rectangles the tool added earlier is
  // found. A TTF_IDISHWND tool matches anywhere in its window, whatever the point.
  for (size_t i = 0; i < t.tools.size(); ++i) {
    const Tool& tool = t.tools[i];
    if (tool.flags & TTF_TRACK) continue;
    if (tool.flags & TTF_IDISHWND) {
      if (reinterpret_cast<HWND>(tool.id) == hwnd) return static_cast<int>(i);
    } else if (tool.hwnd == hwnd && PtInRect(&tool.rect, pt)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

void MouseAt(Tooltip& t, HWND hwnd, POINT clientPt) {
  const int tool = ToolAt(t, hwnd, clientPt);
  // Moving within the same tool changes nothing: a visible tip stays, a waiting one keeps its
  // timer, and one dismissed by a click or the auto-pop does not return until the cursor has been
  // off the tool.
  if (tool == t.current && (t.shown || tool < 0)) return;
  if (tool == t.current && !t.shown) return;  // the show timer is running
  // Read before Pop, which clears it.
  const bool wasShown = t.shown;
  Pop(t);
  t.current = tool;
  if (tool < 0) return;
  const uint64_t now = gk::user::TimerClockNow();
  // With a reshow delay of 100 ms and a tip popped at 1000, reaching a tool at 1080 waits 100 ms,
  // while reaching it at 1200 waits the full initial delay. The added 1 lets a gap of exactly 100
  // ms still count.
  const bool reshow = wasShown || (t.poppedAt != 0 && now - t.poppedAt < static_cast<uint64_t>(ReshowDelay(t) + 1));
  SetTimer(t.self, kShowTimer, static_cast<UINT>(std::max(1, reshow ? ReshowDelay(t) : InitialDelay(t))), nullptr);
}

void Relay(Tooltip& t, const MSG& msg) {
  if (!t.active) return;
  switch (msg.message) {
    case WM_MOUSEMOVE:
      MouseAt(t, msg.hwnd, POINT{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)});
      if (t.current >= 0) {
        // A leave request is used up once it has been delivered, so it is renewed on each move
        // over a tool.
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, msg.hwnd, 0};
        TrackMouseEvent(&track);
      }
      break;
    case WM_MOUSELEAVE:
      Pop(t);
      // Forgetting the tool lets the next move over it start a new delay.
      t.current = -1;
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MOUSEWHEEL:
      // A click or the wheel also cancels a tip that is still waiting; `current` stays, so further
      // moves over this tool do not bring it up.
      Pop(t);
      break;
    default:
      break;
  }
}

// Whether the cursor is still over the shown tool; otherwise the tip goes.
void CheckLeave(Tooltip& t) {
  if (t.current < 0) return;
  POINT pt;
  GetCursorPos(&pt);
  // Asked through the tip's own message, so a procedure that subclasses the tip can name a
  // different window as the one under the cursor.
  HWND under = reinterpret_cast<HWND>(SendMessage(t.self, TTM_WINDOWFROMPOINT, 0, reinterpret_cast<LPARAM>(&pt)));
  POINT client = pt;
  ScreenToClient(under, &client);
  // The tool has to be found again by the same search that MouseAt uses; another tool or none
  // takes the tip down.
  if (ToolAt(t, under, client) != t.current) {
    Pop(t);
    t.current = -1;
  }
}

// ---- drawing ------------------------------------------------------------------------

// The tip's face: the tooltip colours, a thin dark frame in the classic look and a
// grey one in the flat look.
void DrawTip(HDC dc, const RECT& client, bool classic) {
  FillColour(dc, client, GetSysColor(COLOR_INFOBK));
  FrameColour(dc, client, classic ? GetSysColor(COLOR_INFOTEXT) : RGB(118, 118, 118));
}

void Paint(Tooltip& t) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(t.self, &ps);
  RECT client;
  GetClientRect(t.self, &client);
  DrawTip(dc, client, gk::user::ClassicLook());
  HGDIOBJ old = SelectObject(dc, ControlFontOr(t.font));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
  // The inset is the frame pixel plus the margin, the reverse of what TipSize added.
  RECT text{client.left + 1 + kMarginX, client.top + 1 + kMarginY, client.right - 1 - kMarginX,
            client.bottom - 1 - kMarginY};
  DrawText(dc, t.shownText.c_str(), -1, &text, DT_NOPREFIX | (t.maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE));
  SelectObject(dc, old);
  EndPaint(t.self, &ps);
}

// Reads lpszText as a request: null, an id or the callback marker is left as it is, and anything
// else is taken as a buffer of at least 80 bytes. A text of 100 characters is cut to 79 and a
// terminator. The hwnd and uId are not filled in, so a caller that needs them sets them itself.
void FillInfo(const Tool& tool, TOOLINFOA* info) {
  info->uFlags = tool.flags;
  info->rect = tool.rect;
  info->hinst = tool.hinst;
  info->lParam = tool.lParam;
  if (info->lpszText && info->lpszText != LPSTR_TEXTCALLBACK &&
      reinterpret_cast<ULONG_PTR>(info->lpszText) >= 0x10000) {
    if (tool.callback) {
      info->lpszText = LPSTR_TEXTCALLBACK;
    } else {
      const size_t n = std::min<size_t>(tool.text.size(), 79);
      tool.text.copy(info->lpszText, n);
      info->lpszText[n] = 0;
    }
  }
}

}  // namespace

LRESULT TooltipProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCDESTROY) {
    // The hooks come off while the tool list can still be read, before ControlState is given the
    // message. Otherwise SubclassProc would go on relaying to a window that no longer exists.
    if (Tooltip* old = StateOf(hwnd))
      for (const Tool& tool : old->tools)
        if (tool.flags & TTF_SUBCLASS)
          DropSubclass((tool.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(tool.id) : tool.hwnd, hwnd);
    ControlState<Tooltip>(hwnd, message);
    return 0;
  }
  Tooltip* t = ControlState<Tooltip>(hwnd, message);
  if (message == WM_NCCREATE) {
    // Always a borderless topmost popup, whatever the caller asked for.
    SetWindowLongPtr(hwnd, GWL_STYLE, (GetWindowLongPtr(hwnd, GWL_STYLE) & ~(WS_CHILD | WS_CAPTION | WS_BORDER |
                                                                            WS_THICKFRAME | WS_VISIBLE)) |
                                          WS_POPUP);
    SetWindowLongPtr(hwnd, GWL_EXSTYLE, GetWindowLongPtr(hwnd, GWL_EXSTYLE) | WS_EX_TOPMOST | WS_EX_TOOLWINDOW);
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
  if (!t) return DefWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_PAINT:
      Paint(*t);
      return 0;
    case WM_ERASEBKGND:
      // Paint fills the whole client area, so erasing first would just add flicker.
      return 1;
    case WM_NCHITTEST:
      // The mouse passes through the tip to what lies below, so a tip that covers its tool does
      // not take the mouse from it.
      return HTTRANSPARENT;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_TIMER:
      if (wParam == kShowTimer) {
        Show(*t);
      } else if (wParam == kPopTimer) {
        Pop(*t);
      } else if (wParam == kLeaveTimer) {
        CheckLeave(*t);
      }
      return 0;
    case WM_SETFONT:
      // Just the handle is kept, so the font has to stay alive while the tip uses it. A visible
      // tip takes its new size at the next Show.
      t->font = reinterpret_cast<HFONT>(wParam);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(t->font);
    case TTM_ACTIVATE:
      t->active = wParam != 0;
      if (!t->active) {
        Pop(*t);
        t->current = -1;
      }
      return 0;
    case TTM_SETDELAYTIME: {
      // The delay is a signed 16-bit value, at most 32767 ms. A negative one restores the derived
      // default.
      const int ms = static_cast<int>(static_cast<short>(LOWORD(lParam)));
      const int value = ms < 0 ? -1 : ms;
      switch (wParam) {
        case TTDT_AUTOMATIC:
          t->initial = value;
          // The other two go back to being derived, so they follow the new initial delay.
          t->reshow = t->autopop = -1;
          break;
        case TTDT_RESHOW: t->reshow = value; break;
        case TTDT_AUTOPOP: t->autopop = value; break;
        case TTDT_INITIAL: t->initial = value; break;
        default: break;
      }
      return 0;
    }
    // Answers the delay in effect, never the -1 that stands for a default.
    case TTM_GETDELAYTIME:
      switch (wParam) {
        case TTDT_RESHOW: return ReshowDelay(*t);
        case TTDT_AUTOPOP: return AutopopDelay(*t);
        default: return InitialDelay(*t);
      }
    case TTM_ADDTOOL: {
      auto* info = reinterpret_cast<TOOLINFOA*>(lParam);
      if (!info || (!info->hwnd && !(info->uFlags & TTF_IDISHWND))) return FALSE;
      Tool tool;
      tool.flags = info->uFlags;
      tool.hwnd = info->hwnd;
      tool.id = info->uId;
      tool.rect = info->rect;
      tool.lParam = info->lParam;
      SetText(tool, info->lpszText, info->hinst);
      // Adding the same key again replaces the tool in its place, so the count does not grow and
      // `current` keeps its meaning.
      const int existing = FindTool(*t, tool.hwnd, tool.id);
      if (existing >= 0)
        t->tools[static_cast<size_t>(existing)] = tool;
      else
        t->tools.push_back(tool);
      if (tool.flags & TTF_SUBCLASS)
        AddSubclass((tool.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(tool.id) : tool.hwnd, hwnd);
      return TRUE;
    }
    case TTM_DELTOOL: {
      auto* info = reinterpret_cast<TOOLINFOA*>(lParam);
      const int i = info ? FindTool(*t, info->hwnd, info->uId) : -1;
      if (i < 0) return 0;
      if (i == t->current) {
        // Popped before the erase, while `current` still names this tool and TTN_POP can reach its
        // window.
        Pop(*t);
        t->current = -1;
        t->trackActive = false;
      } else if (i < t->current) {
        // The tools behind the erased one move down by one. With `current` 3 and tool 1 deleted,
        // the same tool is now number 2.
        --t->current;
      }
      const Tool tool = t->tools[static_cast<size_t>(i)];
      t->tools.erase(t->tools.begin() + i);
      if (tool.flags & TTF_SUBCLASS) {
        HWND target = (tool.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(tool.id) : tool.hwnd;
        // Several rectangle tools can share one window, so the hook stays while another
        // subclassing tool of this tip needs it.
        const bool stillUsed = std::any_of(t->tools.begin(), t->tools.end(), [&](const Tool& other) {
          return (other.flags & TTF_SUBCLASS) &&
                 ((other.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(other.id) : other.hwnd) == target;
        });
        if (!stillUsed) DropSubclass(target, hwnd);
      }
      return 0;
    }
    case TTM_NEWTOOLRECT: {
      auto* info = reinterpret_cast<TOOLINFOA*>(lParam);
      const int i = info ? FindTool(*t, info->hwnd, info->uId) : -1;
      if (i >= 0) t->tools[static_cast<size_t>(i)].rect = info->rect;
      return 0;
    }
    case TTM_RELAYEVENT:
      if (lParam) Relay(*t, *reinterpret_cast<const MSG*>(lParam));
      return 0;
    case TTM_GETTOOLINFO:
    case TTM_SETTOOLINFO: {
      auto* info = reinterpret_cast<TOOLINFOA*>(lParam);
      const int i = info ? FindTool(*t, info->hwnd, info->uId) : -1;
      if (i < 0) return FALSE;
      Tool& tool = t->tools[static_cast<size_t>(i)];
      if (message == TTM_GETTOOLINFO) {
        FillInfo(tool, info);
      } else {
        tool.flags = info->uFlags;
        tool.rect = info->rect;
        tool.lParam = info->lParam;
        SetText(tool, info->lpszText, info->hinst);
      }
      return TRUE;
    }
    case TTM_GETTOOLCOUNT:
      return static_cast<LRESULT>(t->tools.size());
    case TTM_HITTEST: {
      auto* info = reinterpret_cast<TTHITTESTINFOA*>(lParam);
      if (!info) return FALSE;
      const int i = ToolAt(*t, info->hwnd, info->pt);
      if (i < 0) return FALSE;
      const Tool& tool = t->tools[static_cast<size_t>(i)];
      info->ti.hwnd = tool.hwnd;
      info->ti.uId = tool.id;
      FillInfo(tool, &info->ti);
      return TRUE;
    }
    case TTM_UPDATETIPTEXT: {
      auto* info = reinterpret_cast<TOOLINFOA*>(lParam);
      const int i = info ? FindTool(*t, info->hwnd, info->uId) : -1;
      if (i < 0) return 0;
      SetText(t->tools[static_cast<size_t>(i)], info->lpszText, info->hinst);
      if (t->shown && i == t->current) Show(*t);  // sized and placed for the new text
      return 0;
    }
    case TTM_UPDATE:
      if (t->shown) Show(*t);
      return 0;
    case TTM_WINDOWFROMPOINT:
      return lParam ? reinterpret_cast<LRESULT>(WindowFromPoint(*reinterpret_cast<const POINT*>(lParam))) : 0;
    case TTM_SETMAXTIPWIDTH: {
      const int old = t->maxWidth;
      // Zero or less means no limit, and with it a single line instead of wrapping.
      t->maxWidth = static_cast<int>(lParam) > 0 ? static_cast<int>(lParam) : -1;
      return old;
    }
    case TTM_GETMAXTIPWIDTH:
      return t->maxWidth;
    case TTM_POP:
      Pop(*t);
      return 0;
    case TTM_POPUP: {
      // The tool under the cursor now, without the delay.
      POINT pt;
      GetCursorPos(&pt);
      HWND under = WindowFromPoint(pt);
      POINT client = pt;
      ScreenToClient(under, &client);
      const int i = ToolAt(*t, under, client);
      // With no tool under the cursor, the one that was current is shown again.
      if (i >= 0 || t->current >= 0) {
        Pop(*t);
        if (i >= 0) t->current = i;
        Show(*t);
      }
      return 0;
    }
    case TTM_TRACKACTIVATE: {
      auto* info = reinterpret_cast<TOOLINFOA*>(lParam);
      const int i = info ? FindTool(*t, info->hwnd, info->uId) : -1;
      if (wParam) {
        if (i < 0 || !(t->tools[static_cast<size_t>(i)].flags & TTF_TRACK)) return 0;
        // Ends the earlier tip while `current` still names its tool.
        Pop(*t);
        t->current = i;
        t->trackActive = true;
        Show(*t);
      } else if (t->trackActive && (i < 0 || i == t->current)) {
        t->trackActive = false;
        Pop(*t);
        t->current = -1;
      }
      return 0;
    }
    case TTM_TRACKPOSITION:
      // Read as signed values, since monitors left of or above the primary one have negative
      // coordinates.
      t->trackPoint = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (t->trackActive && t->shown) {
        const Tool& tool = t->tools[static_cast<size_t>(t->current)];
        RECT now;
        GetWindowRect(hwnd, &now);
        // The text has not changed, so the window's present size is reused and the tip just moves.
        const RECT place = PlaceTip(*t, tool, SIZE{now.right - now.left, now.bottom - now.top});
        SetWindowPos(hwnd, HWND_TOPMOST, place.left, place.top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
      }
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

// CS_SAVEBITS suits a small window shown briefly: the screen below it can be restored without
// repainting the windows there.
void RegisterTooltipClass() { RegisterControlClass(TOOLTIPS_CLASS, &TooltipProc, CS_SAVEBITS); }

}  // namespace gk::controls
