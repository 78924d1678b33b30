// The option sheet of the main window, as the main window uses it: made in place of
// its placeholder tab control, and the background page taken out in gallery mode and
// put back (as the last page) in batch mode, the active page kept where it can be.
//
// CMainOptionPages is the sheet itself: a COptionsSheet holding the option pages of
// the batch commands in the sheet's order (resize, frame, mask, shadow, marker,
// background). The pages write their commands' parameters and tell the model's
// parameter store, whose listeners (the main window's preview) follow.
#pragma once

#include <memory>
#include <vector>

#include "app/OptionsSheet.h"
#include "platform/afx/wnd.h"

class COptionsPage;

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
  // Lays the shown page over the tab control's display area again (after the owner
  // moved or sized the sheet).
  virtual void LayoutPages() = 0;
};

class CMainOptionPages : public CMainOptionSheet {
 public:
  // Constructs the pages (and with the first one the application model).
  CMainOptionPages();
  ~CMainOptionPages() override;

  BOOL CreateFromDlgItem(CWnd* parent, UINT id) override;
  CWnd* GetWnd() override { return &m_sheet; }
  bool HasBackgroundPage() const override;
  void RemoveBackgroundPage() override;
  void AddBackgroundPage() override;
  void LayoutPages() override { m_sheet.LayoutPages(); }

  COptionsSheet& GetSheet() { return m_sheet; }

 private:
  COptionsSheet m_sheet;
  // The pages in the sheet's order; the background page (when there is one) apart.
  std::vector<std::unique_ptr<COptionsPage>> m_pages;
  std::unique_ptr<COptionsPage> m_background;
};
