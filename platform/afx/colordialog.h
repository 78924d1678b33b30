// CColorDialog: the common colour dialog (platform/dialogs/colordialog.h) as a class-
// library dialog. The custom colours are one set for the whole program: every colour
// dialog starts from the set the last one left (16 white boxes at first) and OK writes
// it back. Used on the user-interface thread.
#pragma once

#include "platform/afx/dialog.h"
#include "platform/dialogs/colordialog.h"

class CColorDialog : public CCommonDialog {
  DECLARE_DYNAMIC(CColorDialog)

 public:
  // `initial` is the colour the dialog starts from; `flags` are CC_* flags.
  explicit CColorDialog(COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr);

  // IDOK with the chosen colour in GetColor, or IDCANCEL (the colour unchanged).
  INT_PTR DoModal() override;
  COLORREF GetColor() const { return m_cc.rgbResult; }

  // The program's custom colours.
  static COLORREF* GetSavedCustomColors();

  CHOOSECOLOR m_cc{};
};
