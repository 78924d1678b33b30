// Painted statics for the dialogs of this folder: a picture and an HTML text shown in
// child windows made in place of placeholder controls of a dialog resource.
//
// Stand-ins until the controls library has its painted statics drawn by the HTML
// drawer's layout: the same names and the calls these dialogs use, so that the
// dialogs stay as they are when this header gives way to that one. What they do:
//   - CPaintedStatic::CreateFromDlgItem takes over a placeholder's rectangle, style and
//     id (the placeholder is destroyed); the window never erases itself.
//   - CPictureStatic draws a bitmap resource at its natural size, centred (alignment
//     2) or at the top left corner.
//   - CHtmlStatic shows HTML text plainly: <br> breaks lines, <h1>..<h6> and <b> are
//     bold, <center> centres the lines, <string idres=N> is the string
//     resource N, entities &amp; &lt; &gt; &quot; &nbsp; are read, every other tag is
//     dropped. <a href="..."> text is drawn in the link colour and a click on it opens
//     the link: "mailto:" targets in the desktop's mail composer (xdg-email), others
//     with ShellExecute (the desktop's opener). Over a link the cursor is the hand.
#pragma once

#include <string>
#include <vector>

#include "platform/afx/cstring.h"
#include "platform/afx/errorresult.h"
#include "platform/afx/msgmap.h"
#include "platform/afx/wnd.h"

class CPaintedStatic : public CWnd {
 public:
  CPaintedStatic() = default;
  ~CPaintedStatic() override;

  // False when the placeholder is missing or the window cannot be made.
  bool CreateFromDlgItem(UINT placeholderId, CWnd* parent, DWORD extraStyle = 0, DWORD exStyle = 0);

  // 0 centred vertically at the left edge, 2 centred both ways, others the top left corner.
  int m_alignment = 2;

 protected:
  virtual void Draw(CDC* dc) = 0;

  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  DECLARE_MESSAGE_MAP()
};

class CPictureStatic : public CPaintedStatic {
 public:
  ~CPictureStatic() override;
  // 0, or the error of a missing bitmap (the control then draws nothing).
  CErrorResult LoadBitmapResource(UINT id);

 protected:
  void Draw(CDC* dc) override;

 private:
  HBITMAP m_bitmap = nullptr;
};

class CHtmlStatic : public CPaintedStatic {
 public:
  void SetText(const char* text);
  // False (the text kept) when the HTML resource is missing.
  bool LoadHtmlResource(UINT id);
  const CString& GetText() const { return m_text; }

  // One piece of a laid-out line: its text, its link target (empty for none) and,
  // after a paint, its rectangle in client coordinates.
  struct Run {
    std::string text;
    std::string link;
    bool bold = false;
    RECT rect{};
  };
  // The lines as the last paint placed them.
  const std::vector<std::vector<Run>>& Lines() const { return m_lines; }

 protected:
  void Draw(CDC* dc) override;

  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
  DECLARE_MESSAGE_MAP()

 private:
  const Run* LinkAt(POINT point) const;

  CString m_text;
  bool m_centred = false;
  std::vector<std::vector<Run>> m_lines;
};

// Opens a link of an HTML text as the HTML statics do: "mailto:" targets (any case)
// in the mail composer, others with the shell. False when nothing could take it.
bool OpenHtmlLink(const std::string& target);
