/*
 * Moves the naming rules between ApplicationSettings and the wizard page's controls. Load copies
 * the settings into members and then into the controls; afterwards each handler updates its
 * member, writes the setting and refreshes the example name. The members double as a record of
 * what is already stored, which lets the edit handlers tell a real edit from a notification caused
 * by filling a control. The example is computed from the model, so a setting has to be written
 * before UpdateExample runs.
 */
#include "app/NamingPage.h"

#include "batch/applicationmodel.h"
#include "batch/settings.h"
#include "platform/controls/propsheetdefs.h"

BEGIN_MESSAGE_MAP(CNamingPage, COptionsPage)
  ON_WM_PAINT()
  ON_BN_CLICKED(kAffixUsageId, OnAffixUsageClicked)
  ON_CBN_SELCHANGE(kAffixModeId, OnAffixModeChange)
  ON_EN_CHANGE(kAffixTextId, OnAffixTextChange)
  ON_BN_CLICKED(kNumberingId, OnNumberingClicked)
  ON_EN_CHANGE(kStartId, OnStartChange)
  ON_EN_CHANGE(kWidthId, OnWidthChange)
  ON_BN_CLICKED(kIgnoreNameId, OnIgnoreNameClicked)
END_MESSAGE_MAP()

using namespace app_settings;

// The empty command name binds the page to ApplicationSettings instead of a command's list.
CNamingPage::CNamingPage() : COptionsPage(IDD, "", kCaptionId, kHeaderTitleId, kHeaderSubTitleId) {}

BOOL CNamingPage::OnInitDialog() {
  COptionsPage::OnInitDialog();
  m_affixUsageBox.SubclassDlgItem(kAffixUsageId, this);
  m_affixModeBox.SubclassDlgItem(kAffixModeId, this);
  m_numberingBox.SubclassDlgItem(kNumberingId, this);
  m_ignoreNameBox.SubclassDlgItem(kIgnoreNameId, this);
  m_affixModeBox.AddString("Prefix");
  m_affixModeBox.AddString("Suffix");
  m_startEdit.CreateFromDlgItem(kStartId, this, 0, 100, 0);
  m_widthEdit.CreateFromDlgItem(kWidthId, this, 0, 100, 0);
  int minimum = 0, maximum = 0;
  // The declared range replaces the 0 and 100 given at creation; these stay in force when the
  // setting is not an integer parameter. Ranges are set before Load puts the stored values in.
  if (GetIntRange(kNameAutoincrementStart, &minimum, &maximum)) m_startEdit.SetRange(minimum, maximum);
  if (GetIntRange(kNamePaddingZeroes, &minimum, &maximum)) m_widthEdit.SetRange(minimum, maximum);
  Load();
  return TRUE;
}

void CNamingPage::Load() {
  // Filling the affix text raises EN_CHANGE at once. The flag makes OnAffixTextChange ignore it
  // and holds back the example until all controls are filled.
  m_loading = true;
  m_affixUsed = GetBool(kNamePrefixSuffixUsage);
  m_affixMode = GetInt(kNamePrefixSuffixMode);
  m_affixText = GetString(kNamePrefixSuffix);
  m_numbered = GetBool(kNameAutoincrementUsage);
  m_start = GetInt(kNameAutoincrementStart);
  m_width = GetInt(kNamePaddingZeroes);
  m_ignoreName = GetBool(kNameIgnoreFilename);

  m_affixUsageBox.SetCheck(m_affixUsed ? BST_CHECKED : BST_UNCHECKED);
  EnableAffix();
  // Another stored value leaves the selection alone, and Load does not correct the setting.
  if (m_affixMode == 0 || m_affixMode == 1) m_affixModeBox.SetCurSel(m_affixMode);
  SetDlgItemText(kAffixTextId, m_affixText);
  m_numberingBox.SetCheck(m_numbered ? BST_CHECKED : BST_UNCHECKED);
  EnableNumbering();
  // Their notifications find the values just loaded and write nothing.
  m_startEdit.SetPos(m_start, true);
  m_widthEdit.SetPos(m_width, true);
  m_ignoreNameBox.SetCheck(m_ignoreName ? BST_CHECKED : BST_UNCHECKED);
  m_loading = false;
  // This has to follow the clearing of m_loading, or the call would do nothing.
  UpdateExample();
}

void CNamingPage::EnableAffix() {
  m_affixModeBox.EnableWindow(m_affixUsed);
  if (CWnd* text = GetDlgItem(kAffixTextId)) text->EnableWindow(m_affixUsed);
}

void CNamingPage::EnableNumbering() {
  m_startEdit.EnableWindow(m_numbered);
  m_widthEdit.EnableWindow(m_numbered);
  m_ignoreNameBox.EnableWindow(m_numbered);
}

// Index 0 asks for the first picture of a run.
CString CNamingPage::MakeExampleName() { return GetModel().MakeOutputName(m_strExampleSource, ".jpg", 0); }

void CNamingPage::UpdateExample() {
  if (m_hWnd != nullptr && !m_loading) SetDlgItemText(kExampleId, MakeExampleName());
}

BOOL CNamingPage::OnSetActive() {
  // The message is posted, not sent, so the sheet handles it after it has finished activating the
  // page. Naming Next alone leaves Back disabled on this first step.
  if (CWnd* sheet = GetParent()) sheet->PostMessage(PSM_SETWIZBUTTONS, 0, PSWIZB_NEXT);
  return COptionsPage::OnSetActive();
}

void CNamingPage::OnPaint() { PaintHeaderPicture(); }

void CNamingPage::OnAffixUsageClicked() {
  m_affixUsed = m_affixUsageBox.GetCheck() == BST_CHECKED;
  EnableAffix();
  SetBool(kNamePrefixSuffixUsage, m_affixUsed);
  UpdateExample();
}

void CNamingPage::OnAffixModeChange() {
  // No selection gives -1, which counts as prefix, so 0 or 1 is what gets written.
  m_affixMode = m_affixModeBox.GetCurSel() == 1 ? 1 : 0;
  SetInt(kNamePrefixSuffixMode, m_affixMode);
  UpdateExample();
}

void CNamingPage::OnAffixTextChange() {
  if (m_loading) return;
  CString text;
  GetDlgItemText(kAffixTextId, text);
  // Text equal to the last stored value is not an edit, so nothing is written and the example
  // stays.
  if (text == m_affixText) return;
  m_affixText = text;
  SetString(kNamePrefixSuffix, text);
  UpdateExample();
}

void CNamingPage::OnNumberingClicked() {
  m_numbered = m_numberingBox.GetCheck() == BST_CHECKED;
  EnableNumbering();
  SetBool(kNameAutoincrementUsage, m_numbered);
  UpdateExample();
}

void CNamingPage::OnStartChange() {
  // StoreEditPosition compares with m_start and updates it, so a notification without a new number
  // costs no write and no new example.
  if (StoreEditPosition(m_startEdit, kNameAutoincrementStart, m_start)) UpdateExample();
}

void CNamingPage::OnWidthChange() {
  if (StoreEditPosition(m_widthEdit, kNamePaddingZeroes, m_width)) UpdateExample();
}

void CNamingPage::OnIgnoreNameClicked() {
  m_ignoreName = m_ignoreNameBox.GetCheck() == BST_CHECKED;
  SetBool(kNameIgnoreFilename, m_ignoreName);
  UpdateExample();
}
