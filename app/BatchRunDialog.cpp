#include "app/BatchRunDialog.h"

#include "batch/applicationmodel.h"
#include "batch/settings.h"
#include "controls/FolderBrowser.h"
#include "gallery/GalleryGeneration.h"
#include "platform/controls/button.h"
#include "platform/controls/progress.h"
#include "platform/files/fileutils.h"
#include "platform/user/dialog.h"

namespace {

constexpr int kNothingToDo = 22000;  // what a job start answers when it took no picture

// The sizes the last job wrote, in job order: what the gallery's pages give the
// browser for each thumbnail and picture.
void TakeSavedSizes(const CApplicationModel& model, std::vector<int>& widths, std::vector<int>& heights) {
  widths.clear();
  heights.clear();
  for (int i = 0; i < model.GetSavedSizeCount(); ++i) {
    widths.push_back(model.GetSavedSize(i).cx);
    heights.push_back(model.GetSavedSize(i).cy);
  }
}

}  // namespace

BEGIN_MESSAGE_MAP(CBatchRunDialog, CDialog)
  ON_EN_CHANGE(CBatchRunDialog::kFolderEdit, OnFolderChange)
  ON_BN_CLICKED(CBatchRunDialog::kBrowse, OnBrowse)
END_MESSAGE_MAP()

CBatchRunDialog::CBatchRunDialog(CWnd* parent) : CDialog(IDD, parent) {}

CApplicationModel& CBatchRunDialog::Model() { return m_model != nullptr ? *m_model : GetApplicationModel(); }

void CBatchRunDialog::Sink::SetPos(int percent) {
  if (m_owner.m_hWnd != nullptr) m_owner.SendDlgItemMessage(kProgress, PBM_SETPOS, static_cast<WPARAM>(percent));
}

BOOL CBatchRunDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(kFolderEdit, m_outputFolder);
  CheckRadioButton(kSelectedOnly, kAll, m_selectedOnly ? kSelectedOnly : kAll);
  if (m_noChoice) {
    GetDlgItem(kSelectedOnly)->EnableWindow(FALSE);
    GetDlgItem(kAll)->EnableWindow(FALSE);
  }
  bool overwrite = false;
  Model().GetApplicationSettings().GetParameter(app_settings::kOverwriteExisting)->GetBool(overwrite);
  CheckRadioButton(kOverwrite, kKeep, overwrite ? kOverwrite : kKeep);
  GetDlgItem(kProgress)->ShowWindow(SW_HIDE);
  OnFolderChange();
  return TRUE;
}

void CBatchRunDialog::OnFolderChange() {
  if (m_sink.IsRunning()) return;  // OK stays disabled while the run goes on
  GetDlgItem(IDOK)->EnableWindow(GetDlgItem(kFolderEdit)->GetWindowTextLength() > 0);
}

void CBatchRunDialog::OnBrowse() {
  CString folder;
  GetDlgItemText(kFolderEdit, folder);
  CString title;
  title.LoadString(kBrowseTitle);
  CFolderBrowser browser;
  if (!browser.Browse(this, folder, title, CFolderBrowser::kModeEditBox)) return;
  m_outputFolder = folder;
  SetDlgItemText(kFolderEdit, m_outputFolder);
}

void CBatchRunDialog::SetRunning(bool running) {
  if (running) {
    m_sink.SetRunning();
  } else {
    m_sink.ClearRunning();
  }
  for (int id : {static_cast<int>(IDOK), kFolderEdit, kBrowse, kOverwrite, kKeep})
    GetDlgItem(id)->EnableWindow(!running);
  for (int id : {kSelectedOnly, kAll}) GetDlgItem(id)->EnableWindow(!running && !m_noChoice);
  SetDlgItemText(IDOK, running ? "Обработка..." : "Создать");
  SetDlgItemText(IDCANCEL, running ? "Прервать" : "Отмена");
  GetDlgItem(kProgress)->ShowWindow(running ? SW_SHOW : SW_HIDE);
  if (!running) OnFolderChange();
}

void CBatchRunDialog::OnOK() {
  if (m_sink.IsRunning()) return;
  CString folder;
  GetDlgItemText(kFolderEdit, folder);
  if (PrepareOutputFolder(folder, false, false, false) != output_folder::kReady) return;  // nothing to run into
  m_outputFolder = folder;
  SendDlgItemMessage(kProgress, PBM_SETPOS, 0);
  SetRunning(true);
  Run();
  const bool finished = !m_sink.IsAbortRequested();
  const bool done = finished && m_lastResult != kNothingToDo && m_lastResult != kNotStarted;
  SetRunning(false);
  if (done) CDialog::OnOK();
}

void CBatchRunDialog::Run() {
  CApplicationModel& model = Model();
  const bool selectedOnly = IsDlgButtonChecked(kSelectedOnly) == BST_CHECKED;
  const bool overwrite = IsDlgButtonChecked(kOverwrite) == BST_CHECKED;
  model.GetApplicationSettings().GetParameter(app_settings::kOverwriteExisting)->SetBool(overwrite, true);

  m_lastResult = kNotStarted;
  CString thumbs = m_outputFolder + model.GetThumbsFolderName();
  if (PrepareOutputFolder(thumbs, false, false, false) != output_folder::kReady) return;
  m_lastResult = model.RunBatch(&m_sink, thumbs, selectedOnly, overwrite, false).GetCode();
  if (m_lastResult != kNothingToDo) m_sink.WaitUntilDone();
  if (m_sink.IsAbortRequested()) return;
  TakeSavedSizes(model, model.m_thumbnailWidths, model.m_thumbnailHeights);

  m_lastResult = kNotStarted;
  CString images = m_outputFolder + model.GetImagesFolderName();
  if (PrepareOutputFolder(images, false, false, false) != output_folder::kReady) return;
  m_lastResult = model.RunGalleryImages(&m_sink, images, selectedOnly).GetCode();
  if (m_lastResult != kNothingToDo) m_sink.WaitUntilDone();
  if (m_sink.IsAbortRequested() || m_lastResult == kNothingToDo) return;
  TakeSavedSizes(model, model.m_pictureWidths, model.m_pictureHeights);

  model.LoadTemplates();
  CGalleryRequest request;
  request.TemplateIndex = model.GetSelectedTemplateIndex();
  request.OutputFolder = m_outputFolder;
  request.StartPage = "index.html";
  try {
    GenerateGallery(model, request);
  } catch (const CMException&) {
    // The generation reported its trouble itself; the dialog just ends.
  }
}

void CBatchRunDialog::OnCancel() {
  if (m_sink.IsRunning()) {
    m_sink.RequestAbort();  // the dialog stays until the job has ended
    return;
  }
  CDialog::OnCancel();
}
