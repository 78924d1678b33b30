/*
 * Shows top-level windows on a real desktop through SDL, with one display thread making the
 * windows, handling events and drawing. The public methods change a shared Window record under
 * `mutex_`, then post a job that carries the change to SDL. Painting is copied into the record's
 * picture and marked dirty until Present blits it. In the other direction, desktop events become
 * injected input or posted requests to the window. Records and injected points are in logical
 * pixels, which are multiplied by `scale_` on the way to SDL and divided by it on the way back.
 */
#include "platform/display/sdlpresenter.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/display/iconpixels.h"
#include "platform/display/keytable.h"
#include "platform/display/picture.h"

#include "platform/base/rect.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/icons.h"
#include "platform/gdi/surface.h"
#include "platform/user/input.h"
#include "platform/user/screen.h"
#include "platform/user/windowpos.h"

namespace gk::display {
namespace {

constexpr int kLargestScale = 4;

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// The caller frees the result. Rows are copied singly because SDL's pitch may exceed width * 4.
SDL_Surface* SurfaceOfIcon(const IconPixels& pixels) {
  if (pixels.argb.empty()) return nullptr;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, pixels.width, pixels.height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (s == nullptr) return nullptr;
  for (int y = 0; y < pixels.height; ++y)
    std::copy_n(pixels.argb.data() + static_cast<size_t>(y) * pixels.width, pixels.width,
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + static_cast<ptrdiff_t>(y) * s->pitch));
  return s;
}

}  // namespace

// Holds the display thread, its job queue and the window records. `mutex_` is not recursive, and
// Find, Forget, Present, Open, Close, ApplyIcon, ScreenPoint and IsPopup lock it themselves, so
// none of them may be called with it held. `workMutex_` covers just the queue and is released
// before a job runs.
class SdlPresenter::Impl {
 public:
  // What the window threads and the display thread share about one top-level window.
  struct Window {
    HWND hwnd = nullptr;
    RECT rect{};  // screen coordinates of the window system
    gk::user::PresentedStyle style{};
    std::string title;
    HICON icon = nullptr;
    Picture pixels;
    // In the window's own coordinates, unlike `rect`. ShowChanged grows it and Present empties it.
    RECT dirty{};  // changed since last shown
    bool shown = false;
    // While set, moves and sizes reported by the desktop are not passed on to the window.
    bool minimized = false;
    // Display thread only.
    SDL_Window* sdl = nullptr;
  };

  // A std::thread destroyed while still joinable ends the process, so the thread is joined first.
  ~Impl() { Stop(); }

  // Blocks until Run reports its outcome; an empty string means success. Every path through Run
  // must set the promise exactly once, or this waits for ever.
  bool Start(std::string* error) {
    std::promise<std::string> started;
    auto result = started.get_future();
    thread_ = std::thread([this, &started] { Run(started); });
    std::string failure = result.get();
    if (!failure.empty()) {
      thread_.join();
      if (error != nullptr) *error = failure;
      return false;
    }
    return true;
  }

  void Stop() {
    // Makes a second call harmless, and also one after a failed Start, which has already joined
    // the thread.
    if (!thread_.joinable()) return;
    // Set by a job, so `stopping_` is touched by the display thread alone and needs no lock. The
    // job's wake event also ends the wait in Run's loop.
    Post([this] { stopping_ = true; });
    thread_.join();
  }

  // Runs `work` on the display thread, soon.
  void Post(std::function<void()> work) {
    {
      std::lock_guard<std::mutex> lock(workMutex_);
      // Queued before the event is pushed, so the wake finds it. One wake drains the whole queue,
      // and a later one may find it empty.
      work_.push_back(std::move(work));
    }
    SDL_Event wake{};
    wake.type = wakeEvent_;
    SDL_PushEvent(&wake);
  }

  // Runs `work` on the display thread and waits for it (never from the display thread).
  template <typename T>
  T Call(std::function<T()> work, T failed) {
    if (!thread_.joinable()) return failed;
    // Shared because std::function needs a copyable callable and a packaged_task can only be
    // moved. It also keeps the task alive when the caller has given up.
    auto task = std::make_shared<std::packaged_task<T()>>(std::move(work));
    auto future = task->get_future();
    Post([task] { (*task)(); });
    // After two seconds the caller gets `failed`, but the job stays queued and may still run, so
    // `work` must not refer to the caller's stack.
    if (future.wait_for(std::chrono::seconds(2)) != std::future_status::ready) return failed;
    return future.get();
  }

  // The lock is gone on return, so callers lock again before touching the fields. The shared
  // pointer keeps the record alive even if Forget drops it meanwhile.
  std::shared_ptr<Window> Find(HWND hwnd, bool make) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = windows_.find(hwnd);
    if (it != windows_.end()) return it->second;
    if (!make) return nullptr;
    auto w = std::make_shared<Window>();
    w->hwnd = hwnd;
    windows_[hwnd] = w;
    return w;
  }

  // Drops just the map's reference; queued jobs keep theirs until they have run.
  void Forget(HWND hwnd) {
    std::lock_guard<std::mutex> lock(mutex_);
    windows_.erase(hwnd);
  }

  std::mutex mutex_;  // guards `windows_` and every Window's fields but `sdl`
  std::map<HWND, std::shared_ptr<Window>> windows_;
  // Display pixels per logical pixel. Set in Run before Start returns and constant from then on,
  // so other threads read it without a lock.
  int scale_ = 1;
  std::string lastClipboard_;  // display thread: the desktop text we last offered or took

  // Display thread.
  void Run(std::promise<std::string>& started);
  void Handle(const SDL_Event& e);
  void HandleWindowEvent(const SDL_WindowEvent& e);
  void Present(const std::shared_ptr<Window>& w, bool whole);
  void Open(const std::shared_ptr<Window>& w);
  void Close(const std::shared_ptr<Window>& w);
  void ApplyIcon(const std::shared_ptr<Window>& w);
  void ApplyCursor(HCURSOR cursor);
  void ReportScreen();
  std::shared_ptr<Window> OfSdl(Uint32 windowId);
  POINT ScreenPoint(const std::shared_ptr<Window>& w, int x, int y);
  bool IsPopup(SDL_Window* sdl);
  void GiveKeyboardBack();

 private:
  std::thread thread_;
  std::mutex workMutex_;
  std::deque<std::function<void()>> work_;
  // Registered in Run before Start returns, so later posts from other threads see the final value.
  Uint32 wakeEvent_ = static_cast<Uint32>(-1);
  bool stopping_ = false;
  // Kept until the thread ends. A null entry records a handle that gave no cursor, so the
  // conversion is not tried again.
  std::map<HCURSOR, SDL_Cursor*> cursors_;
  // Our windows that are no popups, in the order the desktop gave them the keyboard (the
  // last has it or had it last). A popup never keeps the keyboard: the window it came
  // from gets it back; and when the window with the keyboard goes, the one before it
  // gets it, as a desktop without a window manager would leave it to none.
  std::vector<SDL_Window*> keyboardOrder_;
};

namespace {

// The desktop asks where a point of a captioned window lies: our frame's hit codes say.
SDL_HitTestResult HitTest(SDL_Window* sdl, const SDL_Point* area, void* data) {
  auto* impl = static_cast<SdlPresenter::Impl*>(data);
  auto* w = static_cast<SdlPresenter::Impl::Window*>(SDL_GetWindowData(sdl, "gk"));
  if (w == nullptr) return SDL_HITTEST_NORMAL;
  HWND hwnd;
  bool sizable;
  POINT pt;
  {
    std::lock_guard<std::mutex> lock(impl->mutex_);
    hwnd = w->hwnd;
    sizable = w->style.sizable;
    // `area` is relative to the window in display pixels: at scale 2, x = 31 in a window whose
    // left is 100 becomes 115.
    pt = POINT{w->rect.left + area->x / impl->scale_, w->rect.top + area->y / impl->scale_};
  }
  // Asked with `mutex_` released, since this enters the window system's own code.
  const LRESULT hit = gk::user::DefaultHitTest(hwnd, pt);
  if (hit == HTCAPTION) return SDL_HITTEST_DRAGGABLE;
  // The caption is tested before this, so a maximised or fixed-size window can still be dragged by
  // it but offers no resizing edges.
  if (!sizable || IsZoomed(hwnd)) return SDL_HITTEST_NORMAL;
  switch (hit) {
    case HTLEFT: return SDL_HITTEST_RESIZE_LEFT;
    case HTRIGHT: return SDL_HITTEST_RESIZE_RIGHT;
    case HTTOP: return SDL_HITTEST_RESIZE_TOP;
    case HTBOTTOM: return SDL_HITTEST_RESIZE_BOTTOM;
    case HTTOPLEFT: return SDL_HITTEST_RESIZE_TOPLEFT;
    case HTTOPRIGHT: return SDL_HITTEST_RESIZE_TOPRIGHT;
    case HTBOTTOMLEFT: return SDL_HITTEST_RESIZE_BOTTOMLEFT;
    case HTBOTTOMRIGHT: return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
    default: return SDL_HITTEST_NORMAL;
  }
}

}  // namespace

// The display thread's whole life: check the environment, start SDL, settle the scale, report the
// screen, loop, then tear down. SDL is both started and shut down here, so its windows and events
// stay on one thread.
void SdlPresenter::Impl::Run(std::promise<std::string>& started) {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // An empty variable counts as unset. SDL has not been started yet, so this path needs no
  // SDL_Quit.
  if ((display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0')) {
    started.set_value("no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
    return;
  }
  // X11 also on Wayland (XWayland): only there can popups be put where they belong.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  // Leaves interrupt and terminate signals to the program instead of letting SDL turn them into
  // quit events.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The click that brings a window forward also arrives as a click, so a button needs no second
  // press.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::string why = SDL_GetError();
    SDL_Quit();
    started.set_value("cannot open the display named by DISPLAY (" + std::string(display ? display : "") +
                      ") or WAYLAND_DISPLAY (" + std::string(wayland ? wayland : "") + "): " + why);
    return;
  }
  wakeEvent_ = SDL_RegisterEvents(1);
  // A positive GK_SCALE overrides the measured density, up to the largest scale. Text that is no
  // number reads as 0 and falls through to the measurement.
  if (const char* forced = std::getenv("GK_SCALE"); forced != nullptr && std::atoi(forced) > 0) {
    scale_ = std::min(std::atoi(forced), kLargestScale);
  } else {
    // Whole factors of 96 dpi, rounded down: 144 dpi gives 1, 192 gives 2, and anything under 96
    // is raised to 1. If the density is unknown, the scale stays 1.
    float dpi = 0;
    if (SDL_GetDisplayDPI(0, &dpi, nullptr, nullptr) == 0 && dpi > 0)
      scale_ = std::clamp(static_cast<int>(std::floor(dpi / 96.0f)), 1, kLargestScale);
  }
  SDL_StartTextInput();
  // Needs the final scale, and runs before success is reported, so the monitors are known by the
  // time Start returns.
  ReportScreen();
  started.set_value(std::string());

  while (!stopping_) {
    SDL_Event e;
    if (SDL_WaitEvent(&e) == 0) continue;
    Handle(e);
  }
  // Collected first because Close takes `mutex_` itself and would deadlock inside this lock.
  std::vector<std::shared_ptr<Window>> all;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [hwnd, w] : windows_) all.push_back(w);
  }
  for (auto& w : all) Close(w);
  for (auto& [handle, cursor] : cursors_) SDL_FreeCursor(cursor);
  cursors_.clear();
  SDL_Quit();
}

// Runs at the start and again on every display event, replacing the whole list of monitors.
void SdlPresenter::Impl::ReportScreen() {
  std::vector<gk::user::Monitor> monitors;
  const int count = SDL_GetNumVideoDisplays();
  for (int i = 0; i < count; ++i) {
    SDL_Rect bounds, usable;
    if (SDL_GetDisplayBounds(i, &bounds) != 0) continue;
    // Without a known work area the full monitor serves as one.
    if (SDL_GetDisplayUsableBounds(i, &usable) != 0) usable = bounds;
    auto logical = [this](const SDL_Rect& r) {
      // Edges are divided, not widths, so neighbours still meet: at scale 2 a monitor ending at
      // 1365 and one starting there both get 682.
      return RECT{r.x / scale_, r.y / scale_, (r.x + r.w) / scale_, (r.y + r.h) / scale_};
    };
    monitors.push_back(gk::user::Monitor{logical(bounds), logical(usable)});
  }
  gk::user::SetScreen(monitors);
}

// Gives null when the window was destroyed while its event was queued, or when Hide has already
// forgotten it. Going through Find turns the raw pointer stored in SDL into an owning reference.
std::shared_ptr<SdlPresenter::Impl::Window> SdlPresenter::Impl::OfSdl(Uint32 windowId) {
  SDL_Window* sdl = SDL_GetWindowFromID(windowId);
  if (sdl == nullptr) return nullptr;
  auto* w = static_cast<Window*>(SDL_GetWindowData(sdl, "gk"));
  if (w == nullptr) return nullptr;
  return Find(w->hwnd, false);
}

POINT SdlPresenter::Impl::ScreenPoint(const std::shared_ptr<Window>& w, int x, int y) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Rounds down rather than towards zero: at scale 2, x = -1, just left of the window, becomes -1,
  // where integer division would give 0 and put it inside.
  return POINT{w->rect.left + static_cast<LONG>(std::floor(static_cast<double>(x) / scale_)),
               w->rect.top + static_cast<LONG>(std::floor(static_cast<double>(y) / scale_))};
}

bool SdlPresenter::Impl::IsPopup(SDL_Window* sdl) {
  auto* w = static_cast<Window*>(SDL_GetWindowData(sdl, "gk"));
  if (w == nullptr) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  return w->style.popup;
}

// Walks from the latest holder to the earliest and stops at the first that is neither minimised
// nor hidden. Close removes a window from the list before destroying it, so the pointers here stay
// valid.
void SdlPresenter::Impl::GiveKeyboardBack() {
  for (auto it = keyboardOrder_.rbegin(); it != keyboardOrder_.rend(); ++it) {
    if (SDL_GetWindowFlags(*it) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) continue;
    if (SDL_GetKeyboardFocus() != *it) SDL_SetWindowInputFocus(*it);
    return;
  }
}

void SdlPresenter::Impl::Handle(const SDL_Event& e) {
  // The type is registered at run time, so it cannot be a case label below.
  if (e.type == wakeEvent_) {
    std::deque<std::function<void()>> work;
    {
      std::lock_guard<std::mutex> lock(workMutex_);
      // Taking the whole queue at once lets the jobs run without the lock, so a job may itself
      // post; that one runs on a later wake.
      work.swap(work_);
    }
    for (auto& job : work) job();
    return;
  }
  switch (e.type) {
    case SDL_WINDOWEVENT:
      HandleWindowEvent(e.window);
      break;
    case SDL_DISPLAYEVENT:
      ReportScreen();
      break;
    case SDL_MOUSEMOTION:
      if (auto w = OfSdl(e.motion.windowID)) gk::user::InjectMouseMove(ScreenPoint(w, e.motion.x, e.motion.y));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      auto w = OfSdl(e.button.windowID);
      if (!w) break;
      gk::user::MouseButton button;
      switch (e.button.button) {
        case SDL_BUTTON_LEFT: button = gk::user::MouseButton::kLeft; break;
        case SDL_BUTTON_RIGHT: button = gk::user::MouseButton::kRight; break;
        case SDL_BUTTON_MIDDLE: button = gk::user::MouseButton::kMiddle; break;
        // Further buttons have no counterpart here and are dropped.
        default: return;
      }
      gk::user::InjectMouseButtonAt(button, e.type == SDL_MOUSEBUTTONDOWN, ScreenPoint(w, e.button.x, e.button.y));
      break;
    }
    case SDL_MOUSEWHEEL: {
      // A flipped wheel reports the opposite sign, which is undone here. Two notches then become 2
      // * WHEEL_DELTA.
      int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      if (notches != 0) gk::user::InjectWheel(notches * WHEEL_DELTA);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const bool down = e.type == SDL_KEYDOWN;
      // Control characters come from TranslateMessage; printable ones as SDL_TEXTINPUT.
      if (UINT vk = VirtualKeyOf(e.key.keysym)) {
        // Set ahead of the key itself, so the letter is in place when the key is handled.
        if (down) gk::user::SetLayoutLetter(vk, LayoutLetterOf(e.key.keysym));
        gk::user::InjectKey(vk, down);
      }
      break;
    }
    case SDL_TEXTINPUT: {
      // Alt and Ctrl combinations are keys (menus, accelerators); AltGr composes text.
      const SDL_Keymod mod = SDL_GetModState();
      // Left Alt blocks text outright. Ctrl blocks it unless right Alt is down too, which is how
      // AltGr may show itself; right Alt alone lets text through.
      if ((mod & KMOD_LALT) == 0 && ((mod & KMOD_CTRL) == 0 || (mod & KMOD_RALT) != 0)) gk::user::InjectText(e.text.text);
      break;
    }
    default:
      break;
  }
}

// Moves and sizes made by the desktop do not change the record here. They go to the window as
// posted requests, and `rect` changes when the window system calls Show or Place.
void SdlPresenter::Impl::HandleWindowEvent(const SDL_WindowEvent& e) {
  auto w = OfSdl(e.windowID);
  if (!w) return;
  HWND hwnd = w->hwnd;
  switch (e.event) {
    case SDL_WINDOWEVENT_MOVED: {
      POINT to{e.data1 / scale_, e.data2 / scale_};
      bool differs;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Filters out the echo of our own placing: after Place has stored the new corner, the
        // desktop's report of it matches and no request goes out.
        differs = !w->minimized && (to.x != w->rect.left || to.y != w->rect.top);
      }
      if (differs)
        gk::user::PostPresenterRequest(hwnd, gk::user::PresenterRequest::kMoveTo,
                                       MAKELPARAM(static_cast<WORD>(to.x), static_cast<WORD>(to.y)));
      break;
    }
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
      SIZE to{e.data1 / scale_, e.data2 / scale_};
      bool differs;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Compared in logical pixels, so at scale 2 a width of 801 still counts as 400 and asks
        // for nothing.
        differs = !w->minimized && (to.cx != Width(w->rect) || to.cy != Height(w->rect));
      }
      if (differs)
        gk::user::PostPresenterRequest(hwnd, gk::user::PresenterRequest::kSizeTo,
                                       MAKELPARAM(static_cast<WORD>(to.cx), static_cast<WORD>(to.cy)));
      // SDL's window surface is no longer valid after a change of size, so everything is drawn
      // again, even if the window keeps its old size.
      Present(w, true);
      break;
    }
    case SDL_WINDOWEVENT_EXPOSED:
      Present(w, true);
      break;
    case SDL_WINDOWEVENT_CLOSE:
      // A request rather than an order: the SDL window stays until the window system hides the
      // window.
      PostMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: {
      // Popups (menus, drop-down lists, tooltips) are never active: the desktop may give
      // one the keyboard when it appears (it does without a window manager), and
      // activating it would take the focus from the control that opened it, which closes
      // it again. The window it came from takes the keyboard back, so keys still reach
      // the menu loop and the focus window, and nothing is left without the keyboard
      // when the popup goes.
      SDL_Window* sdl = SDL_GetWindowFromID(e.windowID);
      if (IsPopup(sdl)) {
        // The event may be stale, so the keyboard is moved only if the popup still has it.
        if (SDL_GetKeyboardFocus() == sdl) GiveKeyboardBack();
        break;
      }
      // Removing before adding keeps each window in the list once, with the newest holder last.
      keyboardOrder_.erase(std::remove(keyboardOrder_.begin(), keyboardOrder_.end(), sdl), keyboardOrder_.end());
      keyboardOrder_.push_back(sdl);
      gk::user::InjectActivation(hwnd);
      break;
    }
    case SDL_WINDOWEVENT_FOCUS_LOST:
      // The focus went to another program (not to another of our windows): nothing held
      // stays held, and no window of ours stays active.
      if (SDL_GetKeyboardFocus() == nullptr) {
        gk::user::ReleaseAllInput();
        gk::user::InjectActivation(nullptr);
      }
      break;
    case SDL_WINDOWEVENT_LEAVE:
      // The pointer is over none of our windows, so its place on the desktop is injected;
      // otherwise the last point inside the window would go on counting. That place is already in
      // screen coordinates and needs no window offset.
      if (SDL_GetMouseFocus() == nullptr) {
        int x = 0, y = 0;
        SDL_GetGlobalMouseState(&x, &y);
        gk::user::InjectMouseMove(POINT{x / scale_, y / scale_});
      }
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      gk::user::PostPresenterRequest(hwnd, gk::user::PresenterRequest::kMinimize);
      break;
    case SDL_WINDOWEVENT_RESTORED:
      gk::user::PostPresenterRequest(hwnd, gk::user::PresenterRequest::kRestore);
      break;
    default:
      break;
  }
}

// Runs for each Show, but creates a window just when the record has none. The fields are copied
// out first because the SDL calls below can lead to functions that lock `mutex_`.
void SdlPresenter::Impl::Open(const std::shared_ptr<Window>& w) {
  RECT rect;
  gk::user::PresentedStyle style;
  std::string title;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Hide may have come before this job ran; then no window is made.
    if (!w->shown || w->sdl != nullptr) return;
    rect = w->rect;
    style = w->style;
    title = w->title;
  }
  // Created hidden so that icon and hit test are ready before it appears, and borderless because
  // the window system supplies the frame.
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS;
  if (style.popup) flags |= SDL_WINDOW_POPUP_MENU | SDL_WINDOW_SKIP_TASKBAR;
  if (style.owned) flags |= SDL_WINDOW_SKIP_TASKBAR;
  if (style.topmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  if (style.sizable) flags |= SDL_WINDOW_RESIZABLE;
  SDL_Window* sdl = SDL_CreateWindow(title.c_str(), rect.left * scale_, rect.top * scale_,
                                     std::max(Width(rect), 1) * scale_, std::max(Height(rect), 1) * scale_, flags);
  if (sdl == nullptr) return;
  // This raw pointer is what OfSdl, IsPopup and HitTest read back. The record must outlive the SDL
  // window, which holds because the job that closes it owns a reference.
  SDL_SetWindowData(sdl, "gk", w.get());
  if (style.captioned || style.sizable) SDL_SetWindowHitTest(sdl, &HitTest, this);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    w->sdl = sdl;
  }
  ApplyIcon(w);
  // Noted before showing, which may itself move the keyboard.
  SDL_Window* keyboard = SDL_GetKeyboardFocus();
  SDL_ShowWindow(sdl);
  // Without a window manager showing a window gives it the keyboard: a popup hands it
  // straight back to the window that had it.
  if (style.popup && keyboard != nullptr && !IsPopup(keyboard)) SDL_SetWindowInputFocus(keyboard);
  // Desktops may place a new window themselves: ours goes where the window system says.
  SDL_SetWindowPosition(sdl, rect.left * scale_, rect.top * scale_);
  Present(w, true);
}

void SdlPresenter::Impl::Close(const std::shared_ptr<Window>& w) {
  SDL_Window* sdl;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sdl = w->sdl;
    // Cleared before the window is destroyed, so jobs still queued for this record find null and
    // do nothing.
    w->sdl = nullptr;
  }
  if (sdl == nullptr) return;
  keyboardOrder_.erase(std::remove(keyboardOrder_.begin(), keyboardOrder_.end(), sdl), keyboardOrder_.end());
  // Must be asked before the destruction, after which the answer is lost.
  const bool hadKeyboard = SDL_GetKeyboardFocus() == sdl;
  SDL_DestroyWindow(sdl);
  // While stopping, the remaining windows are about to go as well, so none is given the keyboard.
  if (hadKeyboard && !stopping_) GiveKeyboardBack();
}

// Called both when the icon changes and from Open, because an icon may be set before there is an
// SDL window. A null icon leaves the present one in place.
void SdlPresenter::Impl::ApplyIcon(const std::shared_ptr<Window>& w) {
  SDL_Window* sdl;
  HICON icon;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sdl = w->sdl;
    icon = w->icon;
  }
  if (sdl == nullptr || icon == nullptr) return;
  if (SDL_Surface* s = SurfaceOfIcon(PixelsOfIcon(icon))) {
    SDL_SetWindowIcon(sdl, s);
    // SDL keeps its own copy of the icon, so the surface can go.
    SDL_FreeSurface(s);
  }
}

void SdlPresenter::Impl::ApplyCursor(HCURSOR cursor) {
  // A null cursor hides the pointer, and the next real one shows it again at the end.
  if (cursor == nullptr) {
    SDL_ShowCursor(SDL_DISABLE);
    return;
  }
  auto it = cursors_.find(cursor);
  if (it == cursors_.end()) {
    SDL_Cursor* made = nullptr;
    IconPixels pixels = PixelsOfIcon(cursor);
    if (SDL_Surface* s = SurfaceOfIcon(pixels)) {
      made = SDL_CreateColorCursor(s, pixels.hotspot.x, pixels.hotspot.y);
      SDL_FreeSurface(s);
    }
    // Stored even when null; in that case the pointer keeps its previous shape but is made
    // visible.
    it = cursors_.emplace(cursor, made).first;
  }
  if (it->second != nullptr) SDL_SetCursor(it->second);
  SDL_ShowCursor(SDL_ENABLE);
}

// Draws the whole picture or just the dirty part. The lock is held to the end because the source
// surface borrows the picture's memory, which ShowChanged or Place could otherwise reallocate
// during the blit.
void SdlPresenter::Impl::Present(const std::shared_ptr<Window>& w, bool whole) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns before `dirty` is cleared, so changes made before the window opens are not lost.
  if (w->sdl == nullptr || !w->pixels) return;
  RECT r = whole ? RECT{0, 0, w->pixels.width, w->pixels.height} : w->dirty;
  w->dirty = RECT{};
  RECT all{0, 0, w->pixels.width, w->pixels.height};
  // Several paints may queue several jobs: the first draws their union, and the rest find nothing
  // dirty and stop here.
  if (!IntersectRect(&r, &r, &all)) return;
  SDL_Surface* target = SDL_GetWindowSurface(w->sdl);
  if (target == nullptr) return;
  // Wraps the pixels without copying them. The chosen format ignores the unused top byte.
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(w->pixels.pixels.data(), w->pixels.width, w->pixels.height,
                                                           32, w->pixels.width * 4, SDL_PIXELFORMAT_RGB888);
  if (source == nullptr) return;
  SDL_Rect from{r.left, r.top, Width(r), Height(r)};
  // At scale 2 a 30 by 5 area at (10, 20) covers 60 by 10 at (20, 40).
  SDL_Rect to{r.left * scale_, r.top * scale_, Width(r) * scale_, Height(r) * scale_};
  if (scale_ == 1) {
    SDL_BlitSurface(source, &from, target, &to);
  } else {
    SDL_BlitScaled(source, &from, target, &to);
  }
  SDL_FreeSurface(source);
  // The blit has cut `to` to the target surface, so the update stays inside the window even if its
  // size differs from the picture's.
  SDL_UpdateWindowSurfaceRects(w->sdl, &to, 1);
}

// ---------------------------------------------------------------------------------------

SdlPresenter::SdlPresenter() : impl_(std::make_unique<Impl>()) {}

// Installs the presenter only once the display thread is running, so a failed start leaves the
// current one alone. The window system is given a plain pointer; the caller owns the object and
// must keep it while windows are shown.
std::unique_ptr<SdlPresenter> SdlPresenter::Open(std::string* error) {
  std::unique_ptr<SdlPresenter> presenter(new SdlPresenter());
  if (!presenter->impl_->Start(error)) return nullptr;
  gk::user::SetDesktopComposesText(true);
  gk::user::SetPresenter(presenter.get());
  return presenter;
}

SdlPresenter::~SdlPresenter() {
  // Leaves a presenter that was installed later untouched.
  if (gk::user::CurrentPresenter() == this) {
    gk::user::SetPresenter(nullptr);
    gk::user::SetDesktopComposesText(false);
  }
  // After uninstalling and before the screen is reset: until the thread has ended, a display event
  // could still report the real monitors over the default.
  impl_->Stop();
  gk::user::SetScreen({});
}

// The record changes at once on the calling thread, while the desktop window follows when the job
// runs.
void SdlPresenter::Show(HWND hwnd, const RECT& rect, const gk::user::PresentedStyle& style) {
  auto w = impl_->Find(hwnd, true);
  {
    std::lock_guard<std::mutex> lock(impl_->mutex_);
    w->shown = true;
    w->minimized = false;
    w->rect = rect;
    w->style = style;
    // White until the first painting arrives. Pixels that ShowChanged delivered before the window
    // was shown are kept.
    if (!w->pixels) w->pixels = Picture(Width(rect), Height(rect), 0xFFFFFF);
  }
  impl_->Post([impl = impl_.get(), w] { impl->Open(w); });
}

void SdlPresenter::Hide(HWND hwnd) {
  auto w = impl_->Find(hwnd, false);
  if (!w) return;
  // Forgotten before the closing job runs, so a Show that follows at once gets a new record and
  // its own SDL window instead of one about to be closed.
  impl_->Forget(hwnd);
  {
    std::lock_guard<std::mutex> lock(impl_->mutex_);
    w->shown = false;
  }
  // The job holds a plain pointer to Impl, which is sound because Stop joins the thread before
  // Impl is destroyed.
  impl_->Post([impl = impl_.get(), w] { impl->Close(w); });
}

void SdlPresenter::Place(HWND hwnd, const RECT& rect) {
  auto w = impl_->Find(hwnd, false);
  if (!w) return;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex_);
    w->rect = rect;
    // Resized with the rectangle, so the part that still fits stays visible until the window
    // repaints.
    w->pixels.Resize(Width(rect), Height(rect), 0xFFFFFF);
  }
  // Captures its own `rect`, so successive placings are applied one by one in the order they were
  // made.
  impl_->Post([impl = impl_.get(), w, rect] {
    SDL_Window* sdl;
    {
      std::lock_guard<std::mutex> lock(impl->mutex_);
      sdl = w->sdl;
    }
    if (sdl == nullptr) return;
    const int s = impl->scale_;
    int x, y, cx, cy;
    SDL_GetWindowPosition(sdl, &x, &y);
    SDL_GetWindowSize(sdl, &cx, &cy);
    // Position and size are each sent only when different, which spares the desktop requests for a
    // move that it made itself.
    if (x != rect.left * s || y != rect.top * s) SDL_SetWindowPosition(sdl, rect.left * s, rect.top * s);
    if (cx != Width(rect) * s || cy != Height(rect) * s)
      SDL_SetWindowSize(sdl, std::max(Width(rect), 1) * s, std::max(Height(rect), 1) * s);
  });
}

void SdlPresenter::Raise(HWND hwnd) {
  auto w = impl_->Find(hwnd, false);
  if (!w) return;
  // Raising asks the desktop to activate; popups (menus, lists, tooltips) are never
  // active, and a new one lies on top already.
  impl_->Post([impl = impl_.get(), w] {
    std::lock_guard<std::mutex> lock(impl->mutex_);
    if (w->sdl != nullptr && !w->style.popup) SDL_RaiseWindow(w->sdl);
  });
}

void SdlPresenter::SetMinimized(HWND hwnd, bool minimized) {
  auto w = impl_->Find(hwnd, false);
  if (!w) return;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex_);
    // Set before the desktop acts, so positions it reports for the minimised window are not taken
    // for moves.
    w->minimized = minimized;
  }
  impl_->Post([impl = impl_.get(), w, minimized] {
    std::lock_guard<std::mutex> lock(impl->mutex_);
    if (w->sdl == nullptr) return;
    // Asks for the actual state, so a change that began on the desktop is not requested a second
    // time.
    const bool is = (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_MINIMIZED) != 0;
    if (minimized && !is) SDL_MinimizeWindow(w->sdl);
    if (!minimized && is) SDL_RestoreWindow(w->sdl);
  });
}

// Makes a record if there is none, since a title may come before the window is shown; Open then
// uses it.
void SdlPresenter::SetTitle(HWND hwnd, const std::string& utf8) {
  auto w = impl_->Find(hwnd, true);
  {
    std::lock_guard<std::mutex> lock(impl_->mutex_);
    w->title = utf8;
  }
  impl_->Post([impl = impl_.get(), w] {
    // Reads the title when the job runs, so of several quick changes the latest wins.
    std::lock_guard<std::mutex> lock(impl->mutex_);
    if (w->sdl != nullptr) SDL_SetWindowTitle(w->sdl, w->title.c_str());
  });
}

void SdlPresenter::SetIcon(HWND hwnd, HICON icon) {
  auto w = impl_->Find(hwnd, true);
  {
    std::lock_guard<std::mutex> lock(impl_->mutex_);
    w->icon = icon;
  }
  impl_->Post([impl = impl_.get(), w] { impl->ApplyIcon(w); });
}

void SdlPresenter::SetCursor(HCURSOR cursor) {
  impl_->Post([impl = impl_.get(), cursor] { impl->ApplyCursor(cursor); });
}

// The pixels are copied during the call because the drawing job runs later, when the caller may
// already have painted on or freed the surface.
void SdlPresenter::ShowChanged(HWND hwnd, const gk::gdi::Surface& surface, const RECT& changed) {
  auto w = impl_->Find(hwnd, true);
  {
    std::lock_guard<std::mutex> lock(impl_->mutex_);
    w->pixels.Resize(surface.width, surface.height, 0xFFFFFF);
    w->pixels.CopyFrom(surface, changed);
    // Changes merge into one bounding box: (0,0,10,10) and (20,20,30,30) become (0,0,30,30).
    UnionRect(&w->dirty, &w->dirty, &changed);
  }
  impl_->Post([impl = impl_.get(), w] { impl->Present(w, false); });
}

// Waits for the display thread, and reports false when the clipboard has no text, the text is the
// one last offered or taken, or the wait runs out. `utf8` is written only on success.
bool SdlPresenter::TakeDesktopText(std::string* utf8) {
  auto text = std::make_shared<std::string>();  // outlives a call that timed out
  bool taken = impl_->Call<bool>(
      [impl = impl_.get(), text] {
        if (!SDL_HasClipboardText()) return false;
        char* got = SDL_GetClipboardText();
        if (got == nullptr) return false;
        *text = got;
        // The string was allocated by SDL and must go back through SDL's own free.
        SDL_free(got);
        if (*text == impl->lastClipboard_) return false;
        impl->lastClipboard_ = *text;
        return true;
      },
      false);
  if (taken) *utf8 = *text;
  return taken;
}

void SdlPresenter::OfferText(const std::string& utf8) {
  impl_->Post([impl = impl_.get(), utf8] {
    // Remembered so that TakeDesktopText does not hand our own text back as if another program had
    // copied it.
    impl->lastClipboard_ = utf8;
    SDL_SetClipboardText(utf8.c_str());
  });
}

}  // namespace gk::display
