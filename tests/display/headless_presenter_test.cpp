// The presenter interface and the headless presenter: which windows are shown where,
// pictures of windows and of the screen, what the desktop asks of windows, the
// clipboard and the cursor, and the waits that wake for posted messages and for input.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/base/rect.h"
#include "platform/display/headlesspresenter.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/penbrush.h"
#include "platform/gdi/shapes.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/icons.h"
#include "platform/kernel/globalmem.h"
#include "platform/kernel/handles.h"
#include "platform/user/clipboard.h"
#include "platform/user/cursor.h"
#include "platform/user/focus.h"
#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/resimages.h"
#include "platform/user/screen.h"
#include "platform/user/timer.h"
#include "platform/user/window.h"
#include "platform/user/windowdc.h"
#include "platform/user/windowpos.h"
#include "tests/support/surface_png.h"

namespace {

using gk::display::HeadlessPresenter;

// Checks the headless presenter from both sides: tests change windows with the ordinary window
// calls and ask the presenter what it shows, or act as the desktop and see what reaches the
// windows and the clipboard. Each test makes its own presenter, which lets it choose the screen
// size or have a window exist first. Make creates the windows and notes the top-level ones for
// TearDown; Paint gives a window a colour that can be found again in a picture.
LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, message, wParam, lParam);
}

class HeadlessPresenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gk::user::SetTestClock(50000);
    WNDCLASSA wc{};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = "GkPresenterTest";
    RegisterClass(&wc);
  }
  void TearDown() override {
    // The presenter is a local of the test body, so it is already gone here. The windows must go
    // before their class can be unregistered.
    for (HWND h : made_) DestroyWindow(h);
    gk::user::PumpUntilIdle();
    UnregisterClass("GkPresenterTest", nullptr);
    gk::user::UseRealClock();
  }
  HWND Make(DWORD style, const RECT& r, DWORD exStyle = 0, HWND parent = nullptr, const char* title = "") {
    // The rectangle holds corners, while CreateWindowEx takes a place and a size: {10, 20, 210,
    // 170} becomes 200 by 150 at 10,20.
    HWND h = CreateWindowEx(exStyle, "GkPresenterTest", title, style, r.left, r.top, r.right - r.left,
                            r.bottom - r.top, parent, nullptr, nullptr, nullptr);
    // A child is destroyed with its parent, so noting it too would destroy it twice.
    if ((style & WS_CHILD) == 0) made_.push_back(h);
    return h;
  }
  // Paints the whole window in one colour through a window context.
  static void Paint(HWND hwnd, uint32_t rgb) {
    RECT r;
    GetWindowRect(hwnd, &r);
    // A window context covers the frame as well and has its origin at the window's corner, hence
    // the rectangle from 0,0.
    HDC dc = GetWindowDC(hwnd);
    // rgb has red in the high byte, as pictures do, but a COLORREF has it in the low one; passing
    // the number straight on would swap red and blue.
    HBRUSH brush = CreateSolidBrush(RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
    RECT all{0, 0, r.right - r.left, r.bottom - r.top};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    ReleaseDC(hwnd, dc);
  }
  std::vector<HWND> made_;
};

TEST_F(HeadlessPresenterTest, ReportsItsFixedScreen) {
  HeadlessPresenter presenter(1024, 768);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
  RECT work;
  ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
  // The work area ends above the task bar, while SM_CYSCREEN still counts the whole 768 lines.
  EXPECT_EQ(work.bottom, 768 - gk::display::kHeadlessTaskBar);
}

TEST_F(HeadlessPresenterTest, ShowsTopLevelWindowsWhileVisibleWhereTheyAre) {
  HeadlessPresenter presenter;
  HWND w = Make(WS_OVERLAPPEDWINDOW, RECT{10, 20, 210, 170}, 0, nullptr, "Окно");
  HWND child = Make(WS_CHILD | WS_VISIBLE, RECT{5, 5, 50, 50}, 0, w);
  // The window was made without WS_VISIBLE. The child has it, but only top-level windows are shown
  // by themselves, so it stays unknown to the presenter even later.
  EXPECT_FALSE(presenter.IsShown(w));
  ShowWindow(w, SW_SHOW);
  ASSERT_TRUE(presenter.IsShown(w));
  EXPECT_FALSE(presenter.IsShown(child));
  RECT shown = presenter.ShownRect(w);
  const RECT expected{10, 20, 210, 170};
  EXPECT_TRUE(EqualRect(&shown, &expected));
  EXPECT_EQ(presenter.Title(w), "Окно");
  EXPECT_TRUE(presenter.ShownStyle(w).captioned);
  EXPECT_EQ(presenter.WindowPicture(w).width, 200);

  MoveWindow(w, 30, 40, 100, 90, TRUE);
  shown = presenter.ShownRect(w);
  EXPECT_EQ(shown.left, 30);
  // The top is 40 and the height 90, so the bottom is 130.
  EXPECT_EQ(shown.bottom, 130);
  EXPECT_EQ(presenter.WindowPicture(w).height, 90);
  SetWindowText(w, "Другое");
  EXPECT_EQ(presenter.Title(w), "Другое");
  HICON icon = LoadIcon(nullptr, IDI_APPLICATION);
  SendMessage(w, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  EXPECT_EQ(presenter.Icon(w), icon);

  ShowWindow(w, SW_MINIMIZE);
  EXPECT_TRUE(presenter.IsShown(w));
  EXPECT_TRUE(presenter.IsMinimized(w));
  EXPECT_EQ(presenter.ShownRect(w).left, 30);  // on the task bar, not at the minimised place
  ShowWindow(w, SW_RESTORE);
  EXPECT_FALSE(presenter.IsMinimized(w));
  ShowWindow(w, SW_HIDE);
  EXPECT_FALSE(presenter.IsShown(w));
  EXPECT_FALSE(presenter.WindowPicture(w));
}

TEST_F(HeadlessPresenterTest, StylesSayHowAWindowIsPresented) {
  HeadlessPresenter presenter;
  HWND owner = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 300, 200});
  // The first three fields are the input, the others what ShownStyle must report. owned and
  // ownedOut differ in the last row: a tool window counts as owned even without an owner.
  struct Case {
    DWORD style, exStyle;
    bool owned;
    bool captioned, sizable, popup, topmost, ownedOut;
  } cases[] = {
      {WS_OVERLAPPEDWINDOW, 0, false, true, true, false, false, false},
      {WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, true, true, false, false, false, true},
      {WS_POPUP | WS_BORDER, WS_EX_TOPMOST, false, false, false, true, true, false},
      {WS_POPUP, WS_EX_TOOLWINDOW, false, false, false, true, false, true},
  };
  for (const Case& c : cases) {
    HWND w = Make(c.style | WS_VISIBLE, RECT{10, 10, 110, 110}, c.exStyle, c.owned ? owner : nullptr);
    gk::user::PresentedStyle s = presenter.ShownStyle(w);
    // WS_CAPTION contains the WS_BORDER bit, so the third row, with WS_BORDER alone, must not pass
    // as captioned.
    EXPECT_EQ(s.captioned, c.captioned) << c.style;
    EXPECT_EQ(s.sizable, c.sizable) << c.style;
    EXPECT_EQ(s.popup, c.popup) << c.style;
    EXPECT_EQ(s.topmost, c.topmost) << c.style;
    EXPECT_EQ(s.owned, c.ownedOut) << c.style;
  }
}

TEST_F(HeadlessPresenterTest, ScreenPictureLaysWindowsInZOrder) {
  HeadlessPresenter presenter(400, 300);
  // The windows overlap from 70 to 120 both ways: 30,30 is only in a, 150,150 only in b, and
  // 100,100 in both, where the order decides.
  HWND a = Make(WS_POPUP | WS_VISIBLE, RECT{20, 20, 120, 120});
  HWND b = Make(WS_POPUP | WS_VISIBLE, RECT{70, 70, 170, 170});
  Paint(a, 0xFF0000);
  Paint(b, 0x0000FF);
  // The zeros are ignored because of SWP_NOMOVE and SWP_NOSIZE; only the order changes.
  SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  gk::display::Picture screen = presenter.ScreenPicture();
  ASSERT_EQ(screen.width, 400);
  EXPECT_EQ(screen.At(5, 5), gk::display::kDesktopColour);
  EXPECT_EQ(screen.At(30, 30), 0xFF0000u);
  EXPECT_EQ(screen.At(100, 100), 0xFF0000u);  // a lies over b
  EXPECT_EQ(screen.At(150, 150), 0x0000FFu);
  SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(presenter.ScreenPicture().At(100, 100), 0x0000FFu);
  ShowWindow(b, SW_HIDE);
  EXPECT_EQ(presenter.ScreenPicture().At(150, 150), gk::display::kDesktopColour);

  // Only the changed rectangle is taken from a surface.
  std::vector<uint32_t> green(100 * 100, 0x00FF00);
  HBITMAP bitmap = gk::gdi::NewPixelSection(100, 100, green.data());
  // Right and bottom are exclusive: the rectangle covers pixels 0 to 9, so 9,9 turns green and
  // 10,10 stays red.
  presenter.ShowChanged(a, gk::gdi::GetBitmapSurface(bitmap), RECT{0, 0, 10, 10});
  // Deleted before the picture is read, so the presenter must have its own copy of the pixels.
  DeleteObject(bitmap);
  gk::display::Picture picture = presenter.WindowPicture(a);
  EXPECT_EQ(picture.At(9, 9), 0x00FF00u);
  EXPECT_EQ(picture.At(10, 10), 0xFF0000u);
  const std::string path = gk::test::PngOutputPath("headless_screen.png");
  ASSERT_TRUE(presenter.ScreenPicture().WritePng(path));
  EXPECT_GT(std::filesystem::file_size(path), 0u);
}

TEST_F(HeadlessPresenterTest, WindowsShownBeforeThePresenterCameAreShownOnIt) {
  // The window comes first here, so the presenter has to pick up windows that are already visible
  // when it is constructed.
  HWND w = Make(WS_POPUP | WS_VISIBLE, RECT{5, 6, 55, 66});
  HeadlessPresenter presenter;
  EXPECT_TRUE(presenter.IsShown(w));
  EXPECT_EQ(presenter.ShownRect(w).top, 6);
}

TEST_F(HeadlessPresenterTest, DesktopRequestsAreCarriedOutOnTheWindowsThread) {
  HeadlessPresenter presenter;
  HWND w = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{10, 10, 210, 160});
  // This thread plays the desktop. It only posts; the window changes when its own thread pumps.
  // MAKELPARAM packs x or width low, y or height high.
  std::thread display([w] {
    gk::user::PostPresenterRequest(w, gk::user::PresenterRequest::kMoveTo, MAKELPARAM(40, 50));
    gk::user::PostPresenterRequest(w, gk::user::PresenterRequest::kSizeTo, MAKELPARAM(250, 180));
    gk::user::PostPresenterRequest(w, gk::user::PresenterRequest::kMinimize);
  });
  // Joined before pumping, so all three requests are queued by then.
  display.join();
  gk::user::PumpUntilIdle();
  RECT r;
  EXPECT_TRUE(IsIconic(w));
  // Minimising came last, so the place and size set by the first two requests can be read only
  // after restoring.
  ShowWindow(w, SW_RESTORE);
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 40);
  EXPECT_EQ(r.top, 50);
  EXPECT_EQ(r.right - r.left, 250);
  EXPECT_EQ(r.bottom - r.top, 180);
  EXPECT_EQ(presenter.ShownRect(w).left, 40);
}

TEST_F(HeadlessPresenterTest, ClipboardAndCursorGoThroughThePresenter) {
  HeadlessPresenter presenter;
  presenter.PutDesktopText("с рабочего стола");
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE data = GetClipboardData(CF_TEXT);
  ASSERT_NE(data, nullptr);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(data)), "с рабочего стола");
  GlobalUnlock(data);
  EmptyClipboard();
  const char text[] = "наш текст";
  // sizeof counts the closing zero, which CF_TEXT needs to mark the end of the text.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof text);
  std::memcpy(GlobalLock(block), text, sizeof text);
  GlobalUnlock(block);
  // From here the block belongs to the clipboard and must not be freed by the test.
  SetClipboardData(CF_TEXT, block);
  CloseClipboard();
  EXPECT_EQ(presenter.DesktopText(), "наш текст");

  HCURSOR cross = LoadCursor(nullptr, IDC_CROSS);
  SetCursor(cross);
  EXPECT_EQ(presenter.Cursor(), cross);
  // ShowCursor keeps a count, so each FALSE needs its TRUE, or the cursor would stay hidden.
  ShowCursor(FALSE);
  EXPECT_EQ(presenter.Cursor(), nullptr);
  ShowCursor(TRUE);
  EXPECT_EQ(presenter.Cursor(), cross);
}

// The waits: a message posted from a worker thread, or input injected from the display
// thread, wakes a thread that waits for its queue.
TEST_F(HeadlessPresenterTest, WaitsWakeForPostsAndInputFromOtherThreads) {
  HeadlessPresenter presenter;
  HWND w = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{10, 10, 210, 160});
  gk::user::PumpUntilIdle();
  std::thread worker([w] {
    // The pause lets the main thread reach its wait first, so that the post has to wake it and is
    // not simply found in the queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PostMessage(w, WM_USER + 5, 7, 0);
  });
  MSG msg;
  // GetMessage gives 0 for WM_QUIT and -1 for an error, so only a real message passes.
  ASSERT_GT(GetMessage(&msg, nullptr, WM_USER + 5, WM_USER + 5), 0);
  EXPECT_EQ(msg.wParam, 7u);
  worker.join();

  std::thread display([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gk::user::InjectKey('A', true);
  });
  // With no handles to wait for, WAIT_OBJECT_0 means that input came; a missed wake would end in
  // WAIT_TIMEOUT after ten seconds.
  DWORD woke = MsgWaitForMultipleObjects(0, nullptr, FALSE, 10000, QS_ALLINPUT);
  display.join();
  EXPECT_EQ(woke, WAIT_OBJECT_0);
  // Lets the key go, so that it does not stay down for later tests.
  gk::user::InjectKey('A', false);
  gk::user::PumpUntilIdle();
}

}  // namespace
