// The choices of a run into a folder that the batch-run dialog and the batch wizard's
// process page share, by the same control ids: the folder edit 1037 with its "..."
// button 1003, which pictures (1117 "Обработать выбранное", 1118 "Обработать всё")
// and what to do with existing files (1123 "Перезаписывать", 1124 "Оставлять без
// изменений").
#pragma once

#include "platform/afx/cstring.h"

class CApplicationModel;
class CDialog;

// The control ids of those choices, and of the progress bar 1120 that both show while
// the run goes on. The dialog and the page derive from this, so the ids are theirs by
// the same names (CBatchRunDialog::kFolderEdit, CBatchPageProcess::kFolderEdit).
struct RunChoiceIds {
  static constexpr int kFolderEdit = 1037;
  static constexpr int kBrowse = 1003;
  static constexpr int kSelectedOnly = 1117;
  static constexpr int kAll = 1118;
  static constexpr int kOverwrite = 1123;
  static constexpr int kKeep = 1124;
  static constexpr int kProgress = 1120;
};

namespace run_choices {

// The folder in 1037, 1117 checked for selected-only (else 1118), both disabled with
// `noChoice`, and 1123 checked when ApplicationSettings' OverwriteExisting is on.
void Show(CDialog& dialog, CApplicationModel& model, const CString& folder, bool selectedOnly, bool noChoice);
// The controls enabled for choosing, or disabled while a run goes on (the picture
// choice stays disabled with `noChoice`).
void Enable(CDialog& dialog, bool enable, bool noChoice);
// Reads the two choices; the overwrite choice is stored in OverwriteExisting.
void Read(CDialog& dialog, CApplicationModel& model, bool& selectedOnly, bool& overwrite);

}  // namespace run_choices
