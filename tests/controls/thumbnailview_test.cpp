// The thumbnail view: its grid for several widths, thumbnail sizes and caption
// settings (and the sizes that leave no grid at all), caption shortening, and a dialog
// whose view over a real folder list is painted and scrolled while the list's loader
// thread fills it, compared with a golden picture once loading ends.
#include "controls/ThumbnailView.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "batch/imagefilelist.h"
#include "imaging/core/LibraryTables.h"
#include "imaging/core/PngCodec.h"
#include "platform/controls/commctrl.h"
#include "platform/resources/templates.h"
#include "platform/user/dialog.h"
#include "platform/user/focus.h"
#include "platform/user/input.h"
#include "platform/user/screen.h"
#include "platform/user/surface.h"
#include "platform/user/timer.h"
#include "platform/user/windowpos.h"
#include "tests/support/golden.h"
#include "tests/support/list_loader_wait.h"
#include "tests/support/temp_folder.h"

namespace {

using gk::user::PumpUntilIdle;

constexpr int kPlaceholder = 1000;

// Items without pictures: a count and a thumbnail size.
class CountingProvider : public CThumbnailProvider {
 public:
  int count = 0;
  CSize thumbnail;
  int GetCount() override { return count; }
  CString GetDisplayName(int) override { return CString(); }
  CRasterImage* GetThumbnail(int) override { return nullptr; }
  CString GetTooltipText(int) override { return CString(); }
  CSize GetThumbnailSize() override { return thumbnail; }
  CSize GetImageSize(int) override { return CSize(); }
  HICON GetFileIcon(int) override { return nullptr; }
  CString GetPath(int) override { return CString(); }
  bool LoadCachedPreview(int) override { return false; }
  CRasterImage* GetPreviewImage(int) override { return nullptr; }
  void LoadFrom(int) override {}
  void StopLoading() override {}
  void SetNotifyWindow(HWND) override {}
  void Lock() override {}
  void Unlock() override {}
  bool IsEditable() override { return false; }
  bool HasTooltips() override { return false; }
  bool MoveItems(std::vector<int>&, int) override { return false; }
  void OpenItem(int) override {}
};

// The height of "####" in the default GUI font, measured apart from the view.
int CaptionTextHeight() {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SIZE extent{};
  GetTextExtentPoint32(dc, "####", 4, &extent);
  SelectObject(dc, old);
  DeleteDC(dc);
  return extent.cy;
}

// A visible captioned dialog of width x height dialog units in the dialog font.
gk::res::DialogTemplate PlainDialog(const char* caption, int16_t width, int16_t height) {
  gk::res::DialogTemplate t;
  t.style = DS_SETFONT | WS_POPUP | WS_CAPTION | WS_VISIBLE;
  t.pointSize = 8;
  t.faceName = "MS Shell Dlg";
  t.caption = caption;
  t.x = 10, t.y = 10, t.cx = width, t.cy = height;
  return t;
}

// Destroys a window at the end of a scope.
struct Closer {
  HWND hwnd;
  ~Closer() { DestroyWindow(hwnd); }
};

class ThumbnailViewTest : public gk::test::TempFolderTest {
 protected:
  ThumbnailViewTest() : TempFolderTest("thumbnailview") {}

  void SetUp() override {
    TempFolderTest::SetUp();
    InitImageLibrary();
    InitCommonControls();
    gk::user::SetTestClock(100000);
    gk::user::SetActivationHandler(gk::user::ActivateOnRequest);
    gk::user::InjectMouseMove(POINT{1900, 1070});
    PumpUntilIdle();
  }
  void TearDown() override {
    for (HWND hwnd : made_) DestroyWindow(hwnd);
    PumpUntilIdle();
    CWnd::DeleteTempMap();
    CDC::DeleteTempMap();
    CGdiObject::DeleteTempMap();
    gk::user::UseRealClock();
    TempFolderTest::TearDown();
  }

  // A plain dialog with one placeholder of width x height dialog units.
  HWND MakeDialog(int16_t width, int16_t height) {
    gk::res::DialogTemplate t =
        PlainDialog("Картинки", static_cast<int16_t>(width + 14), static_cast<int16_t>(height + 14));
    gk::res::DialogItem item;
    item.className = "Static";
    item.id = kPlaceholder;
    item.style = WS_CHILD | WS_VISIBLE;
    item.x = 7, item.y = 7, item.cx = width, item.cy = height;
    t.items.push_back(item);
    HWND dialog = CreateDialogIndirectParam(nullptr, &t, nullptr, [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    EXPECT_NE(dialog, nullptr);
    made_.push_back(dialog);
    return dialog;
  }

  // The view in place of the dialog's placeholder, as the main window makes it.
  static CThumbnailView* ReplacePlaceholder(HWND dialog, CThumbnailProvider* provider, bool captions) {
    HWND placeholder = GetDlgItem(dialog, kPlaceholder);
    CRect rect;
    GetWindowRect(placeholder, &rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<LPPOINT>(&rect), 2);
    DestroyWindow(placeholder);
    auto* view = static_cast<CThumbnailView*>(RUNTIME_CLASS(CThumbnailView)->CreateObject());
    view->m_bShowCaptions = captions;
    EXPECT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, rect,
                             CWnd::FromHandle(dialog), kPlaceholder));
    view->SetProvider(provider);
    view->OnInitialUpdate();
    return view;
  }

  // A borderless view of a given client size in a plain window.
  CThumbnailView* MakeSizedView(CThumbnailProvider* provider, int width, int height, bool captions) {
    HWND parent = CreateWindowEx(0, "Static", "", WS_POPUP, 0, 0, 2000, 2000, nullptr, nullptr, nullptr, nullptr);
    made_.push_back(parent);
    auto* view = new CThumbnailView;
    view->m_bShowCaptions = captions;
    EXPECT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, width, height),
                             CWnd::FromHandle(parent), 1));
    view->SetProvider(provider);
    view->OnInitialUpdate();
    return view;
  }

  std::vector<HWND> made_;
};

TEST_F(ThumbnailViewTest, LayoutTable) {
  const int text = CaptionTextHeight();
  ASSERT_GT(text, 0);
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  struct Case {
    int count;
    CSize thumbnail;
    bool captions;
    int width, height;
    int columns;  // 0: no grid
    int cellHeight;
  };
  const Case cases[] = {
      // 85 x 85 thumbnails: 95 x 95 cells.
      {20, CSize(85, 85), false, 400, 300, 4, 95},          // the bar leaves room for four
      {20, CSize(85, 85), false, 390, 300, 3, 95},          // it would cover the fourth column
      {20, CSize(85, 85), false, 390, 2000, 4, 95},         // all fits: no bar, four columns
      {20, CSize(85, 85), false, 90, 300, 1, 95},           // narrower than a cell: one column
      {1, CSize(85, 85), false, 190, 50, 1, 95},            // one item taller than the window
      {20, CSize(80, 60), true, 400, 300, 4, 70 + 2 * text},  // captions add two text lines
      {21, CSize(120, 120), true, 520, 3000, 4, 130 + 2 * text},
      // No grid: nothing to show, or a thumbnail box without area.
      {0, CSize(85, 85), false, 400, 300, 0, 0},
      {20, CSize(0, 0), false, 400, 300, 0, 0},
      {20, CSize(-5, 60), true, 400, 300, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " of " << c.thumbnail.cx << "x" << c.thumbnail.cy
                                    << (c.captions ? " captioned" : "") << " in " << c.width << "x" << c.height);
    CountingProvider provider;
    provider.count = c.count;
    provider.thumbnail = c.thumbnail;
    CThumbnailView* view = MakeSizedView(&provider, c.width, c.height, c.captions);
    const Closer closer{made_.back()};  // the view goes before its provider
    int mode = 0;
    SIZE total{}, page{}, line{};
    view->GetDeviceScrollSizes(mode, total, page, line);
    EXPECT_EQ(mode, MM_TEXT);
    if (c.columns == 0) {
      EXPECT_EQ(total.cx, 0);
      EXPECT_EQ(total.cy, 0);
      if (c.count > 0) {
        EXPECT_TRUE(view->GetItemRect(0).IsRectEmpty());
      }
      EXPECT_EQ(view->HitTest(CPoint(5, 5)), -1);
      EXPECT_EQ(view->GetStyle() & WS_VSCROLL, 0u);
      continue;
    }
    const int cellWidth = c.thumbnail.cx + 10;
    const int rows = (c.count + c.columns - 1) / c.columns;
    EXPECT_EQ(total.cx, c.columns * cellWidth);
    EXPECT_EQ(total.cy, rows * c.cellHeight);
    EXPECT_EQ(line.cx, cellWidth);
    EXPECT_EQ(line.cy, c.cellHeight);
    const bool scrolls = rows * c.cellHeight > c.height;
    EXPECT_EQ((view->GetStyle() & WS_VSCROLL) != 0, scrolls);
    // A page is the client area; the cells per row are those painting and hit testing see.
    CRect client;
    view->GetClientRect(&client);
    EXPECT_EQ(client.Width(), c.width - (scrolls ? bar : 0));
    EXPECT_EQ(CSize(page), client.Size());
    int perRow = 0;
    while (perRow < c.count && view->GetItemRect(perRow).top == 0) ++perRow;
    EXPECT_EQ(perRow, std::min(c.count, c.columns));
    const CRect lastCell = view->GetItemRect(c.count - 1);
    EXPECT_EQ(lastCell, CRect(((c.count - 1) % c.columns) * cellWidth, (rows - 1) * c.cellHeight,
                              ((c.count - 1) % c.columns + 1) * cellWidth, rows * c.cellHeight));
    EXPECT_EQ(view->HitTest(CPoint(cellWidth + 1, 1)), c.columns > 1 ? 1 : -1);
    EXPECT_EQ(view->HitTest(CPoint(c.columns * cellWidth, 1)), -1);  // right of the last column
  }
}

TEST_F(ThumbnailViewTest, LongNamesKeepTheirMiddleBetweenEllipses) {
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  CDC* cdc = CDC::FromHandle(dc);
  const CRect narrow(0, 0, 60, 14);
  EXPECT_EQ(CThumbnailView::ShortenText(cdc, "ab", CRect(0, 0, 1, 14)).str(), "ab");  // two characters stay
  EXPECT_EQ(CThumbnailView::ShortenText(cdc, "снимок.png", CRect(0, 0, 400, 14)).str(), "снимок.png");
  const std::string shortened = CThumbnailView::ShortenText(cdc, "очень_длинное_имя_снимка.png", narrow).str();
  EXPECT_LT(cdc->GetTextExtent(shortened.c_str(), static_cast<int>(shortened.size())).cx, narrow.Width());
  ASSERT_GE(shortened.size(), 6u);
  EXPECT_EQ(shortened.substr(0, 3), "...");
  EXPECT_EQ(shortened.substr(shortened.size() - 3), "...");
  // The middle of the name, cut at whole characters.
  const std::string middle = shortened.substr(3, shortened.size() - 6);
  EXPECT_NE(std::string("очень_длинное_имя_снимка.png").find(middle), std::string::npos) << middle;
  EXPECT_EQ(CThumbnailView::ShortenText(cdc, "абв", CRect(0, 0, 2, 14)).str(), "......");
  DeleteDC(dc);
}

// 60 files: pictures of their own colours and shapes, every seventh with a long name,
// and one damaged file that the loader takes out of the list.
constexpr int kFiles = 60;
constexpr int kDamaged = 30;

void MakePictures(const std::string& dir, int files = kFiles, int damaged = kDamaged) {
  for (int i = 0; i < files; ++i) {
    char name[128];
    snprintf(name, sizeof name, i == damaged ? "%02d_повреждён.png" : i % 7 == 3 ? "%02d_очень_длинное_имя_снимка.png" : "%02d_снимок.png", i);
    const std::string path = dir + "/" + name;
    if (i == damaged) {
      FILE* file = fopen(path.c_str(), "wb");
      ASSERT_NE(file, nullptr);
      fputs("\x89PNG\r\n\x1a\n but nothing after the signature", file);
      fclose(file);
      continue;
    }
    const int width = 40 + (i * 37) % 120, height = 30 + (i * 53) % 100;
    CRasterImage image;
    ASSERT_EQ(image.CreateRgb(width, height).GetCode(), 0);
    for (int y = 0; y < height; ++y) {
      BYTE* row = image.GetBits() + static_cast<ptrdiff_t>(y) * image.GetStride();
      for (int x = 0; x < width; ++x) {
        const bool frame = x < 3 || y < 3 || x >= width - 3 || y >= height - 3;
        row[3 * x + 0] = static_cast<BYTE>(frame ? 40 : (i * 41) % 256);
        row[3 * x + 1] = static_cast<BYTE>(frame ? 40 : (i * 97 + y) % 256);
        row[3 * x + 2] = static_cast<BYTE>(frame ? 40 : (i * 23 + x) % 256);
      }
    }
    ASSERT_EQ(SavePngFile(nullptr, path.c_str(), &image, false).GetCode(), 0);
  }
}

// Pumps the dialog's messages until the list's loader has been through every entry.
void WaitForLoader(CImageFileList& list) { gk::test::WaitForListLoader(list, [] { PumpUntilIdle(); }); }

// The text of the tooltip window that is up, empty when none is.
std::string ShownTooltipText() {
  for (HWND w = GetTopWindow(nullptr); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
    auto* tip = dynamic_cast<CToolTipWnd*>(CWnd::FromHandlePermanent(w));
    if (tip != nullptr && IsWindowVisible(w)) return static_cast<LPCTSTR>(tip->GetText());
  }
  return "";
}

// The item under a resting cursor shows its tooltip after 800 ms; leaving the view
// hides it, and the tooltip comes again once the cursor has been on another item.
TEST_F(ThumbnailViewTest, ARestingCursorShowsTheItemsTooltipUntilItLeaves) {
  struct TipProvider : CountingProvider {
    CString GetTooltipText(int index) override { return index == 1 ? CString("<b>Второй</b>") : CString(); }
    bool HasTooltips() override { return true; }
  } provider;
  provider.count = 3;
  provider.thumbnail = CSize(60, 60);
  HWND dialog = MakeDialog(260, 180);
  Closer close{dialog};  // before the provider goes
  CThumbnailView* view = ReplacePlaceholder(dialog, &provider, false);
  PumpUntilIdle();
  auto restOn = [&](int index) {
    CPoint at = view->GetItemRect(index).CenterPoint();
    view->ClientToScreen(&at);
    gk::user::InjectMouseMove(at);
    PumpUntilIdle();
    gk::user::AdvanceTestClock(900);
    PumpUntilIdle();
  };
  restOn(0);
  EXPECT_EQ(ShownTooltipText(), "");  // an empty text shows nothing
  restOn(1);
  EXPECT_EQ(ShownTooltipText(), "<b>Второй</b>");
  gk::user::InjectMouseMove(POINT{1900, 1070});
  PumpUntilIdle();
  gk::user::AdvanceTestClock(800);
  PumpUntilIdle();
  EXPECT_EQ(ShownTooltipText(), "");
  restOn(0);
  restOn(1);
  EXPECT_EQ(ShownTooltipText(), "<b>Второй</b>");
}

// A modal dialog above the view's window: a tooltip that is up goes at the next tick,
// one that was waiting does not come, and once the dialog is gone they come again.
TEST_F(ThumbnailViewTest, NoTooltipWhileAModalDialogIsAboveTheView) {
  struct TipProvider : CountingProvider {
    CString GetTooltipText(int index) override { return CString("Снимок ") + CString(std::to_string(index).c_str()); }
    bool HasTooltips() override { return true; }
  } provider;
  provider.count = 3;
  provider.thumbnail = CSize(60, 60);
  HWND dialog = MakeDialog(260, 180);
  Closer close{dialog};
  CThumbnailView* view = ReplacePlaceholder(dialog, &provider, false);
  SetActiveWindow(dialog);
  PumpUntilIdle();
  auto moveOnto = [&](int index) {
    CPoint at = view->GetItemRect(index).CenterPoint();
    view->ClientToScreen(&at);
    gk::user::InjectMouseMove(at);
    PumpUntilIdle();
  };
  auto wait = [](int ms) {
    gk::user::AdvanceTestClock(static_cast<uint64_t>(ms));
    PumpUntilIdle();
  };
  // What a modal loop does: the owner disabled, the dialog (away from the cursor) active.
  auto openModal = [&]() {
    gk::res::DialogTemplate t = PlainDialog("Параметры", 120, 60);
    t.x = 500, t.y = 300;
    EnableWindow(dialog, FALSE);
    HWND modal = CreateDialogIndirectParam(nullptr, &t, dialog, [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    EXPECT_NE(modal, nullptr);
    SetActiveWindow(modal);
    PumpUntilIdle();
    return modal;
  };
  auto closeModal = [&](HWND modal) {
    EnableWindow(dialog, TRUE);
    DestroyWindow(modal);
    SetActiveWindow(dialog);
    PumpUntilIdle();
  };

  moveOnto(1);
  wait(800);
  ASSERT_EQ(ShownTooltipText(), "Снимок 1");
  HWND modal = openModal();
  wait(700);
  EXPECT_EQ(ShownTooltipText(), "");
  closeModal(modal);

  moveOnto(2);
  wait(400);
  modal = openModal();
  wait(900);
  EXPECT_EQ(ShownTooltipText(), "");
  closeModal(modal);

  moveOnto(0);
  wait(800);
  EXPECT_EQ(ShownTooltipText(), "Снимок 0");
}

TEST_F(ThumbnailViewTest, DialogViewOverAFolderFillsWhileTheLoaderRunsAndScrolls) {
  MakePictures(dir_);
  CFolderImageList list;
  HWND dialog = MakeDialog(260, 180);
  CThumbnailView* view = ReplacePlaceholder(dialog, &list, true);
  // Whatever fails below, the view goes before the list it shows.
  struct Closer {
    HWND dialog;
    ~Closer() {
      if (IsWindow(dialog)) DestroyWindow(dialog);
    }
  } closer{dialog};
  list.SetNotifyWindow(view->m_hWnd);
  list.Reload(dir_.c_str(), false, true);
  // The loader may already have dropped the damaged file.
  ASSERT_GE(list.GetCount(), kFiles - 1);
  view->RecalcLayout();
  view->SelectItem(52);
  view->SelectItem(57);
  view->SetFocus();
  // Scrolling while the thumbnails come in: the loader follows what is shown.
  view->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0), 0);
  PumpUntilIdle();
  view->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0);
  PumpUntilIdle();
  view->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_LINEUP, 0), 0);
  PumpUntilIdle();
  view->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0);
  WaitForLoader(list);
  ASSERT_EQ(list.GetCount(), kFiles - 1);  // the damaged file went; the last row has an empty cell
  for (int i = 0; i < list.GetCount(); ++i) EXPECT_NE(list.GetThumbnail(i), nullptr) << i;
  EXPECT_GT(view->GetScrollPosition().y, 0);

  // As painted cell by cell while loading, and the same when painted again whole.
  EXPECT_TRUE(gk::test::MatchesGolden(gk::user::GetWindowSurface(dialog), "golden/controls/thumbnailview.png"));
  view->RedrawWindow();
  EXPECT_TRUE(gk::test::MatchesGolden(gk::user::GetWindowSurface(dialog), "golden/controls/thumbnailview.png"));

  // The window goes first: the list no longer names it.
  DestroyWindow(dialog);
  made_.clear();
  EXPECT_EQ(list.GetNotifyWindow(), nullptr);
}

// A provider whose own thread keeps painting its thumbnails anew under its lock, as
// a loader replacing pictures does, while the view paints them again and again.
class RepaintingProvider : public CountingProvider {
 public:
  RepaintingProvider() {
    count = 4;
    thumbnail = CSize(40, 30);
    for (CRasterImage& picture : pictures_) picture.CreateRgb(40, 30).GetCode();
  }
  CRasterImage* GetThumbnail(int index) override {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    return index >= 0 && index < count ? &pictures_[index] : nullptr;
  }
  void Lock() override { mutex_.lock(); }
  void Unlock() override { mutex_.unlock(); }

  void Start() {
    thread_ = std::thread([this] {
      for (int round = 0; !stop_; ++round) {
        const int index = round % count;
        {
          std::lock_guard<std::recursive_mutex> hold(mutex_);
          const CColorValue colour(RGB(round % 256, 255 - round % 256, 128));
          pictures_[index].Fill(colour).GetCode();
        }
        std::this_thread::yield();
      }
    });
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  ~RepaintingProvider() override { Stop(); }

 private:
  std::recursive_mutex mutex_;
  CRasterImage pictures_[4];
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

TEST_F(ThumbnailViewTest, DialogViewPaintsWhileAnotherThreadReplacesThumbnails) {
  RepaintingProvider provider;
  HWND dialog = MakeDialog(200, 100);
  CThumbnailView* view = ReplacePlaceholder(dialog, &provider, false);
  provider.Start();
  for (int paint = 0; paint < 100; ++paint) {
    PumpUntilIdle();
    view->RedrawWindow();
  }
  provider.Stop();
  PumpUntilIdle();
  DestroyWindow(dialog);
  made_.clear();
}

// --- Selection, keys, reordering and opening -------------------------------------

std::vector<LPARAM> g_selChanges;   // lParam of every "TVM_SELCHANGE" the dialog heard
std::vector<LPARAM> g_dblClicks;    // and of every "TVM_SELDBLCLK"
std::vector<std::string> g_opened;  // paths the list opened
int g_menus = 0;                    // menus shown with the dialog as their owner

INT_PTR RecordingDialogProc(HWND, UINT message, WPARAM, LPARAM lParam) {
  if (message == CThumbnailView::SelChangeMessage()) g_selChanges.push_back(lParam);
  if (message == CThumbnailView::SelDblClkMessage()) g_dblClicks.push_back(lParam);
  if (message == WM_INITMENUPOPUP) ++g_menus;
  return FALSE;
}

// One step of a sequence: a click (with keys held), a key, or a drag from an item to a
// point given in cells of the view (x, y in cell units; fractions allowed).
struct Step {
  enum Kind { kClick, kDoubleClick, kKey, kDrag, kDragCancelled } kind;
  int item = 0;
  UINT keys = 0;  // MK_CONTROL, MK_SHIFT held
  UINT vk = 0;
  double toX = 0, toY = 0;
  int belowMoves = 0;  // moves below the view before the drop (auto-scroll)
};
Step Click(int item, UINT keys = 0) { return {Step::kClick, item, keys}; }
Step DoubleClick(int item) { return {Step::kDoubleClick, item}; }
Step Key(UINT vk, UINT keys = 0) { return {Step::kKey, 0, keys, vk}; }
Step Drag(int item, double toX, double toY, int belowMoves = 0) {
  return {Step::kDrag, item, 0, 0, toX, toY, belowMoves};
}
Step DragThenEscape(int item, double toX, double toY) { return {Step::kDragCancelled, item, 0, 0, toX, toY}; }

class ThumbnailSelectionTest : public ThumbnailViewTest {
 protected:
  static constexpr int kItems = 30;
  static constexpr int kCell = 95;  // 85 x 85 thumbnails
  static constexpr int kColumns = 5;

  void SetUp() override {
    ThumbnailViewTest::SetUp();
    g_selChanges.clear();
    g_dblClicks.clear();
    g_opened.clear();
    SetImageOpenHandler([](const char* path) { g_opened.push_back(path); });
  }
  void TearDown() override {
    SetImageOpenHandler(nullptr);
    gk::user::ReleaseAllInput();
    ThumbnailViewTest::TearDown();
  }

  // A view of five columns and three rows of cells (plus border and bar) in a dialog.
  CThumbnailView* MakeView(CImageFileList& list, bool multiSelect = true) {
    const gk::res::DialogTemplate t = PlainDialog("Порядок", 360, 220);
    dialog_ = CreateDialogIndirectParam(nullptr, &t, nullptr, RecordingDialogProc, 0);
    made_.push_back(dialog_);
    auto* view = static_cast<CThumbnailView*>(RUNTIME_CLASS(CThumbnailView)->CreateObject());
    view->m_bMultiSelect = multiSelect;
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    EXPECT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP,
                             CRect(8, 8, 8 + 2 + bar + kColumns * kCell, 8 + 2 + 3 * kCell), CWnd::FromHandle(dialog_),
                             kPlaceholder));
    view->SetProvider(&list);
    view->OnInitialUpdate();
    PumpUntilIdle();
    return view;
  }

  // The screen point at (x, y) cells of the view's content as it is scrolled now.
  static POINT At(CThumbnailView* view, double x, double y) {
    const CPoint pos = view->GetScrollPosition();
    POINT pt{static_cast<int>(x * kCell) - pos.x, static_cast<int>(y * kCell) - pos.y};
    ClientToScreen(view->m_hWnd, &pt);
    return pt;
  }
  static POINT Centre(CThumbnailView* view, int item) {
    return At(view, item % kColumns + 0.5, item / kColumns + 0.5);
  }
  static void HoldKeys(UINT keys, bool down) {
    if (keys & MK_CONTROL) gk::user::InjectKey(VK_CONTROL, down);
    if (keys & MK_SHIFT) gk::user::InjectKey(VK_SHIFT, down);
  }

  void Run(CThumbnailView* view, const Step& step) {
    using gk::user::InjectMouseButtonAt;
    using gk::user::InjectMouseMove;
    using gk::user::MouseButton;
    gk::user::AdvanceTestClock(1000);  // no two steps make a double click
    switch (step.kind) {
      case Step::kClick:
      case Step::kDoubleClick: {
        HoldKeys(step.keys, true);
        const POINT pt = Centre(view, step.item);
        for (int i = 0; i < (step.kind == Step::kDoubleClick ? 2 : 1); ++i) {
          InjectMouseButtonAt(MouseButton::kLeft, true, pt);
          InjectMouseButtonAt(MouseButton::kLeft, false, pt);
        }
        HoldKeys(step.keys, false);
        break;
      }
      case Step::kKey:
        HoldKeys(step.keys, true);
        gk::user::InjectKey(step.vk, true);
        gk::user::InjectKey(step.vk, false);
        HoldKeys(step.keys, false);
        break;
      case Step::kDrag:
      case Step::kDragCancelled: {
        // The whole gesture is queued first: the view follows it in its own loop.
        InjectMouseButtonAt(MouseButton::kLeft, true, Centre(view, step.item));
        CRect frame;
        view->GetWindowRect(&frame);
        // Each move must go somewhere new to be a move; 60 or 61 pixels below, both scroll by 20.
        for (int i = 0; i < step.belowMoves; ++i) InjectMouseMove({frame.left + 40, frame.bottom + 60 + i % 2});
        // Scrolling moves the content under the target: it is given in cells of the view
        // as it will be scrolled then (each move below scrolls by 60 / 3 pixels).
        const CPoint pos = view->GetScrollPosition();
        POINT to = At(view, step.toX, step.toY);
        to.y += pos.y - std::min(pos.y + step.belowMoves * 20, view->GetScrollLimit(SB_VERT));
        InjectMouseMove(to);
        if (step.kind == Step::kDragCancelled) {
          gk::user::InjectKey(VK_ESCAPE, true);
          gk::user::InjectKey(VK_ESCAPE, false);
        }
        InjectMouseButtonAt(MouseButton::kLeft, false, to);
        break;
      }
    }
    PumpUntilIdle();
  }

  static std::vector<int> Selection(CThumbnailView* view, int count) {
    std::vector<int> selected;
    for (int i = 0; i < count; ++i) {
      if (view->IsSelected(i)) selected.push_back(i);
    }
    return selected;
  }
  static std::vector<int> Range(int first, int last) {
    std::vector<int> r;
    for (int i = first; i <= last; ++i) r.push_back(i);
    return r;
  }
  // The list's order as the original item numbers.
  static std::vector<int> Order(CImageFileList& list) {
    std::vector<int> order;
    for (int i = 0; i < list.GetCount(); ++i) order.push_back(std::stoi(list.GetDisplayName(i).str()));
    return order;
  }
  static std::vector<int> MovedOrder(int from, int to) {
    std::vector<int> order = Range(0, kItems - 1);
    order.erase(order.begin() + from);
    order.insert(order.begin() + (to > from ? to - 1 : to), from);
    return order;
  }

  HWND dialog_ = nullptr;
};

TEST_F(ThumbnailSelectionTest, SequencesOfClicksKeysAndDrags) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<int> selection;
    int focus, anchor;
    std::vector<LPARAM> notified;  // the focus items "TVM_SELCHANGE" carried
    std::vector<int> order = {};   // empty: unchanged
    bool multiSelect = true;
  };
  const std::vector<int> all = Range(0, kItems - 1);
  const Case cases[] = {
      {"click", {Click(4)}, {4}, 4, 4, {4}},
      {"ctrl+click adds and takes away", {Click(4), Click(7, MK_CONTROL), Click(4, MK_CONTROL)}, {7}, 4, 4, {4, 7, 4}},
      {"shift+click selects the range from the anchor", {Click(2), Click(6, MK_SHIFT)}, Range(2, 6), 6, 2, {2, 6}},
      {"shift+click without anchor selects that item", {Click(6, MK_SHIFT)}, {6}, 6, 6, {6}},
      {"a later plain click resets the anchor", {Click(2), Click(6, MK_SHIFT), Click(9), Click(11, MK_SHIFT)},
       Range(9, 11), 11, 9, {2, 6, 9, 11}},
      {"shift+arrows", {Click(5), Key(VK_RIGHT, MK_SHIFT), Key(VK_RIGHT, MK_SHIFT), Key(VK_DOWN, MK_SHIFT)},
       Range(5, 12), 12, 5, {5, 6, 7, 12}},
      {"ctrl+arrows move the focus only", {Click(5), Key(VK_RIGHT, MK_CONTROL), Key(VK_SPACE)}, {5, 6}, 6, 6, {5, 6}},
      {"home, end and pages", {Click(12), Key(VK_END), Key(VK_PRIOR), Key(VK_HOME)}, {0}, 0, 0, {12, 29, 14, 0}},
      {"ctrl+a", {Click(3), Key('A', MK_CONTROL)}, all, 3, 3, {3}},
      {"delete the last two", {Click(2), Key(VK_END), Key(VK_LEFT, MK_SHIFT), Key(VK_DELETE)}, {27}, 27, 27,
       {2, 29, 28, 27}, Range(0, 27)},
      {"single selection: ctrl and shift are plain", {Click(2), Click(5, MK_CONTROL), Click(8, MK_SHIFT)}, {8}, 8, 8,
       {2, 5, 8}, {}, false},
      {"single selection: ctrl+a still selects all", {Click(2), Key('A', MK_CONTROL)}, all, 2, 2, {2}, {}, false},
      {"drag from 3 to 12", {Click(3), Drag(3, 2.2, 2.5)}, {11}, 11, 11, {3, 11}, MovedOrder(3, 12)},
      {"drag past the bottom scrolls", {Click(0), Drag(0, 0.2, 5.5, 14)}, {24}, 24, 24, {0, 24}, MovedOrder(0, 25)},
      {"esc during a drag", {Click(3), DragThenEscape(3, 2.2, 2.5)}, {3}, 3, 3, {3}},
      {"a drop outside removes", {Click(3), Drag(3, 7.5, 0.5)}, {3}, 3, 3, {3, 3}, [] {
         std::vector<int> order = Range(0, kItems - 1);
         order.erase(order.begin() + 3);
         return order;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CImageFileList list;
    for (int i = 0; i < kItems; ++i) {
      list.AddFile(("/pictures/" + std::to_string(i) + ".jpg").c_str(), std::to_string(i).c_str());
    }
    CThumbnailView* view = MakeView(list, c.multiSelect);
    g_selChanges.clear();
    for (const Step& step : c.steps) Run(view, step);
    EXPECT_EQ(Selection(view, list.GetCount()), c.selection);
    EXPECT_EQ(view->GetFocusItem(), c.focus);
    EXPECT_EQ(view->GetAnchor(), c.anchor);
    EXPECT_EQ(g_selChanges, c.notified);
    EXPECT_EQ(Order(list), c.order.empty() ? Range(0, kItems - 1) : c.order);
    EXPECT_EQ(GetCapture(), nullptr);
    DestroyWindow(dialog_);
    made_.clear();
  }
}

TEST_F(ThumbnailSelectionTest, DoubleClickOpensTheItemAndAClickBesideTheGridChangesNothing) {
  CImageFileList list;
  for (int i = 0; i < 7; ++i) list.AddFile(("/pictures/" + std::to_string(i) + ".jpg").c_str());
  CThumbnailView* view = MakeView(list);
  Run(view, DoubleClick(6));
  EXPECT_EQ(g_opened, std::vector<std::string>{"/pictures/6.jpg"});
  EXPECT_EQ(g_dblClicks, std::vector<LPARAM>{6});
  // The empty cells after the last item.
  gk::user::AdvanceTestClock(1000);
  const POINT beside = At(view, 3.5, 1.5);
  gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, true, beside);
  gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, false, beside);
  PumpUntilIdle();
  EXPECT_EQ(Selection(view, 7), std::vector<int>{6});
  EXPECT_EQ(view->GetFocusItem(), 6);
  DestroyWindow(dialog_);  // before the list goes
  made_.clear();
}

// Calls `onTick` once, from inside whatever message loop runs when the test clock next
// makes its timer due.
class TimerProbe {
 public:
  explicit TimerProbe(std::function<void()> onTick) : onTick_(std::move(onTick)) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "GkTimerProbe";
    RegisterClass(&wc);
    hwnd_ = CreateWindowEx(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtr(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetTimer(hwnd_, 1, 10, nullptr);
  }
  ~TimerProbe() { DestroyWindow(hwnd_); }
  bool Ticked() const { return ticked_; }

 private:
  static LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<TimerProbe*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (message == WM_TIMER && self != nullptr && !self->ticked_) {
      KillTimer(hwnd, 1);
      self->ticked_ = true;
      self->onTick_();
      return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
  std::function<void()> onTick_;
  HWND hwnd_ = nullptr;
  bool ticked_ = false;
};

TEST_F(ThumbnailSelectionTest, ReorderingMovesThumbnailsWithTheirPicturesAndShowsTheInsertionMark) {
  MakePictures(dir_, kItems, -1);
  CImageFileList list;
  list.AddFolder(dir_.c_str(), false, false);
  ASSERT_EQ(list.GetCount(), kItems);
  CThumbnailView* view = MakeView(list);
  list.SetNotifyWindow(view->m_hWnd);
  list.StartLoader();
  WaitForLoader(list);
  // Each picture's thumbnail by a pixel of its own, by path.
  auto centres = [&list] {
    std::vector<std::pair<std::string, uint32_t>> seen;
    list.Lock();
    for (int i = 0; i < list.GetCount(); ++i) {
      CRasterImage* thumbnail = list.GetThumbnail(i);
      const BYTE* p = thumbnail->GetPixelPointer(thumbnail->GetHeight() / 2, thumbnail->GetWidth() / 2, 1);
      seen.emplace_back(list.GetPath(i).str(), p[0] | p[1] << 8 | p[2] << 16);
      thumbnail->CommitRow(thumbnail->GetHeight() / 2);
    }
    list.Unlock();
    std::sort(seen.begin(), seen.end());
    return seen;
  };
  const auto before = centres();
  const std::string third = list.GetPath(3).str();

  auto markPixel = [this, view] {
    POINT pt{2 * kCell, 2 * kCell + kCell / 2};
    ClientToScreen(view->m_hWnd, &pt);
    RECT frame;
    GetWindowRect(dialog_, &frame);
    std::vector<DWORD> pixels;
    int w = 0, h = 0;
    if (!gk::user::CopyWindowSurface(dialog_, &pixels, &w, &h)) return DWORD{0};
    return pixels[static_cast<size_t>(pt.y - frame.top) * w + (pt.x - frame.left)];
  };
  const DWORD markedBefore = markPixel();
  Run(view, Click(3));
  bool pictured = false;
  DWORD marked = 0;
  TimerProbe probe([&] {
    // Inside the view's drag loop, the mark before cell 12 on the screen.
    pictured = gk::test::MatchesGolden(gk::user::GetWindowSurface(dialog_), "golden/controls/thumbnailview_drag.png");
    marked = markPixel();
    gk::user::InjectMouseButton(gk::user::MouseButton::kLeft, false);
  });
  gk::user::AdvanceTestClock(1000);
  gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, true, Centre(view, 3));
  gk::user::InjectMouseMove(At(view, 2.2, 2.5));
  PumpUntilIdle();
  EXPECT_TRUE(probe.Ticked());
  EXPECT_TRUE(pictured);
  EXPECT_EQ(marked, 0x404040u);
  EXPECT_EQ(list.GetPath(11).str(), third);
  EXPECT_EQ(centres(), before);  // every path still has its own thumbnail
  // The mark (at the left edge of the cell in column 2 of row 2) is gone after the drop.
  EXPECT_EQ(markPixel(), markedBefore);
  EXPECT_NE(markPixel(), 0x404040u);
  DestroyWindow(dialog_);
  made_.clear();
}

TEST_F(ThumbnailSelectionTest, RightClickSelectsTheItemAndShowsTheContextMenu) {
  CImageFileList list;
  for (int i = 0; i < 7; ++i) list.AddFile(("/pictures/" + std::to_string(i) + ".jpg").c_str());
  CThumbnailView* view = MakeView(list);
  g_menus = 0;
  CMenu menu, popup;
  ASSERT_TRUE(menu.CreateMenu());
  ASSERT_TRUE(popup.CreatePopupMenu());
  popup.AppendMenu(MF_STRING, 4001, "Открыть");
  menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(popup.Detach()), "Снимок");
  view->SetContextMenu(&menu);
  Run(view, Click(1));
  Run(view, Click(2, MK_CONTROL));
  // A right click on a selected item keeps the selection; on another one it selects
  // that item alone. Esc closes each menu.
  for (int item : {2, 5}) {
    gk::user::AdvanceTestClock(1000);
    const POINT pt = Centre(view, item);
    gk::user::InjectMouseButtonAt(gk::user::MouseButton::kRight, true, pt);
    gk::user::InjectMouseButtonAt(gk::user::MouseButton::kRight, false, pt);
    gk::user::InjectKey(VK_ESCAPE, true);
    gk::user::InjectKey(VK_ESCAPE, false);
    PumpUntilIdle();
    EXPECT_EQ(Selection(view, 7), (item == 2 ? std::vector<int>{1, 2} : std::vector<int>{5}));
  }
  EXPECT_EQ(g_selChanges, (std::vector<LPARAM>{1, 2, 5}));
  EXPECT_EQ(g_menus, 2);
  DestroyWindow(dialog_);
  made_.clear();
}

}  // namespace
