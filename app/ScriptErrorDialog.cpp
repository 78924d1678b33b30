/*
 * Shows a failed gallery script in a modal dialog and hands the full text to an external viewer on
 * request. The reporter fills the dialog's three strings before DoModal, because OnInitDialog
 * copies two of them into the controls just once and the view command needs the third.
 */
#include "app/ScriptErrorDialog.h"

#include "gallery/ScriptErrorSink.h"
#include "platform/shell/shellexecute.h"

BEGIN_MESSAGE_MAP(CScriptErrorDialog, CDialog)
  ON_BN_CLICKED(kViewId, OnViewScript)
END_MESSAGE_MAP()

CScriptErrorDialog::CScriptErrorDialog(CWnd* parent) : CDialog(IDD, parent) {}

BOOL CScriptErrorDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(kMessageId, m_message);
  SetDlgItemText(kFailingLineId, m_failingLine);
  return TRUE;
}

void CScriptErrorDialog::OnViewScript() {
  CString path;
  if (!WriteScriptViewFile(m_scriptText, path)) {
    MessageBox(kScriptViewFileError, nullptr, MB_OK);
    return;
  }
  // A viewer that cannot be started is not reported.
  ::ShellExecute(m_hWnd, "open", path, nullptr, nullptr, SW_SHOWNORMAL);
}

void CScriptErrorDialogReporter::ShowScriptError(const CString& message, const CString& failingLine,
                                                 const CString& scriptText) {
  CScriptErrorDialog dialog(m_pParent);
  dialog.m_message = message;
  dialog.m_failingLine = failingLine;
  dialog.m_scriptText = scriptText;
  dialog.DoModal();
}

void InstallScriptErrorDialog() {
  // Static, so that the pointer registered below stays valid after this function returns.
  static CScriptErrorDialogReporter reporter;
  InstallScriptErrorReporter(&reporter);
}
