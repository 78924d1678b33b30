#include "app/MainOptionSheet.h"

#include <string>

#include "platform/afx/winapp.h"
#include "platform/controls/tab.h"
#include "platform/resources/resourceloaders.h"

namespace {

// The page dialogs in the sheet's order; the background page is the last.
constexpr UINT kPageDialogs[] = {107, 111, 106, 105, 103};
constexpr UINT kBackgroundPageDialog = 104;

std::string PageCaption(UINT dialogId) {
  gk::res::DialogTemplate t;
  if (!gk::res::LoadDialogTemplate(AfxGetInstanceHandle(), MAKEINTRESOURCE(dialogId), &t)) return std::string();
  return t.caption;
}

}  // namespace

BOOL CMainOptionTabs::CreateFromDlgItem(CWnd* parent, UINT id) {
  if (parent == nullptr || parent->GetDlgItem(static_cast<int>(id)) == nullptr) return FALSE;
  if (!m_tabs.SubclassDlgItem(id, parent)) return FALSE;
  // Six page names do not fit one row of the sheet's width.
  ::SetWindowLongPtr(m_tabs.m_hWnd, GWL_STYLE, ::GetWindowLongPtr(m_tabs.m_hWnd, GWL_STYLE) | TCS_MULTILINE);
  int index = 0;
  for (UINT page : kPageDialogs) m_tabs.InsertItem(index++, PageCaption(page).c_str());
  AddBackgroundPage();
  m_tabs.SetCurSel(0);
  return TRUE;
}

bool CMainOptionTabs::HasBackgroundPage() const {
  return m_tabs.m_hWnd != nullptr && m_tabs.GetItemCount() > static_cast<int>(std::size(kPageDialogs));
}

void CMainOptionTabs::RemoveBackgroundPage() {
  if (!HasBackgroundPage()) return;
  const int last = m_tabs.GetItemCount() - 1;
  const int active = m_tabs.GetCurSel();
  m_tabs.DeleteItem(last);
  m_tabs.SetCurSel(active == last ? 0 : active);
}

void CMainOptionTabs::AddBackgroundPage() {
  if (m_tabs.m_hWnd == nullptr || HasBackgroundPage()) return;
  const int active = m_tabs.GetCurSel();
  m_tabs.InsertItem(m_tabs.GetItemCount(), PageCaption(kBackgroundPageDialog).c_str());
  if (active >= 0) m_tabs.SetCurSel(active);
}
