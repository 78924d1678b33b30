/*
 * Runs the common colour dialog: the constructor fills m_cc and points it at one static array of
 * custom colours, and DoModal calls ChooseColor between PreModal and PostModal.
 */
#include "platform/afx/colordialog.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CColorDialog, CCommonDialog)

COLORREF* CColorDialog::GetSavedCustomColors() {
  static COLORREF colours[gk::dialogs::kCustomColorCount] = {};
  static const bool filled = [] {
    std::fill(std::begin(colours), std::end(colours), RGB(255, 255, 255));
    return true;
  }();
  (void)filled;
  return colours;
}

CColorDialog::CColorDialog(COLORREF initial, DWORD flags, CWnd* parent) : CCommonDialog(parent) {
  m_cc.lStructSize = sizeof m_cc;
  m_cc.lpCustColors = GetSavedCustomColors();
  m_cc.rgbResult = initial;
  // Without CC_RGBINIT the dialog would ignore the colour in rgbResult.
  m_cc.Flags = flags | CC_RGBINIT;
}

INT_PTR CColorDialog::DoModal() {
  m_cc.hwndOwner = PreModal();
  const BOOL chosen = ChooseColor(&m_cc);
  PostModal();
  return chosen ? IDOK : IDCANCEL;
}
