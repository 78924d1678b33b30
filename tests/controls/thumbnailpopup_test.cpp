// The thumbnail popup and the texture picker, opened from buttons of an owner window by
// injected input: the grid sizes, where they open near the work area's edges, choosing
// by mouse and by keys, cancelling with Esc and by a click elsewhere, the owner's
// messages, and pictures of both.
#include "controls/ThumbnailPopup.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "controls/NumericEditCtrl.h"
#include "controls/VisualStyles.h"
#include "imaging/core/LibraryTables.h"
#include "platform/controls/commctrl.h"
#include "platform/gdi/look.h"
#include "platform/user/focus.h"
#include "platform/user/input.h"
#include "platform/user/screen.h"
#include "platform/user/surface.h"
#include "platform/user/timer.h"
#include "platform/user/windowpos.h"
#include "tests/support/golden.h"

namespace {

using gk::user::PumpUntilIdle;

// Opens the popup and the picker the way a user would: injected clicks reach the owner's buttons,
// the owner creates the window over a provider of plain coloured pictures, and later input chooses
// an item or dismisses it. The owner records the messages it gets back, and the tests read those
// records together with window positions and the provider's stop count. Time stands still unless a
// test moves the clock, and a provider has to outlive the windows that show it.
constexpr UINT kViewId = 888;
constexpr int kPopupButton = 100;
constexpr int kPickerButton = 101;
constexpr UINT kTextureDialog = 112;

// Coloured 40 x 30 thumbnails (50 x 40 cells); counts the loader stops.
class ColourProvider : public CThumbnailProvider {
 public:
  explicit ColourProvider(int count) : pictures_(static_cast<size_t>(count)) {
    for (int i = 0; i < count; ++i) {
      // The remainders keep each channel within a byte and give neighbouring items different
      // colours: item 0 is (0, 60, 120), item 1 is (70, 190, 160).
      const CColorValue colour(RGB((i * 70) % 256, (i * 130 + 60) % 256, (i * 40 + 120) % 256));
      pictures_[static_cast<size_t>(i)].CreateRgb(40, 30, &colour).GetCode();
    }
  }
  // Grows over the provider's whole life, so a test that reuses a provider compares it with an
  // earlier reading.
  int stops = 0;
  int GetCount() override { return static_cast<int>(pictures_.size()); }
  CString GetDisplayName(int) override { return CString(); }
  CRasterImage* GetThumbnail(int index) override {
    // Indexes out of range give null. The vector is never resized after construction, so the
    // pointers handed out stay valid as long as the provider.
    return index >= 0 && index < GetCount() ? &pictures_[static_cast<size_t>(index)] : nullptr;
  }
  CString GetTooltipText(int) override { return CString(); }
  CSize GetThumbnailSize() override { return CSize(40, 30); }
  CSize GetImageSize(int) override { return CSize(40, 30); }
  HICON GetFileIcon(int) override { return nullptr; }
  CString GetPath(int) override { return CString(); }
  bool LoadCachedPreview(int) override { return false; }
  CRasterImage* GetPreviewImage(int) override { return nullptr; }
  void LoadFrom(int) override {}
  void StopLoading() override { ++stops; }
  void SetNotifyWindow(HWND) override {}
  // Nothing here alters the pictures after construction, so there is nothing for a lock to guard.
  void Lock() override {}
  void Unlock() override {}
  bool IsEditable() override { return false; }
  bool HasTooltips() override { return false; }
  bool MoveItems(std::vector<int>&, int) override { return false; }
  void OpenItem(int) override {}

 private:
  std::vector<CRasterImage> pictures_;
};

// The texture dialog stand-in: hears the picker's view; a numeric edit with a slider.
class TextureDialog : public CDialog {
 public:
  // The flag lies outside the dialog, so a test can learn of the deletion without touching the
  // deleted object.
  explicit TextureDialog(bool* deleted) : deleted_(deleted) {}
  ~TextureDialog() override { *deleted_ = true; }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // The edit takes the place of a control from the template, so it has to wait until the
    // dialog's children exist.
    slope.CreateFromDlgItem(1038, this, 0, 90, 45);
    return TRUE;
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // The message is noted and still passed on to the base class.
    if (message == CThumbnailView::SelChangeMessage()) selChanges.push_back(lParam);
    return CDialog::WindowProc(message, wParam, lParam);
  }
  std::vector<LPARAM> selChanges;
  CNumericEditCtrl slope;

 private:
  bool* deleted_;
};

// The owner: two buttons that open a popup and a picker under themselves.
class Owner : public CWnd {
 public:
  ColourProvider* provider = nullptr;
  // Set anew by each click on the popup button and not cleared when the popup closes, so it should
  // be read only after a fresh opening.
  CThumbnailPopup* popup = nullptr;
  // A member and not a heap object, so its state can still be examined after its window has gone.
  CThumbnailPickerWnd picker;
  bool dialogDeleted = false;
  std::vector<std::pair<WPARAM, LPARAM>> ended, selChanges;

  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (HIWORD(wParam) == BN_CLICKED) {
      CRect anchor;
      // The anchor is the button's rectangle in screen coordinates, the same system the popup is
      // placed in.
      GetDlgItem(LOWORD(wParam))->GetWindowRect(&anchor);
      if (LOWORD(wParam) == kPopupButton) popup = CThumbnailPopup::CreatePopup(this, provider, kViewId, anchor, true);
      if (LOWORD(wParam) == kPickerButton) {
        picker.m_nRows = 4;
        // The owner keeps no pointer of its own to the dialog. The picker test expects it to be
        // deleted along with the picker's frame.
        picker.m_pDialog = new TextureDialog(&dialogDeleted);
        picker.m_nDialogTemplate = kTextureDialog;
        picker.m_hOwner = m_hWnd;
        // The rows, dialog, template and owner are set first because the frame is built from them
        // here.
        EXPECT_TRUE(picker.Create(this, provider, kViewId, anchor, true));
      }
      return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // Both kinds of message are stored in order of arrival with both parameters, then handled by
    // the base class as usual.
    if (message == CThumbnailPopup::EndPopupMessage()) ended.emplace_back(wParam, lParam);
    if (message == CThumbnailView::SelChangeMessage()) selChanges.emplace_back(wParam, lParam);
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

class ThumbnailPopupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Remembered because a picture test changes the look for the whole process; TearDown puts it
    // back.
    look_ = gk::gdi::ActiveLook();
    InitImageLibrary();
    InitCommonControls();
    // From here on, time passes only when a test advances the clock, so timers and double clicks
    // do not depend on the machine's speed.
    gk::user::SetTestClock(100000);
    gk::user::SetActivationHandler(gk::user::ActivateOnRequest);
    // Parks the cursor far from the usual owner position, so that hovering does not affect the
    // first paint.
    gk::user::InjectMouseMove(POINT{1900, 1070});
    PumpUntilIdle();
  }
  void TearDown() override {
    // There may be no owner: the placement test makes none and the grid test disposes of its own.
    if (owner_ != nullptr) owner_->DestroyWindow();
    owner_.reset();
    // A test that stopped halfway may have left a key or button down, which would disturb the next
    // one.
    gk::user::ReleaseAllInput();
    PumpUntilIdle();
    CWnd::DeleteTempMap();
    gk::user::UseRealClock();
    gk::gdi::SetActiveLook(look_);
  }

  // An owner at (x, y) with its popup button at (10, 10) and its picker button below.
  Owner* MakeOwner(ColourProvider* provider, int x = 100, int y = 100) {
    owner_ = std::make_unique<Owner>();
    owner_->provider = provider;
    EXPECT_TRUE(owner_->CreateEx(0, AfxRegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(COLOR_3DFACE + 1)),
                                 "owner", WS_POPUP | WS_VISIBLE, x, y, 200, 120, nullptr, nullptr));
    // Both buttons are 80 x 24 at x = 10, with tops at 10 and 50. Their centres are (50, 22) and
    // (50, 62), the points the tests click.
    for (int id : {kPopupButton, kPickerButton}) {
      CreateWindowEx(0, "Button", id == kPopupButton ? "Стили" : "Текстура", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                     10, id == kPopupButton ? 10 : 50, 80, 24, owner_->m_hWnd,
                     reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr, nullptr);
    }
    PumpUntilIdle();
    return owner_.get();
  }
  static POINT ScreenPoint(HWND hwnd, POINT client) {
    // The point was passed by value, so the caller's copy keeps its client coordinates.
    ClientToScreen(hwnd, &client);
    return client;
  }
  static void Click(POINT screen) {
    gk::user::AdvanceTestClock(1000);  // never a double click
    gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, true, screen);
    gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, false, screen);
    PumpUntilIdle();
  }
  static void Key(UINT vk) {
    gk::user::InjectKey(vk, true);
    gk::user::InjectKey(vk, false);
    PumpUntilIdle();
  }
  // Opens the popup from its button; answers its host window.
  HWND OpenPopup() {
    Click(ScreenPoint(owner_->m_hWnd, POINT{50, 22}));
    EXPECT_NE(owner_->popup, nullptr);
    // EXPECT_NE does not leave the function, so this return prevents a null pointer from being
    // used below.
    if (owner_->popup == nullptr) return nullptr;
    HWND host = owner_->popup->GetHost().m_hWnd;
    EXPECT_TRUE(IsWindowVisible(host));
    EXPECT_EQ(GetFocus(), owner_->popup->m_hWnd);
    return host;
  }

  // Providers outlive the windows over them.
  ColourProvider& Provider(int count) {
    // The vector holds pointers, so references returned earlier stay valid when it grows.
    providers_.push_back(std::make_unique<ColourProvider>(count));
    return *providers_.back();
  }

  std::vector<std::unique_ptr<ColourProvider>> providers_;
  // Declared after the providers and therefore destroyed before them, even if TearDown did not get
  // to it.
  std::unique_ptr<Owner> owner_;
  gk::gdi::Look look_ = gk::gdi::Look::kFlat;
};

TEST_F(ThumbnailPopupTest, PlacementBelowOrBesideTheAnchor) {
  const RECT work{0, 0, 1000, 800};
  const CSize size(200, 150);
  struct Case {
    RECT anchor;
    bool rightAlign;
    CPoint at;
  };
  // With a 200 x 150 popup, the second case would end at 900 + 200 = 1100, so it moves to 1000 -
  // 200 = 800. In the third, 724 + 150 = 874 passes the bottom at 800, so y becomes 650 and x the
  // anchor's right edge. In the fifth, the right side would end at 1100 and the left would start
  // at 150 - 200 = -50, so neither serves. The last ends at exactly 800, which still counts as
  // fitting.
  const Case cases[] = {
      {{100, 100, 180, 124}, true, {100, 124}},   // below, left-aligned
      {{900, 100, 980, 124}, true, {800, 124}},   // below, moved left to the right edge
      {{100, 700, 180, 724}, true, {180, 650}},   // no room below: right of it, on the bottom
      {{900, 700, 980, 724}, true, {700, 650}},   // nor on the right: left of it
      {{150, 700, 900, 724}, true, {800, 650}},   // nor on the left: right-aligned
      {{150, 700, 900, 724}, false, {0, 0}},      // the picker: the screen's corner
      {{100, 626, 180, 650}, true, {100, 650}},   // exactly fits below
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CThumbnailPopup::PlaceBelowOrBeside(c.anchor, size, work, c.rightAlign), c.at)
        << c.anchor.left << "," << c.anchor.top << " " << c.rightAlign;
  }
}

TEST_F(ThumbnailPopupTest, GridSizeFollowsTheItemCount) {
  struct Case {
    int count;
    int columns, rows;
    bool bar;
  };
  // Three items make one short row, sixteen fill the 4 x 4 grid exactly, and twenty need a fifth
  // row, which is reached by the scroll bar.
  for (const Case& c : {Case{3, 3, 1, false}, Case{16, 4, 4, false}, Case{20, 4, 4, true}}) {
    Owner* owner = MakeOwner(&Provider(c.count));
    HWND host = OpenPopup();
    ASSERT_NE(host, nullptr);
    CRect window;
    GetWindowRect(host, &window);
    const int bar = c.bar ? GetSystemMetrics(SM_CXVSCROLL) : 0;
    // Cells are 50 x 40 and the 2 is a border pixel on each side: three items give 152 x 42,
    // sixteen give 202 x 162. With twenty the bar is added to the width and takes nothing from the
    // cells.
    EXPECT_EQ(window.Width(), c.columns * 50 + 2 + bar) << c.count;
    EXPECT_EQ(window.Height(), c.rows * 40 + 2) << c.count;
    // Every column shows beside the bar: the last item of the first row is the fourth.
    CThumbnailPopup* view = owner->popup;
    EXPECT_EQ((view->GetStyle() & WS_VSCROLL) != 0, c.bar);
    // The middle of the last column in the top row: for four columns x = 3 * 50 + 25 = 175, which
    // must be item 3.
    EXPECT_EQ(view->HitTest(CPoint((c.columns - 1) * 50 + 25, 20)), c.columns - 1);
    Key(VK_ESCAPE);
    // The owner goes before the next round makes another, and before its provider.
    owner_->DestroyWindow();
    owner_.reset();
  }
}

TEST_F(ThumbnailPopupTest, ChoosingByMouseAndKeysAndCancelling) {
  ColourProvider& provider = Provider(7);
  Owner* owner = MakeOwner(&provider);
  enum class Way { kClick, kKeys, kEscape, kClickOutside };
  for (Way way : {Way::kClick, Way::kKeys, Way::kEscape, Way::kClickOutside}) {
    SCOPED_TRACE(static_cast<int>(way));
    owner->ended.clear();
    owner->selChanges.clear();
    // One provider serves all four rounds, so only a rise above this reading shows that this popup
    // stopped the loader.
    const int stops = provider.stops;
    HWND host = OpenPopup();
    ASSERT_NE(host, nullptr);
    CThumbnailPopup* view = owner->popup;
    switch (way) {
      case Way::kClick:  // the second row's third cell
        // Seven items lie in rows of four, so row 1, column 2 is item 4 + 2 = 6.
        Click(ScreenPoint(view->m_hWnd, POINT{2 * 50 + 25, 40 + 20}));
        break;
      case Way::kKeys:
        // The popup opens without a focus item, so the first key goes to item 0, the second to 1,
        // and Down adds a row of four to reach 5.
        Key(VK_RIGHT);
        Key(VK_RIGHT);
        Key(VK_DOWN);
        Key(VK_RETURN);
        break;
      case Way::kEscape:
        Key(VK_RIGHT);
        Key(VK_ESCAPE);
        break;
      case Way::kClickOutside:
        // A bare spot of the owner, right of the buttons and above the popup.
        Click(ScreenPoint(owner->m_hWnd, POINT{195, 5}));
        break;
    }
    EXPECT_FALSE(IsWindow(host));
    EXPECT_GT(provider.stops, stops);
    if (way == Way::kClick || way == Way::kKeys) {
      const LPARAM chosen = way == Way::kClick ? 6 : 5;
      ASSERT_EQ(owner->ended.size(), 1u);
      EXPECT_EQ(owner->ended[0].first, kViewId);
      EXPECT_EQ(owner->ended[0].second, chosen);
      ASSERT_FALSE(owner->selChanges.empty());
      EXPECT_EQ(owner->selChanges.back().second, chosen);
    } else {
      // A cancelled popup closes without sending the end message, unlike the picker, which reports
      // -1.
      EXPECT_TRUE(owner->ended.empty());
    }
    if (way == Way::kKeys) {
      // One change for each arrow key, for items 0, 1 and 5. Return confirms the choice without
      // another.
      EXPECT_EQ(owner->selChanges.size(), 3u);
    }
    EXPECT_EQ(GetActiveWindow(), owner->m_hWnd);
  }
}

TEST_F(ThumbnailPopupTest, PopupNearTheBottomRightCornerOpensInsideTheWorkArea) {
  RECT work;
  GetWorkArea(&work);
  ColourProvider& provider = Provider(10);
  // The button then ends 30 pixels from the right edge and 26 from the bottom. Even a single cell
  // with its border needs 52 x 42, so neither below nor to the right will do and the left side is
  // left.
  MakeOwner(&provider, work.right - 120, work.bottom - 60);
  HWND host = OpenPopup();
  ASSERT_NE(host, nullptr);
  CRect window, button;
  GetWindowRect(host, &window);
  GetWindowRect(GetDlgItem(owner_->m_hWnd, kPopupButton), &button);
  EXPECT_EQ(window.bottom, work.bottom);  // above-left of the button, on the bottom
  EXPECT_EQ(window.right, button.left);
  EXPECT_GE(window.left, work.left);
  EXPECT_GE(window.top, work.top);
  Key(VK_ESCAPE);
}

TEST_F(ThumbnailPopupTest, PicturesOfPopupAndPicker) {
  // The reference pictures were made for one look, so it is fixed before any window is painted.
  gk::gdi::SetActiveLook(gk::gdi::Look::kFlat);
  ColourProvider& provider = Provider(7);
  Owner* owner = MakeOwner(&provider);
  HWND host = OpenPopup();
  ASSERT_NE(host, nullptr);
  // Puts the selection on an item so that the picture shows it.
  Key(VK_RIGHT);
  EXPECT_TRUE(gk::test::MatchesGolden(gk::user::GetWindowSurface(host), "golden/controls/thumbnailpopup.png"));
  // The popup has to be closed before the picker's button is clicked, since a click outside would
  // be spent on dismissing it.
  Key(VK_ESCAPE);

  Click(ScreenPoint(owner->m_hWnd, POINT{50, 62}));
  ASSERT_NE(owner->picker.m_hWnd, nullptr);
  owner->picker.GetView()->SelectItem(2);
  owner->picker.GetView()->Invalidate(TRUE);
  PumpUntilIdle();
  EXPECT_TRUE(gk::test::MatchesGolden(gk::user::GetWindowSurface(owner->picker.m_hWnd),
                                      "golden/controls/thumbnailpicker.png"));
}

TEST_F(ThumbnailPopupTest, PickerStaysOpenWhileUsedAndClosesWhenDeactivated) {
  ColourProvider& provider = Provider(6);
  Owner* owner = MakeOwner(&provider);
  Click(ScreenPoint(owner->m_hWnd, POINT{50, 62}));
  CThumbnailPickerWnd& picker = owner->picker;
  ASSERT_NE(picker.m_hWnd, nullptr);
  EXPECT_EQ(GetActiveWindow(), picker.m_hWnd);
  // The cast holds because the owner's click handler put a TextureDialog there. The pointer is
  // dead once the picker closes, so the checks at the end use the owner's flag.
  auto* dialog = static_cast<TextureDialog*>(picker.m_pDialog);

  // Frame layout: the dialog centred at the top, the view below it, 5 pixels inside.
  CRect frame, dialogRect, viewRect;
  picker.GetClientRect(&frame);
  dialog->GetWindowRect(&dialogRect);
  picker.GetView()->GetWindowRect(&viewRect);
  picker.ScreenToClient(&dialogRect);
  picker.ScreenToClient(&viewRect);
  EXPECT_EQ(dialogRect.top, 5);
  // An odd remainder cannot be halved: 101 spare pixels leave 50 on one side and 51 on the other.
  EXPECT_LE(std::abs(dialogRect.left - (frame.Width() - dialogRect.right)), 1);
  EXPECT_EQ(viewRect, CRect(5, dialogRect.bottom, frame.right - 5, frame.bottom - 5));

  // Choosing in the view reaches the dialog and keeps the picker open.
  Click(ScreenPoint(picker.GetView()->m_hWnd, POINT{75, 20}));
  ASSERT_FALSE(dialog->selChanges.empty());
  // x = 75 lies in the second 50 pixel column of the top row, which is item 1.
  EXPECT_EQ(dialog->selChanges.back(), 1);
  EXPECT_TRUE(IsWindow(picker.m_hWnd));

  // Its numeric edit's slider opens over it without closing it.
  CRect drop;
  dialog->slope.DropButton().GetWindowRect(&drop);
  // Press and release are sent separately so that the state in between can be checked: the capture
  // shows that the slider is up while the button is held.
  gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, true, drop.CenterPoint());
  PumpUntilIdle();
  EXPECT_NE(CWnd::GetCapture(), nullptr);
  gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, false, drop.CenterPoint());
  PumpUntilIdle();
  EXPECT_TRUE(IsWindow(picker.m_hWnd));
  // The owner must not have heard of an end yet, or the count of one below would prove nothing.
  EXPECT_TRUE(owner->ended.empty());

  // A click on the owner: "TVM_ENDPOPUP" with -1, and the frame and its dialog are gone.
  Click(ScreenPoint(owner->m_hWnd, POINT{195, 5}));
  ASSERT_EQ(owner->ended.size(), 1u);
  // The picker identifies itself by its object's address, where the popup sends its view id.
  EXPECT_EQ(owner->ended[0].first, reinterpret_cast<WPARAM>(&picker));
  EXPECT_EQ(owner->ended[0].second, -1);
  EXPECT_EQ(picker.m_hWnd, nullptr);
  // The frame object is still alive as a member of the owner; its window and its dialog are what
  // has gone.
  EXPECT_TRUE(picker.IsDestroyed());
  EXPECT_TRUE(owner->dialogDeleted);
  EXPECT_GT(provider.stops, 0);
}

}  // namespace
