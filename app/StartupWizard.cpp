/*
 * Runs a two-page wizard whose answers go into the application settings and are not acted on here.
 * Each page reads its setting in OnInitDialog to preselect a radio button and writes it back as a
 * small number, the first page on being left and the second on Finish. Both reach the settings
 * through the model given to the sheet, or the global one when it is null, so SetModel has to come
 * before DoModal. Installing the wizard puts a callback into the main dialog's parts.
 */
#include "app/StartupWizard.h"

#include "app/MainDialog.h"
#include "batch/applicationmodel.h"
#include "batch/settings.h"
#include "imaging/draw/ZoomedDrawing.h"
#include "imaging/filters/ImageLoad.h"
#include "platform/afx/dc.h"
#include "platform/afx/gdiobj.h"
#include "platform/controls/button.h"
#include "platform/controls/propsheetdefs.h"

namespace {

constexpr UINT kStepOneTitle = 1243;
constexpr UINT kStepOneSubtitle = 1245;
constexpr UINT kStepTwoTitle = 1247;
constexpr UINT kStepTwoSubtitle = 1249;
constexpr int kPictureMargin = 5;

// A missing setting reads as 0, the same as a stored 0; WriteSetting silently skips it.
int ReadSetting(CApplicationModel& model, int index) {
  int value = 0;
  if (CGenericParameter* parameter = model.GetApplicationSettings().GetParameter(index)) parameter->GetInt(value);
  return value;
}

void WriteSetting(CApplicationModel& model, int index, int value) {
  if (CGenericParameter* parameter = model.GetApplicationSettings().GetParameter(index)) parameter->SetInt(value);
}

// Null selects the application's own model, which is what the one-argument RunStartupWizard relies
// on.
CApplicationModel& ModelOr(CApplicationModel* model) { return model != nullptr ? *model : GetApplicationModel(); }

}  // namespace

// --- step 1 -------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CStartupWizPageMode, CPropertyPageEx)
  ON_WM_PAINT()
  ON_BN_CLICKED(CStartupWizPageMode::kBatch, OnBatchClicked)
  ON_BN_CLICKED(CStartupWizPageMode::kGallery, OnGalleryClicked)
END_MESSAGE_MAP()

CStartupWizPageMode::CStartupWizPageMode()
    : CPropertyPageEx(IDD, CStartupWizardSheet::kCaption, kStepOneTitle, kStepOneSubtitle) {}

CApplicationModel& CStartupWizPageMode::Model() const { return ModelOr(m_model); }

BOOL CStartupWizPageMode::OnInitDialog() {
  CPropertyPageEx::OnInitDialog();
  // 1 is batch and 2 is gallery; with another value neither button is checked.
  const int mode = ReadSetting(Model(), app_settings::kExecutionMode);
  if (mode == 2) CheckDlgButton(kGallery, BST_CHECKED);
  if (mode == 1) CheckDlgButton(kBatch, BST_CHECKED);

  // The placeholder takes the picture's size because PaintPicture later uses its rectangle as the
  // drawing area. If loading fails, it keeps the size from the dialog template.
  if (LoadPngResource(&m_galleryPicture, kGalleryPng).GetCode() == 0 && m_galleryPicture.GetWidth() > 0)
    GetDlgItem(kGalleryPicture)
        ->SetWindowPos(nullptr, kPictureMargin, kPictureMargin, m_galleryPicture.GetWidth(),
                       m_galleryPicture.GetHeight(), SWP_NOZORDER | SWP_NOACTIVATE);
  if (LoadPngResource(&m_batchPicture, kBatchPng).GetCode() == 0 && m_batchPicture.GetWidth() > 0) {
    // This picture keeps the top edge from the dialog template. GetWindowRect answers in screen
    // coordinates while SetWindowPos expects the dialog's client coordinates, hence the
    // conversion.
    CRect at;
    GetDlgItem(kBatchPicture)->GetWindowRect(&at);
    ScreenToClient(&at);
    GetDlgItem(kBatchPicture)
        ->SetWindowPos(nullptr, kPictureMargin, at.top, m_batchPicture.GetWidth(), m_batchPicture.GetHeight(),
                       SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // The placeholders only keep the pictures' places: an empty text control would
  // paint its background over them.
  for (int id : {kGalleryPicture, kBatchPicture}) GetDlgItem(id)->ShowWindow(SW_HIDE);

  // Both mode names in bold; the font stays for the rest of the process.
  LOGFONT logFont{};
  // WM_GETFONT answers null for a control that uses the system font; logFont then stays zeroed
  // apart from the weight set below.
  if (HFONT font = reinterpret_cast<HFONT>(SendDlgItemMessage(kBatch, WM_GETFONT, 0, 0)))
    ::GetObject(font, sizeof logFont, &logFont);
  logFont.lfWeight = FW_BOLD;
  CFont bold;
  bold.CreateFontIndirect(&logFont);
  // Detached because the CFont destructor would delete the font while the two buttons still use
  // it; WM_SETFONT does not hand over ownership.
  HFONT handle = static_cast<HFONT>(bold.Detach());
  SendDlgItemMessage(kBatch, WM_SETFONT, reinterpret_cast<WPARAM>(handle), TRUE);
  SendDlgItemMessage(kGallery, WM_SETFONT, reinterpret_cast<WPARAM>(handle), TRUE);

  for (CHtmlStatic* text : {&m_galleryText, &m_batchText}) text->SetAlignment(1);
  m_galleryText.LoadHtmlResource(kGalleryHtml);
  m_batchText.LoadHtmlResource(kBatchHtml);
  m_galleryText.CreateFromDlgItem(kGalleryText, this, WS_CHILD | WS_VISIBLE);
  m_batchText.CreateFromDlgItem(kBatchText, this, WS_CHILD | WS_VISIBLE);
  return TRUE;
}

BOOL CStartupWizPageMode::OnSetActive() {
  // Posted, so that the sheet handles it after the page change is complete. There is no Back
  // button on the first page.
  if (CWnd* sheet = GetParent()) sheet->PostMessage(PSM_SETWIZBUTTONS, 0, PSWIZB_NEXT);
  return CPropertyPageEx::OnSetActive();
}

// Stores 0 when neither mode is checked. As this runs when the page is left, Next followed by
// Cancel still leaves the new mode in the settings.
BOOL CStartupWizPageMode::OnKillActive() {
  int mode = 0;
  if (IsDlgButtonChecked(kGallery) == BST_CHECKED) {
    mode = 2;
  } else if (IsDlgButtonChecked(kBatch) == BST_CHECKED) {
    mode = 1;
  }
  WriteSetting(Model(), app_settings::kExecutionMode, mode);
  return CPropertyPageEx::OnKillActive();
}

// The two modes stand in different radio groups of the dialog (the descriptions
// between them start groups of their own), so each click clears the other.
void CStartupWizPageMode::OnBatchClicked() { CheckRadioButton(kBatch, kGallery, kBatch); }
void CStartupWizPageMode::OnGalleryClicked() { CheckRadioButton(kBatch, kGallery, kGallery); }

void CStartupWizPageMode::PaintPicture(HDC dc, CRasterImage& picture, int placeholder) {
  CRect rect;
  GetDlgItem(placeholder)->GetWindowRect(&rect);
  ScreenToClient(&rect);
  // The picture is composed in a memory bitmap over the dialog's face colour and copied in one
  // step, so the cleared background never flashes on the screen.
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, rect.Width(), rect.Height());
  HGDIOBJ old = SelectObject(memory, bitmap);
  RECT all{0, 0, rect.Width(), rect.Height()};
  FillRect(memory, &all, GetSysColorBrush(COLOR_BTNFACE));
  DrawImageBlended(memory, bitmap, picture, 255, 0, 0, 0, 0, 0);
  BitBlt(dc, rect.left, rect.top, rect.Width(), rect.Height(), memory, 0, 0, SRCCOPY);
  // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
  // back first.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
}

void CStartupWizPageMode::OnPaint() {
  // Created before the early return because CPaintDC validates the update region; without that,
  // Windows would keep sending WM_PAINT. If either picture is missing, neither is drawn.
  CPaintDC dc(this);
  if (m_galleryPicture.GetWidth() == 0 || m_batchPicture.GetWidth() == 0) return;
  PaintPicture(dc.GetSafeHdc(), m_galleryPicture, kGalleryPicture);
  PaintPicture(dc.GetSafeHdc(), m_batchPicture, kBatchPicture);
}

// --- step 2 -------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CStartupWizPageImages, CGeneratePage)
  ON_WM_PAINT()
END_MESSAGE_MAP()

CStartupWizPageImages::CStartupWizPageImages()
    : CGeneratePage(IDD, CStartupWizardSheet::kCaption, kStepTwoTitle, kStepTwoSubtitle) {}

BOOL CStartupWizPageImages::OnInitDialog() {
  CGeneratePage::OnInitDialog();
  // Without a list file the first choice is disabled, and a stored 0 then selects the folder
  // choice instead.
  const bool haveList = CApplicationModel::FileExists(Model().GetLastListPath());
  if (!haveList) GetDlgItem(kLastList)->EnableWindow(FALSE);
  int checked = kLastList;
  switch (ReadSetting(Model(), app_settings::kStartImageMode)) {
    case 0: checked = haveList ? kLastList : kFolder; break;
    case 1: checked = kFolder; break;
    case 2: checked = kFiles; break;
    case 3: checked = kNothing; break;
    default: break;
  }
  // Clears every button with an id from 1152 to 1158 except the checked one: a stored 2 checks
  // 1156.
  CheckRadioButton(kLastList, kNothing, checked);
  return TRUE;
}

BOOL CStartupWizPageImages::OnSetActive() {
  PostWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
  return CGeneratePage::OnSetActive();
}

BOOL CStartupWizPageImages::OnWizardFinish() {
  // The reverse of the mapping in OnInitDialog, with 3 (open nothing) when none of the other three
  // is checked. It is written on Finish only, so a cancelled wizard keeps the earlier answer.
  int mode = 3;
  if (IsDlgButtonChecked(kLastList) == BST_CHECKED) {
    mode = 0;
  } else if (IsDlgButtonChecked(kFolder) == BST_CHECKED) {
    mode = 1;
  } else if (IsDlgButtonChecked(kFiles) == BST_CHECKED) {
    mode = 2;
  }
  WriteSetting(Model(), app_settings::kStartImageMode, mode);
  return CGeneratePage::OnWizardFinish();
}

void CStartupWizPageImages::OnPaint() { PaintHeaderPicture(); }

// --- the sheet ----------------------------------------------------------------------------

CStartupWizardSheet::CStartupWizardSheet(UINT captionId, CWnd* parent, UINT selectPage)
    : CPropertySheetEx(captionId, parent, selectPage) {
  AddPages();
}

CStartupWizardSheet::CStartupWizardSheet(LPCTSTR caption, CWnd* parent, UINT selectPage)
    : CPropertySheetEx(caption, parent, selectPage) {
  AddPages();
}

// Shared by both constructors. The sheet keeps pointers to the pages, which are its own members
// and so live as long as it does. The style flag is added to those already set and must be there
// before DoModal creates the window.
void CStartupWizardSheet::AddPages() {
  AddPage(&m_mode);
  AddPage(&m_images);
  m_psh.dwFlags |= PSH_WIZARD97;
}

void CStartupWizardSheet::SetModel(CApplicationModel* model) {
  m_mode.SetModel(model);
  m_images.SetModel(model);
}

bool RunStartupWizard(CWnd* parent, CApplicationModel* model) {
  CStartupWizardSheet sheet(CStartupWizardSheet::kCaption, parent);
  sheet.SetModel(model);
  const INT_PTR result = sheet.DoModal();
  // DoModal gives -1 when the sheet could not be created; this counts as cancelled, so nothing is
  // opened on the strength of an answer never given.
  return result == IDCANCEL || result == -1;
}

bool RunStartupWizard(CWnd* parent) { return RunStartupWizard(parent, nullptr); }

void InstallStartupWizard() {
  // This call is made for its result: the parts it returns get a new wizard entry and are
  // installed again. Between the two calls an empty set is in place.
  CMainDialogParts parts = SetMainDialogParts(CMainDialogParts{});
  parts.runStartupWizard = [](CWnd* parent) { return RunStartupWizard(parent); };
  SetMainDialogParts(parts);
}
