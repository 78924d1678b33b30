// COptionsSheet: the tabbed property sheet of option pages that a dialog holds in the
// place of a placeholder control.
//
// The owner adds the pages (AddPage) and then calls CreateFromDlgItem, which makes
// the sheet a modeless child of the dialog over the placeholder: it takes the
// placeholder's id, rectangle and place in the tab order, and the placeholder is
// destroyed. Tabbing enters the pages (the sheet is a control parent). Pages may be
// added and removed afterwards while one of them is shown (CPropertySheet::AddPage,
// RemovePage); removing the shown page brings up a neighbour.
#pragma once

#include "platform/afx/propsheet.h"

class COptionsSheet : public CPropertySheet {
  DECLARE_DYNAMIC(COptionsSheet)

 public:
  COptionsSheet();

  // Non-zero when the sheet was made; FALSE (the placeholder left alone) when the
  // dialog has no control `placeholderId` or the sheet cannot be made.
  BOOL CreateFromDlgItem(UINT placeholderId, CWnd* parent);

  // Lays the tab control over the whole sheet and the shown page over its display
  // area (CreateFromDlgItem does it; an owner that resizes the sheet calls it again).
  void LayoutPages();

  // The height the tab rows past the first take from the display area (0 while the
  // tabs fit in one row): the owner makes the sheet that much taller than its
  // placeholder so that the pages show whole.
  int ExtraRowsHeight() const;
};
