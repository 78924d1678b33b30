// Child windows the program paints itself, made in place of placeholder controls of
// dialog resources: CPaintedStatic, the base that takes over the placeholder's place,
// style and id; CPictureStatic, a picture; CHtmlStatic, an HTML text drawn by the HTML
// drawer, whose links answer the mouse.
//
// The window class has no background brush: the controls never erase themselves. The
// picture control asks its parent to erase its area when the picture changes, the HTML
// control on the first paint after each change of text.
#pragma once

#include "controls/HtmlDrawer.h"
#include "imaging/core/RasterImage.h"
#include "platform/afx/errorresult.h"
#include "platform/afx/wnd.h"

class CPaintedStatic : public CWnd {
 public:
  // Where the content goes: centred vertically at the left edge, centred both ways
  // (the initial value), or any other value at the top-left corner.
  static constexpr int kAlignLeftMiddle = 0;
  static constexpr int kAlignCenter = 2;

  // Destroys the placeholder `id` of `parent` and takes its rectangle, style (plus
  // `extraStyle` and WS_CHILD) and id, with extended style `exStyle`.
  BOOL CreateFromDlgItem(UINT id, CWnd* parent, DWORD extraStyle = 0, DWORD exStyle = 0);
  void SetAlignment(int alignment) { m_alignment = alignment; }
  int GetAlignment() const { return m_alignment; }

  virtual void Draw(CDC* dc) = 0;

 protected:
  // Sends the parent WM_ERASEBKGND with a context of this control, so that the
  // parent's background shows through.
  void EraseThroughParent(HDC dc);

  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

  int m_alignment = kAlignCenter;
};

class CPictureStatic : public CPaintedStatic {
 public:
  CErrorResult LoadBitmapResource(UINT id);
  // Shares the picture's pixels and repaints at once.
  CErrorResult SetPicture(const CRasterImage& image);
  const CRasterImage& GetPicture() const { return m_picture; }

  // At its natural size: centred with kAlignCenter, else at the top-left corner.
  void Draw(CDC* dc) override;

 protected:
  CRasterImage m_picture;
};

class CHtmlStatic : public CPaintedStatic {
 public:
  CHtmlStatic();

  void SetText(const CString& text);
  const CString& GetText() const { return m_text; }
  // The HTML resource `id` of the program; false (the text kept) when there is none.
  bool LoadHtmlResource(UINT id);
  CHtmlDrawer& GetDrawer() { return m_drawer; }

  // Measures once after each change of text; kAlignLeftMiddle centres the text
  // vertically at the left edge, kAlignCenter both ways, others put it top left.
  void Draw(CDC* dc) override;

 protected:
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
  DECLARE_MESSAGE_MAP()

  CString m_text;
  CHtmlDrawer m_drawer;
  SIZE m_size{0, 0};
  bool m_measured = false;
};
