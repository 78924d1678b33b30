/*
 * Handles WM_CLOSE without calling the base class, so the dialog stays open until other code ends
 * it.
 */
#include "controls/StatusPopup.h"

#include "platform/afx/msgmap.h"

IMPLEMENT_DYNAMIC(CStatusPopup, CDialog)

BEGIN_MESSAGE_MAP(CStatusPopup, CDialog)
  ON_WM_CLOSE()
END_MESSAGE_MAP()

void CStatusPopup::OnClose() {
  if (HWND cancel = ::GetDlgItem(m_hWnd, IDCANCEL)) ::EnableWindow(cancel, FALSE);
  if (!m_cancelForbidden) m_cancelRequested = true;
}
