/*
 * Runs the first four steps of the gallery wizard and the sheet that holds all five pages. The
 * pages work on the model they get from Model(): the first step selects a template there, the text
 * and layout pages copy between controls and named parameters in LoadControls and StoreControls,
 * and the picture page writes changes straight into the web gallery settings. The sheet adds its
 * member pages while it is constructed, so they live as long as it does, and SetModel hands one
 * model to all of them before the wizard is shown.
 */
#include "app/GenerateSheet.h"

#include <algorithm>

#include "app/JpegOptionsDialog.h"
#include "batch/applicationmodel.h"
#include "batch/parameters.h"
#include "batch/settings.h"
#include "imaging/filters/ResizeFilter.h"
#include "platform/controls/button.h"
#include "platform/controls/combobox.h"
#include "platform/controls/propsheetdefs.h"
#include "platform/controls/trackbar.h"
#include "platform/user/notify.h"
#include "templates/GalleryTemplate.h"

namespace {

constexpr UINT kCaption = CGenerateSheet::kCaption;

// Null comes back both when the group has no parameter at this index and when the parameter is not
// an integer one, so test the result before asking for its limits.
CIntegerParameter* WebInteger(CApplicationModel& model, int index) {
  return dynamic_cast<CIntegerParameter*>(model.GetWebGallerySettings().GetParameter(index));
}

// The value starts at 0, and 0 is what a missing parameter yields.
int WebValue(CApplicationModel& model, int index) {
  int value = 0;
  if (CGenericParameter* p = model.GetWebGallerySettings().GetParameter(index)) p->GetInt(value);
  return value;
}

}  // namespace

// --- step 1: the template ------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CGeneratePageTemplate, CGeneratePage)

BEGIN_MESSAGE_MAP(CGeneratePageTemplate, CGeneratePage)
  ON_CBN_SELCHANGE(CGeneratePageTemplate::kTemplates, OnTemplateSelChange)
  ON_WM_PAINT()
END_MESSAGE_MAP()

CGeneratePageTemplate::CGeneratePageTemplate() : CGeneratePage(IDD, kCaption, 1178, 1181) {}

BOOL CGeneratePageTemplate::OnInitDialog() {
  CGeneratePage::OnInitDialog();
  m_screenshot.CreateFromDlgItem(kScreenshot, this, WS_CHILD | WS_BORDER);
  // The position in the list is later passed to GetTemplate as the index, so the list has to keep
  // the order of GetTemplates.
  for (CGalleryTemplate* entry : Model().GetTemplates())
    SendDlgItemMessage(kTemplates, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry->GetName().GetString()));
  if (SendDlgItemMessage(kTemplates, CB_GETCOUNT) > 0) {
    // CB_SETCURSEL sends no CBN_SELCHANGE, so the handler is called by hand; without that the
    // first template would be highlighted but neither selected in the model nor shown.
    SendDlgItemMessage(kTemplates, CB_SETCURSEL, 0);
    OnTemplateSelChange();
  }
  return TRUE;
}

BOOL CGeneratePageTemplate::OnSetActive() {
  // With an empty catalogue there is no Next button, so the later steps, which need a selected
  // template, are not reached.
  PostWizardButtons(SendDlgItemMessage(kTemplates, CB_GETCOUNT) > 0 ? PSWIZB_NEXT : 0);
  return CGeneratePage::OnSetActive();
}

// Stores the choice in the model before the screenshot is fitted, so a picture that is missing or
// cannot be scaled still leaves the template selected and its description shown.
void CGeneratePageTemplate::OnTemplateSelChange() {
  const int index = static_cast<int>(SendDlgItemMessage(kTemplates, CB_GETCURSEL));
  CGalleryTemplate* chosen = Model().GetTemplate(index);
  // With nothing selected CB_GETCURSEL gives -1; when the model has no template for the index, the
  // model and the controls stay as they are.
  if (chosen == nullptr) return;
  Model().SetSelectedTemplateIndex(index);
  CRasterImage fitted;
  const CRasterImage& shot = chosen->GetScreenshot();
  CRect client;
  m_screenshot.GetClientRect(&client);
  // These tests also protect the divisions by the heights and by the ratio below.
  if (shot.IsValid() && shot.GetHeight() > 0 && client.Width() > 0 && client.Height() > 0) {
    // Fitted into the control with the screenshot's proportions.
    const double ratio = static_cast<double>(shot.GetWidth()) / shot.GetHeight();
    int width = client.Width(), height = client.Height();
    // The side that limits the picture keeps the control's size and the other is computed. In a
    // 200 x 150 control (1.33) a screenshot of 800 x 400 (ratio 2) becomes 200 x 100, and one of
    // 300 x 400 (0.75) becomes 112 x 150.
    if (static_cast<double>(client.Width()) / client.Height() >= ratio) {
      width = static_cast<int>(height * ratio);
    } else {
      height = static_cast<int>(width / ratio);
    }
    // Truncation can bring a side down to 0: 2000 x 5 in a 200 pixel wide control gives a height
    // of 0.5, cut to 0. The picture then stays empty.
    if (width > 0 && height > 0 &&
        fitted.CreateCompatible(width, height, shot, ACCESS_READ_WRITE).GetCode() == 0) {
      CResizeFilter resize(kResizeAutoBilinear);
      // A failed resize drops the bitmap, whose pixels would not be a finished picture.
      if (resize.ApplyToImage(fitted, const_cast<CRasterImage&>(shot)).GetCode() != 0) fitted = CRasterImage();
    }
  }
  // Reached with an empty image as well, so the control is not simply left with the screenshot of
  // the template chosen before.
  m_screenshot.SetPicture(fitted).GetCode();
  SetDlgItemText(kDescription, chosen->GetDescription());
}

void CGeneratePageTemplate::OnPaint() { PaintHeaderPicture(); }

// --- step 2: the texts ---------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CContentPage, CGeneratePage)

BEGIN_MESSAGE_MAP(CContentPage, CGeneratePage)
  ON_WM_PAINT()
END_MESSAGE_MAP()

CContentPage::CContentPage() : CGeneratePage(IDD, kCaption, 1233, 1235) {}

BOOL CContentPage::OnSetActive() {
  // The thumbnails page sets no buttons itself, so it relies on Back and Next being set here or,
  // on the way back, by the picture page.
  PostWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
  return CGeneratePage::OnSetActive();
}

// Parameters are looked up by these names; they must match the ones in StoreControls, or a text
// would be loaded from one parameter and saved to another.
void CContentPage::LoadControls() {
  LoadEditFromParameter(kTitle, "Title");
  LoadEditFromParameter(kCopyright, "Copyright Message");
  LoadEditFromParameter(kDescription, "Description");
  LoadEditFromParameter(kHomeUrl, "Home URL");
}

void CContentPage::StoreControls() {
  StoreEditToParameter(kTitle, "Title");
  StoreEditToParameter(kCopyright, "Copyright Message");
  StoreEditToParameter(kDescription, "Description");
  StoreEditToParameter(kHomeUrl, "Home URL");
}

void CContentPage::OnPaint() { PaintHeaderPicture(); }

// --- step 3: the thumbnails ----------------------------------------------------------------

IMPLEMENT_DYNAMIC(CGeneratePageThumbnails, CGeneratePage)

BEGIN_MESSAGE_MAP(CGeneratePageThumbnails, CGeneratePage)
  ON_BN_CLICKED(CGeneratePageThumbnails::kJpegOptions, OnJpegOptions)
  ON_WM_PAINT()
END_MESSAGE_MAP()

CGeneratePageThumbnails::CGeneratePageThumbnails() : CGeneratePage(IDD, kCaption, 1225, 1227) {}

void CGeneratePageThumbnails::LoadControls() {
  LoadNumericEditFromParameter(m_rows, kRows, "NumRows");
  LoadNumericEditFromParameter(m_columns, kColumns, "NumColumns");
  LoadNumericEditFromParameter(m_perPage, kPerPage, "ImagesPerPage");
}

// Storing gets the edit members alone, while loading also gets the control ids, so a load has to
// come first.
void CGeneratePageThumbnails::StoreControls() {
  StoreNumericEditToParameter(m_rows, "NumRows");
  StoreNumericEditToParameter(m_columns, "NumColumns");
  StoreNumericEditToParameter(m_perPage, "ImagesPerPage");
}

// The dialog works on its own copies of quality and mode; the settings are written only after OK,
// so Cancel leaves them untouched.
void CGeneratePageThumbnails::OnJpegOptions() {
  CApplicationModel& model = Model();
  CJpegOptionsDialog dialog(this);
  dialog.SetSourceImage(model.GetPreviewImage());
  dialog.m_nQuality = WebValue(model, web_settings::kWebThumbJPEGQuality);
  dialog.m_nMode = WebValue(model, web_settings::kWebThumbJPEGFormat);
  if (dialog.DoModal() != IDOK) return;
  model.GetWebGallerySettings().GetParameter(web_settings::kWebThumbJPEGQuality)->SetInt(dialog.m_nQuality);
  model.GetWebGallerySettings().GetParameter(web_settings::kWebThumbJPEGFormat)->SetInt(dialog.m_nMode);
}

void CGeneratePageThumbnails::OnPaint() { PaintHeaderPicture(); }

// --- step 4: the pictures ------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CGeneratePageImages, CGeneratePage)

BEGIN_MESSAGE_MAP(CGeneratePageImages, CGeneratePage)
  ON_BN_CLICKED(CGeneratePageImages::kResize, OnResizeClicked)
  ON_EN_CHANGE(CGeneratePageImages::kWidth, OnWidthChange)
  ON_EN_CHANGE(CGeneratePageImages::kHeight, OnHeightChange)
  ON_EN_CHANGE(CGeneratePageImages::kQuality, OnQualityChange)
  ON_WM_HSCROLL()
  ON_NOTIFY(NM_RELEASEDCAPTURE, CGeneratePageImages::kQualityBar, OnBarReleased)
  ON_WM_PAINT()
END_MESSAGE_MAP()

CGeneratePageImages::CGeneratePageImages() : CGeneratePage(IDD, kCaption, 1190, 1192) {}

BOOL CGeneratePageImages::OnSetActive() {
  PostWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
  return CGeneratePage::OnSetActive();
}

BOOL CGeneratePageImages::OnInitDialog() {
  CGeneratePage::OnInitDialog();
  CString note;
  note.LoadString(kNoteText);
  SetDlgItemText(kNote, note);
  CApplicationModel& model = Model();
  const struct {
    CNumericEditCtrl* edit;
    int id;
    int setting;
  } edits[] = {{&m_width, kWidth, web_settings::kWebLargeImageWidth},
               {&m_height, kHeight, web_settings::kWebLargeImageHeight},
               {&m_quality, kQuality, web_settings::kWebLargeJPEGQuality}};
  for (const auto& e : edits) {
    // 0 to 100 is only a starting range; the limits of the integer parameter, where there is one,
    // replace it on the next line.
    e.edit->CreateFromDlgItem(static_cast<UINT>(e.id), this, 0, 100, 0);
    if (CIntegerParameter* p = WebInteger(model, e.setting)) e.edit->SetRange(p->GetMinimum(), p->GetMaximum());
  }
  int low = 0, high = 100;
  // The slider takes over the range of the quality edit, so this has to follow the loop. MAKELONG
  // puts the low end in the low word and the high end in the high word.
  m_quality.GetRange(&low, &high);
  SendDlgItemMessage(kQualityBar, TBM_SETRANGE, TRUE, MAKELONG(low, high));
  // The values go in after the ranges: a width of 800, for example, lies outside the starting 0 to
  // 100.
  UpdateControlStates();
  return TRUE;
}

// Copies the settings into the controls. The slider is not moved here; OnQualityChange does that
// when the quality edit reports a change.
void CGeneratePageImages::UpdateControlStates() {
  CApplicationModel& model = Model();
  bool resize = false;
  if (CGenericParameter* p = model.GetWebGallerySettings().GetParameter(web_settings::kWebResizeImages))
    p->GetBool(resize);
  CheckDlgButton(kResize, resize ? BST_CHECKED : BST_UNCHECKED);
  m_width.EnableWindow(resize);
  m_height.EnableWindow(resize);
  m_width.SetPos(WebValue(model, web_settings::kWebLargeImageWidth), true);
  m_height.SetPos(WebValue(model, web_settings::kWebLargeImageHeight), true);
  m_quality.SetPos(WebValue(model, web_settings::kWebLargeJPEGQuality), true);
}

void CGeneratePageImages::SetSetting(int index, int value) {
  if (CGenericParameter* p = Model().GetWebGallerySettings().GetParameter(index)) p->SetInt(value);
}

// Copies the other way from UpdateControlStates, from the check box to the setting. Width and
// height are only disabled when resizing is off; their stored values remain.
void CGeneratePageImages::OnResizeClicked() {
  const bool resize = IsDlgButtonChecked(kResize) == BST_CHECKED;
  m_width.EnableWindow(resize);
  m_height.EnableWindow(resize);
  if (CGenericParameter* p = Model().GetWebGallerySettings().GetParameter(web_settings::kWebResizeImages))
    p->SetBool(resize, true);
}

void CGeneratePageImages::OnWidthChange() { SetSetting(web_settings::kWebLargeImageWidth, m_width.GetPos()); }
void CGeneratePageImages::OnHeightChange() { SetSetting(web_settings::kWebLargeImageHeight, m_height.GetPos()); }

// The slider follows the edit. TBM_SETPOS sends no WM_HSCROLL, so this does not come back through
// OnHScroll.
void CGeneratePageImages::OnQualityChange() {
  SendDlgItemMessage(kQualityBar, TBM_SETPOS, TRUE, m_quality.GetPos());
  SetSetting(web_settings::kWebLargeJPEGQuality, m_quality.GetPos());
}

int CGeneratePageImages::BarPosition() { return static_cast<int>(SendDlgItemMessage(kQualityBar, TBM_GETPOS)); }

void CGeneratePageImages::OnHScroll(UINT code, UINT position, CScrollBar* bar) {
  // Lets the number follow the thumb while it moves; this handler writes no setting itself. The
  // handle is tested because there is nothing to update until OnInitDialog has attached the edit.
  if (m_quality.GetSafeHwnd() != nullptr) m_quality.SetPos(BarPosition(), false);
  CGeneratePage::OnHScroll(code, position, bar);
}

// At the end of a drag the position is read afresh, so the edit and the setting both get the place
// where the thumb was let go.
void CGeneratePageImages::OnBarReleased(NMHDR*, LRESULT* result) {
  m_quality.SetPos(BarPosition(), false);
  SetSetting(web_settings::kWebLargeJPEGQuality, BarPosition());
  *result = 0;
}

void CGeneratePageImages::OnPaint() { PaintHeaderPicture(); }

// --- the sheet -----------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CGenerateSheet, CPropertySheetEx)

CGenerateSheet::CGenerateSheet(UINT captionId, CWnd* parent, UINT selectPage, HBITMAP watermark, HPALETTE palette,
                               HBITMAP header)
    : CPropertySheetEx(captionId, parent, selectPage, watermark, palette, header) {
  AddPages();
}

CGenerateSheet::CGenerateSheet(LPCTSTR caption, CWnd* parent, UINT selectPage, HBITMAP watermark, HPALETTE palette,
                               HBITMAP header)
    : CPropertySheetEx(caption, parent, selectPage, watermark, palette, header) {
  AddPages();
}

// The order here is the order of the steps and also what selectPage counts, with 0 for the
// template page. The sheet keeps pointers to the pages, not copies.
void CGenerateSheet::AddPages() {
  AddPage(&m_templatePage);
  AddPage(&m_contentPage);
  AddPage(&m_thumbnailsPage);
  AddPage(&m_imagesPage);
  AddPage(&m_directoriesPage);
  // Has to be set before the sheet is created. The flag is added with |= to keep those the base
  // constructor chose for the watermark and the header.
  m_psh.dwFlags |= PSH_WIZARD97;
}

// Call it before the sheet is shown, since pages already read the model in OnInitDialog. A page
// added in AddPages must be listed here too, or it keeps the default model.
void CGenerateSheet::SetModel(CApplicationModel* model) {
  for (CGeneratePage* page : std::initializer_list<CGeneratePage*>{&m_templatePage, &m_contentPage, &m_thumbnailsPage,
                                                                   &m_imagesPage, &m_directoriesPage})
    page->SetModel(model);
}

// Does nothing when the sheet has no Cancel button to find.
void CGenerateSheet::EnableCancel(bool enable) {
  if (CWnd* cancel = GetDlgItem(IDCANCEL)) cancel->EnableWindow(enable);
}
