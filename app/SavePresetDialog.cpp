#include "app/SavePresetDialog.h"

#include <string>

#include "batch/applicationmodel.h"
#include "batch/presets.h"
#include "batch/windowhooks.h"

CSavePresetDialog::CSavePresetDialog(CWnd* parent) : CDialog(IDD, parent) {}

void CSavePresetDialog::OnOK() {
  CString typed;
  GetDlgItemText(kNameEdit, typed);
  // The name must stay a file of the Styles folder, so what the preset code refuses
  // is refused here, before any file is asked about.
  const CString fileName = MakePresetFileName(typed);
  if (fileName.IsEmpty()) {
    AfxMessageBox(kBadNamePrompt, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  m_fileName = fileName;
  const std::string path = PresetFolder() + "/" + fileName.GetString();
  if (CApplicationModel::FileExists(path.c_str()) && AfxMessageBox(kReplacePrompt, MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  CDialog::OnOK();
}

int AskPresetNameWithDialog(CString& fileName) {
  HWND main = GetWindowHooks().GetMainWindow();
  CSavePresetDialog dialog(main != nullptr ? CWnd::FromHandle(main) : nullptr);
  if (dialog.DoModal() != IDOK) return IDCANCEL;
  fileName = dialog.m_fileName;
  return IDOK;
}
