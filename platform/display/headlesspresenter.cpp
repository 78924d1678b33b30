/*
 * Stands in for a real screen by keeping each window's picture, place, style, title and icon in
 * memory, where they can be read back. The constructor sets up one monitor and installs the object
 * as the current presenter; the destructor takes both away. The window system's calls fill a map
 * keyed by window, and ScreenPicture composes its pictures in the order of the window tree. One
 * mutex guards the map, the cursor and the desktop text, and the readers return copies.
 */
#include "platform/display/headlesspresenter.h"

#include <vector>

#include "platform/user/screen.h"
#include "platform/user/windowtree.h"

namespace gk::display {
namespace {
int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }
}  // namespace

HeadlessPresenter::HeadlessPresenter(int screenWidth, int screenHeight)
    : screenWidth_(screenWidth), screenHeight_(screenHeight) {
  gk::user::Monitor monitor;
  monitor.bounds = RECT{0, 0, screenWidth, screenHeight};
  // The work area is shorter than the monitor by kHeadlessTaskBar at the bottom, as with a real
  // task bar.
  monitor.workArea = RECT{0, 0, screenWidth, screenHeight - kHeadlessTaskBar};
  gk::user::SetScreen({monitor});
  gk::user::SetPresenter(this);
}

HeadlessPresenter::~HeadlessPresenter() {
  // Another presenter may have been installed since, and that one must stay.
  if (gk::user::CurrentPresenter() == this) gk::user::SetPresenter(nullptr);
  gk::user::SetScreen({});
}

Picture HeadlessPresenter::WindowPicture(HWND hwnd) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = windows_.find(hwnd);
  // Unknown and hidden windows give an empty picture. A minimized one still gives its pixels,
  // though ScreenPicture leaves it out.
  if (it == windows_.end() || !it->second.shown) return Picture();
  return it->second.pixels;
}

Picture HeadlessPresenter::ScreenPicture() const {
  // The z-order, top first, from the window tree.
  std::vector<HWND> order;
  // Collected before mutex_ is taken, so the window tree is not called with the lock held.
  for (HWND w = GetTopWindow(nullptr); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) order.push_back(w);
  Picture screen(screenWidth_, screenHeight_, kDesktopColour);
  std::lock_guard<std::mutex> lock(mutex_);
  // Goes from the bottom window to the top one, so that higher windows cover lower ones.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    auto found = windows_.find(*it);
    // The tree can hold windows that were never presented here, so a missing entry is normal.
    if (found == windows_.end() || !found->second.shown || found->second.minimized) continue;
    screen.Draw(found->second.pixels, found->second.rect.left, found->second.rect.top);
  }
  return screen;
}

bool HeadlessPresenter::IsShown(HWND hwnd) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = windows_.find(hwnd);
  return it != windows_.end() && it->second.shown;
}

RECT HeadlessPresenter::ShownRect(HWND hwnd) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = windows_.find(hwnd);
  return it != windows_.end() && it->second.shown ? it->second.rect : RECT{};
}

gk::user::PresentedStyle HeadlessPresenter::ShownStyle(HWND hwnd) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = windows_.find(hwnd);
  // Unlike ShownRect this does not ask whether the window is shown, so an entry made by an earlier
  // SetTitle or SetIcon answers too.
  return it != windows_.end() ? it->second.style : gk::user::PresentedStyle{};
}

std::string HeadlessPresenter::Title(HWND hwnd) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = windows_.find(hwnd);
  return it != windows_.end() ? it->second.title : std::string();
}

HICON HeadlessPresenter::Icon(HWND hwnd) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = windows_.find(hwnd);
  return it != windows_.end() ? it->second.icon : nullptr;
}

HCURSOR HeadlessPresenter::Cursor() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cursor_;
}

// Plays the part of another program copying text: the flag makes the next TakeDesktopText hand it
// over.
void HeadlessPresenter::PutDesktopText(const std::string& utf8) {
  std::lock_guard<std::mutex> lock(mutex_);
  desktopText_ = utf8;
  desktopTextNew_ = true;
}

std::string HeadlessPresenter::DesktopText() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return desktopText_;
}

void HeadlessPresenter::Show(HWND hwnd, const RECT& rect, const gk::user::PresentedStyle& style) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Makes the entry if there is none; a title, icon or pixels set before the first Show are kept.
  Window& w = windows_[hwnd];
  w.shown = true;
  w.rect = rect;
  w.style = style;
  w.pixels.Resize(Width(rect), Height(rect));
}

void HeadlessPresenter::Hide(HWND hwnd) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Drops the whole entry, so title, icon, style and the minimized state are gone as well and must
  // be set again after a new Show.
  windows_.erase(hwnd);
}

void HeadlessPresenter::Place(HWND hwnd, const RECT& rect) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Moves and resizes without changing whether the window counts as shown.
  Window& w = windows_[hwnd];
  w.rect = rect;
  w.pixels.Resize(Width(rect), Height(rect));
}

void HeadlessPresenter::Raise(HWND) {}  // the screen picture takes the tree's z-order

void HeadlessPresenter::SetMinimized(HWND hwnd, bool minimized) {
  std::lock_guard<std::mutex> lock(mutex_);
  windows_[hwnd].minimized = minimized;
}

bool HeadlessPresenter::IsMinimized(HWND hwnd) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = windows_.find(hwnd);
  return it != windows_.end() && it->second.minimized;
}

void HeadlessPresenter::SetTitle(HWND hwnd, const std::string& utf8) {
  std::lock_guard<std::mutex> lock(mutex_);
  windows_[hwnd].title = utf8;
}

void HeadlessPresenter::SetIcon(HWND hwnd, HICON icon) {
  std::lock_guard<std::mutex> lock(mutex_);
  windows_[hwnd].icon = icon;
}

void HeadlessPresenter::SetCursor(HCURSOR cursor) {
  std::lock_guard<std::mutex> lock(mutex_);
  cursor_ = cursor;
}

void HeadlessPresenter::ShowChanged(HWND hwnd, const gk::gdi::Surface& surface, const RECT& changed) {
  std::lock_guard<std::mutex> lock(mutex_);
  Window& w = windows_[hwnd];
  // The surface is the window's size; a window painted before it is shown keeps its pixels.
  w.pixels.Resize(surface.width, surface.height);
  // Copies just the changed part, so a caller must report each area it has painted.
  w.pixels.CopyFrom(surface, changed);
}

bool HeadlessPresenter::TakeDesktopText(std::string* utf8) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Each text is handed over once; later calls answer false and leave *utf8 alone until
  // PutDesktopText brings a new one.
  if (!desktopTextNew_) return false;
  desktopTextNew_ = false;
  *utf8 = desktopText_;
  return true;
}

void HeadlessPresenter::OfferText(const std::string& utf8) {
  std::lock_guard<std::mutex> lock(mutex_);
  desktopText_ = utf8;
  // Our own text is not news to the program, so TakeDesktopText must not give it back. This also
  // discards a desktop text not yet taken.
  desktopTextNew_ = false;
}

}  // namespace gk::display
