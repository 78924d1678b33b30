/*
 * Keeps an installed Presenter in step with the top-level windows. Window changes come in through
 * a WindowObserver and go to Sync, which compares the window's present state with the record of
 * what the presenter was last told and makes the calls that close the gap; painted rectangles go
 * straight on as ShowChanged. The presenter pointer and that record are shared between threads,
 * the first as an atomic, the second behind a mutex released before Sync calls the presenter.
 * Requests of the desktop travel the other way as a registered message, posted from any thread and
 * carried out on the window's own.
 */
#include "platform/user/presenter.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "platform/base/rect.h"

#include "platform/user/clipboard.h"
#include "platform/user/cursor.h"
#include "platform/user/input.h"
#include "platform/user/surface.h"
#include "platform/user/window.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowtree.h"

namespace gk::user {
namespace {

std::atomic<Presenter*> g_presenter{nullptr};
std::atomic<bool> g_desktopComposesText{false};

// What the presenter was last told about a window. An entry exists from Show until Hide, so a
// visible window without one needs a full Show.
struct Shown {
  RECT rect{};  // the last rectangle before it was minimised
  PresentedStyle style{};
  bool minimized = false;
};

std::mutex& ShownMutex() {
  static std::mutex m;
  return m;
}
// The top-level windows the presenter shows now.
std::map<HWND, Shown>& ShownWindows() {
  static std::map<HWND, Shown> shown;
  return shown;
}

bool SameStyle(const PresentedStyle& a, const PresentedStyle& b) {
  return a.captioned == b.captioned && a.sizable == b.sizable && a.popup == b.popup && a.topmost == b.topmost &&
         a.owned == b.owned;
}

bool IsTopLevel(HWND hwnd) {
  return IsWindow(hwnd) && (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_CHILD) == 0;
}

std::string TitleOf(HWND hwnd) {
  int length = GetWindowTextLength(hwnd);
  std::string text(static_cast<size_t>(length) + 1, '\0');
  // Cuts the buffer to the count really copied, which drops the terminator and copes with a text
  // that got shorter between the two calls.
  text.resize(static_cast<size_t>(GetWindowText(hwnd, text.data(), length + 1)));
  return text;
}

// SendMessage runs the window's own handler, which may change windows and come back into Sync, so
// this must not be called with ShownMutex held.
HICON IconOf(HWND hwnd) {
  auto icon = reinterpret_cast<HICON>(SendMessage(hwnd, WM_GETICON, ICON_BIG, 0));
  if (icon == nullptr) icon = reinterpret_cast<HICON>(SendMessage(hwnd, WM_GETICON, ICON_SMALL2, 0));
  return icon;
}

// Brings the presenter up to date with one window: shown or not, where, how.
void Sync(Presenter* presenter, HWND hwnd, UINT what) {
  // A window being destroyed counts as not visible even while its handle still works, so it takes
  // the hide path.
  bool visible = (what & kWindowDestroyed) == 0 && IsTopLevel(hwnd) && IsWindowVisible(hwnd);
  const bool minimized = visible && IsIconic(hwnd);
  RECT rect{};
  PresentedStyle style{};
  if (visible) {
    GetWindowRect(hwnd, &rect);
    style = PresentedStyleOf(hwnd);
  }
  enum { kNothing, kShow, kHide, kReshow, kUpdate } action = kNothing;
  bool moved = false, stateChanged = false;
  {
    std::lock_guard<std::mutex> lock(ShownMutex());
    auto& shown = ShownWindows();
    auto it = shown.find(hwnd);
    if (visible && it == shown.end()) {
      // No entry is made, so the restore finds none either and becomes a kShow with the restored
      // rectangle.
      if (minimized) return;  // shown once it is restored
      shown[hwnd] = Shown{rect, style, false};
      action = kShow;
    } else if (!visible && it != shown.end()) {
      shown.erase(it);
      action = kHide;
    } else if (visible) {
      stateChanged = it->second.minimized != minimized;
      if (minimized) rect = it->second.rect;  // the screen window keeps its place on the task bar
      // The presenter takes a style only in Show, so a changed one needs Hide and then Show again.
      if (!SameStyle(it->second.style, style) && !minimized) {
        action = kReshow;
      } else {
        action = kUpdate;
        moved = !EqualRect(&it->second.rect, &rect);
      }
      it->second = Shown{rect, style, minimized};
    }
  }
  switch (action) {
    case kNothing:
      // A window that goes without ever being shown may still have handed over pixels.
      if (what & kWindowDestroyed) presenter->Hide(hwnd);
      return;
    case kHide:
      presenter->Hide(hwnd);
      return;
    case kReshow:
      presenter->Hide(hwnd);
      [[fallthrough]];
    case kShow:
      presenter->SetTitle(hwnd, TitleOf(hwnd));
      presenter->SetIcon(hwnd, IconOf(hwnd));
      presenter->Show(hwnd, rect, style);
      presenter->Raise(hwnd);
      return;
    case kUpdate:
      // Restoring comes after Place so the screen window returns at its new rectangle. On
      // minimising, rect was set to the stored one, so moved is false and no Place follows.
      if (stateChanged && minimized) presenter->SetMinimized(hwnd, true);
      if (moved) presenter->Place(hwnd, rect);
      if (stateChanged && !minimized) presenter->SetMinimized(hwnd, false);
      if (what & kWindowCaptionChanged) {
        presenter->SetTitle(hwnd, TitleOf(hwnd));
        presenter->SetIcon(hwnd, IconOf(hwnd));
      }
      if (what & kWindowZOrder) presenter->Raise(hwnd);
      return;
  }
}

class PresenterObserver : public WindowObserver {
 public:
  void OnWindowChanged(const WindowChange& change) override {
    Presenter* presenter = g_presenter.load();
    if (presenter == nullptr) return;
    // The oldRoot test lets through a window that was top-level before the change: turned into a
    // child, it fails IsTopLevel in Sync and is hidden. Other child windows are ignored.
    if (change.hwnd == change.root || change.hwnd == change.oldRoot) Sync(presenter, change.hwnd, change.what);
  }
};

// Painting tells which parts of a top-level window's surface it drew.
class SurfaceForwarder : public SurfacePresenter {
 public:
  void OnSurfaceChanged(HWND topLevel, const std::vector<RECT>& rects) override {
    Presenter* presenter = g_presenter.load();
    if (presenter == nullptr || rects.empty()) return;
    gk::gdi::Surface surface = GetWindowSurface(topLevel);
    if (!surface) return;
    for (const RECT& r : rects) presenter->ShowChanged(topLevel, surface, r);
  }
};

void ShowCursorOnPresenter(HCURSOR cursor) {
  if (Presenter* presenter = g_presenter.load()) presenter->SetCursor(cursor);
}

BOOL SyncOne(HWND hwnd, LPARAM) {
  if (Presenter* presenter = g_presenter.load()) Sync(presenter, hwnd, 0);
  return TRUE;
}

UINT RequestMessage() {
  // The same string gives the same number everywhere in the process, so the poster and the handler
  // agree on it.
  static const UINT message = RegisterWindowMessage("GlimmerkitPresenterRequest");
  return message;
}

}  // namespace

void SetPresenter(Presenter* presenter) {
  static PresenterObserver observer;
  static SurfaceForwarder forwarder;
  static std::once_flag added;
  // The observer stays registered for good; swapping or removing a presenter only changes the
  // pointer it reads.
  std::call_once(added, [] { AddWindowObserver(&observer); });
  Presenter* old = g_presenter.exchange(presenter);
  if (old != nullptr) {
    std::lock_guard<std::mutex> lock(ShownMutex());
    // With the record empty, the visible windows synced below look new and get a full Show on the
    // new presenter.
    ShownWindows().clear();
  }
  SetClipboardBridge(presenter != nullptr ? presenter->Clipboard() : nullptr);
  SetCursorHandler(presenter != nullptr ? &ShowCursorOnPresenter : nullptr);
  SetSurfacePresenter(presenter != nullptr ? &forwarder : nullptr);
  if (presenter == nullptr) return;
  presenter->SetCursor(ShownCursor());
  // Bottom of the z-order first, so each Raise leaves the order as it is.
  std::vector<HWND> windows;
  for (HWND w = GetTopWindow(nullptr); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) windows.push_back(w);
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    SyncOne(*it, 0);
    // What they have painted so far.
    gk::gdi::Surface surface = GetWindowSurface(*it);
    // The whole surface is sent because what was painted earlier never reached this presenter.
    if (surface) presenter->ShowChanged(*it, surface, RECT{0, 0, surface.width, surface.height});
  }
}

Presenter* CurrentPresenter() { return g_presenter.load(); }

void SetDesktopComposesText(bool composes) { g_desktopComposesText = composes; }
bool DesktopComposesText() { return g_desktopComposesText.load(); }

namespace {
std::atomic<uint32_t> g_layoutLetters[256];  // set by the display thread, read by the others
}  // namespace

void SetLayoutLetter(UINT vk, uint32_t letter) {
  if (vk < 256) g_layoutLetters[vk] = letter;
}
uint32_t LayoutLetter(UINT vk) { return vk < 256 ? g_layoutLetters[vk].load() : 0; }

PresentedStyle PresentedStyleOf(HWND hwnd) {
  auto style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
  auto exStyle = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_EXSTYLE));
  PresentedStyle presented;
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so both must be set: a window with
  // WS_BORDER alone has no caption.
  presented.captioned = (style & WS_CAPTION) == WS_CAPTION;
  presented.sizable = (style & WS_THICKFRAME) != 0;
  presented.popup = (style & WS_POPUP) != 0 && !presented.captioned;
  presented.topmost = (exStyle & WS_EX_TOPMOST) != 0;
  presented.owned = GetWindow(hwnd, GW_OWNER) != nullptr || (exStyle & WS_EX_TOOLWINDOW) != 0;
  return presented;
}

BOOL PostPresenterRequest(HWND hwnd, PresenterRequest request, LPARAM lParam) {
  return PostMessage(hwnd, RequestMessage(), static_cast<WPARAM>(request), lParam);
}

bool DefaultPresenterMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message != RequestMessage()) return false;
  *result = 0;
  constexpr UINT kQuiet = SWP_NOZORDER | SWP_NOACTIVATE;
  switch (static_cast<PresenterRequest>(wParam)) {
    case PresenterRequest::kMoveTo:
      // The words are read as signed, so 0xFFF6 gives x = -10, a place left of the primary screen.
      SetWindowPos(hwnd, nullptr, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), 0, 0, kQuiet | SWP_NOSIZE);
      break;
    case PresenterRequest::kSizeTo:
      SetWindowPos(hwnd, nullptr, 0, 0, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), kQuiet | SWP_NOMOVE);
      break;
    case PresenterRequest::kMinimize:
      // A window already in the wanted state is left alone, so a request that merely echoes
      // SetMinimized does not start a second round.
      if (!IsIconic(hwnd)) PostMessage(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
      break;
    case PresenterRequest::kRestore:
      if (IsIconic(hwnd)) PostMessage(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
      break;
  }
  return true;
}

}  // namespace gk::user
