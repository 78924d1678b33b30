// CMainOptionPages: the main window's option sheet with the option pages themselves, in
// the sheet's order: resize, frame, mask, shadow, marker and background. The sheet
// window is a COptionsSheet over the placeholder; the background page leaves and comes
// back as the working mode changes, and the shown page is laid out again each time
// (the tabs may take another number of rows).
#pragma once

#include "app/FramePage.h"
#include "app/MainOptionSheet.h"
#include "app/MarkerPage.h"
#include "app/MaskPage.h"
#include "app/OptionsSheet.h"
#include "app/ResizePage.h"
#include "app/ShadowPage.h"

class CMainOptionPages : public CMainOptionSheet {
 public:
  CMainOptionPages();

  BOOL CreateFromDlgItem(CWnd* parent, UINT id) override;
  CWnd* GetWnd() override { return &m_sheet; }
  bool HasBackgroundPage() const override;
  void RemoveBackgroundPage() override;
  void AddBackgroundPage() override;
  void LayoutPages() override { m_sheet.LayoutPages(); }
  int ExtraRowsHeight() const override { return m_sheet.ExtraRowsHeight(); }

  COptionsSheet& Sheet() { return m_sheet; }

 private:
  // The pages outlive the sheet's window (members go in reverse order).
  CResizePage m_resize;
  CFramePage m_frame;
  CMaskPage m_mask;
  CShadowPage m_shadow;
  CMarkerPage m_marker;
  CBackgroundPage m_background;
  COptionsSheet m_sheet;
};
