/*
 * Fills the about box's two placeholders with its picture and page text, and ties the box to a
 * window's system menu: one function appends the item, the other answers its command.
 */
#include "app/AboutDialog.h"

#include "platform/afx/menu.h"

CAboutDialog::CAboutDialog(CWnd* parent) : CDialog(IDD, parent) {}

BOOL CAboutDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  m_picture.LoadBitmapResource(kPictureBitmap);
  m_picture.CreateFromDlgItem(kPicturePlaceholder, this, WS_CHILD | WS_VISIBLE);
  m_text.LoadHtmlResource(kTextHtml);
  m_text.CreateFromDlgItem(kTextPlaceholder, this, WS_CHILD | WS_VISIBLE);
  return TRUE;
}

bool RunAboutBoxForSysCommand(CWnd* parent, UINT command) {
  // Windows uses the low four bits of a system command itself, so 0x0012 must still match item 16
  // (0x0010).
  if ((command & 0xFFF0) != CAboutDialog::kSystemMenuItem) return false;
  CAboutDialog box(parent);
  box.DoModal();
  return true;
}

void AppendAboutItem(CWnd* window) {
  CString text;
  if (window == nullptr || !text.LoadString(CAboutDialog::kSystemMenuText) || text.IsEmpty()) return;
  CMenu* menu = window->GetSystemMenu(FALSE);
  if (menu == nullptr) return;
  menu->AppendMenu(MF_SEPARATOR);
  menu->AppendMenu(MF_STRING, CAboutDialog::kSystemMenuItem, text);
}
