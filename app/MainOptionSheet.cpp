/*
 * Keeps the option pages on the heap and shows them in one sheet, with an optional background page
 * added last. m_background may be null: HasBackgroundPage then answers false, and removing or
 * adding the page does nothing.
 */
#include "app/MainOptionSheet.h"

#include "app/FramePage.h"
#include "app/MarkerPage.h"
#include "app/ResizePage.h"

CMainOptionPages::CMainOptionPages() {
  m_pages.push_back(std::make_unique<CResizePage>());
  m_pages.push_back(std::make_unique<CFramePage>());
  m_pages.push_back(std::make_unique<CMarkerPage>());
  for (auto& page : m_pages) m_sheet.AddPage(page.get());
  if (m_background != nullptr) m_sheet.AddPage(m_background.get());
}

// The sheet's window goes first: it destroys the pages' windows while they still exist.
CMainOptionPages::~CMainOptionPages() {
  if (m_sheet.m_hWnd != nullptr) m_sheet.DestroyWindow();
}

BOOL CMainOptionPages::CreateFromDlgItem(CWnd* parent, UINT id) {
  if (parent == nullptr || parent->GetDlgItem(static_cast<int>(id)) == nullptr) return FALSE;
  return m_sheet.CreateFromDlgItem(id, parent);
}

bool CMainOptionPages::HasBackgroundPage() const {
  return m_background != nullptr && m_sheet.GetPageIndex(m_background.get()) >= 0;
}

void CMainOptionPages::RemoveBackgroundPage() {
  if (!HasBackgroundPage()) return;
  // Both facts are taken before RemovePage, while the background page can still be the active one.
  const bool wasActive = m_sheet.GetActivePage() == m_background.get();
  CPropertyPage* active = m_sheet.GetActivePage();
  m_sheet.RemovePage(m_background.get());
  if (m_sheet.m_hWnd == nullptr) return;
  // With the background page active, page 0 takes over; with the frame page active, the frame page
  // is set again.
  if (wasActive || active == nullptr) {
    m_sheet.SetActivePage(0);
  } else {
    m_sheet.SetActivePage(active);
  }
  m_sheet.LayoutPages();
}

void CMainOptionPages::AddBackgroundPage() {
  if (m_background == nullptr || HasBackgroundPage()) return;
  CPropertyPage* active = m_sheet.GetActivePage();
  m_sheet.AddPage(m_background.get());
  // Without a window only the page list changes; activation and layout are skipped.
  if (m_sheet.m_hWnd == nullptr) return;
  if (active != nullptr) m_sheet.SetActivePage(active);
  m_sheet.LayoutPages();
}
