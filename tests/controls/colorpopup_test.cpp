// The colour popup: choosing each colour by mouse and by keys, cancelling, the colour
// dialog behind "more colours", picking from the program's windows, staying on the
// screen, and its pictures in both looks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/ColorPopup.h"
#include "controls/HoverButton.h"
#include "platform/controls/commctrl.h"
#include "platform/controls/tooltip.h"
#include "platform/dialogs/colordialog.h"
#include "platform/display/headlesspresenter.h"
#include "platform/gdi/look.h"
#include "platform/resources/resources.h"
#include "platform/user/dialog.h"
#include "platform/user/cursor.h"
#include "platform/user/input.h"
#include "platform/user/resimages.h"
#include "platform/user/screen.h"
#include "platform/user/timer.h"
#include "tests/support/window_golden.h"

namespace {

using gk::user::PumpUntilIdle;

// One answer of the popup as its owner received it. The defaulted comparison lets a test compare
// the whole list, so a second or a missing report fails as surely as a wrong colour.
struct Report {
  UINT message;
  COLORREF color;
  LPARAM id;
  bool operator==(const Report&) const = default;
};
// OwnerProc fills both lists. SetUp empties them, and a test that opens several popups clears
// g_reports before each answer it checks.
std::vector<Report> g_reports;
std::vector<COLORREF> g_highlights;
HWND g_destroyOnReport = nullptr;  // an owner that destroys the popup when it reports
CColorButton* g_button = nullptr;  // an owner with a colour button, as the option pages have

// Stands in for a dialog that owns the popup. Every message still goes on to DefWindowProc after
// it has been recorded, except WM_GETFONT, which must return a font itself because DefWindowProc
// has none to give.
LRESULT CALLBACK OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_GETFONT) return reinterpret_cast<LRESULT>(GetStockObject(DEFAULT_GUI_FONT));
  if (message == kColorPopupHighlight) g_highlights.push_back(static_cast<COLORREF>(wParam));
  // 1203 is both the button's control id and the id handed to the popup, so the choice comes back
  // with 1203 in lParam and finds its button. Popups made by Open carry 77 and leave the button
  // alone.
  if (message == WM_COMMAND && g_button != nullptr && LOWORD(wParam) == 1203 && HIWORD(wParam) == BN_CLICKED)
    OpenColorPopupBelow(g_button, g_button->GetColor(), CWnd::FromHandle(hwnd), "Захватить цвет с экрана",
                        "Другие цвета...", 1203);
  if (message == kColorPopupChosen && g_button != nullptr && lParam == 1203)
    g_button->SetColor(static_cast<COLORREF>(wParam));
  if (message == kColorPopupChosen || message == kColorPopupCancelled) {
    // Recorded before the popup is destroyed, so the report is kept whatever the destruction sets
    // off.
    g_reports.push_back({message, static_cast<COLORREF>(wParam), lParam});
    if (g_destroyOnReport != nullptr) DestroyWindow(g_destroyOnReport);
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// Pumps until idle after the release, so the effect of the key can be checked as soon as this
// returns. If the key opens the modal colour dialog, that means only after the dialog has ended.
void Key(UINT vk) {
  gk::user::InjectKey(vk, true);
  gk::user::InjectKey(vk, false);
  PumpUntilIdle();
}

// Gives each test a visible owner window, one popup handle to watch and clean up, and helpers that
// inject real mouse and key input in screen coordinates.
class ColorPopup : public ::testing::Test {
 protected:
  // The popup's tooltip is a common control, whose window class has to be registered first.
  static void SetUpTestSuite() { InitCommonControls(); }
  void SetUp() override {
    WNDCLASSA wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = "GkColorPopupOwner";
    // A class background given as a system colour is its index plus one, so that colour 0 is not
    // taken for a null brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    // The result is not checked: the class stays registered after the first test, so later calls
    // fail harmlessly and CreateWindowEx still finds it.
    RegisterClass(&wc);
    // WS_POPUP without a border makes the client area start at the window's corner. A child at
    // (10, 20) therefore lies at (310, 320) on the screen, which the button test counts on.
    owner_ = CreateWindowEx(0, "GkColorPopupOwner", "Владелец", WS_POPUP | WS_VISIBLE, 300, 300, 200, 100, nullptr,
                            nullptr, nullptr, nullptr);
    ASSERT_NE(owner_, nullptr);
    SetActiveWindow(owner_);
    PumpUntilIdle();
    // Cleared after pumping, so nothing that arrives while the owner is being set up counts for
    // the test.
    g_reports.clear();
    g_highlights.clear();
  }
  void TearDown() override {
    // The globals go first: destroying the windows below may still send messages to OwnerProc,
    // which must not act on a button or popup of the finished test.
    g_destroyOnReport = nullptr;
    g_button = nullptr;
    if (IsWindow(popupHwnd_)) DestroyWindow(popupHwnd_);
    DestroyWindow(owner_);
    // Lets go of keys and buttons that a test stopping halfway left pressed; otherwise the next
    // test would start with them down.
    gk::user::ReleaseAllInput();
    PumpUntilIdle();
    // CWnd::FromHandle makes temporary wrappers that are normally freed in the idle time of a
    // message loop. The tests run no such loop, so they are freed here.
    CWnd::DeleteTempMap();
  }
  // A popup at (20, 30) with `color`, reporting to the owner with id 77.
  CColorPopup* Open(COLORREF color, int x = 20, int y = 30) {
    // No test deletes this object or uses the pointer once the window is gone. Closed() asks about
    // the separately kept handle instead.
    auto* popup = new CColorPopup;
    EXPECT_TRUE(popup->Create(x, y, color, CWnd::FromHandle(owner_), "Захватить цвет с экрана", "Другие цвета...",
                              77));
    // Only the latest handle is kept, so a popup must be closed before the next one is opened, or
    // TearDown would miss it.
    popupHwnd_ = popup->GetSafeHwnd();
    PumpUntilIdle();
    return popup;
  }
  // The middle of a client rectangle in screen coordinates, as the input injection expects. The
  // middle keeps the point clear of cell borders.
  POINT ScreenPoint(CColorPopup* popup, const RECT& rect) {
    POINT point{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ClientToScreen(popup->GetSafeHwnd(), &point);
    return point;
  }
  void Click(POINT screen) {
    gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, true, screen);
    gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, false, screen);
    PumpUntilIdle();
  }
  bool Closed() const { return !IsWindow(popupHwnd_); }

  // A member, so it exists before SetUp creates the first window and outlives the last one; the
  // picture test reads the popup's image from it.
  gk::display::HeadlessPresenter presenter_;
  HWND owner_ = nullptr;
  HWND popupHwnd_ = nullptr;
};

TEST_F(ColorPopup, EveryCellIsChosenByMouseAndByArrowKeys) {
  for (int cell = 0; cell < CColorPopup::kColorCount; ++cell) {
    SCOPED_TRACE(cell);
    g_reports.clear();
    // This colour is not in the grid, so the popup opens on the "more colours" entry and the
    // highlight checked below can only have come from the mouse.
    CColorPopup* popup = Open(RGB(1, 2, 3));
    const POINT at = ScreenPoint(popup, popup->GetCellRect(cell));
    gk::user::InjectMouseMove(at);
    PumpUntilIdle();
    ASSERT_EQ(popup->GetHighlighted(), cell);
    EXPECT_EQ(g_highlights.back(), CColorPopup::kColors[cell].color);
    Click(at);
    EXPECT_TRUE(Closed());
    EXPECT_EQ(g_reports, (std::vector<Report>{{kColorPopupChosen, CColorPopup::kColors[cell].color, 77}}));

    // From black in the first cell, Right as often as the cell's number.
    g_reports.clear();
    Open(RGB(0, 0, 0));
    // Right runs on from the end of one row to the start of the next: cell 9 takes nine presses,
    // passing from 7 to 8. Cell 0 takes none, so Return alone chooses it.
    for (int i = 0; i < cell; ++i) Key(VK_RIGHT);
    Key(VK_RETURN);
    EXPECT_TRUE(Closed());
    EXPECT_EQ(g_reports, (std::vector<Report>{{kColorPopupChosen, CColorPopup::kColors[cell].color, 77}}));
  }
}

TEST_F(ColorPopup, ArrowKeysMoveThroughTheGridAndBothEntries) {
  constexpr int kPick = CColorPopup::kScreenPickEntry, kMore = CColorPopup::kMoreColorsEntry,
                kNone = CColorPopup::kNoEntry;
  struct Case {
    int from;
    UINT key;
    int to;
  };
  // The grid has 8 columns and 5 rows, cells 0 to 39. Left and Right go round a ring: screen pick,
  // 0 to 39, more colours, screen pick. Up and Down step by 8 and leave the grid when the step
  // does: 11 - 8 is 3, but 3 - 8 gives the screen pick, and 35 + 8 is past 39 and gives more
  // colours. The column is not remembered: Down from the screen pick lands on 0, Up from more
  // colours on 39.
  const Case cases[] = {
      {39, VK_RIGHT, kMore}, {kMore, VK_RIGHT, kPick}, {kPick, VK_RIGHT, 0}, {7, VK_RIGHT, 8},
      {0, VK_LEFT, kPick},   {8, VK_LEFT, 7},          {kPick, VK_LEFT, kMore}, {kMore, VK_LEFT, 39},
      {3, VK_UP, kPick},     {11, VK_UP, 3},           {kPick, VK_UP, kMore},   {kMore, VK_UP, 39},
      {3, VK_DOWN, 11},      {35, VK_DOWN, kMore},     {kPick, VK_DOWN, 0},     {kMore, VK_DOWN, kPick},
      {kNone, VK_LEFT, kPick}, {kNone, VK_UP, kPick},  {kNone, VK_RIGHT, kMore}, {kNone, VK_DOWN, kMore},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CColorPopup::EntryAfterKey(c.from, c.key), c.to) << c.from << " key " << c.key;

  // The highlight moves, the selection stays; the screen-pick entry reports "no colour".
  CColorPopup* popup = Open(RGB(255, 255, 255));
  EXPECT_EQ(popup->GetSelected(), 39);
  // White is the last cell, 39, so the first press reaches more colours and the second wraps to
  // the screen pick.
  Key(VK_RIGHT);
  Key(VK_RIGHT);
  EXPECT_EQ(popup->GetHighlighted(), kPick);
  EXPECT_EQ(popup->GetSelected(), 39);
  EXPECT_EQ(g_highlights.back(), kColorPopupNoColor);
  // Space takes the highlighted entry as Return does. By key the screen-pick entry answers at once
  // with kColorPopupNoColor, whereas a click on it starts picking.
  Key(VK_SPACE);
  EXPECT_EQ(g_reports, (std::vector<Report>{{kColorPopupChosen, kColorPopupNoColor, 77}}));
}

TEST_F(ColorPopup, OpensOnItsColourAndCancelsWithTheInitialColour) {
  struct Case {
    COLORREF color;
    int entry;
  };
  // One case for each kind of start: a colour in the grid (blue, second row, sixth column), no
  // colour, and a colour the grid lacks.
  for (const Case& c : {Case{RGB(0, 0, 255), 13}, Case{kColorPopupNoColor, CColorPopup::kScreenPickEntry},
                        Case{RGB(1, 2, 3), CColorPopup::kMoreColorsEntry}}) {
    CColorPopup* popup = Open(c.color);
    EXPECT_EQ(popup->GetSelected(), c.entry);
    EXPECT_EQ(popup->GetHighlighted(), c.entry);
    // The popup holds the mouse from the moment it opens; this is how a click outside its window
    // reaches it and cancels it.
    EXPECT_EQ(GetCapture(), popup->GetSafeHwnd());
    DestroyWindow(popupHwnd_);
  }

  // One tooltip per cell, named after its colour.
  CColorPopup* popup = Open(RGB(0, 0, 0));
  EXPECT_EQ(SendMessage(popup->GetToolTip(), TTM_GETTOOLCOUNT, 0, 0), CColorPopup::kColorCount);
  char name[80] = {};
  TOOLINFO tool{};
  // The structure's size must be set, and the tool is found by window and id together. The text is
  // copied into the caller's buffer, so lpszText has to point at enough room.
  tool.cbSize = sizeof tool;
  tool.hwnd = popupHwnd_;
  tool.uId = 36;
  tool.lpszText = name;
  SendMessage(popup->GetToolTip(), TTM_GETTOOLINFO, 0, reinterpret_cast<LPARAM>(&tool));
  // The blank at the end belongs to the expected name.
  EXPECT_STREQ(name, "Pale green ");
  DestroyWindow(popupHwnd_);

  // Return at once: the initial colour, chosen.
  g_reports.clear();
  Open(RGB(0, 0, 255));
  Key(VK_RETURN);
  EXPECT_EQ(g_reports, (std::vector<Report>{{kColorPopupChosen, RGB(0, 0, 255), 77}}));

  // Escape, after the highlight moved away.
  g_reports.clear();
  Open(RGB(0, 0, 255));
  // Moves the highlight from cell 13 to 21, so the report shows that cancelling returns the
  // initial blue and not the highlighted colour.
  Key(VK_DOWN);
  Key(VK_ESCAPE);
  EXPECT_TRUE(Closed());
  EXPECT_EQ(g_reports, (std::vector<Report>{{kColorPopupCancelled, RGB(0, 0, 255), 77}}));

  // A click outside, after moving over a cell.
  g_reports.clear();
  popup = Open(RGB(0, 0, 255));
  gk::user::InjectMouseMove(ScreenPoint(popup, popup->GetCellRect(5)));
  PumpUntilIdle();
  // This point lies outside the owner too, which covers 300 to 500 across and 300 to 400 down.
  Click(POINT{600, 500});
  EXPECT_TRUE(Closed());
  EXPECT_EQ(g_reports, (std::vector<Report>{{kColorPopupCancelled, RGB(0, 0, 255), 77}}));

  // Another application taking over, with an owner that destroys the popup itself.
  g_reports.clear();
  Open(RGB(0, 0, 255));
  // The popup's window disappears while its report is being handled. Exactly one report is
  // expected, so the closing that follows must not cancel a second time.
  g_destroyOnReport = popupHwnd_;
  SendMessage(popupHwnd_, WM_ACTIVATEAPP, FALSE, 0);
  PumpUntilIdle();
  EXPECT_TRUE(Closed());
  EXPECT_EQ(g_reports, (std::vector<Report>{{kColorPopupCancelled, RGB(0, 0, 255), 77}}));
}

// The colour dialog opened from the popup: what it shows first, then what the step does.
struct DialogStep {
  // Filled in by DriveColorDialog; the other fields are set by the test beforehand.
  std::string shownFirst;
  bool accept = false;
  // Null leaves the dialog's field as it is.
  const char* html = nullptr;
  HWND destroy = nullptr;  // instead of answering, destroy this window (the popup)
};
// Global because a timer procedure receives no pointer of the caller's.
DialogStep g_step;

// Runs every 10 ms inside the dialog's own message loop, since the test is blocked while the
// dialog is open. It does nothing until the active window is one with the HTML colour field.
void CALLBACK DriveColorDialog(HWND, UINT, UINT_PTR id, DWORD) {
  HWND dialog = GetActiveWindow();
  if (dialog == nullptr || GetDlgItem(dialog, gk::dialogs::kColorHtml) == nullptr) return;
  // Stopped before the dialog is answered, so that a further tick cannot answer it again.
  KillTimer(nullptr, id);
  char text[32] = {};
  // Read before the new text goes in, so the test sees what the popup passed to the dialog.
  GetDlgItemText(dialog, gk::dialogs::kColorHtml, text, sizeof text);
  g_step.shownFirst = text;
  if (g_step.destroy != nullptr) {
    DestroyWindow(g_step.destroy);
    // The dialog goes with the popup, so its handle must not be used after this.
    return;
  }
  if (g_step.html != nullptr) SetDlgItemText(dialog, gk::dialogs::kColorHtml, g_step.html);
  SendMessage(dialog, WM_COMMAND, g_step.accept ? IDOK : IDCANCEL, 0);
}

TEST_F(ColorPopup, MoreColoursOpensTheColourDialogWithTheCurrentColour) {
  for (bool accept : {true, false}) {
    g_reports.clear();
    // The new colour is typed in both rounds. When the dialog is then cancelled, the popup must
    // report its initial colour and drop what was typed.
    g_step = DialogStep{"", accept, "#102030"};
    CColorPopup* popup = Open(RGB(0x12, 0x34, 0x56));
    ASSERT_EQ(popup->GetHighlighted(), CColorPopup::kMoreColorsEntry);
    // Must be running before Return is pressed, because Key does not come back until the dialog
    // has closed.
    SetTimer(nullptr, 0, 10, DriveColorDialog);
    Key(VK_RETURN);
    // HTML order puts red first, while the COLORREF holds red in its lowest byte (0x563412), so a
    // swapped order would show here.
    EXPECT_EQ(g_step.shownFirst, "#123456");
    EXPECT_TRUE(Closed());
    EXPECT_EQ(g_reports, (std::vector<Report>{{accept ? kColorPopupChosen : kColorPopupCancelled,
                                               accept ? RGB(0x10, 0x20, 0x30) : RGB(0x12, 0x34, 0x56), 77}}));
  }
  // The popup destroyed while the dialog is open: the dialog goes with it, nothing reported.
  g_reports.clear();
  Open(RGB(0x12, 0x34, 0x56));
  // Set only after Open, because it needs the new popup's handle.
  g_step = DialogStep{"", false, nullptr, popupHwnd_};
  SetTimer(nullptr, 0, 10, DriveColorDialog);
  Key(VK_RETURN);
  EXPECT_TRUE(Closed());
  EXPECT_TRUE(g_reports.empty());
}

TEST_F(ColorPopup, PicksThePixelUnderTheCursorFromTheProgramsWindows) {
  // A window of one known colour, and a child of another on it.
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "GkPickTarget";
  // The brush belongs to the window class once it is registered, so the test does not delete it.
  wc.hbrBackground = CreateSolidBrush(RGB(10, 200, 30));
  RegisterClass(&wc);
  wc.lpszClassName = "GkPickChild";
  wc.hbrBackground = CreateSolidBrush(RGB(250, 120, 5));
  RegisterClass(&wc);
  HWND target = CreateWindowEx(0, "GkPickTarget", "", WS_POPUP | WS_VISIBLE, 400, 100, 120, 80, nullptr, nullptr,
                               nullptr, nullptr);
  // The child covers the right half, 460 to 520 on the screen. So (410, 110) shows the parent's
  // colour and (470, 110) the child's.
  CreateWindowEx(0, "GkPickChild", "", WS_CHILD | WS_VISIBLE, 60, 0, 60, 80, target, nullptr, nullptr, nullptr);
  PumpUntilIdle();
  // Read without a popup first, so a wrong colour further down points to the picking and not to
  // the windows.
  EXPECT_EQ(ReadScreenColor(POINT{410, 110}), RGB(10, 200, 30));
  EXPECT_EQ(ReadScreenColor(POINT{470, 110}), RGB(250, 120, 5));

  CColorPopup* popup = Open(RGB(0, 0, 0));
  Click(ScreenPoint(popup, popup->GetScreenPickRect()));
  ASSERT_TRUE(popup->IsPicking());
  EXPECT_FALSE(Closed());
  gk::user::InjectMouseMove(POINT{410, 110});
  PumpUntilIdle();
  EXPECT_EQ(GetCursor(), LoadCursor(GetProgramInstance(), MAKEINTRESOURCE(kEyedropperCursorId)));
  gk::user::InjectMouseMove(POINT{470, 110});
  PumpUntilIdle();
  // Only the press: the colour is taken and the popup closes before the button comes up. The
  // release follows after the checks.
  gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, true, POINT{470, 110});
  PumpUntilIdle();
  EXPECT_TRUE(Closed());
  EXPECT_EQ(g_reports, (std::vector<Report>{{kColorPopupChosen, RGB(250, 120, 5), 77}}));
  gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, false, POINT{470, 110});
  DestroyWindow(target);
}

TEST_F(ColorPopup, AColourButtonOpensItUnderItselfAndTakesTheChoice) {
  CreateWindowEx(0, "Button", "clr", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 20, 50, 21, owner_,
                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(1203)), nullptr, nullptr);
  CColorButton button;
  ASSERT_TRUE(button.SubclassDlgItem(1203, CWnd::FromHandle(owner_)));
  button.SetColor(RGB(255, 0, 0));
  g_button = &button;
  // The button covers 310 to 360 across and 320 to 341 down on the screen, so this hits it, and
  // the popup is expected at its lower left corner, (310, 341).
  Click(POINT{300 + 30, 300 + 30});
  // OwnerProc opened the popup, so the test has no pointer to it; the window holding the mouse
  // must be the one. FromHandlePermanent answers null for a handle without a lasting CWnd,
  // including a null handle.
  HWND popup = GetCapture();
  ASSERT_NE(popup, button.GetSafeHwnd());
  CColorPopup* open = static_cast<CColorPopup*>(CWnd::FromHandlePermanent(popup));
  ASSERT_NE(open, nullptr);
  // Open was not used here, so the handle is stored by hand for Closed() and TearDown.
  popupHwnd_ = popup;
  RECT rect{};
  GetWindowRect(popup, &rect);
  EXPECT_EQ(rect.left, 310);
  EXPECT_EQ(rect.top, 341);
  EXPECT_EQ(open->GetSelected(), 16);  // red
  Click(ScreenPoint(open, open->GetCellRect(26)));
  EXPECT_TRUE(Closed());
  EXPECT_EQ(button.GetColor(), RGB(255, 255, 0));
  // The button is a local and is gone before TearDown runs, so the owner must forget it now.
  g_button = nullptr;
}

TEST_F(ColorPopup, StaysInsideTheWorkArea) {
  RECT area{};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
  // Leaves only 10 pixels in each direction; the popup must be shifted back until its edges meet
  // those of the area.
  CColorPopup* popup = Open(RGB(0, 0, 0), area.right - 10, area.bottom - 10);
  RECT rect{};
  popup->GetWindowRect(&rect);
  EXPECT_EQ(rect.right, area.right);
  EXPECT_EQ(rect.bottom, area.bottom);
  DestroyWindow(popupHwnd_);
  popup = Open(RGB(0, 0, 0), area.left - 50, area.top - 50);
  popup->GetWindowRect(&rect);
  EXPECT_EQ(rect.left, area.left);
  EXPECT_EQ(rect.top, area.top);
}

class ColorPopupPicture : public ColorPopup, public ::testing::WithParamInterface<gk::gdi::Look> {
 protected:
  void SetUp() override {
    before_ = gk::gdi::ActiveLook();
    // The look is set before any window exists and put back only after all are destroyed, so no
    // window lives through a change and later tests find the look they had.
    gk::gdi::SetActiveLook(GetParam());
    ColorPopup::SetUp();
  }
  void TearDown() override {
    ColorPopup::TearDown();
    gk::gdi::SetActiveLook(before_);
  }
  gk::gdi::Look before_ = gk::gdi::Look::kFlat;
};

// Opened on blue (selected), the mouse over the cell below it (highlighted).
TEST_P(ColorPopupPicture, ShowsTheGridAndBothEntries) {
  CColorPopup* popup = Open(RGB(0, 0, 255));
  // Cell 21 is 13 + 8, directly below blue, so one picture shows the selected and the highlighted
  // state side by side.
  gk::user::InjectMouseMove(ScreenPoint(popup, popup->GetCellRect(21)));
  PumpUntilIdle();
  const std::string look = GetParam() == gk::gdi::Look::kFlat ? "flat" : "classic";
  EXPECT_TRUE(gk::test::WindowMatchesGolden(presenter_, popupHwnd_, "golden/controls/color_popup_" + look + ".png"));
}

INSTANTIATE_TEST_SUITE_P(Looks, ColorPopupPicture, ::testing::Values(gk::gdi::Look::kFlat, gk::gdi::Look::kClassic));

}  // namespace
