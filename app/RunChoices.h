// The choices of a run into a folder that the batch-run dialog and the batch wizard's
// process page share, by the same control ids: the folder edit 1037 with its "..."
// button 1003, which pictures (1117 "Обработать выбранное", 1118 "Обработать всё")
// and what to do with existing files (1123 "Перезаписывать", 1124 "Оставлять без
// изменений").
#pragma once

#include "platform/afx/cstring.h"

class CApplicationModel;
class CDialog;

namespace run_choices {

constexpr int kFolderEdit = 1037;
constexpr int kBrowse = 1003;
constexpr int kSelectedOnly = 1117;
constexpr int kAll = 1118;
constexpr int kOverwrite = 1123;
constexpr int kKeep = 1124;

// The folder in 1037, 1117 checked for selected-only (else 1118), both disabled with
// `noChoice`, and 1123 checked when ApplicationSettings' OverwriteExisting is on.
void Show(CDialog& dialog, CApplicationModel& model, const CString& folder, bool selectedOnly, bool noChoice);
// The controls enabled for choosing, or disabled while a run goes on (the picture
// choice stays disabled with `noChoice`).
void Enable(CDialog& dialog, bool enable, bool noChoice);
// "...": the output-folder picker (app/GalleryRun.h) starting at the folder in 1037; on
// OK `folder` is the chosen one and shows in 1037.
bool Browse(CDialog& dialog, CString& folder);
// Reads the two choices; the overwrite choice is stored in OverwriteExisting.
void Read(CDialog& dialog, CApplicationModel& model, bool& selectedOnly, bool& overwrite);

}  // namespace run_choices
