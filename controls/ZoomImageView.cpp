/*
 * Shows a picture in a window at a chosen zoom, scrolled by dragging and zoomed by the wheel, with
 * a progress strip drawn over it. CSCView keeps the content size and scroll position;
 * CZoomImageView derives that size from picture and zoom and paints through an off-screen bitmap;
 * CPreviewWnd turns mouse input into scrolling and zoom steps. A zoom change on a loaded picture
 * runs through ApplyZoom, which resizes the content, scrolls, repaints and tells the listener.
 * Progress runs from OnStart through SetPos to OnDone.
 */
#include "controls/ZoomImageView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "imaging/draw/ZoomedDrawing.h"
#include "imaging/filters/ImageLoad.h"
#include "platform/afx/winapp.h"
#include "platform/gdi/syscolor.h"
#include "platform/user/cursor.h"
#include "platform/user/message.h"
#include "platform/user/resimages.h"
#include "platform/user/timer.h"

namespace {

int Round(double v) { return static_cast<int>(std::lround(v)); }

CSize ZoomedSize(const CRasterImage* image, double zoom) {
  if (image == nullptr) return CSize(0, 0);
  return CSize(Round(image->GetWidth() * zoom), Round(image->GetHeight() * zoom));
}

// The sprite's pieces: the strip's left end, a tile of the filled part, the filled
// part's end, a tile of the empty track.
constexpr int kLeftEndX = 20;
constexpr int kFilledTileX = 30;
constexpr int kFilledEndX = 50;
constexpr int kTrackTileX = 60;
constexpr int kEndWidth = 10;
// The pieces lie side by side in the sprite: left end 20-29, filled tile 30-49, filled end 50-59,
// track 60-79.
constexpr int kTileWidth = 20;
constexpr int kStripMargin = 5;

// Fills `width` pixels from `x` with the tile at `tileX` of the sprite, the last one cut
// from the tile's left part.
void Tile(CDC& to, int x, int width, CDC& sprite, int tileX, int height) {
  // A width of 50 is painted as 20, 20 and 10; zero or less paints nothing.
  for (int done = 0; done < width; done += kTileWidth) {
    to.BitBlt(x + done, 0, std::min(kTileWidth, width - done), height, &sprite, tileX, 0, SRCCOPY);
  }
}

}  // namespace

// ----- CSCView -----

IMPLEMENT_DYNCREATE(CSCView, CView)

BEGIN_MESSAGE_MAP(CSCView, CView)
  ON_WM_SIZE()
END_MESSAGE_MAP()

CPoint CSCView::GetMaxPosition() const {
  CRect client(0, 0, 0, 0);
  if (m_hWnd != nullptr) GetClientRect(&client);
  return CPoint(std::max(0, m_content.cx - client.Width()), std::max(0, m_content.cy - client.Height()));
}

// GetMaxPosition is never negative, so the clamp ranges are valid even when the content is smaller
// than the window.
CPoint CSCView::Limited(CPoint position) const {
  const CPoint most = GetMaxPosition();
  return CPoint(std::clamp(position.x, 0, most.x), std::clamp(position.y, 0, most.y));
}

// Pulls the position back inside the new limits but neither scrolls nor repaints; SetImage and
// ApplyZoom invalidate the window afterwards.
void CSCView::SetContentSize(CSize size) {
  m_content = CSize(std::max(0, size.cx), std::max(0, size.cy));
  m_position = Limited(m_position);
}

void CSCView::SetScrollSizes(int, SIZE total, const SIZE&, const SIZE&) { SetContentSize(CSize(total)); }

void CSCView::ScrollTo(int x, int y) {
  const CPoint next = Limited(CPoint(x, y));
  if (next == m_position) return;
  const CPoint old = m_position;
  m_position = next;
  // The pixels move against the position: going from 0 to 30 shifts them by -30.
  if (m_hWnd != nullptr) ScrollWindow(old.x - next.x, old.y - next.y);
}

void CSCView::OnPrepareDC(CDC* dc, CPrintInfo* info) {
  if (dc != nullptr && info == nullptr) dc->SetViewportOrg(-m_position.x, -m_position.y);
  CView::OnPrepareDC(dc, info);
}

void CSCView::OnDraw(CDC*) {}

void CSCView::OnSize(UINT type, int cx, int cy) {
  // A growing window lowers the maximum: with content 500 wide, a client going from 200 to 400
  // takes it from 300 to 100.
  m_position = Limited(m_position);
  CView::OnSize(type, cx, cy);
}

// ----- CZoomImageView -----

IMPLEMENT_DYNCREATE(CZoomImageView, CSCView)

BEGIN_MESSAGE_MAP(CZoomImageView, CSCView)
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

const double CZoomImageView::kZoomSteps[kZoomStepCount] = {
    1.0 / 10, 1.0 / 9, 1.0 / 8, 1.0 / 7, 1.0 / 6, 1.0 / 5, 1.0 / 4, 1.0 / 3, 1.0 / 2, 2.0 / 3, 1.0,
    1.5,      2.0,     3.0,     4.0,     5.0,     6.0,     7.0,     8.0,     9.0,     10.0};

// Rounded values, not the entries of kZoomSteps: from 0.33, a step up lands on 1/3.
const double CZoomImageView::kZoomPresets[kZoomPresetCount] = {0.1, 0.25, 0.33, 0.5, 0.66, 1.0, 2.0, 5.0, 10.0};

CZoomImageView::CZoomImageView() {
  CRasterImage sprite;
  if (LoadPngResource(&sprite, kProgressSpriteId) == 0 && sprite.IsValid()) {
    HDC screen = ::GetDC(nullptr);
    CDC* screenDC = CDC::FromHandle(screen);
    if (m_spriteDC.CreateCompatibleDC(screenDC) &&
        m_sprite.CreateCompatibleBitmap(screenDC, sprite.GetWidth(), sprite.GetHeight())) {
      // Keeps the handle, not the returned pointer, which may belong to a temporary wrapper. The
      // destructor needs it to free m_sprite from the context.
      m_oldSprite = m_spriteDC.SelectObject(&m_sprite)->GetSafeHandle();
      sprite.StretchToDC(m_spriteDC, 0, 0);
      m_spriteHeight = sprite.GetHeight();
    }
    m_stripDC.CreateCompatibleDC(screenDC);
    ::ReleaseDC(nullptr, screen);
  }
}

CZoomImageView::~CZoomImageView() {
  if (m_oldSprite != nullptr) ::SelectObject(m_spriteDC.m_hDC, m_oldSprite);
  if (m_oldStrip != nullptr) ::SelectObject(m_stripDC.m_hDC, m_oldStrip);
}

double CZoomImageView::ClampZoom(double zoom) {
  if (!(zoom >= kMinZoom)) return kMinZoom;  // also for NaN
  return std::min(zoom, kMaxZoom);
}

CString CZoomImageView::FormatZoomPercent(double zoom) {
  char text[32];
  std::snprintf(text, sizeof text, "%d%%", static_cast<int>(zoom * 100 + 0.5));
  return CString(text);
}

// With position 100 and zoom 2, client x 50 is picture x 75, and ImageToClient turns 75 back into
// 50. Both drop fractions, so a round trip can lose some pixels.
void CZoomImageView::ClientToImage(POINT& point) const {
  point.x = static_cast<int>((point.x + m_position.x) * (1.0 / m_zoom));
  point.y = static_cast<int>((point.y + m_position.y) * (1.0 / m_zoom));
}

void CZoomImageView::ImageToClient(POINT& point) const {
  point.x = static_cast<int>(point.x * m_zoom) - m_position.x;
  point.y = static_cast<int>(point.y * m_zoom) - m_position.y;
}

void CZoomImageView::SetImage(CRasterImage* image) {
  m_image = image;
  SetContentSize(ZoomedSize(image, m_zoom));
  if (m_hWnd != nullptr) Invalidate(TRUE);
}

// Only computes the zoom; the current one comes back when there is nothing to fit. The tighter
// side decides: a 400 x 200 picture in a 200 x 200 client gives 200 / 400 = 0.5.
double CZoomImageView::GetFitZoom() const {
  if (!HasPixels() || m_hWnd == nullptr || m_image->GetWidth() <= 0 || m_image->GetHeight() <= 0) return m_zoom;
  CRect client;
  GetClientRect(&client);
  if (client.Width() <= 0 || client.Height() <= 0) return m_zoom;  // minimised or not laid out
  const double w = m_image->GetWidth(), h = m_image->GetHeight();
  const double cw = client.Width(), ch = client.Height();
  return ClampZoom(cw / ch > w / h ? ch / h : cw / w);
}

void CZoomImageView::SetZoom(double zoom, POINT anchor) {
  if (!m_bZoomPan) return;
  const double old = m_zoom;
  m_zoom = ClampZoom(zoom);
  // Without pixels the new zoom is kept for the next picture, but nothing is scrolled and the
  // listener is not called.
  if (!HasPixels()) return;
  ApplyZoom(old, anchor);
}

// Direction 0 takes the next larger step, any other value the next smaller. A zoom between steps
// goes to its neighbour: 0.4 becomes 0.5 or 1/3. Past either end of the table nothing happens.
void CZoomImageView::StepZoom(int direction, POINT anchor) {
  if (m_image == nullptr || !m_bZoomPan) return;
  const double* step = nullptr;
  if (direction == 0) {
    for (const double& s : kZoomSteps) {
      if (s > m_zoom) {
        step = &s;
        break;
      }
    }
  } else {
    for (int i = kZoomStepCount - 1; i >= 0; --i) {
      if (kZoomSteps[i] < m_zoom) {
        step = &kZoomSteps[i];
        break;
      }
    }
  }
  if (step == nullptr || *step == m_zoom) return;
  const double old = m_zoom;
  m_zoom = *step;
  if (!HasPixels()) return;
  ApplyZoom(old, anchor);
}

void CZoomImageView::ApplyZoom(double oldZoom, POINT anchor) {
  // m_zoom is already the new value here. The content size has to follow before ScrollTo, which
  // limits the position by it.
  SetContentSize(ZoomedSize(m_image, m_zoom));
  if ((anchor.x != kNoAnchor.x || anchor.y != kNoAnchor.y) && m_hWnd != nullptr) {
    CRect client;
    GetClientRect(&client);
    const CPoint centre(client.Width() / 2, client.Height() / 2);
    if (anchor.x == kCentreAnchor.x && anchor.y == kCentreAnchor.y) anchor = centre;
    // The picture point under the anchor at the old zoom, where it lies at the new one.
    POINT p{static_cast<int>((anchor.x + m_position.x) * (1.0 / oldZoom)),
            static_cast<int>((anchor.y + m_position.y) * (1.0 / oldZoom))};
    ImageToClient(p);
    // Brings the anchored picture point to the middle of the window. With a 200-pixel client at
    // position 0, zoom 1 to 2 and anchor 150, p becomes 300 and next is 300 - 100 = 200, so the
    // point is then drawn at 100.
    CPoint next(m_position.x + p.x - centre.x, m_position.y + p.y - centre.y);
    next.x = std::max(0, next.x);
    next.y = std::max(0, next.y);
    if (client.Width() > m_content.cx) next.x = 0;
    if (client.Height() > m_content.cy) next.y = 0;
    ScrollTo(next.x, next.y);
  }
  // The whole window is repainted, since scrolling only moved pixels drawn at the old zoom.
  if (m_hWnd != nullptr) Invalidate(TRUE);
  if (m_pZoomListener != nullptr) m_pZoomListener->OnZoomChanged(m_zoom, oldZoom);
}

void CZoomImageView::OnInitialUpdate() {
  CSCView::OnInitialUpdate();
  SetContentSize(m_image != nullptr ? CSize(m_image->GetWidth(), m_image->GetHeight()) : CSize(0, 0));
  // Equal arguments: this reports the starting zoom, not a change.
  if (m_pZoomListener != nullptr) m_pZoomListener->OnZoomChanged(m_zoom, m_zoom);
}

CPoint CZoomImageView::PictureOffset(const CRect& client) const {
  if (!m_bCenter || m_image == nullptr) return CPoint(0, 0);
  const int zw = static_cast<int>(m_image->GetWidth() * m_zoom);
  const int zh = static_cast<int>(m_image->GetHeight() * m_zoom);
  return CPoint(std::max(0, (client.Width() - zw) / 2), std::max(0, (client.Height() - zh) / 2));
}

// OnDraw copies the area with its background already filled in, so erasing first would only add
// flicker.
BOOL CZoomImageView::OnEraseBkgnd(CDC*) { return TRUE; }

void CZoomImageView::OnDraw(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  if (client.IsRectEmpty()) return;
  CDC memory;
  CBitmap buffer;
  if (!memory.CreateCompatibleDC(dc) || !buffer.CreateCompatibleBitmap(dc, client.Width(), client.Height())) return;
  CBitmap* oldBuffer = memory.SelectObject(&buffer);
  memory.FillSolidRect(&client, GetSysColor(COLOR_WINDOW));
  // Comes after the fill, which uses client coordinates; from here on the buffer is drawn in
  // scrolled content coordinates, like dc.
  OnPrepareDC(&memory);

  CRect clip;
  dc->GetClipBox(&clip);  // content coordinates: the caller prepared the context
  // The pixels are shared for the paint: a picture the owner replaces meanwhile stays
  // readable until the paint ends.
  CRasterImage shown;
  if (HasPixels() && shown.ShareBits(*m_image) == 0 && !clip.IsRectEmpty()) {
    const CPoint offset = PictureOffset(client);
    const CRect zoomed(offset.x, offset.y, offset.x + static_cast<int>(shown.GetWidth() * m_zoom),
                       offset.y + static_cast<int>(shown.GetHeight() * m_zoom));
    CRect source;
    if (source.IntersectRect(&clip, &zoomed)) {
      source.OffsetRect(-offset.x, -offset.y);
      // From zoomed to picture pixels. The + 1 keeps a partly covered last pixel: at zoom 4, 10 to
      // 21 becomes 2 to 6, which covers 8 to 24. The intersection with whole then cuts off any
      // excess.
      source = CRect(static_cast<int>(source.left / m_zoom), static_cast<int>(source.top / m_zoom),
                     static_cast<int>(source.right / m_zoom) + 1, static_cast<int>(source.bottom / m_zoom) + 1);
      const CRect whole(0, 0, shown.GetWidth(), shown.GetHeight());
      if (source.IntersectRect(&source, &whole)) {
        CRect visible = client;
        visible.OffsetRect(m_position.x, m_position.y);
        CRasterImage out;
        POINT at{0, 0};
        const bool drawn =
            shown.GetPixelFormat().HasAlpha()
                ? DrawZoomedImageOnChecker(shown, source, visible, m_zoom, &out, &at, kCheckerCell, kCheckerColour1,
                                           kCheckerColour2)
                : DrawZoomedImage(shown, source, visible, m_zoom, &out, &at);
        if (drawn && out.IsValid()) out.StretchToDC(memory, offset.x + at.x, offset.y + at.y);
      }
    }
  }

  // The strip and the final copy use client coordinates, so both origins are reset and clip is
  // shifted by the position: at position 100, 120 becomes 20.
  memory.SetViewportOrg(0, 0);
  dc->SetViewportOrg(0, 0);
  if (m_progressVisible) DrawProgress(&memory);
  clip.OffsetRect(-m_position.x, -m_position.y);
  dc->BitBlt(clip.left, clip.top, clip.Width(), clip.Height(), &memory, clip.left, clip.top, SRCCOPY);
  // The bitmap is destroyed before the context, so it has to be out of it by then.
  memory.SelectObject(oldBuffer);
}

// ----- the progress strip -----

CRect CZoomImageView::GetProgressRect() const {
  CRect client(0, 0, 0, 0);
  if (m_hWnd != nullptr) GetClientRect(&client);
  return CRect(kStripMargin, client.Height() - kStripMargin - m_spriteHeight, client.Width() - kStripMargin,
               client.Height() - kStripMargin);
}

void CZoomImageView::InvalidateProgress() {
  if (m_hWnd == nullptr) return;
  CRect r = GetProgressRect();
  // Takes in the frame that DrawProgress draws one pixel outside the strip. UpdateWindow then
  // paints at once, without waiting for the message loop.
  r.InflateRect(1, 1);
  InvalidateRect(&r, FALSE);
  UpdateWindow();
}

void CZoomImageView::OnStart() { m_progressStart = gk::user::TimerClockNow(); }

void CZoomImageView::SetPos(int percent) {
  m_progressPercent = std::clamp(percent, 0, 100);
  // Estimates the whole run from the time since OnStart: 60 at 10 percent gives 600 and shows the
  // strip, 60 at 30 percent gives 200 and does not. Zero percent is left out because it would
  // divide by zero. Once shown, the strip stays until OnDone.
  if (!m_progressVisible && m_progressPercent != 0) {
    const uint64_t elapsed = gk::user::TimerClockNow() - m_progressStart;
    // Shown only for a run expected to take half a second or more.
    if ((elapsed > 50 || m_progressPercent > 20) && elapsed * 100 / m_progressPercent >= 500) m_progressVisible = true;
  }
  if (m_progressVisible) InvalidateProgress();
}

void CZoomImageView::OnDone() {
  // Cleared first, because InvalidateProgress repaints at once and must find the strip switched
  // off.
  m_progressVisible = false;
  InvalidateProgress();
}

void CZoomImageView::DrawProgress(CDC* dc) {
  if (m_spriteHeight <= 0) return;
  CRect r = GetProgressRect();
  const int width = r.Width();
  if (width <= 2 * kEndWidth) return;
  CRect frame = r;
  frame.InflateRect(1, 1);
  dc->Rectangle(&frame);
  // The strip's own bitmap, made anew at its current size.
  if (m_oldStrip != nullptr) ::SelectObject(m_stripDC.m_hDC, m_oldStrip);
  m_strip.DeleteObject();
  if (!m_strip.CreateCompatibleBitmap(dc, width, m_spriteHeight)) return;
  m_oldStrip = m_stripDC.SelectObject(&m_strip)->GetSafeHandle();
  Tile(m_stripDC, 0, width, m_spriteDC, kTrackTileX, m_spriteHeight);
  m_stripDC.BitBlt(0, 0, kEndWidth, m_spriteHeight, &m_spriteDC, kLeftEndX, 0, SRCCOPY);
  CRect client;
  GetClientRect(&client);
  // The strip is the client less two margins of 5, and its ends take 20 more, hence 30. With a
  // client of 310 the strip is 300 wide; at 100 percent filled is 280, and the end piece covers
  // 290 to 300.
  const int filled = std::max(0, (client.Width() - 30) * m_progressPercent / 100);
  Tile(m_stripDC, kEndWidth, filled, m_spriteDC, kFilledTileX, m_spriteHeight);
  m_stripDC.BitBlt(kEndWidth + filled, 0, kEndWidth, m_spriteHeight, &m_spriteDC, kFilledEndX, 0, SRCCOPY);
  dc->BitBlt(r.left, r.top, width, m_spriteHeight, &m_stripDC, 0, 0, SRCCOPY);
}

// ----- CPreviewWnd -----

IMPLEMENT_DYNCREATE(CPreviewWnd, CZoomImageView)

BEGIN_MESSAGE_MAP(CPreviewWnd, CZoomImageView)
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEWHEEL()
  ON_WM_SETCURSOR()
  ON_MESSAGE(CPreviewWnd::kRepaintMessage, OnRepaint)
END_MESSAGE_MAP()

CPreviewWnd::CPreviewWnd() { m_panCursor = ::LoadCursor(AfxGetInstanceHandle(), MAKEINTRESOURCE(kPanCursorId)); }

// Replaces a dialog control by a preview with the same id and rectangle. The placeholder is
// destroyed before the preview is made, so a null result from a failed creation leaves the dialog
// without either.
CPreviewWnd* CPreviewWnd::CreateFromDlgItem(CWnd* parent, UINT id) {
  if (parent == nullptr) return nullptr;
  CWnd* placeholder = parent->GetDlgItem(static_cast<int>(id));
  if (placeholder == nullptr) return nullptr;
  CRect rect;
  placeholder->GetWindowRect(&rect);
  parent->ScreenToClient(&rect);
  // The preview takes the placeholder's place in the tab order too.
  HWND before = ::GetWindow(placeholder->GetSafeHwnd(), GW_HWNDPREV);
  placeholder->DestroyWindow();
  auto* view = static_cast<CPreviewWnd*>(RUNTIME_CLASS(CPreviewWnd)->CreateObject());
  if (view == nullptr) return nullptr;
  if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, rect, parent, id)) {
    delete view;
    return nullptr;
  }
  ::SetWindowPos(view->GetSafeHwnd(), before != nullptr ? before : HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return view;
}

// Runs its own message loop until the button goes up or the capture is lost, and returns only
// then. Other messages are still dispatched, so picture, zoom and client size are read afresh at
// each move. The cursor going from 100 to 90 takes position 40 to 50.
void CPreviewWnd::OnLButtonDown(UINT flags, CPoint point) {
  if (HasPixels() && m_bZoomPan && !m_progressVisible) {
    SetCapture();
    CPoint last = point;
    MSG msg;
    while (CWnd::GetCapture() == this) {
      if (!::GetMessage(&msg, nullptr, 0, 0)) {
        // GetMessage has consumed WM_QUIT, so it is posted again for the outer loop.
        PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      if (msg.message == WM_LBUTTONUP) break;
      if (msg.message == WM_MOUSEMOVE && msg.hwnd == m_hWnd) {
        const CPoint now(GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam));
        CRect client;
        GetClientRect(&client);
        const CSize zoomed = ZoomedSize(m_image, m_zoom);
        // The content moves with the cursor.
        const int x = std::clamp(m_position.x - (now.x - last.x), 0, std::max(0, zoomed.cx - client.Width()));
        const int y = std::clamp(m_position.y - (now.y - last.y), 0, std::max(0, zoomed.cy - client.Height()));
        ScrollTo(x, y);
        last = now;
        continue;
      }
      ::TranslateMessage(&msg);
      ::DispatchMessage(&msg);
    }
    if (CWnd::GetCapture() == this) ::ReleaseCapture();
  }
  CZoomImageView::OnLButtonDown(flags, point);
}

BOOL CPreviewWnd::OnMouseWheel(UINT flags, short delta, CPoint point) {
  if (m_bZoomPan) {
    ScreenToClient(&point);
    // One step for each message, whatever the size of delta; the picture point under the cursor
    // moves toward the window's centre.
    StepZoom(delta > 0 ? 0 : 1, point);
  }
  return CZoomImageView::OnMouseWheel(flags, delta, point);
}

BOOL CPreviewWnd::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
  if (hitTest == HTCLIENT && HasPixels() && m_bZoomPan && m_panCursor != nullptr) {
    ::SetCursor(m_panCursor);
    return TRUE;
  }
  return CZoomImageView::OnSetCursor(wnd, hitTest, message);
}

LRESULT CPreviewWnd::OnRepaint(WPARAM, LPARAM) {
  // Only marks the window, so several requests in a row can end in a single paint.
  Invalidate(TRUE);
  return 0;
}
