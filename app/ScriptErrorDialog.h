// The window that reports a failed gallery page script: the message, the failing
// line of the script, and a button that opens the whole script in the desktop's
// viewer for text files.
//
// Gallery generation reaches it through the reporter of gallery/ScriptErrorReport.h;
// the program installs it at start-up with InstallScriptErrorDialog (without it a
// plain message box reports the failure).
#pragma once

#include "gallery/ScriptErrorReport.h"
#include "platform/afx/dialog.h"

class CScriptErrorDialog : public CDialog {
 public:
  static constexpr UINT IDD = 253;
  static constexpr int kMessageId = 1272;      // static: the message
  static constexpr int kFailingLineId = 1162;  // read-only edit: the failing line
  static constexpr int kViewId = 1275;         // "Просмотр"

  explicit CScriptErrorDialog(CWnd* parent = nullptr);

  // Set by the caller before DoModal.
  CString m_message;
  CString m_failingLine;
  CString m_scriptText;  // not shown; the view command writes it to a file

  BOOL OnInitDialog() override;

 protected:
  // Writes the script text to a new temporary text file (removed when the program
  // ends) and opens it with the desktop's viewer.
  afx_msg void OnViewScript();

  DECLARE_MESSAGE_MAP()
};

// The reporter that shows CScriptErrorDialog modally, owned by `parent` (null: the
// application's main window).
class CScriptErrorDialogReporter : public CScriptErrorReporter {
 public:
  explicit CScriptErrorDialogReporter(CWnd* parent = nullptr) : m_pParent(parent) {}
  void ShowScriptError(const CString& message, const CString& failingLine, const CString& scriptText) override;

 private:
  CWnd* m_pParent;
};

// Makes the dialog the reporter of gallery generation for the rest of the run.
void InstallScriptErrorDialog();
