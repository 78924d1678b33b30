// Views that show a picture at any zoom factor.
//
//   CSCView         a view that keeps its own content size and scroll position, without
//                   scroll bars; OnDraw draws in content coordinates
//   CZoomImageView  draws a CRasterImage at a zoom factor, double buffered, over a
//                   checkerboard when the picture has alpha; zoom steps about an anchor,
//                   fit-to-window, a listener told of every change, and a progress strip
//                   (it is a CProgressSink) for runs expected to take half a second or more
//   CPreviewWnd     the CZoomImageView the dialogs put in place of a placeholder control:
//                   panning with the left button and zooming with the wheel
//
// Every zoom the view takes is clamped to kMinZoom .. kMaxZoom, so the drawing step is
// never 0. The picture is not owned: the owner keeps it alive while it is shown, and
// the view shares its pixels while it paints, so a picture replaced meanwhile is never
// drawn from freed memory.
#pragma once

#include <cstdint>

#include "batch/progresssink.h"
#include "imaging/core/RasterImage.h"
#include "platform/afx/cstring.h"
#include "platform/afx/dc.h"
#include "platform/afx/gdiobj.h"
#include "platform/afx/view.h"

class CSCView : public CView {
  DECLARE_DYNCREATE(CSCView)

 public:
  CSCView() = default;

  // Sets the content size and limits the scroll position to the new largest one without
  // scrolling the window; the mapping mode, page and line sizes are accepted and ignored.
  void SetContentSize(CSize size);
  void SetScrollSizes(int mapMode, SIZE total, const SIZE& page = SIZE{0, 0}, const SIZE& line = SIZE{0, 0});
  CSize GetContentSize() const { return m_content; }
  CPoint GetPosition() const { return m_position; }
  // Limits (x, y) to 0 .. the largest position, scrolls the window's contents by the
  // difference and keeps the new position.
  void ScrollTo(int x, int y);
  // The largest scroll position for the current client size.
  CPoint GetMaxPosition() const;

  void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr) override;
  void OnDraw(CDC* dc) override;

 protected:
  afx_msg void OnSize(UINT type, int cx, int cy);
  DECLARE_MESSAGE_MAP()

  // The position limited to 0 .. largest for the current client size.
  CPoint Limited(CPoint position) const;

  CSize m_content{0, 0};
  CPoint m_position{0, 0};
};

class CZoomListener {
 public:
  virtual ~CZoomListener() = default;
  virtual void OnZoomChanged(double newZoom, double oldZoom) = 0;
};

class CZoomImageView : public CSCView, public CProgressSink {
  DECLARE_DYNCREATE(CZoomImageView)

 public:
  // The zoom limits and the steps between them (ascending).
  static constexpr double kMinZoom = 0.1;
  static constexpr double kMaxZoom = 10.0;
  static constexpr int kZoomStepCount = 21;
  static const double kZoomSteps[kZoomStepCount];
  // The factors of the zoom boxes, after their first entry "Fit".
  static constexpr int kZoomPresetCount = 9;
  static const double kZoomPresets[kZoomPresetCount];
  // Anchors of SetZoom and StepZoom: no scroll adjustment, or the client area's centre.
  static constexpr POINT kNoAnchor{-1, -1};
  static constexpr POINT kCentreAnchor{-2, -2};
  // The checkerboard behind pictures with alpha.
  static constexpr int kCheckerCell = 10;
  static constexpr COLORREF kCheckerColour1 = 0x00FFFFFF;  // white
  static constexpr COLORREF kCheckerColour2 = 0x00C3CDD0;  // RGB(208, 205, 195)

  CZoomImageView();
  ~CZoomImageView() override;

  // Shows `image` (not owned; null for none): the content becomes its size times the
  // zoom and the window repaints. Zoom, scroll position and listener stay.
  void SetImage(CRasterImage* image);
  CRasterImage* GetImage() const { return m_image; }

  // Stores the zoom (clamped); with an image holding pixels also re-sizes the content,
  // keeps the picture point under `anchor` (client coordinates) at the centre, repaints
  // and tells the listener. Nothing while zooming is off.
  void SetZoom(double zoom, POINT anchor = kCentreAnchor);
  // direction 0: the next larger step, any other: the next smaller one.
  void StepZoom(int direction, POINT anchor = kCentreAnchor);
  double GetZoom() const { return m_zoom; }
  // The zoom at which the whole picture fits the client area (clamped); the current
  // zoom when there is no picture or no client area to fit into.
  double GetFitZoom() const;
  static double ClampZoom(double zoom);
  // "%d%%" of zoom x 100 + 0.5.
  static CString FormatZoomPercent(double zoom);
  CString GetZoomText() const { return FormatZoomPercent(m_zoom); }

  void ClientToImage(POINT& point) const;
  void ImageToClient(POINT& point) const;

  void OnInitialUpdate() override;
  void OnDraw(CDC* dc) override;

  // The progress strip, driven on the interface thread by the job runner's relay.
  void OnStart() override;
  void SetPos(int percent) override;
  bool IsAbortRequested() override { return false; }
  void OnDone() override;
  bool IsProgressVisible() const { return m_progressVisible; }
  int GetProgressPercent() const { return m_progressPercent; }
  // Where the strip lies in the client area.
  CRect GetProgressRect() const;

  CZoomListener* m_pZoomListener = nullptr;
  bool m_bCenter = false;
  bool m_bZoomPan = true;

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  DECLARE_MESSAGE_MAP()

  // Where the zoomed picture starts in content coordinates (centring).
  CPoint PictureOffset(const CRect& client) const;
  // Steps 2 to 4 of a zoom change: content size, scrolling about the anchor, repaint,
  // the listener.
  void ApplyZoom(double oldZoom, POINT anchor);
  void DrawProgress(CDC* dc);
  void InvalidateProgress();
  bool HasPixels() const { return m_image != nullptr && m_image->IsValid(); }

  CRasterImage* m_image = nullptr;
  double m_zoom = 1.0;
  int m_progressPercent = 0;
  bool m_progressVisible = false;
  uint64_t m_progressStart = 0;
  CDC m_spriteDC;
  CBitmap m_sprite;
  HGDIOBJ m_oldSprite = nullptr;  // a handle: temporary objects go at idle time
  int m_spriteHeight = 0;
  CDC m_stripDC;
  CBitmap m_strip;
  HGDIOBJ m_oldStrip = nullptr;
};

class CPreviewWnd : public CZoomImageView {
  DECLARE_DYNCREATE(CPreviewWnd)

 public:
  // The message that repaints the whole view.
  static constexpr UINT kRepaintMessage = WM_USER + 789;

  CPreviewWnd();

  // Destroys the placeholder control `id` of `parent` and makes a preview in its place
  // (child, visible, bordered, tab stop, same id); null when there is no such control.
  static CPreviewWnd* CreateFromDlgItem(CWnd* parent, UINT id);

 protected:
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
  afx_msg LRESULT OnRepaint(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

  HCURSOR m_panCursor = nullptr;
};

// The pan cursor and the progress strip's pieces among the program's pictures.
constexpr UINT kPanCursorId = 104;
constexpr UINT kProgressSpriteId = 107;
