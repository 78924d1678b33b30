/*
 * Runs a batch job from a three-step wizard. RunBatchWizard fills the process page from the
 * settings and the selection count before the sheet runs modally. The output page edits the
 * parameters of SaveCommand in the model directly, so it has no apply step. OnRun starts the job
 * and stays in its wait until the job ends; a second click or the sheet's Cancel meanwhile only
 * requests an abort. The sheet's sink carries the progress, the running state and the abort
 * request between them.
 */
#include "app/BatchWizard.h"

#include "app/FailedPictures.h"
#include "app/GalleryRun.h"
#include "app/JpegOptionsDialog.h"
#include "app/RunChoices.h"
#include "batch/applicationmodel.h"
#include "batch/commands/loadsavecommands.h"
#include "batch/settings.h"
#include "platform/controls/progress.h"
#include "platform/files/fileutils.h"

namespace {

constexpr int kNothingToDo = 22000;  // what a job start answers when it took no picture
constexpr UINT kPageCaption = 1223;
// The combo row is stored as the kOutputFormat number, so the order of these names has to follow
// SaveCommand's format numbers.
constexpr const char* kFormatNames[] = {"BMP", "JPEG", "TIFF", "PNG"};

}  // namespace

// --- the output page ---------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CBatchPageOutput, COptionsPage)
  ON_CBN_SELCHANGE(CBatchPageOutput::kFormatCombo, OnFormatChange)
  ON_BN_CLICKED(CBatchPageOutput::kJpegOptions, OnJpegOptions)
  ON_WM_PAINT()
END_MESSAGE_MAP()

CBatchPageOutput::CBatchPageOutput() : COptionsPage(IDD, "", kPageCaption, kHeaderTitle, kHeaderSubTitle) {}

CParameterList& CBatchPageOutput::SaveList() { return GetModel().GetCommandParameters("SaveCommand"); }

BOOL CBatchPageOutput::OnInitDialog() {
  COptionsPage::OnInitDialog();
  m_formatCombo.SubclassDlgItem(kFormatCombo, this);
  for (const char* name : kFormatNames) m_formatCombo.AddString(name);
  OnChanged();
  return TRUE;
}

BOOL CBatchPageOutput::OnSetActive() {
  if (CPropertySheet* sheet = GetSheet()) sheet->PostMessage(PSM_SETWIZBUTTONS, 0, PSWIZB_BACK | PSWIZB_NEXT);
  return COptionsPage::OnSetActive();
}

int CBatchPageOutput::OnChanged() {
  // Without a window there are no controls to update; OnInitDialog calls this again once the combo
  // is filled.
  if (m_hWnd == nullptr) return 0;
  int format = 0;
  if (CGenericParameter* p = SaveList().GetParameter(SaveCommand::kOutputFormat)) p->GetInt(format);
  m_formatCombo.SetCurSel(format);
  // SetCurSel raises no CBN_SELCHANGE, so the button's state has to be set here as well as in
  // OnFormatChange.
  GetDlgItem(kJpegOptions)->EnableWindow(format == SaveCommand::kFormatJpeg);
  return 0;
}

void CBatchPageOutput::OnFormatChange() {
  const int format = m_formatCombo.GetCurSel();
  if (format < 0) return;
  if (CGenericParameter* p = SaveList().GetParameter(SaveCommand::kOutputFormat)) p->SetInt(format);
  GetDlgItem(kJpegOptions)->EnableWindow(format == SaveCommand::kFormatJpeg);
}

void CBatchPageOutput::OnJpegOptions() {
  CParameterList& save = SaveList();
  CJpegOptionsDialog dialog;
  dialog.SetSourceImage(GetModel().GetPreviewImage());
  if (CGenericParameter* p = save.GetParameter(SaveCommand::kOutputJPEGQuality)) p->GetInt(dialog.m_nQuality);
  if (CGenericParameter* p = save.GetParameter(SaveCommand::kJPEGFormat)) p->GetInt(dialog.m_nMode);
  // The dialog works on its own copies of the two values; leaving here on Cancel keeps the stored
  // ones.
  if (dialog.DoModal() != IDOK) return;
  if (CGenericParameter* p = save.GetParameter(SaveCommand::kOutputJPEGQuality)) p->SetInt(dialog.m_nQuality);
  if (CGenericParameter* p = save.GetParameter(SaveCommand::kJPEGFormat)) p->SetInt(dialog.m_nMode);
}

void CBatchPageOutput::OnPaint() { PaintHeaderPicture(); }

// --- the process page --------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CBatchPageProcess, CPropertyPagePlus)
  ON_EN_CHANGE(CBatchPageProcess::kFolderEdit, OnFolderChange)
  ON_BN_CLICKED(CBatchPageProcess::kBrowse, OnBrowse)
  ON_BN_CLICKED(CBatchPageProcess::kRun, OnRun)
  ON_WM_PAINT()
END_MESSAGE_MAP()

CBatchPageProcess::CBatchPageProcess(CEventProgressSink& sink)
    : CPropertyPagePlus(IDD, kPageCaption, kHeaderTitle, kHeaderSubTitle), m_sink(sink) {}

CApplicationModel& CBatchPageProcess::Model() { return m_model != nullptr ? *m_model : GetApplicationModel(); }

BOOL CBatchPageProcess::OnInitDialog() {
  CPropertyPagePlus::OnInitDialog();
  run_choices::Show(*this, Model(), m_outputFolder, m_selectedOnly, m_noChoice);
  SendDlgItemMessage(kProgress, PBM_SETRANGE32, 0, 100);
  GetDlgItem(kProgress)->ShowWindow(SW_HIDE);
  SendDlgItemMessage(kRun, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  // Comes last because it derives the run button's state from the folder edit, which has to be
  // filled by then.
  OnFolderChange();
  return TRUE;
}

BOOL CBatchPageProcess::OnSetActive() {
  // m_done lives in the page object, so Finish stays enabled when the user goes back and returns
  // after a run.
  if (CPropertySheet* sheet = GetSheet())
    sheet->PostMessage(PSM_SETWIZBUTTONS, 0, m_done ? PSWIZB_BACK | PSWIZB_FINISH : PSWIZB_BACK | PSWIZB_DISABLEDFINISH);
  return CPropertyPagePlus::OnSetActive();
}

BOOL CBatchPageProcess::OnWizardFinish() { return m_sink.IsRunning() ? FALSE : CPropertyPagePlus::OnWizardFinish(); }

void CBatchPageProcess::OnFolderChange() {
  // During a run the button means abort and must stay enabled whatever the edit holds; OnRun calls
  // this again afterwards.
  if (m_sink.IsRunning()) return;
  GetDlgItem(kRun)->EnableWindow(GetDlgItem(kFolderEdit)->GetWindowTextLength() > 0);
}

void CBatchPageProcess::OnBrowse() { BrowseOutputFolder(this, kFolderEdit, m_outputFolder); }

// Switches the sink's flag before the controls, since OnRun, OnFolderChange, OnWizardFinish and
// the sheet's OnCommand all decide by that flag.
void CBatchPageProcess::SetRunning(bool running) {
  if (running) {
    m_sink.SetRunning();
  } else {
    m_sink.ClearRunning();
  }
  run_choices::Enable(*this, !running, m_noChoice);
  SetDlgItemText(kRun, running ? "Прервать" : "Обработать");
  GetDlgItem(kProgress)->ShowWindow(running ? SW_SHOW : SW_HIDE);
}

void CBatchPageProcess::OnRun() {
  if (m_sink.IsRunning()) {
    m_sink.RequestAbort();  // the worker ends the job early; the wait below ends
    return;
  }
  CString folder;
  GetDlgItemText(kFolderEdit, folder);
  const int prepared = PrepareOutputFolder(folder, false, false, false);
  if (prepared == output_folder::kFailed || prepared == output_folder::kDeclined) return;
  m_outputFolder = folder;
  SetDlgItemText(kFolderEdit, m_outputFolder);
  SendDlgItemMessage(kProgress, PBM_SETPOS, 0);
  // Set before the job starts, so a click or Cancel arriving from now on takes the abort path
  // instead of starting a second run.
  SetRunning(true);

  CApplicationModel& model = Model();
  bool selectedOnly = false;
  bool overwrite = false;
  run_choices::Read(*this, model, selectedOnly, overwrite);
  const int code = model.RunBatch(&m_sink, m_outputFolder, selectedOnly, overwrite, false).GetCode();
  // kNothingToDo means no picture was taken, so there is no job to wait for and, below, no
  // failures to report.
  if (code != kNothingToDo) m_sink.WaitUntilDone();

  SetRunning(false);
  OnFolderChange();
  // Pictures that were not written are told of, also after an abort (those that the
  // run never reached are not among them).
  if (code != kNothingToDo) ReportFailedPictures(model.GetFailedPictures(), model.GetRunPictureCount());
  auto* sheet = dynamic_cast<CBatchWizardSheet*>(GetSheet());
  if (sheet != nullptr && sheet->m_closeWhenStopped) {
    // Posted so the sheet closes after this handler has returned and not underneath it; the
    // running flag is already cleared, so OnCommand lets the Cancel through.
    sheet->PostMessage(PSM_PRESSBUTTON, PSBTN_CANCEL);
    return;
  }
  // An aborted run returns before m_done is set, so it does not enable Finish by itself.
  if (m_sink.IsAbortRequested()) return;
  if (code != kNothingToDo && sheet != nullptr) sheet->PostMessage(PSM_SETWIZBUTTONS, 0, PSWIZB_BACK | PSWIZB_FINISH);
  m_done = true;
}

void CBatchPageProcess::OnPaint() { PaintHeaderPicture(); }

// --- the sheet ---------------------------------------------------------------------------

CBatchWizardSheet::CBatchWizardSheet(UINT captionId, CWnd* parent, UINT selectPage)
    : CPropertySheetEx(captionId, parent, selectPage) {
  AddPages();
}

CBatchWizardSheet::CBatchWizardSheet(LPCTSTR caption, CWnd* parent, UINT selectPage)
    : CPropertySheetEx(caption, parent, selectPage) {
  AddPages();
}

CBatchWizardSheet::~CBatchWizardSheet() {
  if (m_sink.IsRunning()) {  // only when the sheet went without its modal loop ending
    m_sink.RequestAbort();
    m_sink.WaitUntilDone();
  }
}

void CBatchWizardSheet::AddPages() {
  AddPage(&m_namingPage);
  AddPage(&m_outputPage);
  AddPage(&m_processPage);
  m_psh.dwFlags |= PSH_WIZARD97;
}

void CBatchWizardSheet::Sink::SetPos(int percent) {
  CBatchPageProcess& page = m_owner.m_processPage;
  if (page.m_hWnd != nullptr) page.SendDlgItemMessage(CBatchPageProcess::kProgress, PBM_SETPOS, static_cast<WPARAM>(percent));
}

BOOL CBatchWizardSheet::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == IDCANCEL && m_sink.IsRunning()) {
    // Stop the run first; the process page closes the wizard once the runner stopped.
    m_closeWhenStopped = true;
    m_sink.RequestAbort();
    // TRUE marks the command as handled, which keeps the base class from closing the sheet under
    // the waiting OnRun.
    return TRUE;
  }
  return CPropertySheetEx::OnCommand(wParam, lParam);
}

INT_PTR RunBatchWizard(int selectedCount, CApplicationModel* model) {
  CApplicationModel& m = model != nullptr ? *model : GetApplicationModel();
  CGenericParameter* lastFolder = m.GetApplicationSettings().GetParameter(app_settings::kLastOutputDirectory);
  CBatchWizardSheet sheet(CBatchWizardSheet::kCaption);
  sheet.m_processPage.SetModel(&m);
  if (lastFolder != nullptr) lastFolder->GetString(sheet.m_processPage.m_outputFolder);
  // A count of 3 gives m_selectedOnly true and m_noChoice false; 1 gives false for both; 0 gives
  // false and true.
  sheet.m_processPage.m_selectedOnly = selectedCount > 1;
  sheet.m_processPage.m_noChoice = selectedCount == 0;
  const INT_PTR result = sheet.DoModal();
  // OnRun replaces m_outputFolder only after the folder was prepared, so a folder refused there
  // does not reach the settings from it.
  if (result != IDCANCEL && lastFolder != nullptr) lastFolder->SetString(sheet.m_processPage.m_outputFolder);
  return result;
}
