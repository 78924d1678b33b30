#include "app/RunChoices.h"

#include "app/GalleryRun.h"
#include "batch/applicationmodel.h"
#include "batch/settings.h"
#include "platform/afx/dialog.h"
#include "platform/controls/button.h"

namespace run_choices {

void Show(CDialog& dialog, CApplicationModel& model, const CString& folder, bool selectedOnly, bool noChoice) {
  dialog.SetDlgItemText(kFolderEdit, folder);
  dialog.CheckRadioButton(kSelectedOnly, kAll, selectedOnly ? kSelectedOnly : kAll);
  if (noChoice) {
    dialog.GetDlgItem(kSelectedOnly)->EnableWindow(FALSE);
    dialog.GetDlgItem(kAll)->EnableWindow(FALSE);
  }
  bool overwrite = false;
  model.GetApplicationSettings().GetParameter(app_settings::kOverwriteExisting)->GetBool(overwrite);
  dialog.CheckRadioButton(kOverwrite, kKeep, overwrite ? kOverwrite : kKeep);
}

void Enable(CDialog& dialog, bool enable, bool noChoice) {
  for (int id : {kFolderEdit, kBrowse, kOverwrite, kKeep}) dialog.GetDlgItem(id)->EnableWindow(enable);
  for (int id : {kSelectedOnly, kAll}) dialog.GetDlgItem(id)->EnableWindow(enable && !noChoice);
}

bool Browse(CDialog& dialog, CString& folder) { return BrowseOutputFolder(&dialog, kFolderEdit, folder); }

void Read(CDialog& dialog, CApplicationModel& model, bool& selectedOnly, bool& overwrite) {
  selectedOnly = dialog.IsDlgButtonChecked(kSelectedOnly) == BST_CHECKED;
  overwrite = dialog.IsDlgButtonChecked(kOverwrite) == BST_CHECKED;
  model.GetApplicationSettings().GetParameter(app_settings::kOverwriteExisting)->SetBool(overwrite, true);
}

}  // namespace run_choices
