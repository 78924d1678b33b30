// The option sheet of the main window, as the main window uses it: made in place of
// its placeholder tab control, and the background page taken out in gallery mode and
// put back (as the last page) in batch mode, the active page kept where it can be.
// CMainOptionPages (app/MainOptionPages.h) is the sheet with the pages themselves.
#pragma once

#include "platform/afx/wnd.h"

class CMainOptionSheet {
 public:
  virtual ~CMainOptionSheet() = default;

  // Takes the place of control `id` of `parent` (keeping its rectangle and id).
  virtual BOOL CreateFromDlgItem(CWnd* parent, UINT id) = 0;
  virtual CWnd* GetWnd() = 0;
  virtual bool HasBackgroundPage() const = 0;
  // Gallery mode: the page goes; the first page becomes active when it was the active
  // one, else the active page stays active.
  virtual void RemoveBackgroundPage() = 0;
  // Batch mode: the page comes back as the last one; the active page stays active.
  virtual void AddBackgroundPage() = 0;
  // Lays the shown page over the tab control's display area again, after the owner
  // moved or sized the sheet.
  virtual void LayoutPages() = 0;
  // How much taller than its placeholder the sheet must be for its tab rows (0 while
  // the tabs fit in one row).
  virtual int ExtraRowsHeight() const = 0;
};
