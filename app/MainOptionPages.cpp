/*
 * Fills the sheet once, at construction, then lets the background page leave and return. Both
 * moves ask HasBackgroundPage first, so a repeated call changes nothing and the page is not added
 * twice.
 */
#include "app/MainOptionPages.h"

CMainOptionPages::CMainOptionPages() {
  for (CPropertyPage* page : {static_cast<CPropertyPage*>(&m_resize), static_cast<CPropertyPage*>(&m_frame),
                              static_cast<CPropertyPage*>(&m_mask), static_cast<CPropertyPage*>(&m_shadow),
                              static_cast<CPropertyPage*>(&m_marker), static_cast<CPropertyPage*>(&m_background)}) {
    m_sheet.AddPage(page);
  }
}

BOOL CMainOptionPages::CreateFromDlgItem(CWnd* parent, UINT id) {
  if (parent == nullptr) return FALSE;
  return m_sheet.CreateFromDlgItem(id, parent);
}

bool CMainOptionPages::HasBackgroundPage() const { return m_sheet.GetPageIndex(&m_background) >= 0; }

void CMainOptionPages::RemoveBackgroundPage() {
  if (!HasBackgroundPage()) return;
  // Page 0 takes over before the removal, so the page taken out is not the one being shown.
  if (m_sheet.m_hWnd != nullptr && m_sheet.GetActivePage() == &m_background) m_sheet.SetActivePage(0);
  m_sheet.RemovePage(&m_background);
  m_sheet.LayoutPages();
}

void CMainOptionPages::AddBackgroundPage() {
  if (HasBackgroundPage()) return;
  // Read before the add, so the same page can be made active again afterwards.
  CPropertyPage* active = m_sheet.m_hWnd != nullptr ? m_sheet.GetActivePage() : nullptr;
  m_sheet.AddPage(&m_background);
  if (active != nullptr) m_sheet.SetActivePage(active);
  m_sheet.LayoutPages();
}
