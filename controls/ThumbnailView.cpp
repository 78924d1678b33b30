/*
 * Lays out a provider's thumbnails in a scrolling grid, paints them, and turns mouse and keyboard
 * input into a focus item, a selection and moves or removals in the provider. RecalcLayout derives
 * the cell size and scroll range, GetItemRect and HitTest convert between indexes and that grid,
 * and OnDraw paints the cells and sets the loader going. A handler that moves the focus sets
 * m_focus before it calls UpdateSelection, which updates the sorted m_selection, repaints and
 * moves m_anchor. Item rectangles are in document coordinates, so code that works on the client
 * area subtracts the scroll position.
 */
#include "controls/ThumbnailView.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "imaging/core/ImageConvert.h"
#include "imaging/core/RowPipeline.h"
#include "imaging/draw/DrawingFacade.h"
#include "imaging/filters/CompositeOperation.h"
#include "platform/afx/winapp.h"
#include "platform/gdi/syscolor.h"
#include "platform/user/cursor.h"
#include "platform/user/dialog.h"
#include "platform/user/resimages.h"
#include "platform/user/screen.h"

IMPLEMENT_DYNCREATE(CThumbnailView, CScrollView)

BEGIN_MESSAGE_MAP(CThumbnailView, CScrollView)
  ON_MESSAGE(WM_THUMBNAIL_LOADED, OnThumbnailLoaded)
  ON_WM_ERASEBKGND()
  ON_WM_SIZE()
  ON_WM_DESTROY()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_KEYDOWN()
  ON_WM_SETFOCUS()
  ON_WM_KILLFOCUS()
  ON_WM_CONTEXTMENU()
  ON_WM_CREATE()
  ON_WM_MOUSEMOVE()
  ON_WM_TIMER()
END_MESSAGE_MAP()

namespace {

// Ten pixels in total, so a centred thumbnail of full size has 5 on either side.
constexpr int kCellMargin = 10;      // around the thumbnail, both ways together
constexpr int kBackgroundInset = 2;  // the rounded rectangle inside the cell
constexpr int kCaptionInset = 4;
constexpr int kFocusInset = 4;
constexpr COLORREF kNormalStroke = RGB(200, 200, 200);
constexpr COLORREF kSelectedStroke = RGB(170, 170, 170);
constexpr COLORREF kMarkColour = RGB(64, 64, 64);
constexpr int kDragDistance = 10;  // pixels the cursor moves before a press becomes a drag
constexpr UINT kDropCursor = 102;
constexpr UINT kNoDropCursor = 103;

// The provider's lock for one scope.
class ProviderLock {
 public:
  explicit ProviderLock(CThumbnailProvider* provider) : provider_(provider) { provider_->Lock(); }
  ~ProviderLock() { provider_->Unlock(); }
  // Copying is ruled out because a second holder would unlock the provider twice for one Lock.
  ProviderLock(const ProviderLock&) = delete;
  ProviderLock& operator=(const ProviderLock&) = delete;

 private:
  CThumbnailProvider* provider_;
};

// Grid positions are computed in 64 bits because a row number times a cell height can pass
// INT_MAX; here they are brought back, with negative values becoming 0.
int ClampToInt(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, 0, INT_MAX)); }

BYTE Darker(int channel) { return static_cast<BYTE>(std::max(0, channel - 7)); }

// `picture` with its brightness as alpha over `colour`: white stays white, black takes
// the colour. Empty when the image library refuses.
CRasterImage TintedPicture(CRasterImage& picture, COLORREF colour) {
  CRasterImage result;
  const int width = picture.GetWidth(), height = picture.GetHeight();
  CRasterImage grey;
  if (picture.GetPixelFormat() == PF_GREY8) {
    grey = picture;
  } else if (ConvertImageToGrey(nullptr, picture, &grey).GetCode() != 0) {
    return result;
  }
  // The loop below reads three bytes a pixel, so the picture is first converted to 24-bit,
  // whatever its own format.
  CRasterImage colours;
  if (colours.CreateRgb(width, height).GetCode() != 0 || !ConvertImageRect(colours, nullptr, picture, nullptr)) {
    return result;
  }
  CRasterImage argb;
  if (argb.CreateArgb(width, height).GetCode() != 0) return result;
  for (int y = 0; y < height; ++y) {
    BYTE* out = argb.GetPixelPointer(y, 0, width);
    BYTE* bgr = colours.GetPixelPointer(y, 0, width);
    BYTE* alpha = grey.GetPixelPointer(y, 0, width);
    for (int x = 0; x < width; ++x) {
      out[4 * x + 0] = bgr[3 * x + 0];
      out[4 * x + 1] = bgr[3 * x + 1];
      out[4 * x + 2] = bgr[3 * x + 2];
      out[4 * x + 3] = alpha[x];
    }
    argb.CommitRow(y);
    colours.CommitRow(y);
    grey.CommitRow(y);
  }
  // The colours were stored unscaled next to their alpha, as if already multiplied by it. Dividing
  // them here lets the blend add the full picture colour to the share of the fill that alpha
  // leaves: a grey 128 over a fill channel of 200 gives about 128 + 200 * 127 / 255 = 228.
  UnpremultiplyImage(&argb);
  const CColorValue fill(colour);
  if (result.CreateRgb(width, height, &fill).GetCode() != 0) return result;
  CCompositeOperation over(0);
  // A failed blend clears the result, so the caller sees an invalid image and draws the untinted
  // picture.
  if (!RunRowOperation(over, result, argb, nullptr, nullptr, nullptr)) result.Clear();
  return result;
}

// Where a UTF-8 text's characters begin, and its length in bytes at the end.
std::vector<size_t> CharacterStarts(const std::string& text) {
  // A byte of the form 10xxxxxx continues a character, and any other byte begins one. The bytes C3
  // A9 31 hold two characters and give 0, 2, 3, so the character count is the size of the result
  // less one.
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  starts.push_back(text.size());
  return starts;
}

}  // namespace

// Measures the caption height once, in the font the captions are drawn with, because
// UpdateCellSize needs it before there is anything to paint. If no height can be measured, a view
// with captions gets no cells.
CThumbnailView::CThumbnailView() : m_clrSelected(RGB(200, 220, 255)), m_clrNormal(RGB(255, 255, 255)) {
  m_tooltip.GetDrawer().SetControlCharsAsTags(true);
  HGDIOBJ stock = ::GetStockObject(DEFAULT_GUI_FONT);
  if (stock == nullptr) stock = ::GetStockObject(SYSTEM_FONT);
  LOGFONT logFont{};
  if (stock != nullptr && ::GetObject(stock, sizeof logFont, &logFont) != 0) m_captionFont.CreateFontIndirect(&logFont);
  HDC dc = ::CreateCompatibleDC(nullptr);
  if (dc != nullptr) {
    // When the caption font could not be made, the stock font is measured in its place.
    HGDIOBJ old = ::SelectObject(dc, m_captionFont.m_hObject != nullptr ? m_captionFont.m_hObject : stock);
    SIZE extent{0, 0};
    if (::GetTextExtentPoint32(dc, "####", 4, &extent)) m_textHeight = extent.cy;
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
  }
}

CThumbnailView::~CThumbnailView() = default;

// A missing provider and a negative count both read as an empty list, so callers can use the
// result as a loop bound.
int CThumbnailView::ItemCount() const { return m_provider != nullptr ? std::max(0, m_provider->GetCount()) : 0; }

void CThumbnailView::SetProvider(CThumbnailProvider* provider) {
  m_provider = provider;
  RecalcLayout();
}

// A 96 x 96 box gives cells of 106 x 106; with captions 13 pixels high, one line above and one
// below the picture, the height becomes 96 + 10 + 26 = 132.
void CThumbnailView::UpdateCellSize() {
  // A box without area, or captions in a font without height, leave no cells at all.
  if (m_thumbnailSize.cx <= 0 || m_thumbnailSize.cy <= 0 || (m_bShowCaptions && m_textHeight <= 0)) {
    // Zero sizes are what HasCells guards against: the other methods divide by the cell size and
    // must test it first.
    m_cellWidth = m_cellHeight = 0;
    return;
  }
  m_cellWidth = ClampToInt(int64_t{m_thumbnailSize.cx} + kCellMargin);
  m_cellHeight = ClampToInt(int64_t{m_thumbnailSize.cy} + kCellMargin + (m_bShowCaptions ? 2 * m_textHeight : 0));
}

// Works out how many columns fit and sets the scroll range from that. It does nothing without a
// provider or a window, so OnInitialUpdate sets an empty range itself.
void CThumbnailView::RecalcLayout(const RECT& rect) {
  // Setting the scroll sizes can show or hide a bar, which resizes the view and calls back here
  // through OnSize; m_inLayout stops that recursion. Every return after it is set must clear it
  // again, or the layout would stay frozen.
  if (m_provider == nullptr || m_hWnd == nullptr || m_inLayout) return;
  m_inLayout = true;
  CRect area(rect);
  // A rectangle of four -1 values stands for the current client area.
  if (area.left == -1 && area.top == -1 && area.right == -1 && area.bottom == -1) GetClientRect(&area);
  m_thumbnailSize = m_provider->GetThumbnailSize();
  UpdateCellSize();
  const int count = ItemCount();
  if (!HasCells() || count == 0) {
    SetScrollSizes(MM_TEXT, CSize(0, 0));
    m_inLayout = false;
    return;
  }
  int64_t columns = std::max(1, area.Width() / m_cellWidth);
  // Rounds up, so a partly filled row counts as a row: 10 items in 4 columns take (10 + 3) / 4 = 3
  // rows.
  auto rowsFor = [count](int64_t cols) { return (count + cols - 1) / cols; };
  int64_t width = columns * m_cellWidth;
  int64_t height = rowsFor(columns) * m_cellHeight;
  // The vertical bar that is about to appear would cover the last column.
  if (height > area.Height() && (GetStyle() & WS_VSCROLL) == 0 &&
      width > int64_t{area.Width()} - ::GetSystemMetrics(SM_CXVSCROLL) && columns > 1) {
    // With cells of 106, a client width of 430 and a bar of 17, four columns need 424 but only 413
    // would remain, so three are used. The row count is then taken again, as fewer columns make
    // the grid taller.
    --columns;
    width = columns * m_cellWidth;
    height = rowsFor(columns) * m_cellHeight;
  }
  SetScrollSizes(MM_TEXT, CSize(ClampToInt(width), ClampToInt(height)), area.Size(), GetCellSize());
  m_inLayout = false;
}

// At least 1 even when the view is narrower than a cell, so that GetItemRect, HitTest and
// InsertionHitTest can divide by it.
int CThumbnailView::ColumnCount() {
  if (!HasCells()) return 1;
  CRect client;
  GetClientRect(&client);
  return std::max(1, client.Width() / m_cellWidth);
}

// Gives the cell in document coordinates, not shifted by the scroll position. With 4 columns of
// 106 x 106 cells, item 5 is at column 1, row 1, so its corner is (106, 106). The result is empty
// for a negative index, an empty client area or no cells; an index past the last item is not
// refused.
CRect CThumbnailView::GetItemRect(int index) {
  CRect client;
  GetClientRect(&client);
  if (!HasCells() || index < 0 || client.IsRectEmpty()) return CRect();
  const int columns = ColumnCount();
  const int64_t left = int64_t{index % columns} * m_cellWidth;
  const int64_t top = int64_t{index / columns} * m_cellHeight;
  return CRect(ClampToInt(left), ClampToInt(top), ClampToInt(left + m_cellWidth), ClampToInt(top + m_cellHeight));
}

// Takes a client point and returns the item under it, or -1 outside the client area, to the right
// of the last column or past the last item.
int CThumbnailView::HitTest(CPoint point) {
  CRect client;
  GetClientRect(&client);
  if (!HasCells() || !client.PtInRect(point)) return -1;
  const CPoint pos = GetDeviceScrollPosition();
  const int64_t x = int64_t{point.x} + pos.x, y = int64_t{point.y} + pos.y;
  const int columns = ColumnCount();
  if (x < 0 || y < 0 || x >= int64_t{columns} * m_cellWidth) return -1;
  const int64_t index = (y / m_cellHeight) * columns + x / m_cellWidth;
  return index < ItemCount() ? static_cast<int>(index) : -1;
}

// The binary search relies on m_selection being in ascending order without duplicates, so whatever
// changes that vector has to keep it so.
bool CThumbnailView::IsSelected(int index) const {
  return std::binary_search(m_selection.begin(), m_selection.end(), index);
}

// Adds to the selection and moves the focus, but neither repaints, moves the anchor nor notifies
// the parent. An index out of range is ignored.
void CThumbnailView::SelectItem(int index) {
  if (index < 0 || index >= ItemCount()) return;
  auto at = std::lower_bound(m_selection.begin(), m_selection.end(), index);
  if (at == m_selection.end() || *at != index) m_selection.insert(at, index);
  m_focus = index;
}

void CThumbnailView::Deselect(int index) {
  auto at = std::lower_bound(m_selection.begin(), m_selection.end(), index);
  if (at != m_selection.end() && *at == index) m_selection.erase(at);
}

// Paints at once instead of waiting for the next WM_PAINT, so the state that OnDraw reads
// (m_selection, m_focus) must be up to date before the call.
void CThumbnailView::RedrawItem(int index) {
  CRect cell = GetItemRect(index);
  if (cell.IsRectEmpty()) return;
  const CPoint pos = GetDeviceScrollPosition();
  cell.OffsetRect(-pos.x, -pos.y);
  InvalidateRect(&cell, FALSE);
  UpdateWindow();
}

void CThumbnailView::OnInitialUpdate() {
  CScrollView::OnInitialUpdate();
  if (m_provider != nullptr) {
    RecalcLayout();
  } else {
    SetScrollSizes(MM_TEXT, CSize(0, 0));
  }
}

void CThumbnailView::OnDraw(CDC* dc) {
  if (m_provider == nullptr || !HasCells()) return;
  // The item in the top left corner is the first one to paint. When nothing is there, nothing is
  // drawn.
  const int first = HitTest(CPoint(0, 0));
  if (first < 0) return;
  CRect client;
  GetClientRect(&client);
  const int count = ItemCount();
  int last = HitTest(CPoint((ColumnCount() - 1) * m_cellWidth, client.bottom - 1));
  // No item at the bottom of the last column means that the list ends within the view, so painting
  // runs to the last item.
  if (last < 0) last = count - 1;
  // The loader goes on with what is on the screen.
  for (int i = first; i < count; ++i) {
    // The loader is pointed at the first item without a thumbnail, counting from the first visible
    // one, so scrolling moves what is loaded next.
    if (m_provider->GetThumbnail(i) == nullptr) {
      m_provider->LoadFrom(i);
      break;
    }
  }
  CRect box;
  dc->GetClipBox(&box);
  const bool focused = ::GetFocus() == m_hWnd;
  for (int i = first; i <= last && i < count; ++i) {
    const CRect cell = GetItemRect(i);
    RECT meet;
    // The device context is already shifted by the scroll position, so the clip box and the cell
    // are both in document coordinates. The focus mark appears only while this window has the
    // keyboard focus.
    if (::IntersectRect(&meet, &cell, &box)) DrawItem(dc, i, IsSelected(i), focused && i == m_focus);
  }
}

COLORREF CThumbnailView::CellFill(bool selected) const {
  if (selected) return m_clrSelected;
  // An unselected cell is each channel of m_clrNormal less 7, stopping at 0: white 255 becomes
  // 248, which sets the cell off from a white window.
  return RGB(Darker(GetRValue(m_clrNormal)), Darker(GetGValue(m_clrNormal)), Darker(GetBValue(m_clrNormal)));
}

// Keeps one finished background for each selection state and draws it again when the cell size
// changes. Callers get a reference to the cached image, so they must copy it before drawing on it,
// as DrawItem does.
CRasterImage& CThumbnailView::CellBackground(bool selected) {
  CRasterImage& cached = m_background[selected ? 1 : 0];
  if (cached.IsValid() && cached.GetWidth() == m_cellWidth && cached.GetHeight() == m_cellHeight) return cached;
  cached.Clear();
  CRasterImage made;
  const CColorValue window(::GetSysColor(COLOR_WINDOW));
  // On failure the cleared cache entry is returned, and the caller has to cope with an invalid
  // image.
  if (made.CreateRgb(m_cellWidth, m_cellHeight, &window).GetCode() != 0) return cached;
  CImageCanvas canvas(PF_RGB24);
  if (canvas.AttachImage(made) == 0) {
    CBrushHolder fill;
    fill.SetSolidColor(0xFF000000u | CellFill(selected));
    canvas.SetFillBrush(fill);
    canvas.SetStrokeColor(selected ? kSelectedStroke : kNormalStroke);
    canvas.SetPenWidth(0.5, false);
    canvas.DrawRoundRect(kBackgroundInset, kBackgroundInset, m_cellWidth - kBackgroundInset,
                         m_cellHeight - kBackgroundInset, 3.0, 3.0);
    canvas.DetachImage();
  }
  cached.Duplicate(made).GetCode();
  return cached;
}

// Draws the thumbnail, or failing that the preview, centred on the cell image. The result tells
// whether there was a picture to draw: false makes DrawItem fall back to the file icon.
bool CThumbnailView::DrawPicture(CRasterImage& cell, int index, bool selected) {
  // The loader thread replaces thumbnails under this lock: hold it while the pixels are read.
  ProviderLock lock(m_provider);
  CRasterImage* picture = m_provider->GetThumbnail(index);
  if (picture == nullptr || !picture->IsValid()) picture = m_provider->GetPreviewImage(index);
  if (picture == nullptr || !picture->IsValid() || picture->GetWidth() <= 0 || picture->GetHeight() <= 0) return false;
  CRasterImage tinted;
  CRasterImage* drawn = picture;
  if (m_bTintSelected && selected) {
    tinted = TintedPicture(*picture, m_clrSelected);
    if (tinted.IsValid()) drawn = &tinted;
  }
  const int left = (m_cellWidth - drawn->GetWidth()) / 2;
  const int top = (m_cellHeight - drawn->GetHeight()) / 2;
  CImageCanvas canvas(PF_RGB24);
  // Still true when the canvas cannot be attached, since the item does have a picture and the icon
  // is not wanted.
  if (canvas.AttachImage(cell) != 0) return true;
  const DoubleRect to{double(left), double(top), double(left + drawn->GetWidth()), double(top + drawn->GetHeight())};
  canvas.DrawImage(*drawn, to, 0, 0, nullptr);
  canvas.DetachImage();
  return true;
}

void CThumbnailView::DrawItem(CDC* dc, int index, bool selected, bool focus) {
  if (m_provider == nullptr || !HasCells() || index < 0 || index >= ItemCount()) return;
  const CRect rect = GetItemRect(index);
  if (rect.IsRectEmpty()) return;
  bool pictured = false;
  try {
    CRasterImage cell;
    // The cell is composed in a copy off the screen and put out in one step, so background and
    // picture do not appear one after the other.
    if (cell.Duplicate(CellBackground(selected)).GetCode() == 0) {
      pictured = DrawPicture(cell, index, selected);
      cell.StretchToDC(dc->m_hDC, rect.left, rect.top).GetCode();
    }
  } catch (const CMException&) {
    // A picture the image library cannot draw leaves its cell as far as it got.
  }
  if (!pictured) {
    if (HICON icon = m_provider->GetFileIcon(index)) {
      const int cx = ::GetSystemMetrics(SM_CXICON), cy = ::GetSystemMetrics(SM_CYICON);
      const int x = rect.left + (m_cellWidth - cx) / 2, y = rect.top + (m_cellHeight - cy) / 2;
      // The area under the icon gets the cell's fill first, so that the icon's transparent parts
      // show that colour.
      dc->FillSolidRect(x, y, cx, cy, CellFill(selected));
      dc->DrawIcon(x, y, icon);
      ::DestroyIcon(icon);
    }
  }
  if (m_bShowCaptions) {
    // The old font and background mode go back into the context at the end, because the same
    // context is used for the next cell and for whatever is painted after it.
    CFont* oldFont = m_captionFont.m_hObject != nullptr ? dc->SelectObject(&m_captionFont) : nullptr;
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
    CRect name(rect.left + kCaptionInset, rect.top + kCaptionInset, rect.right - kCaptionInset,
               rect.top + kCaptionInset + m_textHeight);
    CString text = ShortenText(dc, m_provider->GetDisplayName(index), name);
    dc->DrawText(text, &name, format);
    const CSize size = m_provider->GetImageSize(index);
    CString dimensions;
    dimensions.Format("%d x %d", static_cast<int>(size.cx), static_cast<int>(size.cy));
    CRect below(rect.left + kCaptionInset, rect.bottom - kCaptionInset - m_textHeight, rect.right - kCaptionInset,
                rect.bottom - kCaptionInset);
    dc->DrawText(dimensions, &below, format);
    dc->SetBkMode(oldMode);
    if (oldFont != nullptr) dc->SelectObject(oldFont);
  }
  if (focus) {
    CRect mark = rect;
    mark.DeflateRect(kFocusInset, kFocusInset);
    dc->DrawFocusRect(&mark);
  }
}

// Cuts the same number of characters from both ends and keeps the middle: "abcdefgh" is tried as
// "...bcdefg...", "...cdef..." and "...de...", and when nothing of it would remain the result is
// "......". Texts under 3 characters come back unchanged even if they are too wide. Cutting at
// character starts keeps a multibyte character from being split.
CString CThumbnailView::ShortenText(CDC* dc, const CString& text, const CRect& rect) {
  const std::vector<size_t> starts = CharacterStarts(text.str());
  const int length = static_cast<int>(starts.size()) - 1;  // in characters
  if (length < 3 || dc->GetTextExtent(text).cx < rect.Width()) return text;
  const std::string& bytes = text.str();
  for (int k = 1;; ++k) {
    if (2 * k >= length) return CString("......");
    const size_t from = starts[k], to = starts[length - k];
    CString shortened(("..." + bytes.substr(from, to - from) + "...").c_str());
    if (dc->GetTextExtent(shortened).cx < rect.Width()) return shortened;
  }
}

// Erases only what no cell covers. DrawItem paints its whole cell, so erasing below the cells as
// well would make them flicker.
BOOL CThumbnailView::OnEraseBkgnd(CDC* dc) {
  const int count = ItemCount();
  if (count == 0 || !HasCells()) return CScrollView::OnEraseBkgnd(dc);
  CBrush window;
  window.CreateSolidBrush(::GetSysColor(COLOR_WINDOW));
  FillOutsideRect(dc, &window);
  // The empty cells after the last item of the last row.
  const CRect last = GetItemRect(count - 1);
  const CPoint pos = GetDeviceScrollPosition();
  // From the right edge of the last item to the end of the columns: 10 items in 4 columns leave
  // two cells. In a full last row the rectangle is empty and nothing is filled.
  CRect rest(last.right, last.top, ClampToInt(int64_t{ColumnCount()} * m_cellWidth), last.bottom);
  rest.OffsetRect(-pos.x, -pos.y);
  if (!rest.IsRectEmpty()) dc->FillRect(&rest, &window);
  return TRUE;
}

LRESULT CThumbnailView::OnThumbnailLoaded(WPARAM index, LPARAM removed) {
  if (removed != 0) {
    // A removal changes the number of items and perhaps of rows, so the scroll range is set anew
    // before the repaint.
    RecalcLayout();
    Invalidate(TRUE);
  }
  RedrawItem(static_cast<int>(index));
  return 0;
}

void CThumbnailView::OnSize(UINT type, int cx, int cy) {
  CScrollView::OnSize(type, cx, cy);
  RecalcLayout();
}

void CThumbnailView::OnDestroy() {
  // The hover timer belongs to this window, so it is stopped while the window still exists. The
  // provider is then told to forget the window before the base class finishes the destruction.
  HideTooltip();
  if (m_tooltip.m_hWnd != nullptr) m_tooltip.DestroyWindow();
  if (m_provider != nullptr) m_provider->SetNotifyWindow(nullptr);
  CScrollView::OnDestroy();
}

// Hover tooltip.

namespace {
constexpr UINT_PTR kHoverTimer = 101;
constexpr UINT kHoverDelayMs = 800;
constexpr UINT kHoverTickMs = 700;
// Each tick of the visible tooltip adds 100, so kHoverLimit is reached at the hundredth tick; at
// 700 ms a tick that is about 70 seconds.
constexpr int kHoverTickStep = 100;
constexpr int kHoverLimit = 10000;
}  // namespace

int CThumbnailView::OnCreate(LPCREATESTRUCT cs) {
  if (CScrollView::OnCreate(cs) == -1) return -1;
  // Returning -1 makes the creation of the window fail, so a view that exists had its tooltip
  // made.
  return m_tooltip.Create(this) ? 0 : -1;
}

bool CThumbnailView::CanShowTooltip() {
  if (m_provider == nullptr || !m_provider->HasTooltips() || m_dragging) return false;
  // Not behind a modal dialog, nor while another window is active.
  if (!TakesHoverFeedback(m_hWnd)) return false;
  POINT cursor{};
  ::GetCursorPos(&cursor);
  HWND under = ::WindowFromPoint(cursor);
  // The tooltip itself counts as well, so a cursor resting on it does not make it disappear.
  return under != nullptr && (under == m_hWnd || under == m_tooltip.m_hWnd);
}

void CThumbnailView::HideTooltip() {
  if (m_hWnd != nullptr) KillTimer(kHoverTimer);
  if (m_tooltip.m_hWnd != nullptr) m_tooltip.Hide();
  m_hoverPending = m_hoverShown = -1;
  m_hoverTicks = 0;
}

void CThumbnailView::TrackHover(CPoint point) {
  const int hit = HitTest(point);
  const bool may = hit >= 0 && CanShowTooltip();
  // Moves within one item leave the running timer alone, so the delay counts from entering the
  // item. It also keeps a tooltip that ran out from coming back until the cursor has left the
  // item.
  if (may && hit == m_hoverPending) return;
  HideTooltip();
  if (!may) return;
  m_hoverPending = hit;
  SetTimer(kHoverTimer, kHoverDelayMs, nullptr);
}

void CThumbnailView::OnMouseMove(UINT flags, CPoint point) {
  TrackHover(point);
  CScrollView::OnMouseMove(flags, point);
}

// One timer serves two phases: before the tooltip shows, it waits out the delay; while the tooltip
// is visible, it checks whether it may stay.
void CThumbnailView::OnTimer(UINT_PTR id) {
  if (id != kHoverTimer) {
    CScrollView::OnTimer(id);
    return;
  }
  if (m_tooltip.IsWindowVisible()) {
    m_hoverTicks += kHoverTickStep;
    const bool may = CanShowTooltip();
    if (!may || m_hoverTicks >= kHoverLimit) {
      KillTimer(kHoverTimer);
      m_tooltip.Hide();
      if (!may) m_hoverTicks = 0;
    }
    return;
  }
  // This return and the ones below leave the timer running, so the test is repeated every 800 ms
  // while the cursor rests on the item.
  if (m_hoverPending < 0 || !CanShowTooltip()) return;
  POINT cursor{};
  ::GetCursorPos(&cursor);
  if (::WindowFromPoint(cursor) != m_hWnd) return;
  CPoint client(cursor);
  ScreenToClient(&client);
  const int hit = HitTest(client);
  if (hit != m_hoverPending || hit == m_hoverShown) return;
  const CString text = m_provider->GetTooltipText(hit);
  if (text.IsEmpty()) return;
  m_tooltip.SetHtmlAt(cursor.x, cursor.y, text);
  m_tooltip.Show();
  m_hoverTicks = 0;
  m_hoverShown = hit;
  // Setting the same timer id again replaces the delay with the tick of the visible phase.
  SetTimer(kHoverTimer, kHoverTickMs, nullptr);
}

// Selection.

UINT CThumbnailView::SelChangeMessage() {
  static const UINT message = ::RegisterWindowMessage("TVM_SELCHANGE");
  return message;
}

UINT CThumbnailView::SelDblClkMessage() {
  static const UINT message = ::RegisterWindowMessage("TVM_SELDBLCLK");
  return message;
}

// The message is sent, not posted, so the parent has handled it before the caller goes on. The
// item is -1 when the list has become empty.
void CThumbnailView::NotifySelChange() {
  if (HWND parent = ::GetParent(m_hWnd)) {
    ::SendMessage(parent, SelChangeMessage(), reinterpret_cast<WPARAM>(this), static_cast<LPARAM>(m_focus));
  }
}

void CThumbnailView::AddToSelection(int index) {
  if (index < 0 || index >= ItemCount()) return;
  auto at = std::lower_bound(m_selection.begin(), m_selection.end(), index);
  if (at == m_selection.end() || *at != index) m_selection.insert(at, index);
}

// Any overlap counts, so a cell cut off at an edge is visible and EnsureFocusVisible does not
// scroll for it.
bool CThumbnailView::IsItemVisible(int index) {
  CRect cell = GetItemRect(index);
  if (cell.IsRectEmpty()) return false;
  CRect client;
  GetClientRect(&client);
  const CPoint pos = GetDeviceScrollPosition();
  client.OffsetRect(pos.x, pos.y);
  RECT meet;
  return ::IntersectRect(&meet, &cell, &client) != FALSE;
}

void CThumbnailView::ScrollIntoView(int index) {
  const CRect cell = GetItemRect(index);
  if (cell.IsRectEmpty()) return;
  CRect client;
  GetClientRect(&client);
  const CPoint pos = GetDeviceScrollPosition();
  // A cell above the view is aligned with the top edge, any other with the bottom. For a cell from
  // 636 to 742 in a client area 300 high the new position is 742 - 300 = 442.
  const int y = cell.top < pos.y ? cell.top : cell.bottom - client.Height();
  if (OnScrollBy(CSize(0, y - pos.y), TRUE)) UpdateWindow();
}

void CThumbnailView::EnsureFocusVisible() {
  if (m_focus >= 0 && !IsItemVisible(m_focus)) ScrollIntoView(m_focus);
}

// Expects m_focus to be the new focus item already and m_anchor still the old anchor. Ctrl toggles
// the focus item, or with keepMembership just moves the focus; Shift selects the range from the
// anchor; otherwise the focus item alone is selected. With Ctrl and Shift together the item is
// toggled and the anchor stays.
void CThumbnailView::UpdateSelection(bool ctrl, bool shift, bool keepMembership, int oldFocus) {
  if (!m_bMultiSelect) ctrl = shift = false;
  const int focus = m_focus;
  const int count = ItemCount();
  auto repaint = [this](int index) {
    if (index >= 0 && IsItemVisible(index)) RedrawItem(index);
  };
  if (m_anchor != focus) repaint(m_anchor);  // without its focus mark
  if (oldFocus != focus && oldFocus != m_anchor) repaint(oldFocus);
  if (ctrl) {
    if (!keepMembership) {
      if (IsSelected(focus)) Deselect(focus);
      else AddToSelection(focus);
    }
    repaint(focus);
    if (!shift) m_anchor = focus;
    return;
  }
  std::vector<int> chosen;
  if (shift) {
    if (m_anchor == -1) m_anchor = focus;
    const int low = std::max(0, std::min(m_anchor, focus)), high = std::min(count - 1, std::max(m_anchor, focus));
    for (int i = low; i <= high; ++i) chosen.push_back(i);
  } else if (focus >= 0 && focus < count) {
    chosen.push_back(focus);
  }
  // Only the cells whose state changed are painted again (and the focus item).
  std::vector<int> changed;
  // Both lists must be sorted for this. With 2 and 3 selected, an anchor of 2 and a focus of 5,
  // the new range is 2 to 5 and only 4 and 5 differ.
  std::set_symmetric_difference(m_selection.begin(), m_selection.end(), chosen.begin(), chosen.end(),
                                std::back_inserter(changed));
  // Must come before the repaints, because RedrawItem paints at once and looks the state up in
  // m_selection.
  m_selection = std::move(chosen);
  for (int index : changed) {
    if (index != focus) repaint(index);
  }
  repaint(focus);
  // Under Shift the anchor stays put, so the next Shift step grows or shrinks the range from the
  // same end.
  if (!shift) m_anchor = focus;
}

// Moves the selected items to `target`, or removes them when it is negative. The provider works on
// a copy of the selection, and what that copy holds after a move becomes the new selection.
void CThumbnailView::MoveSelection(int target) {
  if (m_provider == nullptr) return;
  std::vector<int> items = m_selection;
  const int firstRemoved = items.empty() ? 0 : items.front();
  m_provider->MoveItems(items, target);
  m_selection.clear();
  if (target >= 0) {
    for (int index : items) AddToSelection(index);
    m_focus = m_anchor = m_selection.empty() ? -1 : m_selection.front();
  } else {
    const int count = ItemCount();
    if (count > 0) {
      // The item that slid into the first removed place is chosen: removing 3 and 4 of ten leaves
      // 3. After removing 8 and 9 only 0 to 7 remain, so the last item, 7, is taken.
      m_focus = m_anchor = std::min(firstRemoved, count - 1);
      m_selection.push_back(m_focus);
    } else {
      m_focus = m_anchor = -1;
    }
  }
  RecalcLayout();
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CThumbnailView::DeleteSelection() {
  const int before = m_focus;
  if (!m_selection.empty() && m_provider != nullptr && m_provider->IsEditable()) MoveSelection(-1);
  const int count = ItemCount();
  m_focus = count == 0 ? -1 : std::clamp(m_focus, 0, count - 1);
  if (m_focus != before && m_focus != -1) {
    if (!IsItemVisible(m_focus)) ScrollIntoView(m_focus);
    // With the old focus as anchor, UpdateSelection repaints that cell without its focus mark and
    // then sets the anchor to the new focus.
    m_anchor = before;
    UpdateSelection(false, false, true, before);
  }
  NotifySelChange();
}

void CThumbnailView::DeleteAll() {
  m_selection.clear();
  for (int i = 0, count = ItemCount(); i < count; ++i) m_selection.push_back(i);
  // Going through DeleteSelection hands the whole list to the provider in a single MoveItems call.
  DeleteSelection();
}

// The mouse.

void CThumbnailView::OnLButtonDown(UINT flags, CPoint point) {
  if (::GetFocus() != m_hWnd) SetFocus();
  const int hit = HitTest(point);
  if (hit < 0 || m_provider == nullptr) return;
  const bool ctrl = (flags & MK_CONTROL) != 0, shift = (flags & MK_SHIFT) != 0;
  // Taken before UpdateSelection, which moves the anchor to the clicked item and would make this
  // comparison useless.
  bool notify = hit != m_anchor;
  const bool wasSelected = IsSelected(hit);
  // A plain press on a selected item changes nothing yet, since it may begin a drag of the whole
  // selection. The selection is reduced further down, once it is known that nothing was moved.
  if (ctrl || !wasSelected) {
    const int oldFocus = m_focus;
    m_focus = hit;
    UpdateSelection(ctrl, shift, false, oldFocus);
  }
  bool moved = false;
  if (m_provider->IsEditable()) {
    int target = -1;
    bool cancelled = false;
    // DragItems returns only when the button is up or the drag has ended some other way. A release
    // outside the view gives a target of -1, which MoveSelection takes as removal.
    if (DragItems(point, &target, &cancelled) && !cancelled && target != hit) {
      MoveSelection(target);
      moved = notify = true;
    }
  }
  // A click on a selected item that did not drag keeps that item (or the Shift range) alone.
  if (!moved && wasSelected && !ctrl) {
    const int oldFocus = m_focus;
    m_focus = hit;
    UpdateSelection(false, shift, false, oldFocus);
  }
  if (notify) NotifySelChange();
}

void CThumbnailView::OnLButtonDblClk(UINT, CPoint point) {
  const int hit = HitTest(point);
  if (hit < 0 || m_provider == nullptr) return;
  // The provider opens the item before the parent hears of the double click.
  m_provider->OpenItem(hit);
  if (HWND parent = ::GetParent(m_hWnd)) {
    ::SendMessage(parent, SelDblClkMessage(), reinterpret_cast<WPARAM>(this), static_cast<LPARAM>(m_focus));
  }
}

// Finds the gap nearest to a client point, as an item and the side of it. In a grid with cells 106
// wide, x = 160 lies in column 1, whose middle is 106 + 53 = 159, so the gap is after that item.
CThumbnailView::InsertionPlace CThumbnailView::InsertionHitTest(CPoint point) {
  InsertionPlace place;
  CRect client;
  GetClientRect(&client);
  const int count = ItemCount();
  if (!HasCells() || count == 0 || !client.PtInRect(point)) return place;
  const CPoint pos = GetDeviceScrollPosition();
  const int64_t x = int64_t{point.x} + pos.x, y = int64_t{point.y} + pos.y;
  const int columns = ColumnCount();
  const int64_t row = y / m_cellHeight;
  int64_t index;
  if (x >= int64_t{columns} * m_cellWidth) {
    index = (row + 1) * columns - 1;
    place.after = place.rowEnd = true;
  } else {
    const int64_t column = x / m_cellWidth;
    index = row * columns + column;
    place.after = x >= column * m_cellWidth + m_cellWidth / 2;
    place.rowEnd = (index + 1) % columns == 0;
  }
  // Points beyond the last item mean the gap after it: with 10 items in 4 columns, the cell of
  // index 11 gives item 9 with `after` set.
  if (index >= count - 1) {
    if (index > count - 1) place.after = true;
    index = count - 1;
    place.rowEnd = true;
  }
  place.index = static_cast<int>(index);
  return place;
}

void CThumbnailView::DrawInsertionMark(const InsertionPlace& place) {
  const CRect cell = GetItemRect(place.index);
  if (cell.IsRectEmpty()) return;
  CClientDC dc(this);
  // Shifts the context by the scroll position, so the mark can be drawn in the document
  // coordinates of GetItemRect.
  OnPrepareDC(&dc);
  const int x = place.after ? cell.right : cell.left;
  dc.FillSolidRect(x - 1, cell.top, 2, cell.Height() - 1, kMarkColour);
  const int rows[4][2] = {{2, cell.top + 1}, {2, cell.bottom - 2}, {3, cell.top}, {3, cell.bottom - 1}};
  // Lines from x - w to x + w, their last point left out as a line drawing leaves it.
  for (const auto& line : rows) dc.FillSolidRect(x - line[0], line[1], 2 * line[0], 1, kMarkColour);
}

void CThumbnailView::EraseInsertionMark(const InsertionPlace& place) {
  const CRect cell = GetItemRect(place.index);
  if (cell.IsRectEmpty()) return;
  // The mark reaches 3 pixels into the cells on both sides of its edge.
  const int x = place.after ? cell.right : cell.left;
  const CPoint pos = GetDeviceScrollPosition();
  CRect area(x - 4, cell.top, x + 4, cell.bottom);
  area.OffsetRect(-pos.x, -pos.y);
  // The background is erased too, because at the end of a row the mark can reach beyond the cells
  // that OnDraw repaints.
  InvalidateRect(&area, TRUE);
  UpdateWindow();
}

bool CThumbnailView::DragItems(CPoint start, int* target, bool* cancelled) {
  *target = -1;
  *cancelled = false;
  HCURSOR drop = ::LoadCursor(AfxGetInstanceHandle(), MAKEINTRESOURCE(kDropCursor));
  HCURSOR noDrop = ::LoadCursor(AfxGetInstanceHandle(), MAKEINTRESOURCE(kNoDropCursor));
  SetCapture();
  InsertionPlace mark;
  CPoint release = start;
  bool released = false;
  MSG msg;
  // Runs its own message loop until the button is released, Escape is pressed, the application
  // quits or another window takes the capture.
  while (::GetCapture() == m_hWnd) {
    // A zero result means WM_QUIT has been taken from the queue; it is posted again so that the
    // outer message loop ends as well.
    if (!::GetMessage(&msg, nullptr, 0, 0)) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (msg.message == WM_KEYDOWN) {
      if (msg.wParam == VK_ESCAPE) break;
      continue;  // other keys are swallowed while dragging
    }
    if (msg.message == WM_LBUTTONUP) {
      // Read unsigned: a release above or left of the view lands far outside it.
      release = CPoint(LOWORD(msg.lParam), HIWORD(msg.lParam));
      released = true;
      break;
    }
    // Other messages are dispatched as usual, so painting, timers and the loader's messages go on
    // during the drag.
    if (msg.message != WM_MOUSEMOVE || msg.hwnd != m_hWnd) {
      ::TranslateMessage(&msg);
      ::DispatchMessage(&msg);
      continue;
    }
    const CPoint point = GkPointFromLParam(msg.lParam);
    if (!m_dragging) {
      // Moving from x = 50 to 60 is still a click; 61 starts the drag. Movement along one axis is
      // enough.
      if (std::abs(point.x - start.x) <= kDragDistance && std::abs(point.y - start.y) <= kDragDistance) continue;
      // While this is set, CanShowTooltip refuses, so no tooltip appears over a drag.
      m_dragging = true;
    }
    const InsertionPlace place = InsertionHitTest(point);
    ::SetCursor(place.index >= 0 ? drop : noDrop);
    CRect client;
    GetClientRect(&client);
    int scroll = 0;
    // The scroll step is a third of the distance from the edge: 30 pixels above the view scroll up
    // by 10, and less than 3 do not scroll.
    if (point.y < 0) scroll = point.y / 3;
    else if (point.y >= client.bottom) scroll = (point.y - client.bottom) / 3;
    if (scroll != 0 && OnScrollBy(CSize(0, scroll), TRUE)) UpdateWindow();
    // The mark is also renewed after scrolling, because the cells have moved beneath it even if
    // the gap is the same.
    if (place.index != mark.index || place.after != mark.after || scroll != 0) {
      if (mark.index >= 0) EraseInsertionMark(mark);
      mark = place;
      if (mark.index >= 0) DrawInsertionMark(mark);
    }
  }
  const bool dragged = m_dragging;
  m_dragging = false;
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  if (drop != nullptr) ::DestroyCursor(drop);
  if (noDrop != nullptr) ::DestroyCursor(noDrop);
  if (mark.index >= 0) EraseInsertionMark(mark);
  if (!dragged) return false;
  // Escape, quitting and a lost capture end here; the caller then leaves the items where they are.
  if (!released) {
    *cancelled = true;
    return true;
  }
  const InsertionPlace place = InsertionHitTest(release);
  *target = place.index < 0 ? -1 : place.index + (place.after ? 1 : 0);
  return true;
}

void CThumbnailView::OnContextMenu(CWnd*, CPoint point) {
  if (m_pContextMenu == nullptr) return;
  CPoint client = point;
  ScreenToClient(&client);
  const int hit = HitTest(client);
  // An item outside the selection becomes the selection before the menu opens; on a selected item
  // the whole selection is kept, so a command can apply to all of it.
  if (hit >= 0 && !IsSelected(hit)) {
    const bool notify = hit != m_anchor;
    const int oldFocus = m_focus;
    m_focus = hit;
    UpdateSelection(false, false, false, oldFocus);
    if (notify) NotifySelChange();
  }
  // The parent is the menu's owner and so receives its commands. The point is passed on in screen
  // coordinates, as the menu expects.
  if (CMenu* popup = m_pContextMenu->GetSubMenu(0)) popup->TrackPopupMenu(0, point.x, point.y, GetParent());
}

// The keyboard and the focus.

void CThumbnailView::OnKeyDown(UINT key, UINT, UINT) {
  const bool ctrl = ::GetKeyState(VK_CONTROL) < 0, shift = ::GetKeyState(VK_SHIFT) < 0;
  const int count = ItemCount();
  const int oldFocus = m_focus;
  int focus = m_focus;
  CRect client;
  GetClientRect(&client);
  const int perRow = HasCells() ? client.Width() / m_cellWidth : 0;
  // Whole rows in view times cells in a row: a client area of 450 x 330 with cells of 106 x 106
  // gives 3 * 4 = 12 items a page.
  const int perPage = HasCells() ? (client.Height() / m_cellHeight) * perRow : 0;
  switch (key) {
    case VK_TAB: {
      HWND parent = ::GetParent(m_hWnd);
      // DC_HASDEFID in the reply shows that the parent answers as a dialog with a default button,
      // so it can be asked to move the focus to the next or, with Shift, the previous control.
      if (parent != nullptr && HIWORD(::SendMessage(parent, DM_GETDEFID, 0, 0)) == DC_HASDEFID) {
        ::SendMessage(parent, WM_NEXTDLGCTL, shift ? 1 : 0, 0);
      }
      return;
    }
    case VK_ESCAPE:
      if (HWND parent = ::GetParent(m_hWnd)) ::SendMessage(parent, WM_KEYDOWN, VK_ESCAPE, 0);
      return;
    case VK_SPACE:
      // Toggles the focus item in a view with multiple selection. Without it UpdateSelection drops
      // the Ctrl flag, so the item is simply selected. The -1 means that no old focus item needs
      // repainting.
      UpdateSelection(true, false, false, -1);
      return;
    case VK_PRIOR: focus -= perPage; break;
    case VK_NEXT: focus += perPage; break;
    case VK_END: focus = count - 1; break;
    case VK_HOME: focus = 0; break;
    case VK_LEFT: focus -= 1; break;
    case VK_RIGHT: focus += 1; break;
    case VK_UP: focus -= perRow; break;
    case VK_DOWN: focus += perRow; break;
    case VK_DELETE:
      DeleteSelection();
      return;
    case 'A':
      if (!ctrl) return;
      for (int i = 0; i < count; ++i) AddToSelection(i);
      // AddToSelection does not paint, so the whole view is invalidated once at the end.
      Invalidate(TRUE);
      return;
    default:
      return;
  }
  // Steps past either end stop at the first or last item, and a focus of -1 becomes a valid index
  // with the first key that moves it.
  focus = count == 0 ? -1 : std::clamp(focus, 0, count - 1);
  if (focus == oldFocus || focus == -1) return;
  m_focus = focus;
  // Scrolls before the selection changes, because UpdateSelection repaints only items that are in
  // view.
  EnsureFocusVisible();
  // Without Shift the old focus item becomes the anchor for a moment, so UpdateSelection repaints
  // it without its mark; with Shift the anchor must stay as the fixed end of the range.
  if (!shift) m_anchor = oldFocus;
  UpdateSelection(ctrl, shift, true, oldFocus);
  NotifySelChange();
}

void CThumbnailView::OnSetFocus(CWnd* oldWnd) {
  CScrollView::OnSetFocus(oldWnd);
  // OnDraw shows the focus mark only in the window with the keyboard focus, so the cell is painted
  // again when the focus arrives and, below, when it leaves.
  if (m_focus >= 0 && m_focus < ItemCount() && IsItemVisible(m_focus)) RedrawItem(m_focus);
}

void CThumbnailView::OnKillFocus(CWnd* newWnd) {
  CScrollView::OnKillFocus(newWnd);
  if (m_focus >= 0 && m_focus < ItemCount() && IsItemVisible(m_focus)) RedrawItem(m_focus);
}
