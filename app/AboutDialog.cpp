#include "app/AboutDialog.h"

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
  if ((command & 0xFFF0) != CAboutDialog::kSystemMenuItem) return false;
  CAboutDialog box(parent);
  box.DoModal();
  return true;
}
