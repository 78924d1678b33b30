/*
 * Lets the user pick a font and five colours and shows them at once on a drawn sample. Each change
 * goes into the first template's text parameters, while StoreStyle saves a part of the choices to
 * the model when the page is left. A colour change runs through the edit: the popup's answer is
 * written there, and the edit's change handler updates the button, the template and the sample.
 * While LoadControls fills the controls, m_loading keeps the change handlers from writing anything
 * back.
 */
#include "app/CSSPage.h"

#include <algorithm>
#include <iterator>

#include "app/OptionsPage.h"
#include "batch/applicationmodel.h"
#include "batch/commands/copyfilecsscommands.h"
#include "batch/settings.h"
#include "controls/ColorPopup.h"
#include "controls/HtmlDrawer.h"
#include "controls/HtmlResourceText.h"
#include "gallery/GalleryGeneration.h"
#include "platform/afx/dc.h"
#include "platform/afx/htmlcolor.h"
#include "platform/afx/msgmap.h"
#include "templates/GalleryTemplate.h"

namespace {

// The size list runs from "xx-small" to "xx-large", the CSS absolute sizes that stand
// for the HTML font sizes 1 to 7: the sample draws entry i at the height of size i + 1.
int SizePixels(int index) {
  constexpr int kSteps = static_cast<int>(std::size(kHtmlFontSizeSteps));
  // A combo with no selection answers -1, which the clamp turns into entry 0, so the table is
  // never read outside its bounds.
  return kHtmlFontSizeSteps[std::clamp(index, 0, kSteps - 1)];
}

// The first family of a CSS family list, without quotes.
CString FirstFamily(const CString& families) {
  CString first = families;
  const int comma = first.Find(',');
  if (comma >= 0) first = first.Left(comma);
  // Spaces go first, because quotes are only stripped at the ends: "Times New Roman" , serif
  // becomes Times New Roman.
  first.Trim();
  first.Trim("\"'");
  return first;
}

}  // namespace

BEGIN_MESSAGE_MAP(CCSSSampleView, CHTMLCtrl)
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

void CCSSSampleView::SetLook(const Look& look) {
  m_look = look;
  CHtmlDrawer& drawer = GetDrawer();
  drawer.SetDefaultCssStyles();
  CString body;
  body.Format("font-family: %s; font-size: %dpx; color: %s", m_look.fontFace.GetString(), m_look.fontPixels,
              FormatHtmlColor(m_look.text).GetString());
  drawer.SetCssStyle("body", body);
  // Headings keep the page's family and colour.
  static const char* const kHeadings[][2] = {{"h1", "200%"}, {"h2", "150%"}, {"h3", "117%"},
                                             {"h4", "100%"}, {"h5", "83%"},  {"h6", "67%"}};
  // The sizes are relative to the body: with fontPixels at 16, h1 is drawn at 32 pixels and h4 at
  // 16.
  for (const auto& heading : kHeadings)
    drawer.SetCssStyle(heading[0], CString("font-weight: bold; font-size: ") + heading[1]);
  drawer.SetCssStyle("a:link", CString("text-decoration: underline; color: ") + FormatHtmlColor(m_look.link));
  drawer.SetCssStyle("a:hover", CString("text-decoration: underline; color: ") + FormatHtmlColor(m_look.activeLink));
  drawer.SetCssStyle(".visited", CString("color: ") + FormatHtmlColor(m_look.visitedLink));
  // Writing the page again lays it out with the new sheet and repaints it.
  if (IsDocumentComplete()) WriteDocument();
  if (m_hWnd != nullptr) Invalidate(TRUE);
}

void CCSSSampleView::OnAppLink(LPCTSTR what) {
  if (m_page != nullptr) m_page->OnSampleLink(what);
}

// The background is not part of the style sheet; this handler paints it, and the Invalidate(TRUE)
// in SetLook makes a new colour show.
BOOL CCSSSampleView::OnEraseBkgnd(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  dc->FillSolidRect(&client, m_look.background);
  return TRUE;
}

IMPLEMENT_DYNCREATE(CCSSPage, CPropertyPageEx)

BEGIN_MESSAGE_MAP(CCSSPage, CPropertyPageEx)
  ON_CONTROL_RANGE(BN_CLICKED, 1191, 1203, OnColorButton)
  ON_MESSAGE(kColorPopupChosen, OnColorChosen)
  ON_CONTROL_RANGE(EN_CHANGE, 1197, 1209, OnColorEdit)
  ON_CBN_SELCHANGE(1183, OnFontChanged)
  ON_CBN_SELCHANGE(1186, OnFontChanged)
END_MESSAGE_MAP()

const CCSSPage::ColorRow CCSSPage::kColorRows[kColorRowCount] = {
    {1203, 1205, "BackgroundColor", "#FFFFFF"},   {1191, 1207, "TextColor", "#000000"},
    {1193, 1209, "LinkColor", "#000000"},         {1195, 1197, "VisitedLinkColor", "#000000"},
    {1199, 1201, "ActiveLinkColor", "#000000"},
};

// Takes no arguments because run-time creation cannot pass any, so the model bound to the option
// pages at this moment is used for the page's lifetime. m_pModel must stay declared before
// m_pCssParameters, which is initialised from it.
CCSSPage::CCSSPage()
    : CPropertyPageEx(kTemplateId),
      m_pModel(&COptionsPage::BoundModel()),
      m_pCssParameters(&m_pModel->GetCommandParameters("GenerateCSSCommand")),
      m_sample(this) {}

CCSSPage::~CCSSPage() = default;

BOOL CCSSPage::OnInitDialog() {
  CPropertyPageEx::OnInitDialog();
  m_fontFamilyCombo.SubclassDlgItem(kFontFamilyCombo, this);
  m_fontSizeCombo.SubclassDlgItem(kFontSizeCombo, this);
  // The combo rows must keep the order of this vector, since LoadControls passes a vector index to
  // SetCurSel.
  GetCssFontFamilies(m_fontFamilies);
  m_fontFamilyCombo.ResetContent();
  for (const CString& family : m_fontFamilies) m_fontFamilyCombo.AddString(family);
  GetCssFontSizes(m_fontSizes);
  m_fontSizeCombo.ResetContent();
  for (const CString& size : m_fontSizes) m_fontSizeCombo.AddString(size);
  for (int row = 0; row < kColorRowCount; ++row) m_colorButtons[row].SubclassDlgItem(kColorRows[row].button, this);
  if (m_sample.CreateFromDlgItem(kSampleId, this)) {
    CString text;
    if (LoadHtmlResourceText(kSampleHtmlId, &text)) m_sample.SetHTML(text);
  }
  LoadControls();
  // Set last, so StoreStyle cannot save controls that have not been filled.
  m_initialised = true;
  return TRUE;
}

BOOL CCSSPage::OnKillActive() {
  StoreStyle();
  return CPropertyPageEx::OnKillActive();
}

void CCSSPage::LoadControls() {
  if (m_hWnd == nullptr) return;
  // SetDlgItemText raises EN_CHANGE at once; the flag keeps OnColorEdit from writing each value
  // back and redrawing the sample for every row.
  m_loading = true;
  const std::vector<CGalleryTemplate*>& templates = m_pModel->GetTemplates();
  const CGalleryTemplate* first = templates.empty() ? nullptr : templates.front();
  // On failure the caller's value is left as it was, which is how a default colour or row 0
  // survives a missing template or parameter.
  auto valueOf = [first](const char* name, CString* value) {
    const CTemplateParameter* parameter = first != nullptr ? first->FindParameter(name) : nullptr;
    if (parameter == nullptr) return false;
    *value = parameter->GetValueText();
    return true;
  };
  auto select = [&](const char* name, const std::vector<CString>& list, CComboBox& combo) {
    CString value;
    int index = 0;
    if (valueOf(name, &value)) {
      const auto it = std::find(list.begin(), list.end(), value);
      if (it != list.end()) index = static_cast<int>(it - list.begin());
    }
    combo.SetCurSel(index);
  };
  select("FontFamily", m_fontFamilies, m_fontFamilyCombo);
  select("FontSize", m_fontSizes, m_fontSizeCombo);
  for (int row = 0; row < kColorRowCount; ++row) {
    CString text = kColorRows[row].defaultText;
    valueOf(kColorRows[row].parameter, &text);
    m_colorButtons[row].SetColor(ParseHtmlColor(text, nullptr));
    SetDlgItemText(kColorRows[row].edit, text);
  }
  m_loading = false;
  UpdateSample();
}

// Of the five colours only the background is saved here; the others go no further than the
// template parameters. A combo without a selection leaves its stored value alone.
void CCSSPage::StoreStyle() {
  if (!m_initialised || m_hWnd == nullptr) return;
  if (m_fontFamilyCombo.GetCurSel() >= 0)
    m_pCssParameters->GetParameter(GenerateCSSCommand::kFontFamily)->SetString(SelectedText(kFontFamilyCombo));
  if (m_fontSizeCombo.GetCurSel() >= 0)
    m_pCssParameters->GetParameter(GenerateCSSCommand::kFontSize)->SetString(SelectedText(kFontSizeCombo));
  m_pModel->GetWebGallerySettings()
      .GetParameter(web_settings::kWebBackgroundColor)
      ->SetColor(m_colorButtons[0].GetColor(), true);
}

void CCSSPage::OnSampleLink(LPCTSTR) {}

// The message map's range 1191 to 1203 also takes in ids that are no colour button, such as the
// edit 1197; -1 makes the handlers ignore them.
int CCSSPage::RowOfButton(int id) {
  for (int row = 0; row < kColorRowCount; ++row)
    if (kColorRows[row].button == id) return row;
  return -1;
}

int CCSSPage::RowOfEdit(int id) {
  for (int row = 0; row < kColorRowCount; ++row)
    if (kColorRows[row].edit == id) return row;
  return -1;
}

void CCSSPage::OnColorButton(UINT id) {
  const int row = RowOfButton(static_cast<int>(id));
  if (row < 0) return;
  CString pick, more;
  pick.LoadString(kScreenPickTextId);
  more.LoadString(kMoreColorsTextId);
  // The popup starts from the colour of the button that opened it.
  OpenColorPopupBelow(&m_colorButtons[row], m_colorButtons[row].GetColor(), this, pick, more, kColorRows[row].button);
}

LRESULT CCSSPage::OnColorChosen(WPARAM color, LPARAM id) {
  const int row = RowOfButton(static_cast<int>(id));
  if (row < 0) return 0;
  // A COLORREF keeps red in its low byte, so 0x0000FF shows up in the edit as #FF0000.
  m_colorButtons[row].SetColor(static_cast<COLORREF>(color));
  // The edit's change does the rest (the sample and the template parameter).
  SetDlgItemText(kColorRows[row].edit, FormatHtmlColor(static_cast<COLORREF>(color)));
  return 0;
}

void CCSSPage::OnColorEdit(UINT id) {
  const int row = RowOfEdit(static_cast<int>(id));
  if (row < 0 || m_loading) return;
  CString text;
  GetDlgItemText(kColorRows[row].edit, text);
  bool ok = false;
  const COLORREF color = ParseHtmlColor(text, &ok);
  // Half-typed text such as #12AB changes nothing, so the button, the template and the sample keep
  // the last whole colour.
  if (!ok) return;
  m_colorButtons[row].SetColor(color);
  WriteTemplateParameter(kColorRows[row].parameter, FormatHtmlColor(color));
  UpdateSample();
}

void CCSSPage::OnFontChanged() {
  if (m_loading) return;
  WriteTemplateParameter("FontFamily", SelectedText(kFontFamilyCombo));
  WriteTemplateParameter("FontSize", SelectedText(kFontSizeCombo));
  UpdateSample();
}

void CCSSPage::WriteTemplateParameter(const char* name, const CString& value) {
  const std::vector<CGalleryTemplate*>& templates = m_pModel->GetTemplates();
  if (templates.empty() || templates.front() == nullptr) return;
  auto* parameter = dynamic_cast<CTemplateStringParameter*>(templates.front()->FindParameter(name));
  if (parameter != nullptr) parameter->Value = value;
}

CString CCSSPage::SelectedText(int combo) const {
  const CComboBox& box = combo == kFontFamilyCombo ? m_fontFamilyCombo : m_fontSizeCombo;
  CString text;
  // The text is taken from the list entry, because the combo's window text may still be the old
  // one while CBN_SELCHANGE is handled.
  const int index = box.GetCurSel();
  if (index >= 0) box.GetLBText(index, text);
  return text;
}

void CCSSPage::UpdateSample() {
  // OnInitDialog goes on when the sample view could not be created; this test lets the page work
  // without it.
  if (m_sample.GetSafeHwnd() == nullptr) return;
  CCSSSampleView::Look look;
  look.fontFace = FirstFamily(SelectedText(kFontFamilyCombo));
  look.fontPixels = SizePixels(m_fontSizeCombo.GetCurSel());
  // These indexes follow the row order of kColorRows, as does the 0 in StoreStyle; reordering the
  // table means changing both.
  look.background = m_colorButtons[0].GetColor();
  look.text = m_colorButtons[1].GetColor();
  look.link = m_colorButtons[2].GetColor();
  look.visitedLink = m_colorButtons[3].GetColor();
  look.activeLink = m_colorButtons[4].GetColor();
  m_sample.SetLook(look);
}
