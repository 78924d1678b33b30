// CStatusPopup: a dialog that reports progress and may be asked to stop. Closing it
// (WM_CLOSE) does not close it: its Cancel button is disabled and, unless cancelling
// is forbidden, a cancel is requested for the work to notice.
#pragma once

#include "platform/afx/dialog.h"

class CStatusPopup : public CDialog {
  DECLARE_DYNAMIC(CStatusPopup)

 public:
  CStatusPopup() = default;

  bool IsCancelRequested() const { return m_cancelRequested; }
  void SetCancelForbidden(bool forbidden) { m_cancelForbidden = forbidden; }
  bool IsCancelForbidden() const { return m_cancelForbidden; }

 protected:
  afx_msg void OnClose();
  DECLARE_MESSAGE_MAP()

  bool m_cancelRequested = false;
  bool m_cancelForbidden = false;
};
