// The thumbnail view: its grid for several widths, thumbnail sizes and caption
// settings (and the sizes that leave no grid at all), caption shortening, and a dialog
// whose view over a real folder list is painted and scrolled while the list's loader
// thread fills it, compared with a golden picture once loading ends.
#include "controls/ThumbnailView.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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
    gk::res::DialogTemplate t;
    t.style = DS_SETFONT | WS_POPUP | WS_CAPTION | WS_VISIBLE;
    t.pointSize = 8;
    t.faceName = "MS Shell Dlg";
    t.caption = "Картинки";
    t.x = 10, t.y = 10, t.cx = static_cast<int16_t>(width + 14), t.cy = static_cast<int16_t>(height + 14);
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

void MakePictures(const std::string& dir) {
  for (int i = 0; i < kFiles; ++i) {
    char name[128];
    snprintf(name, sizeof name, i == kDamaged ? "%02d_повреждён.png" : i % 7 == 3 ? "%02d_очень_длинное_имя_снимка.png" : "%02d_снимок.png", i);
    const std::string path = dir + "/" + name;
    if (i == kDamaged) {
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
void WaitForLoader(CImageFileList& list) {
  for (int n = 0; n < 20000; ++n) {
    PumpUntilIdle();
    bool pending = false;
    list.Lock();
    for (int i = 0; i < list.GetCount(); ++i) pending = pending || list.GetEntry(i)->m_loaded == 0;
    list.Unlock();
    if (!pending) break;
    usleep(1000);
  }
  list.StopLoading();
  PumpUntilIdle();
}

TEST_F(ThumbnailViewTest, DialogViewOverAFolderFillsWhileTheLoaderRunsAndScrolls) {
  MakePictures(dir_);
  CFolderImageList list;
  HWND dialog = MakeDialog(260, 180);
  CThumbnailView* view = ReplacePlaceholder(dialog, &list, true);
  list.SetNotifyWindow(view->m_hWnd);
  list.Reload(dir_.c_str(), false, true);
  ASSERT_EQ(list.GetCount(), kFiles);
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

}  // namespace
