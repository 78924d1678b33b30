/*
 * The wizard page that creates the gallery and shows its progress. One button starts and aborts:
 * OnCreate prepares the folder, switches the page with SetRunning, and stays inside RunGalleryInto
 * until the run ends, while clicks are still handled. The sink's running flag therefore decides
 * what the button, the cancel request and the folder edit do. The status text is shared state as
 * well: once filled with the result, it keeps Finish available.
 */
#include "app/GeneratePageDirectories.h"

#include <string>
#include <vector>

#include "app/FailedPictures.h"
#include "app/GalleryRun.h"
#include "batch/applicationmodel.h"
#include "batch/settings.h"
#include "controls/UrlOpener.h"
#include "platform/controls/button.h"
#include "platform/controls/progress.h"
#include "platform/controls/propsheetdefs.h"
#include "platform/files/fileutils.h"
#include "platform/user/cursor.h"

namespace {

constexpr UINT kCaption = 1231;
constexpr UINT kHeaderTitle = 1237;
constexpr UINT kHeaderSubtitle = 1239;
// Must be the same name that RunGalleryInto requests as its start page, or the result link would
// point to a file that was not written.
constexpr const char* kStartPage = "index.html";

CGenericParameter* WebSetting(CApplicationModel& model, int index) {
  return model.GetWebGallerySettings().GetParameter(index);
}

// Works character by character on the input, so an inserted entity is not escaped again: "a&b"
// gives "a&amp;b".
std::string HtmlText(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Percent-encodes a path byte by byte, leaving '/' as separator. A space, 0x20, becomes "%20": the
// high half 2 and the low half 0 each pick a digit. Bytes from 0x80 up pass unchanged, so
// non-Latin names stay readable.
std::string FileAddress(const std::string& path) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out = "file://";
  // Unsigned matters here: as a negative char, a byte from 0x80 up would fail the range test and
  // index kHex below zero.
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80 ||
                       c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

CString GalleryResultHtml(const CString& startPage) {
  const std::string address = FileAddress(startPage.str());
  return CString(("<b>Создана: <a href=\"" + address + "\">" + HtmlText(startPage.str()) + "</a></b>").c_str());
}

IMPLEMENT_DYNAMIC(CGeneratePageDirectories, CGeneratePage)

BEGIN_MESSAGE_MAP(CGeneratePageDirectories, CGeneratePage)
  ON_BN_CLICKED(CGeneratePageDirectories::kCreate, OnCreate)
  ON_BN_CLICKED(CGeneratePageDirectories::kBrowse, OnBrowse)
  ON_EN_CHANGE(CGeneratePageDirectories::kFolderEdit, OnFolderChange)
  ON_BN_CLICKED(CGeneratePageDirectories::kShowResult, OnShowResultClicked)
  ON_WM_PAINT()
END_MESSAGE_MAP()

CGeneratePageDirectories::CGeneratePageDirectories() : CGeneratePage(IDD, kCaption, kHeaderTitle, kHeaderSubtitle) {}

void CGeneratePageDirectories::Sink::SetPos(int percent) {
  if (m_owner.m_hWnd != nullptr) m_owner.SendDlgItemMessage(kProgress, PBM_SETPOS, static_cast<WPARAM>(percent));
}

BOOL CGeneratePageDirectories::OnInitDialog() {
  CGeneratePage::OnInitDialog();
  CheckRadioButton(kSelectedOnly, kAll, m_bSeveralSelected ? kSelectedOnly : kAll);
  SetDlgItemText(kFolderEdit, m_strOutputFolder);
  GetDlgItem(kProgress)->ShowWindow(SW_HIDE);
  m_status.CreateFromDlgItem(kStatus, this, WS_CHILD, WS_EX_STATICEDGE);
  bool show = false;
  if (CGenericParameter* p = WebSetting(Model(), web_settings::kShowGalleryAfterGenerate)) p->GetBool(show);
  CheckDlgButton(kShowResult, show ? BST_CHECKED : BST_UNCHECKED);
  // Sets the create button for the starting folder: disabled while the edit is empty.
  OnFolderChange();
  return TRUE;
}

BOOL CGeneratePageDirectories::OnSetActive() {
  // A filled status means a gallery has been made, so Finish stays available when the page is
  // shown again. OnWizardBack empties it, which withdraws Finish.
  PostWizardButtons(m_status.GetText().IsEmpty() ? (PSWIZB_BACK | PSWIZB_DISABLEDFINISH)
                                                 : (PSWIZB_BACK | PSWIZB_FINISH));
  const BOOL active = CGeneratePage::OnSetActive();
  if (CWnd* create = GetDlgItem(kCreate)) create->SetFocus();
  return active;
}

LRESULT CGeneratePageDirectories::OnWizardBack() {
  ShowStatus("");
  return CGeneratePage::OnWizardBack();
}

BOOL CGeneratePageDirectories::OnQueryCancel() {
  if (!m_sink.IsRunning()) return CGeneratePage::OnQueryCancel();
  m_sink.RequestAbort();  // the sheet stays until the run has stopped
  return FALSE;
}

void CGeneratePageDirectories::ShowStatus(const CString& html) {
  m_status.SetText(html);
  // Paints at once, because the step that follows may keep this thread busy before the next paint
  // message is handled.
  if (m_status.GetSafeHwnd() != nullptr) m_status.UpdateWindow();
}

// The chosen folder goes straight into m_strOutputFolder; after a cancel the old one stays.
void CGeneratePageDirectories::OnBrowse() { BrowseOutputFolder(this, kFolderEdit, m_strOutputFolder); }

void CGeneratePageDirectories::OnFolderChange() {
  if (m_sink.IsRunning()) return;  // the button is the abort button meanwhile
  GetDlgItem(kCreate)->EnableWindow(GetDlgItem(kFolderEdit)->GetWindowTextLength() > 0);
}

void CGeneratePageDirectories::OnShowResultClicked() {
  if (CGenericParameter* p = WebSetting(Model(), web_settings::kShowGalleryAfterGenerate))
    p->SetBool(IsDlgButtonChecked(kShowResult) == BST_CHECKED, true);
}

void CGeneratePageDirectories::OnPaint() { PaintHeaderPicture(); }

void CGeneratePageDirectories::EnableSheetCancel(bool enable) {
  if (CWnd* sheet = GetParent())
    if (CWnd* cancel = sheet->GetDlgItem(IDCANCEL)) cancel->EnableWindow(enable);
}

// Switches the whole page between idle and running. The sink's flag is changed first, because
// OnFolderChange below does nothing while it is set.
void CGeneratePageDirectories::SetRunning(bool running) {
  if (running) {
    m_sink.SetRunning();
  } else {
    m_sink.ClearRunning();
  }
  // The create button is left out, since it has to stay clickable as the abort button.
  for (int id : {kFolderEdit, kBrowse, kSelectedOnly, kAll, kShowResult}) GetDlgItem(id)->EnableWindow(!running);
  SetDlgItemText(kCreate, running ? "Прервать" : "Создать");
  GetDlgItem(kProgress)->ShowWindow(running ? SW_SHOW : SW_HIDE);
  if (running) {
    SendDlgItemMessage(kProgress, PBM_SETPOS, 0);
  } else {
    // Clears the step text, so whoever wants a result shown has to set it after this call, as
    // OnCreate does.
    ShowStatus("");
    OnFolderChange();
  }
  PostWizardButtons(running ? PSWIZB_DISABLEDFINISH : (PSWIZB_BACK | PSWIZB_DISABLEDFINISH));
  EnableSheetCancel(!running);
  // The qualified call passes over this page's own OnSetActive, which would choose the wizard
  // buttons from the status text and move the focus.
  CGeneratePage::OnSetActive();
}

void CGeneratePageDirectories::OnCreate() {
  // The run handles messages while it waits, so a second click enters this method while the first
  // call is still in progress. It only raises the flag; the first call then does the tidying up.
  if (m_sink.IsRunning()) {
    m_sink.RequestAbort();
    return;
  }
  CString folder;
  GetDlgItemText(kFolderEdit, folder);
  // The clean-up of an older gallery there never takes the pictures of the list.
  std::vector<std::string> pictures;
  CImageFileList& list = Model().GetImageList();
  // The list is locked only while its paths are copied; the folder preparation works on the copy.
  list.Lock();
  for (int i = 0; i < list.GetCount(); ++i) pictures.push_back(list.GetPath(i).GetString());
  list.Unlock();
  const int prepared = PrepareOutputFolder(folder, true, true, false, pictures);
  if (prepared != output_folder::kReady && prepared != output_folder::kKept) return;
  // Assigned only after the folder was accepted, so a refused one leaves the earlier value.
  m_strOutputFolder = folder;
  SetRunning(true);

  CApplicationModel& model = Model();
  GalleryRunOptions options;
  options.selectedOnly = IsDlgButtonChecked(kSelectedOnly) == BST_CHECKED;
  GalleryRunFailures failures;
  // A pointer to a local is enough, since RunGalleryInto returns only after its jobs have ended.
  options.failures = &failures;
  const CString link = m_strOutputFolder + kStartPage;
  const GalleryRunResult result = RunGalleryInto(model, m_sink, m_strOutputFolder, options, [&](GalleryRunStep step) {
    switch (step) {
      case GalleryRunStep::kThumbnails: ShowStatus("Создание эскизов изображений..."); break;
      case GalleryRunStep::kImages: ShowStatus("Создание изображений..."); break;
      case GalleryRunStep::kPages: ShowStatus("Создание веб страниц..."); break;
    }
  });
  if (result == GalleryRunResult::kGenerated && IsDlgButtonChecked(kShowResult) == BST_CHECKED) {
    CUrlOpener opener;
    opener.Open(link, TRUE);
  }
  SetRunning(false);
  ReportFailedPictures(failures.pictures, failures.total);
  if (result == GalleryRunResult::kGenerated) {
    // Follows SetRunning(false), which empties the status and posts a disabled Finish. Posted
    // messages arrive in order, so the buttons posted next are the ones that remain.
    ShowStatus(GalleryResultHtml(link));
    PostWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
  }
}
