/*
 * Runs a whole gallery build from one modal dialog. OK prepares the folder, puts the controls into
 * their running state and calls the job, which returns only when it has ended. Messages handled
 * meanwhile consult the sink's running flag, so a second OK does nothing and Cancel only requests
 * an abort. The controls are idle again before failed pictures are reported.
 */
#include "app/BatchRunDialog.h"

#include "app/FailedPictures.h"
#include "app/GalleryRun.h"
#include "app/RunChoices.h"
#include "batch/applicationmodel.h"
#include "batch/settings.h"
#include "platform/controls/button.h"
#include "platform/controls/progress.h"
#include "platform/files/fileutils.h"
#include "platform/user/dialog.h"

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
  run_choices::Show(*this, Model(), m_outputFolder, m_selectedOnly, m_noChoice);
  GetDlgItem(kProgress)->ShowWindow(SW_HIDE);
  // Called directly so that OK starts out disabled when the folder field is empty.
  OnFolderChange();
  return TRUE;
}

void CBatchRunDialog::OnFolderChange() {
  if (m_sink.IsRunning()) return;  // OK stays disabled while the run goes on
  GetDlgItem(IDOK)->EnableWindow(GetDlgItem(kFolderEdit)->GetWindowTextLength() > 0);
}

void CBatchRunDialog::OnBrowse() { BrowseOutputFolder(this, kFolderEdit, m_outputFolder); }

void CBatchRunDialog::SetRunning(bool running) {
  if (running) {
    m_sink.SetRunning();
  } else {
    m_sink.ClearRunning();
  }
  GetDlgItem(IDOK)->EnableWindow(!running);
  run_choices::Enable(*this, !running, m_noChoice);
  SetDlgItemText(IDOK, running ? "Обработка..." : "Создать");
  SetDlgItemText(IDCANCEL, running ? "Прервать" : "Отмена");
  GetDlgItem(kProgress)->ShowWindow(running ? SW_SHOW : SW_HIDE);
  // OK was enabled above whatever the folder field holds; this disables it again if the field is
  // empty. It must follow ClearRunning, since OnFolderChange returns early while the flag is set.
  if (!running) OnFolderChange();
}

void CBatchRunDialog::OnOK() {
  if (m_sink.IsRunning()) return;
  CString folder;
  GetDlgItemText(kFolderEdit, folder);
  if (PrepareOutputFolder(folder, false, false, false) != output_folder::kReady) return;  // nothing to run into
  // Stored only once the folder is ready, so a refused one leaves the member unchanged; Run takes
  // its target from here.
  m_outputFolder = folder;
  SendDlgItemMessage(kProgress, PBM_SETPOS, 0);
  SetRunning(true);
  GalleryRunFailures failures;
  Run(failures);
  // Failed page generation also counts as done and closes the dialog with IDOK; after any other
  // result, such as an abort, it stays open for another try.
  const bool done = m_lastResult == GalleryRunResult::kGenerated || m_lastResult == GalleryRunResult::kGenerationFailed;
  SetRunning(false);
  ReportFailedPictures(failures.pictures, failures.total);
  if (done) CDialog::OnOK();
}

void CBatchRunDialog::Run(GalleryRunFailures& failures) {
  CApplicationModel& model = Model();
  GalleryRunOptions options;
  run_choices::Read(*this, model, options.selectedOnly, options.overwrite);
  options.nameAfterSource = false;
  options.thumbnailSettings = false;  // the thumbnails are made as the batch settings say
  options.reloadTemplates = true;
  options.stoppablePages = false;
  options.failures = &failures;
  m_lastResult = RunGalleryInto(model, m_sink, m_outputFolder, options);
}

void CBatchRunDialog::OnCancel() {
  if (m_sink.IsRunning()) {
    m_sink.RequestAbort();  // the dialog stays until the job has ended
    return;
  }
  CDialog::OnCancel();
}
