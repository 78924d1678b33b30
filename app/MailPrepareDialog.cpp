#include "app/MailPrepareDialog.h"

#include "app/MailFolder.h"
#include "app/SendFilesByMail.h"
#include "batch/applicationmodel.h"
#include "batch/commands/loadsavecommands.h"
#include "batch/commands/shadowflattencommands.h"
#include "platform/controls/progress.h"
#include "platform/files/fileutils.h"
#include "platform/kernel/files.h"
#include "platform/kernel/paths.h"

namespace {

constexpr COLORREF kMailBackground = 0xFFFFFF;  // white
constexpr int kMailJpegQuality = 85;
constexpr UINT kCannotCreateFolder = 1102;

// The four settings a mail run replaces, kept and put back (at the latest when it
// goes out of scope). No change is announced either way.
class MailSettingsOverride {
 public:
  explicit MailSettingsOverride(CApplicationModel& model)
      : m_background(model.GetCommandParameters("FlattenCommand").GetParameter(FlattenCommand::kBackgroundColor)),
        m_transparent(model.GetCommandParameters("FlattenCommand").GetParameter(FlattenCommand::kTransparent)),
        m_format(model.GetCommandParameters("SaveCommand").GetParameter(SaveCommand::kOutputFormat)),
        m_quality(model.GetCommandParameters("SaveCommand").GetParameter(SaveCommand::kOutputJPEGQuality)) {
    if (m_background != nullptr) {
      m_background->GetColor(m_oldBackground);
      m_background->SetColor(kMailBackground, true);
    }
    if (m_transparent != nullptr) {
      m_transparent->GetBool(m_oldTransparent);
      m_transparent->SetBool(false, true);
    }
    if (m_format != nullptr) {
      m_format->GetInt(m_oldFormat);
      m_format->SetInt(SaveCommand::kFormatJpeg);
    }
    if (m_quality != nullptr) {
      m_quality->GetInt(m_oldQuality);
      m_quality->SetInt(kMailJpegQuality);
    }
  }
  ~MailSettingsOverride() { Restore(); }
  MailSettingsOverride(const MailSettingsOverride&) = delete;
  MailSettingsOverride& operator=(const MailSettingsOverride&) = delete;

  void Restore() {
    if (m_restored) return;
    m_restored = true;
    if (m_background != nullptr) m_background->SetColor(m_oldBackground, true);
    if (m_transparent != nullptr) m_transparent->SetBool(m_oldTransparent, true);
    if (m_format != nullptr) m_format->SetInt(m_oldFormat);
    if (m_quality != nullptr) m_quality->SetInt(m_oldQuality);
  }

 private:
  CGenericParameter* m_background;
  CGenericParameter* m_transparent;
  CGenericParameter* m_format;
  CGenericParameter* m_quality;
  COLORREF m_oldBackground = 0;
  bool m_oldTransparent = false;
  int m_oldFormat = 0;
  int m_oldQuality = 0;
  bool m_restored = false;
};

}  // namespace

BEGIN_MESSAGE_MAP(CMailPrepareDialog, CDialog)
  ON_WM_TIMER()
  ON_BN_CLICKED(CMailPrepareDialog::kCancel, OnCancelPreparation)
END_MESSAGE_MAP()

CMailPrepareDialog::CMailPrepareDialog(CWnd* parent) : CDialog(IDD, parent) {}

CApplicationModel& CMailPrepareDialog::Model() { return m_model != nullptr ? *m_model : GetApplicationModel(); }

void CMailPrepareDialog::Sink::SetPos(int percent) {
  if (m_owner.m_hWnd != nullptr) m_owner.SendDlgItemMessage(kProgress, PBM_SETPOS, static_cast<WPARAM>(percent));
}

BOOL CMailPrepareDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  SetTimer(kStartTimer, kStartDelay, nullptr);
  return TRUE;
}

void CMailPrepareDialog::OnTimer(UINT_PTR id) {
  if (id != kStartTimer) return;
  KillTimer(kStartTimer);
  if (m_started) return;
  m_started = true;
  Prepare();
  PostMessage(WM_CLOSE);
}

void CMailPrepareDialog::Prepare() {
  CApplicationModel& model = Model();
  // The copies go into a folder of this send's own that outlives the program: the
  // mail program may read them long after the hand-over. Without it there is nowhere
  // safe to write (the pictures would land in the current directory): the
  // preparation says so and ends.
  CString folder = NewMailSendFolder().c_str();
  if (folder.IsEmpty() || PrepareOutputFolder(folder, true, false, false) != output_folder::kReady) {
    if (folder.IsEmpty()) AfxMessageBox(kCannotCreateFolder, MB_ICONERROR);
    RemoveMailSendFolder(folder.GetString());
    return;
  }

  m_sink.SetRunning();
  int code = 0;
  {
    MailSettingsOverride mailSettings(model);
    // One worker: the mail's few pictures, written in their order.
    CErrorResult result = model.RunBatch(&m_sink, folder, true, true, true, 1);
    code = result.GetCode();
    mailSettings.Restore();  // the job holds its own copy of the settings
  }
  if (code != ME_JOB_EMPTY) m_sink.WaitUntilDone();
  m_sink.ClearRunning();

  if (m_sink.IsAbortRequested()) {
    RemoveMailSendFolder(folder.GetString());
    return;
  }
  // Handed over, the copies stay for the mail program (a later send removes them
  // after a day); a mail that never got to the mail program takes them along.
  bool handedOver = false;
  try {
    handedOver = SendFilesByMail(WrittenFiles(folder)).GetCode() == 0;
  } catch (const CMException&) {
    // The sender has shown its message already.
  }
  if (!handedOver) RemoveMailSendFolder(folder.GetString());
}

std::vector<CString> CMailPrepareDialog::WrittenFiles(const CString& folder) {
  std::vector<CString> files;
  for (const CString& name : Model().GetBatchTargetNames())
    files.emplace_back(gk::JoinPath(folder.GetString(), name.GetString()).c_str());
  return files;
}

void CMailPrepareDialog::OnCancelPreparation() { OnCancel(); }

void CMailPrepareDialog::OnCancel() {
  if (m_sink.IsRunning()) {
    m_sink.RequestAbort();  // the worker stops, the wait ends, the files go, then it closes
    return;
  }
  if (!m_started) {  // before the first tick: nothing is prepared at all
    m_started = true;
    KillTimer(kStartTimer);
  }
  CDialog::OnCancel();
}
