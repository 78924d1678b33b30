// The about box: dialog 100 with the program's picture (bitmap 186) and its page
// text (HTML 181: name and version, maker, home page and support address as links).
// The main dialog opens it from its system menu (item 16).
#pragma once

#include "controls/PaintedStatic.h"
#include "platform/afx/dialog.h"

class CAboutDialog : public CDialog {
 public:
  enum { IDD = 100 };
  static constexpr UINT kPicturePlaceholder = 1134;
  static constexpr UINT kTextPlaceholder = 1135;
  static constexpr UINT kPictureBitmap = 186;
  static constexpr UINT kTextHtml = 181;
  // The system menu item of the main dialog that opens the box.
  static constexpr UINT kSystemMenuItem = 16;
  static constexpr UINT kSystemMenuText = 101;

  explicit CAboutDialog(CWnd* parent = nullptr);
  ~CAboutDialog() override = default;

  BOOL OnInitDialog() override;

  CPictureStatic& Picture() { return m_picture; }
  CHtmlStatic& Text() { return m_text; }

 private:
  // Members are destroyed last first: the text control, the picture, then the dialog.
  CPictureStatic m_picture;
  CHtmlStatic m_text;
};

// What the main dialog does to its system menu at start-up: when string 101 ("&О
// программе Glimmerkit...") is not empty, a separator and item 16 with that text.
void AppendAboutItem(CWnd* window);

// The main dialog's WM_SYSCOMMAND: item 16 (masked with 0xFFF0) runs the about box
// modally over `parent` and answers true; other commands answer false (the caller
// gives them to the default handling).
bool RunAboutBoxForSysCommand(CWnd* parent, UINT command);
