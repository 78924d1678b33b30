/*
 * Fills, enables and reads the run choices for any dialog that has the controls of RunChoiceIds.
 * Show sets the starting state, Enable switches the controls around a run, and Read takes the
 * answers. The overwrite choice is kept in the application settings, while the picture choice
 * passes through the arguments.
 */
#include "app/RunChoices.h"

#include "batch/applicationmodel.h"
#include "batch/settings.h"
#include "platform/afx/dialog.h"
#include "platform/controls/button.h"

namespace run_choices {

using Ids = RunChoiceIds;

void Show(CDialog& dialog, CApplicationModel& model, const CString& folder, bool selectedOnly, bool noChoice) {
  dialog.SetDlgItemText(Ids::kFolderEdit, folder);
  // CheckRadioButton clears every button from the first id to the last before checking one, so
  // each pair needs neighbouring ids.
  dialog.CheckRadioButton(Ids::kSelectedOnly, Ids::kAll, selectedOnly ? Ids::kSelectedOnly : Ids::kAll);
  if (noChoice) {
    dialog.GetDlgItem(Ids::kSelectedOnly)->EnableWindow(FALSE);
    dialog.GetDlgItem(Ids::kAll)->EnableWindow(FALSE);
  }
  bool overwrite = false;
  model.GetApplicationSettings().GetParameter(app_settings::kOverwriteExisting)->GetBool(overwrite);
  dialog.CheckRadioButton(Ids::kOverwrite, Ids::kKeep, overwrite ? Ids::kOverwrite : Ids::kKeep);
}

void Enable(CDialog& dialog, bool enable, bool noChoice) {
  for (int id : {Ids::kFolderEdit, Ids::kBrowse, Ids::kOverwrite, Ids::kKeep}) dialog.GetDlgItem(id)->EnableWindow(enable);
  // noChoice wins over enable: with both true these two buttons stay disabled.
  for (int id : {Ids::kSelectedOnly, Ids::kAll}) dialog.GetDlgItem(id)->EnableWindow(enable && !noChoice);
}

void Read(CDialog& dialog, CApplicationModel& model, bool& selectedOnly, bool& overwrite) {
  selectedOnly = dialog.IsDlgButtonChecked(Ids::kSelectedOnly) == BST_CHECKED;
  overwrite = dialog.IsDlgButtonChecked(Ids::kOverwrite) == BST_CHECKED;
  model.GetApplicationSettings().GetParameter(app_settings::kOverwriteExisting)->SetBool(overwrite, true);
}

}  // namespace run_choices
